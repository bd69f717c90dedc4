#pragma once
// What the text viewer does with a file, apart from showing it: reading it
// (shared, so a log may keep growing), decoding it by its byte-order mark or
// a chosen code page, writing an edited text back in the encoding it was
// read in, and the texts of its position panel. No window is needed.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvasta {

// What the bytes began with.
enum class TTextMark : uint8_t { tmNone, tmUtf8, tmUtf16LE, tmUtf16BE };

// The "Automatic" entry of the code-page choice.
inline constexpr int AutoCodePage = 0;
// What the viewer reads when nothing else is said: UTF-8 when the bytes are
// valid UTF-8, else this Windows code page.
inline constexpr int FallbackCodePage = 1252;

struct TViewerText {
    QString Text;
    TTextMark Mark = TTextMark::tmNone;
    // The code page the text was decoded with (65001 for UTF-8, 1200/1201
    // for UTF-16 by mark).
    int CodePage = 0;
    // The code page asked for could not be used: the fallback decoded it.
    bool InvalidCodePage = false;
    // Bytes at the start of the file that were not read (a file larger than
    // the viewer's limit shows its end).
    int64_t SkippedBytes = 0;
};

// Decodes Data: CodePage <= 0 takes the encoding from a byte-order mark,
// else UTF-8 when valid, else FallbackCodePage; a code page number decodes
// with it (skipping a mark that matches it). Zero characters are dropped
// after decoding, so UTF-16 texts keep theirs.
TViewerText DecodeViewerText(const QByteArray& Data, int CodePage);

// The bytes that give Text back in the encoding Read was decoded with.
QByteArray EncodeViewerText(const QString& Text, const TViewerText& Read);

// The most of a file the viewer reads; a larger one shows its last part.
inline constexpr int64_t ViewerReadLimit = int64_t(32) << 20;

// Reads a file for the viewer: at most Limit bytes, from its end when it is
// larger (cut at the next line start). False with Error set when it cannot
// be opened or read.
bool ReadViewerFile(const QString& FileName, int CodePage, TViewerText& Result, QString& Error,
                    int64_t Limit = ViewerReadLimit);

// " Line: %u of %u" for the 0-based caret line of Count lines (the empty
// line after a final line break counts).
QString LinePositionText(int Line, int Count);

}  // namespace corvasta
