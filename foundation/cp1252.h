#pragma once
// Windows-1252: the fixed single-byte code that stands for the "ANSI" code
// page wherever a stored format holds 8-bit text (ini files without a mark,
// gzip and zip entry names). A fixed table, not the locale, so that names
// written on the other platform read back the same here and the other way
// round.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvasta {

// The characters of 0x80-0x9F; the five unassigned codes map to the C1
// controls of the same number, as Windows itself converts them.
inline constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline char16_t Cp1252ToChar(uint8_t byte)
{
    return byte >= 0x80 && byte <= 0x9F ? Cp1252High[byte - 0x80] : char16_t{byte};
}

// False when the code has no byte for the character.
inline bool CharToCp1252(char16_t c, uint8_t& byte)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<uint8_t>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] == c) {
            byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

inline QString FromCp1252(const QByteArray& data)
{
    QString s(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) s[i] = QChar(Cp1252ToChar(static_cast<uint8_t>(data.at(i))));
    return s;
}

// Characters without a byte become "?".
inline QByteArray ToCp1252(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        uint8_t b = '?';
        if (!CharToCp1252(text.at(i).unicode(), b)) b = '?';
        bytes[i] = static_cast<char>(b);
    }
    return bytes;
}

// Every character of text has a byte in the code.
inline bool IsCp1252Text(const QString& text)
{
    uint8_t b = 0;
    for (const QChar c : text)
        if (!CharToCp1252(c.unicode(), b)) return false;
    return true;
}

}  // namespace corvasta
