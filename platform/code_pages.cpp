/*
 * Converts text between Windows code pages and Qt strings through iconv, with UTF-16LE as the form
 * on the string side. A fixed table ties code-page numbers to iconv names; the first lookup tries
 * each name and keeps those that open, and that list then serves the listing, the name lookup and
 * both conversions. Decoding and encoding share one loop and differ only in the converter names,
 * the replacement bytes and the skip length.
 */
#include "platform/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace corvasta {

namespace {

// One row of the table below; converter goes to iconv_open and need not contain the number, as 950
// with BIG5 shows.
struct KnownCodePage {
    unsigned number;
    const char* description;
    const char* converter;
};

// The code pages of text files people are likely to meet, with the
// descriptions Windows gives them.
constexpr KnownCodePage Known[] = {
    {437, "OEM - United States", "CP437"},
    {737, "OEM - Greek 437G", "CP737"},
    {775, "OEM - Baltic", "CP775"},
    {850, "OEM - Multilingual Latin I", "CP850"},
    {852, "OEM - Latin II", "CP852"},
    {855, "OEM - Cyrillic", "CP855"},
    {857, "OEM - Turkish", "CP857"},
    {858, "OEM - Multilingual Latin I + Euro", "CP858"},
    {860, "OEM - Portuguese", "CP860"},
    {861, "OEM - Icelandic", "CP861"},
    {862, "OEM - Hebrew", "CP862"},
    {863, "OEM - Canadian French", "CP863"},
    {864, "OEM - Arabic", "CP864"},
    {865, "OEM - Nordic", "CP865"},
    {866, "OEM - Russian", "CP866"},
    {869, "OEM - Modern Greek", "CP869"},
    {874, "ANSI/OEM - Thai", "CP874"},
    {932, "ANSI/OEM - Japanese Shift-JIS", "CP932"},
    {936, "ANSI/OEM - Simplified Chinese GBK", "CP936"},
    {949, "ANSI/OEM - Korean", "CP949"},
    {950, "ANSI/OEM - Traditional Chinese Big5", "BIG5"},
    {1250, "ANSI - Central European", "CP1250"},
    {1251, "ANSI - Cyrillic", "CP1251"},
    {1252, "ANSI - Latin I", "CP1252"},
    {1253, "ANSI - Greek", "CP1253"},
    {1254, "ANSI - Turkish", "CP1254"},
    {1255, "ANSI - Hebrew", "CP1255"},
    {1256, "ANSI - Arabic", "CP1256"},
    {1257, "ANSI - Baltic", "CP1257"},
    {1258, "ANSI/OEM - Viet Nam", "CP1258"},
    {20866, "Russian - KOI8-R", "KOI8-R"},
    {21866, "Ukrainian - KOI8-U", "KOI8-U"},
    {28591, "ISO 8859-1 Latin I", "ISO-8859-1"},
    {28592, "ISO 8859-2 Central Europe", "ISO-8859-2"},
    {28593, "ISO 8859-3 Latin 3", "ISO-8859-3"},
    {28594, "ISO 8859-4 Baltic", "ISO-8859-4"},
    {28595, "ISO 8859-5 Cyrillic", "ISO-8859-5"},
    {28596, "ISO 8859-6 Arabic", "ISO-8859-6"},
    {28597, "ISO 8859-7 Greek", "ISO-8859-7"},
    {28598, "ISO 8859-8 Hebrew: Visual Ordering", "ISO-8859-8"},
    {28599, "ISO 8859-9 Turkish", "ISO-8859-9"},
    {28603, "ISO 8859-13 Estonian", "ISO-8859-13"},
    {28605, "ISO 8859-15 Latin 9", "ISO-8859-15"},
    {65001, "UTF-8", "UTF-8"},
};

bool ConverterInstalled(const char* name)
{
    // Tries only the direction towards UTF-16LE, the one decoding uses.
    const iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// Looking converters up is slow (each is loaded); the installed set does not
// change while the program runs.
const std::vector<CodePage>& Installed()
{
    // Filled by the first caller, and only once even when several threads arrive together.
    static const std::vector<CodePage> pages = [] {
        std::vector<CodePage> found;
        // The table's order carries over to the result, so a new row has to go in by its number.
        for (const KnownCodePage& known : Known)
            if (ConverterInstalled(known.converter))
                found.push_back({known.number, QString::fromLatin1(known.description), QByteArray(known.converter)});
        return found;
    }();
    return pages;
}

}  // namespace

std::vector<CodePage> SupportedCodePages()
{
    return Installed();
}

QByteArray CodePageConverter(unsigned number)
{
    for (const CodePage& page : Installed())
        if (page.number == number) return page.converter;
    return QByteArray();
}

namespace {

// Runs one conversion to its end. An input sequence the converter rejects
// is replaced (Replacement in the output's encoding) and skipped by Skip
// bytes, so one bad byte never loses the rest of the text.
bool Convert(const char* to, const char* from, const QByteArray& in, QByteArray& out, const QByteArray& replacement,
             int skip)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Cleared only once the converter is open, so a failed open leaves the caller's bytes as they
    // were.
    out.clear();
    char* src = const_cast<char*>(in.constData());
    size_t left = static_cast<size_t>(in.size());
    QByteArray buffer(65536, Qt::Uninitialized);
    while (left > 0) {
        char* dst = buffer.data();
        size_t room = static_cast<size_t>(buffer.size());
        // iconv moves src and left past what it consumed, dst and room past what it wrote. The
        // bytes to append are therefore the buffer's size less the room left, also when the call
        // stopped early.
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(room));
        if (r != static_cast<size_t>(-1)) continue;
        // The buffer was full, which says nothing against the input: its content is appended
        // already, and the next turn goes on with an empty buffer.
        if (errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
        // Capped at what is left, because left is unsigned and would wrap around below zero.
        const size_t step = std::min(left, static_cast<size_t>(skip));
        src += step;
        left -= step;
    }
    char* dst = buffer.data();
    size_t room = static_cast<size_t>(buffer.size());
    // A call without input writes out what the converter still holds back, such as a letter
    // waiting for a combining mark, and the bytes that end a shift state.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(room));
    iconv_close(cd);
    return true;
}

}  // namespace

bool DecodeFromCodePage(const QByteArray& bytes, unsigned number, QString& text)
{
    const QByteArray converter = CodePageConverter(number);
    if (converter.isEmpty()) return false;
    QByteArray utf16;
    // FD FF is U+FFFD in little-endian order. After a bad byte decoding resumes at the very next
    // one.
    if (!Convert("UTF-16LE", converter.constData(), bytes, utf16, QByteArray("\xFD\xFF", 2), 1)) return false;
    // Two bytes make one QChar, so 6 bytes give 3 units.
    text = QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
    return true;
}

bool EncodeToCodePage(const QString& text, unsigned number, QByteArray& bytes)
{
    const QByteArray converter = CodePageConverter(number);
    if (converter.isEmpty()) return false;
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The skip is one whole UTF-16 unit; with 1 the rest of the text would be read shifted by a
    // byte.
    return Convert(converter.constData(), "UTF-16LE", utf16, bytes, QByteArray("?"), 2);
}

}  // namespace corvasta
