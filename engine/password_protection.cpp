/*
 * Turns texts into encrypted ini values and back. Encryption builds a record of length prefix,
 * UTF-8 text and random padding, passes it through an AES stream and writes the bytes as
 * hexadecimal or Ascii85; decryption takes these steps in reverse and gives an empty string when
 * one of them fails. The password and command functions share one path in each direction. With an
 * empty key the AES step is left out both ways. DecodeHexKey unscrambles a stored key string into
 * the key that callers then pass in.
 */
#include "engine/password_protection.h"

#include "engine/aes_stream.h"
#include "foundation/safe_format.h"
#include "foundation/stream.h"
#include "platform/translation.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>

namespace corvasta {

namespace {

// Part of the stored format: another value gives another key, and texts already written would no
// longer decrypt.
constexpr uint8_t KeyConstant = 0xA5;
constexpr int RecordBlockSize = 4096;
constexpr int CommandPadLength = 32;

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Pairs of hexadecimal digits. A pair that is no number, or a lone last
// digit, marks the text as damaged: valid is then false, and the pair reads
// as 0.
QByteArray HexDecode(const QString& text, bool* valid = nullptr)
{
    QByteArray data;
    data.reserve(text.size() / 2);
    bool ok = text.size() % 2 == 0;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) ok = false;
        data.append(static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    }
    if (valid) *valid = ok;
    return data;
}

QString HexEncode(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex()).toUpper();
}

void Wipe(QByteArray& data)
{
    if (!data.isEmpty()) {
        // The wipe must hit this array's own buffer: EncryptText lets stored share record's bytes
        // when there is no key, and those must outlive the wipe. OPENSSL_cleanse is used because a
        // compiler may drop a plain memset before the clear.
        data.detach();
        OPENSSL_cleanse(data.data(), static_cast<size_t>(data.size()));
    }
    data.clear();
}

QString EncryptText(const QByteArray& key, const QString& text, int padTo, bool hex)
{
    if (text.isEmpty()) return QString();
    QByteArray bytes = PasswordBytes(text);
    const qsizetype length = bytes.size();
    if (length > MaxProtectedTextLength) {
        Wipe(bytes);
        throw EProtectedTextError(SafeFormat(Tr(N_("The text is too long to be stored (%d bytes, at most %d).")),
                                             static_cast<int64_t>(length), MaxProtectedTextLength));
    }

    QByteArray record;
    record.reserve(2 + std::max<qsizetype>(length, padTo) + 2);
    // The first byte tells the two prefix forms apart. Up to 222 bytes it is length + 33, so 33 to
    // 255; longer texts put the high byte first, at most 31 for 8191. A length of 10 gives 43, a
    // length of 300 gives 1 and 44.
    if (length <= 222) {
        record.append(static_cast<char>(length + 33));
    } else {
        record.append(static_cast<char>((length >> 8) & 0x1F));
        record.append(static_cast<char>(length & 0xFF));
    }
    record.append(bytes);
    Wipe(bytes);
    auto* random = QRandomGenerator::system();
    // Counts text bytes, not the prefix. The padding needs no end mark, since the prefix says
    // where the text stops.
    for (qsizetype filled = length; filled < padTo; ++filled)
        record.append(static_cast<char>(33 + random->bounded(64)));

    QByteArray stored;
    if (key.isEmpty()) {
        stored = record;
    } else {
        TEncryption enc(key, 0, RecordBlockSize);
        TMemoryStream source(std::move(record)), dest;
        enc.EncryptStream(source, dest, false);
        stored = dest.Data();
        // The plain record was moved into source. It is taken back and source cleared before the
        // wipe, because Wipe detaches and would clear only a copy if source still shared the
        // buffer.
        record = source.Data();
        source.Clear();
    }
    Wipe(record);
    return hex ? HexEncode(stored) : Ascii85Encode(stored);
}

QString DecryptText(const QByteArray& key, const QString& text, bool hex)
{
    if (text.isEmpty()) return QString();
    QByteArray stored;
    if (hex) {
        bool valid = false;
        stored = HexDecode(text, &valid);
        if (!valid) return QString();
    } else if (!Ascii85Decode(text, stored)) {
        return QString();
    }

    QByteArray record;
    if (key.isEmpty()) {
        record = stored;
    } else {
        TEncryption enc(key, 0, RecordBlockSize);
        TMemoryStream source(stored), dest;
        const bool ok = enc.DecryptStream(source, &dest, stored.size(), false);
        record = dest.Data();
        dest.Clear();
        if (!ok) {
            // A failed stream may already have written some plain bytes.
            Wipe(record);
            return QString();
        }
    }

    // The length prefix is checked against what is there: a damaged record
    // gives no text rather than bytes from beyond its end.
    QString result;
    if (!record.isEmpty()) {
        const auto first = static_cast<uint8_t>(record[0]);
        qsizetype length = -1;
        qsizetype start = 1;
        if (first > 32) {
            // Mirrors EncryptText: 43 means 10 bytes from offset 1, while 1 and 44 mean 300 bytes
            // from offset 2.
            length = first - 33;
        } else if (record.size() >= 2) {
            length = first * 256 + static_cast<uint8_t>(record[1]);
            start = 2;
        }
        if (length >= 0 && start + length <= record.size())
            result = QString::fromUtf8(record.constData() + start, length);
    }
    Wipe(record);
    return result;
}

}  // namespace

