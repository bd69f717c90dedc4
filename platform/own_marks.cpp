/*
 * Makes and checks marked digits: a random half, then the start of an HMAC-SHA256 over that half.
 * Checking computes the mark again from the first half, so nothing needs to be stored but the key.
 */
#include "platform/own_marks.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <mutex>

namespace corvasta {

namespace {

constexpr qsizetype RandomDigits = 8;

std::mutex keyLock;
// Empty means none was set; keyLock guards every use.
QByteArray setKey;

QString MarkOf(QStringView random, const QByteArray& key)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(random.toLatin1(), key, QCryptographicHash::Sha256);
    // (16 - 8) / 2 = 4 bytes of the hash, which toHex makes 8 digits.
    return QString::fromLatin1(mac.left((OwnMarkedDigitCount - RandomDigits) / 2).toHex());
}

bool IsLowerHex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

}  // namespace

QByteArray OwnMarkKey()
{
    static const QByteArray processKey = [] {
        QByteArray key(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
        return key;
    }();
    std::lock_guard<std::mutex> hold(keyLock);
    return setKey.isEmpty() ? processKey : setKey;
}

void SetOwnMarkKey(const QByteArray& key)
{
    std::lock_guard<std::mutex> hold(keyLock);
    setKey = key;
}

QString OwnMarkedDigits(const QByteArray& key)
{
    const QString random =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), RandomDigits, 16, QLatin1Char('0'));
    return random + MarkOf(random, key);
}

bool IsOwnMarkedDigits(QStringView digits, const QByteArray& key)
{
    // The length is tested first, so both halves are whole when compared.
    return digits.size() == OwnMarkedDigitCount && IsLowerHex(digits) &&
           digits.mid(RandomDigits) == MarkOf(digits.left(RandomDigits), key);
}

}  // namespace corvasta
