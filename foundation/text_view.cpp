/*
 * Turns the bytes of a file into text for a viewer, and an edited text back into bytes.
 * ReadViewerFile reads the file or its last part and hands the bytes to DecodeViewerText, which
 * settles on one encoding and notes mark and code page in a TViewerText. EncodeViewerText chooses
 * the encoding from that record, so it has to be kept beside the text while the text is edited.
 */
#include "foundation/text_view.h"

#include "foundation/safe_format.h"
#include "platform/code_pages.h"
#include "platform/translation.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace corvasta {

namespace {

constexpr int Utf8CodePage = 65001;
constexpr int Utf16LECodePage = 1200;
constexpr int Utf16BECodePage = 1201;

QString DecodeUtf16(const QByteArray& data, bool littleEndian)
{
    QStringDecoder d(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                     QStringConverter::Flag::Stateless);
    return d.decode(data);
}

// Stateless makes an incomplete sequence at the end count as an error instead of being held for a
// further call. text is filled even when the result is false.
bool ValidUtf8(const QByteArray& data, QString& text)
{
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = d.decode(data);
    return !d.hasError();
}

QString FallbackDecode(const QByteArray& data)
{
    QString text;
    if (ValidUtf8(data, text)) return text;
    if (DecodeFromCodePage(data, FallbackCodePage, text)) return text;
    // Latin-1 has a character for every byte value, so this last step cannot fail.
    return QString::fromLatin1(data);
}

}  // namespace

TViewerText DecodeViewerText(const QByteArray& Data, int CodePage)
{
    TViewerText r;
    QByteArray data = Data;
    if (data.startsWith("\xEF\xBB\xBF")) r.Mark = TTextMark::tmUtf8;
    else if (data.startsWith("\xFF\xFE")) r.Mark = TTextMark::tmUtf16LE;
    else if (data.startsWith("\xFE\xFF")) r.Mark = TTextMark::tmUtf16BE;
    const int markCodePage = r.Mark == TTextMark::tmUtf8      ? Utf8CodePage
                             : r.Mark == TTextMark::tmUtf16LE ? Utf16LECodePage
                             : r.Mark == TTextMark::tmUtf16BE ? Utf16BECodePage
                                                              : 0;
    const int markSize = r.Mark == TTextMark::tmUtf8 ? 3 : r.Mark == TTextMark::tmNone ? 0 : 2;
    int page = CodePage > 0 ? CodePage : markCodePage;
    if (CodePage > 0 && CodePage != markCodePage) {
        // The mark belongs to another encoding: it is read as text.
        r.Mark = TTextMark::tmNone;
    } else {
        // Reached without a chosen page, or when the chosen one fits the mark: page 1200 on bytes
        // starting FF FE drops two bytes and keeps tmUtf16LE. Without a mark markSize is 0 and
        // nothing is cut.
        data.remove(0, markSize);
    }
    if (page == Utf16LECodePage || page == Utf16BECodePage) {
        r.Text = DecodeUtf16(data, page == Utf16LECodePage);
    } else if (page == Utf8CodePage) {
        QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        r.Text = d.decode(data);
    } else if (page > 0) {
        if (!DecodeFromCodePage(data, static_cast<unsigned>(page), r.Text)) {
            r.InvalidCodePage = true;
            // Sends the bytes on to the automatic choice below, so the caller gets a text as well
            // as the flag.
            page = 0;
        }
    }
    if (page <= 0) {
        QString text;
        page = ValidUtf8(data, text) ? Utf8CodePage : FallbackCodePage;
        r.Text = page == Utf8CodePage ? text : FallbackDecode(data);
    }
    r.CodePage = page;
    // A file that is being written may hold zero bytes where data has not
    // arrived yet; they are dropped after decoding, so that they never
    // break a two-byte encoding apart.
    r.Text.remove(QChar(0));
    return r;
}

QByteArray EncodeViewerText(const QString& Text, const TViewerText& Read)
{
    // The mark decides before the code page does. UTF-16 read by a chosen page without a mark
    // comes under tmNone and is written without one.
    switch (Read.Mark) {
    case TTextMark::tmUtf8: return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TTextMark::tmUtf16LE:
    case TTextMark::tmUtf16BE: {
        QStringEncoder e(Read.Mark == TTextMark::tmUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                         QStringConverter::Flag::WriteBom);
        return e.encode(Text);
    }
    case TTextMark::tmNone: break;
    }
    if (Read.CodePage == Utf16LECodePage || Read.CodePage == Utf16BECodePage) {
        QStringEncoder e(Read.CodePage == Utf16LECodePage ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return e.encode(Text);
    }
    QByteArray bytes;
    if (Read.CodePage > 0 && Read.CodePage != Utf8CodePage &&
        EncodeToCodePage(Text, static_cast<unsigned>(Read.CodePage), bytes))
        return bytes;
    // Taken for UTF-8 without a mark, for a record with CodePage 0, and when EncodeToCodePage
    // reports failure.
    return Text.toUtf8();
}

bool ReadViewerFile(const QString& FileName, int CodePage, TViewerText& Result, QString& Error, int64_t Limit)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    const int64_t size = file.size();
    int64_t skipped = 0;
    if (size > Limit && Limit > 0) {
        // With Limit 100 and a size of 250, reading starts at byte 150. A Limit of 0 or less reads
        // the whole file.
        skipped = size - Limit;
        if (!file.seek(skipped)) {
            Error = file.errorString();
            return false;
        }
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(std::min(size - skipped, Limit > 0 ? Limit : size)));
    // Short reads happen on network file systems: read until the end.
    for (;;) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty()) break;
        data += chunk;
        if (Limit > 0 && data.size() >= Limit) break;
    }
    // An empty chunk ends the loop at the end of the file and on an error alike; only this check
    // tells the two apart.
    if (file.error() != QFileDevice::NoError) {
        Error = file.errorString();
        return false;
    }
    if (skipped > 0) {
        // The part shown starts with a whole line.
        const qsizetype lineStart = data.indexOf('\n');
        if (lineStart >= 0) {
            data.remove(0, lineStart + 1);
            skipped += lineStart + 1;
        }
    }
    Result = DecodeViewerText(data, CodePage);
    // Has to follow the decoding, which replaces the whole record.
    Result.SkippedBytes = skipped;
    return true;
}

QString LinePositionText(int Line, int Count)
{
    return SafeFormat(Tr(" Line: %u of %u"), Line + 1, Count);
}

}  // namespace corvasta
