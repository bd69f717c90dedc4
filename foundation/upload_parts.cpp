/*
 * Builds the names uploads stand under and recognises them again by the keyed mark in their
 * digits. Unless the caller hands over a key, both sides use PartMarkKey, which fetches it once
 * per process through PartMarkKeyIn, where the key file is made if missing. Recognition cuts a
 * suffix of fixed length off the end, so it works without knowing the name before it.
 */
#include "foundation/upload_parts.h"

#include "foundation/settings_folder.h"
#include "platform/own_marks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace corvasta {

namespace {

constexpr qsizetype SuffixSize = 1 + OwnMarkedDigitCount + 5;  // ".<digits>.part"
constexpr qsizetype KeySize = 32;
const QString KeyFileName = QStringLiteral("upload-mark.key");

QByteArray RandomKey()
{
    QByteArray key(KeySize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), KeySize / 4);
    return key;
}

QByteArray ReadKey(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    // One byte more than a key is asked for, so a longer file yields 33 bytes and is refused just
    // like a short one.
    const QByteArray key = f.read(KeySize + 1);
    return key.size() == KeySize ? key : QByteArray();
}

}  // namespace

QString PartNameFor(const QString& name)
{
    return PartNameFor(name, PartMarkKey());
}

QString PartNameFor(const QString& name, const QByteArray& key)
{
    return name + QLatin1Char('.') + OwnMarkedDigits(key) + QLatin1String(".part");
}

bool HasOwnPartSuffix(const QString& candidate)
{
    const qsizetype at = candidate.size() - SuffixSize;
    // With 16 digits the suffix is 22 long: "report.txt.0123456789abcdef.part" has 32 characters,
    // so at is 10, the dot. A bare suffix gives 0 and anything shorter a negative index; both stop
    // here.
    if (at < 1 || candidate[at] != QLatin1Char('.') || !candidate.endsWith(QLatin1String(".part"))) return false;
    return IsOwnMarkedDigits(QStringView(candidate).mid(at + 1, OwnMarkedDigitCount), PartMarkKey());
}

bool IsPartNameOf(const QString& candidate, const QString& name)
{
    return candidate.size() == name.size() + SuffixSize && candidate.startsWith(name) && HasOwnPartSuffix(candidate);
}

QString PartNameBase(const QString& candidate)
{
    QString name = candidate;
    for (int n = 0; n < 2 && HasOwnPartSuffix(name); ++n) name.chop(SuffixSize);
    return name == candidate ? QString() : name;
}

QByteArray PartMarkKeyIn(const QString& folder, bool create)
{
    const QString file = folder + KeyFileName;
    QByteArray key = ReadKey(file);
    if (!key.isEmpty() || !create || !QDir().mkpath(folder)) return key;
    // Written whole under a name of its own and then given the key's name,
    // which a rename never takes from another start that made it first.
    const QString staged = file + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                            QLatin1Char('0'));
    {
        QFile out(staged);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return QByteArray();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray made = RandomKey();
        if (out.write(made) != made.size() || !out.flush()) {
            out.remove();
            return QByteArray();
        }
    }
    if (!QFile::rename(staged, file)) QFile::remove(staged);
    // Read back instead of returning the bytes made above: a start that lost the rename takes over
    // the winner's key, so both mark names alike.
    return ReadKey(file);
}

QByteArray PartMarkKey()
{
    // The temporaries of local copies carry the same mark.
    static const QByteArray key = [] {
        const QByteArray kept = PartMarkKeyIn(StateLogDir(), true);
        // Must come before OwnMarkKey below, which then answers with the kept key.
        if (!kept.isEmpty()) SetOwnMarkKey(kept);
        return OwnMarkKey();
    }();
    return key;
}

}  // namespace corvasta
