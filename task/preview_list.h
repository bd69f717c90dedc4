#pragma once
// The list the selection preview shows: the lines of a scan of source
// folders (run/source_scan.h writes them) and what the preview window makes
// of them: which lines a choice of folders shows, the columns of a line,
// the hint over the list and the search through it.
//
// The first character of a line marks its kind:
// - "*" + folder: a folder whose files were looked at; Count is the number
//   of file lines listed for it.
// - "#" + folder: a folder whose files are not taken.
// - "!" + folder or file + "|" + reason: an entry that could not be read;
//   what lies in it is neither listed nor backed up.
// - " " + name + "|" + time + "|" + size: a listed file.
#include <QString>

#include <cstdint>
#include <vector>

namespace corvasta {

struct TScanLine {
    QString Text;
    int Count = -1;  // file lines of a "*" folder, -1 for any other line
    friend bool operator==(const TScanLine&, const TScanLine&) = default;
};

struct TSourceListing {
    std::vector<TScanLine> Lines;
    int32_t Count = 0;   // file lines
    int64_t Bytes = 0;   // their sizes
    int Unreadable = 0;  // "!" lines
    bool Cancelled = false;
};

// "Show directories": every line, all but the folders whose files are not
// taken, or only the folders with listed files (and no such folders).
enum TPreviewDirs { pdAll, pdSelected, pdNotEmpty };

// The indexes of the lines shown, in order. Lines that could not be read
// are always shown.
std::vector<int> ShownLines(const std::vector<TScanLine>& lines, TPreviewDirs dirs);

enum TPreviewImage { piFile, piFolder, piNotListed, piUnreadable };

struct TPreviewItem {
    TPreviewImage Image = piFile;
    QString Caption;
    QString Time;  // files only
    QString Size;  // files; the file count of a folder; the reason for an unreadable entry
};

// The columns of a line. notExcluded: folders left out are described as
// "not excluded" rather than "excluded".
TPreviewItem PreviewItem(const TScanLine& line, bool notExcluded);

// "No files", "1 file totaling %s", "%u files totaling %s".
QString PreviewHint(int32_t count, int64_t bytes);

// The next shown line from position from on whose whole text matches text
// (a wildcard pattern, case ignored; without "*" or "?" it is looked for
// anywhere in the line); the position in shown, -1 when there is none.
int FindPreviewLine(const std::vector<TScanLine>& lines, const std::vector<int>& shown, int from,
                    const QString& text);

}  // namespace corvasta
