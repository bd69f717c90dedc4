#pragma once
// The ordered list of candidates a restore (and later a clean-up) scan
// collects: headings, folders, archives, files, link files and error lines,
// each with where it comes from and where it goes. The confirmation step
// changes only the selection; the run then works through the selected
// entries in list order.
//
// File identity is case-sensitive: two backed-up names that differ only in
// case are two files on this system.
#include "foundation/time_types.h"
#include "platform/posix_file.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvasta {

enum TFileType : uint8_t {
    ftRoot,      // heading: the root of a scanned tree
    ftZipName,   // a zip archive; source = its full path
    ftDir,       // a folder to create or act on
    ftFile,      // a file (FromZip: an entry of the current archive)
    ftZipFile,   // only when adding: stored as ftFile with FromZip
    ftDirUp,     // end of a folder of a walk on a server
    ftEmpty,     // a folder (or archive) that contributes no files
    ftTarget,    // heading: the root the following entries go to
    ftLink,      // a link file standing for a folder link
    ftSubRoot,   // heading: a subfolder met before any file was found
    ftError,     // an error line; its text is the message
    ftNone,      // no entry (a placeholder, or an invalid index)
};

struct TFileTransferInfo {
    TFileType FType = ftNone;
    bool IsSelected = false;
    bool Compressed = false;
    bool ZipCompressed = false;
    bool Encrypted = false;
    bool FromZip = false;
    // The scan found nothing at FDest: the copy need not look again.
    bool DestSeenFree = false;
    // The status and attributes the scan read of a stored file; the copy
    // opens it without another look unless it changed meanwhile.
    std::optional<TPosixStat> SourceStatus;
    uint32_t SourceAttr = 0;
    QString FName;    // the last part of FDest
    QString FSource;
    QString FDest;
    TDateTime FTimeStamp = 0;  // local time of the stored copy
    int64_t UnixTime = 0;      // the same moment as seconds since 1970 (UTC)
    int32_t DirIndex = 0;
    int32_t FAttr = 0;
    int64_t USize = 0;
    int64_t FSize = 0;

    TFileTransferInfo() = default;
    TFileTransferInfo(TFileType AType, const QString& ASource, const QString& ADest, TDateTime ATmSt, int32_t AAttr,
                      int32_t AIndex = 0, int64_t AUSize = 0, int64_t AFSize = 0, bool AComp = false,
                      bool AZip = false, bool AEnc = false, bool ASel = false);
};

// True for the entries that stand for one file to transfer or delete.
bool IsFileEntry(TFileType AType);
// Empty folders count as folders only when the user asked for them.
bool IsDirEntry(TFileType AType, bool EmptyDirs);

class TFileTransferList {
public:
    struct Line {
        QString Text;
        TFileTransferInfo Info;
    };

    // Lines released keep their indices: Count is of all lines ever added
    // since the list was last emptied.
    int Count() const { return base_ + static_cast<int>(lines_.size()); }
    const QString& Text(int Index) const;
    void SetText(int Index, const QString& AName);

    int AddItem(const QString& AName, const TFileTransferInfo& AInfo);
    int AddItem(const QString& AName, TFileType AType, const QString& ASource, const QString& ADest, TDateTime ATmSt,
                int32_t AAttr);
    int AddAndSelectItem(const QString& AName, TFileType AType, const QString& ASource, const QString& ADest,
                         TDateTime ATmSt, int32_t AAttr, bool AComp = false);
    int AddError(const QString& AMsg);

    // Replaces the stored copy of an entry by a strictly newer one; the
    // destination, kind, selection and text stay.
    void UpdateItem(int FIndex, const TFileTransferInfo& ANewer);
    void SetError(int FIndex, const QString& AMsg);
    void UpdateIndex(int FIndex, int32_t AIndex);

    // First entry whose destination (or source) is FileName; -1 if none.
    // MaxCount < 0 searches all, otherwise only the first MaxCount lines.
    int IndexOfDestFile(const QString& FileName) const;
    int IndexOfSourceFile(const QString& FileName, int MaxCount) const;

    void SortByDate();  // oldest first
    void SortBySize();  // largest first

    void RemoveEntry(int Index);
    // Removes every entry Which selects, in one pass; the others keep their
    // order. Gives how many went.
    int RemoveEntries(const std::function<bool(const TFileTransferInfo&)>& Which);
    void Clear();
    // The lines as they are, the list left empty: a scan hands what it
    // found so far to a run going on beside it.
    std::vector<Line> TakeLines();
    // Lines another list gave, after the ones there are.
    void AppendLines(std::vector<Line>&& lines);
    // A list worked through in its order while it grows: the lines before
    // Index are let go, but for those Keep asks for, so that a run of a
    // million files does not hold all of them. The others read as the
    // list's ftNone entry afterwards; every line keeps its index. Sorting
    // and removing act on the lines not let go.
    void ReleaseBefore(int Index, const std::function<bool(const TFileTransferInfo&)>& Keep);
    // The first index not let go.
    int Released() const { return base_; }

    // The entry, or the list's own ftNone entry for an invalid index.
    const TFileTransferInfo& GetFileTransferInfo(int Index) const;
    TFileTransferInfo* Entry(int Index);
    TFileType GetFileType(int Index) const { return GetFileTransferInfo(Index).FType; }
    void SetFileType(int Index, TFileType ft);
    bool GetSelected(int Index) const { return GetFileTransferInfo(Index).IsSelected; }
    void SetSelected(int Index, bool sel);

private:
    void Reindex();
    Line* At(int Index);
    const Line* At(int Index) const;
    std::vector<Line> lines_;  // from index base_ on
    int base_ = 0;
    // Lines before base_ kept on release, in index order.
    std::vector<std::pair<int, Line>> kept_;
    // Destination -> first line holding it: the scans look up every
    // candidate, which would otherwise be quadratic in the backup's size.
    QHash<QString, int> destIndex_;
    TFileTransferInfo noItem_;
};

}  // namespace corvasta
