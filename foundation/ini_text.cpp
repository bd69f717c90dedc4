// The bytes of an ini file as text: the encodings it may be in, how they are
// told apart, and a file that is not text at all.
#include "foundation/ini_file_parts.h"

#include "foundation/cp1252.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"

#include <algorithm>

namespace corvasta {

namespace ini_file_parts {

namespace {

[[noreturn]] void NotText(const QString& fileName)
{
    throw EIniFileError(SafeFormat(Tr("The file \"%s\" is not a text file."), fileName), ERROR_FILE_CORRUPT);
}

}  // namespace

// Length of valid UTF-8 at the start of data, or -1 when an invalid
// sequence occurs before the end. A sequence cut off by the end of the data
// is not counted (a truncated file).
qsizetype ValidUtf8Prefix(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return -1;
        }
        if (i + extra >= n) {
            // Cut off by the end: valid as far as it goes when what is there fits.
            for (qsizetype k = i + 1; k < n; ++k)
                if ((p[k] & 0xC0) != 0x80) return -1;
            return i;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return -1;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return -1;
        i += extra + 1;
    }
    return n;
}

namespace {

// UTF-16 text without mark: most character pairs of the beginning have a
// zero high byte and a non-zero low byte, as ini text (ASCII section and key
// names) in UTF-16 does; 8-bit text holds no zero bytes at all.
bool LooksLikeUtf16(const QByteArray& data, bool littleEndian)
{
    const qsizetype pairs = std::min<qsizetype>(data.size(), 4096) / 2;
    if (pairs == 0) return false;
    const int lo = littleEndian ? 0 : 1;
    const int hi = 1 - lo;
    if (data.at(lo) == 0 || data.at(hi) != 0) return false;
    qsizetype ascii = 0;
    for (qsizetype i = 0; i < pairs; ++i)
        if (data.at(2 * i + hi) == 0 && data.at(2 * i + lo) != 0) ++ascii;
    return ascii * 2 >= pairs;
}

QString DecodeUtf16Ini(QByteArray data, bool littleEndian, const QString& fileName)
{
    if (data.size() % 2 != 0) data.chop(1);  // cut off in the middle of a character
    QString s(data.size() / 2, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t unit = littleEndian ? static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8))
                                           : static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
        s[i] = QChar(unit);
    }
    const qsizetype originalSize = s.size();
    while (!s.isEmpty() && s.back().isNull()) s.chop(1);
    if (!s.isEmpty() && s.back().isHighSurrogate()) s.chop(1);
    if (s.isEmpty() && originalSize > 0) NotText(fileName);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isNull()) NotText(fileName);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) NotText(fileName);
            ++i;
        } else if (c.isLowSurrogate()) {
            NotText(fileName);
        }
    }
    return s;
}

// 8-bit text and UTF-8: zero bytes padding the end are dropped, any other
// zero byte means the file is not text.
QString DecodeBytes(QByteArray data, bool utf8Mark, const QString& fileName)
{
    const qsizetype originalSize = data.size();
    while (!data.isEmpty() && data.back() == '\0') data.chop(1);
    if (data.isEmpty() && originalSize > 0) NotText(fileName);
    if (data.contains('\0')) NotText(fileName);
    const qsizetype valid = ValidUtf8Prefix(data);
    if (valid >= 0) return QString::fromUtf8(data.constData(), valid);
    // A marked UTF-8 file with damage inside: what is there, with
    // replacement characters for the damaged bytes.
    if (utf8Mark) return QString::fromUtf8(data);
    return FromCp1252(data);
}

}  // namespace

QString Decode(const QByteArray& bytes, TIniEncoding& encoding, const QString& fileName)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::ieUtf8;
        return DecodeBytes(bytes.mid(3), true, fileName);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TIniEncoding::ieUtf16LE;
        return DecodeUtf16Ini(bytes.mid(2), true, fileName);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = TIniEncoding::ieUtf16BE;
        return DecodeUtf16Ini(bytes.mid(2), false, fileName);
    }
    if (LooksLikeUtf16(bytes, true)) {
        encoding = TIniEncoding::ieUtf16LE;
        return DecodeUtf16Ini(bytes, true, fileName);
    }
    if (LooksLikeUtf16(bytes, false)) {
        encoding = TIniEncoding::ieUtf16BE;
        return DecodeUtf16Ini(bytes, false, fileName);
    }
    encoding = TIniEncoding::ieAnsi;
    return DecodeBytes(bytes, false, fileName);
}

QByteArray Encode(const QString& text, TIniEncoding encoding)
{
    switch (encoding) {
    case TIniEncoding::ieUtf16LE:
    case TIniEncoding::ieUtf16BE: {
        const bool le = encoding == TIniEncoding::ieUtf16LE;
        QByteArray out;
        out.reserve(2 + text.size() * 2);
        out.append(le ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (const QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    }
    case TIniEncoding::ieUtf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    default: return text.toUtf8();
    }
}

}  // namespace ini_file_parts

}  // namespace corvasta