// Two stored bytes make one key byte from half of each. With a = 0x12 and b = 0x34 after the XOR,
// an even k gives 0x42 and an odd k gives 0x13. The first decoded byte is the key's length, and a
// lone last byte is ignored.
QByteArray DecodeHexKey(const QString& hexKey)
{
    QByteArray bytes = HexDecode(hexKey);
    for (char& b : bytes) b = static_cast<char>(static_cast<uint8_t>(b) ^ KeyConstant);
    QByteArray decoded;
    for (qsizetype k = 0; 2 * k + 1 < bytes.size(); ++k) {
        const auto a = static_cast<uint8_t>(bytes[2 * k]);
        const auto b = static_cast<uint8_t>(bytes[2 * k + 1]);
        const uint8_t value = k % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) << 4 | (a & 0x0F))
                                         : static_cast<uint8_t>((a & 0xF0) | (b >> 4));
        decoded.append(static_cast<char>(value));
    }
    Wipe(bytes);
    if (decoded.isEmpty()) return QByteArray();
    // A length byte larger than what follows it is cut to the bytes there are.
    const qsizetype length = std::min<qsizetype>(static_cast<uint8_t>(decoded[0]), decoded.size() - 1);
    QByteArray key = decoded.mid(1, length);
    Wipe(decoded);
    return key;
}

QString EncryptPassword(const QByteArray& key, const QString& password, int PadLength, bool Hex)
{
    // The prefix takes one byte, so a short password makes a record of exactly PadLength bytes:
    // with 64, a password of 10 bytes gets 53 bytes of padding.
    return EncryptText(key, password, PadLength - 1, Hex);
}

QString EncryptCommand(const QByteArray& key, const QString& command, bool Hex)
{
    return EncryptText(key, command, CommandPadLength, Hex);
}

QString DecryptPassword(const QByteArray& key, const QString& text, bool Hex)
{
    return DecryptText(key, text, Hex);
}

QString DecryptCommand(const QByteArray& key, const QString& text, bool Hex)
{
    return DecryptText(key, text, Hex);
}

QString Ascii85Encode(const QByteArray& data)
{
    QString text;
    text.reserve(data.size() / 4 * 5 + 5);
    for (qsizetype pos = 0; pos < data.size(); pos += 4) {
        const qsizetype n = std::min<qsizetype>(4, data.size() - pos);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | (i < n ? static_cast<uint8_t>(data[pos + i]) : 0);
        // Only a full group may become "z", which decodes to four bytes. Two zero bytes at the end
        // are written as "!!!" to keep their count.
        if (n == 4 && value == 0) {
            text.append(QLatin1Char('z'));
            continue;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>(value % 85 + 33);
            value /= 85;
        }
        // A short last group of n bytes needs n + 1 digits: the single byte 0x41 becomes "5l".
        text.append(QLatin1StringView(digits, n + 1));
    }
    return text;
}

bool Ascii85Decode(const QString& text, QByteArray& data)
{
    data.clear();
    data.reserve(text.size() / 5 * 4 + 4);
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] == QLatin1Char('z')) {
            data.append(4, '\0');
            ++pos;
            continue;
        }
        const qsizetype m = std::min<qsizetype>(5, text.size() - pos);
        // One leftover character cannot carry a whole byte.
        if (m < 2) return false;
        uint64_t value = 0;
        for (qsizetype i = 0; i < 5; ++i) {
            int digit = 84;  // a short last group is padded with "u"
            if (i < m) {
                const char16_t c = text[pos + i].unicode();
                if (c < u'!' || c > u'u') return false;
                digit = c - u'!';
            }
            value = value * 85 + static_cast<uint64_t>(digit);
        }
        // Five digits reach 85^5 - 1 = 4437053124, beyond 32 bits, hence the 64-bit value. On
        // failure data keeps the groups decoded so far.
        if (value > 0xFFFFFFFFu) return false;
        for (qsizetype i = 0; i < m - 1; ++i) data.append(static_cast<char>(value >> (24 - 8 * i)));
        pos += m;
    }
    return true;
}

}  // namespace corvasta
