#pragma once
// One source folder of a backup task with its file selection (extension
// lists, name filter, time, size and attribute rules, subfolder selection)
// and its counters, and the predicates every walker (count, preview, backup
// run, synchronisation, restore) asks whether a file or folder belongs to
// the backup.
//
// A file belongs to the selection of a source when IsExtSelected and
// IsFileSelected are both true, asked in that order. A folder is taken or
// skipped by SelectSubDir.
#include "foundation/file_times.h"
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "task/time_period.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corvasta {

// Kind of source: a folder with its subfolders, single files of one folder
// (named by the name filter), or the third kind marked " [P]".
enum TSubDirMode : uint8_t { sdmNormal, sdmFiles, sdmPortable };

struct TSizeLimits {
    TSizeMode Mode = szAll;
    int64_t MinSize = 0;
    int64_t MaxSize = 17179869184;  // 16 GiB

    friend bool operator==(const TSizeLimits&, const TSizeLimits&) = default;
};

enum TAttrMode : uint8_t { amIgnore, amInclude, amExclude };

struct TAttributes {
    TAttrMode Archive = amIgnore;
    TAttrMode ReadOnly = amIgnore;
    TAttrMode Hidden = amIgnore;
    TAttrMode System = amIgnore;

    // The task file's packed form: two bits each, Archive + ReadOnly*4 +
    // Hidden*16 + System*64.
    int Pack() const;
    // False when a field holds 3 (no mode) or bits above 0xFF are set; the
    // fields that are valid are taken, the others stay amIgnore.
    bool Unpack(int value);

    friend bool operator==(const TAttributes&, const TAttributes&) = default;
};

// The counters of one extension of a source.
struct TExtListData {
    int32_t Index = 0;      // position in its list when it was added
    int32_t FileCount = 0;  // selected files of this extension
    int64_t SizeCount = 0;  // their bytes

    void Reset()
    {
        FileCount = 0;
        SizeCount = 0;
    }
    friend bool operator==(const TExtListData&, const TExtListData&) = default;
};

// Upper-case extensions without dot ("<ohne>" for files without one), in
// the order added, each with its counters. Names are compared without
// regard to case; adding a name already there changes nothing.
class TExtList {
public:
    struct Item {
        QString Name;
        TExtListData Data;
        friend bool operator==(const Item&, const Item&) = default;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // Index of the name, -1 when absent.
    int IndexOf(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    // Adds the name with zeroed counters whose Index is its position; the
    // index of the (new or existing) entry.
    int Add(const QString& name);
    // Appends the entry with its counters; its Index becomes its position.
    void Append(Item item);
    // Deletes the entry; the entries behind it are renumbered to their new
    // positions.
    void RemoveAt(int i);
    void Clear() { items_.clear(); }
    Item& operator[](int i) { return items_[static_cast<size_t>(i)]; }
    const Item& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    QStringList Names() const;
    // Replaces the content by the names (duplicates dropped).
    void SetNames(const QStringList& names);
    std::vector<Item>::const_iterator begin() const { return items_.begin(); }
    std::vector<Item>::const_iterator end() const { return items_.end(); }
    std::vector<Item>::iterator begin() { return items_.begin(); }
    std::vector<Item>::iterator end() { return items_.end(); }

    friend bool operator==(const TExtList&, const TExtList&) = default;

private:
    std::vector<Item> items_;
};

// The extension text of files without extension.
inline constexpr const char* NoExtensionText = "<ohne>";

// The tagged subfolders of a source: full paths with a trailing "/",
// sorted, without duplicates. The flag is set for an entry a subfolder mask
// added, clear for one the user tagged.
using TSubDirList = QMap<QString, bool>;

class TExtensionList {
public:
    // A new source with the default period of the editor (its time of day
    // and dates are taken, the mode is tmAll and Days 1).
    explicit TExtensionList(const TTimePeriod& period = TTimePeriod(), TSubDirMode mode = sdmNormal);

    // Copies every field (extension lists with their counters, filters,
    // rules, folder lists, counters).
    void Assign(const TExtensionList& other) { *this = other; }
    // Empties both extension lists and the extension filter, InclMode
    // buExclude, and the counts of the last count; the saved counts, the
    // sync counters and everything else stay.
    void Clear();
    // Zeroes the counters of every extension and the counts of the last
    // count; the lists stay.
    void Reset();
    // Makes this object carry the extension choice of a source as a named
    // file-type list: its InclMode and the list that decides, with zeroed
    // counters; the name filter is switched off.
    void CopyFilter(const TExtensionList& source);

    TExtList Include;
    TExtList Exclude;
    TIncludeMode InclMode = buExclude;
    TSubDirMode SubDirMode = sdmNormal;
    int32_t SCount = 0;
    int32_t TCount = 0;
    int32_t ICount = 0;  // negative: not counted yet
    int32_t ECount = 0;
    int64_t SBytes = 0;
    int64_t IBytes = 0;  // negative: not counted yet
    int64_t EBytes = 0;
    uint32_t SSyncCount = 0;
    uint32_t SyncCount = 0;
    bool IsAvailable = false;
    bool Selected = true;
    bool IncludeDirs = false;  // SubDirList names the included (true) or excluded folders
    bool DoUpdate = false;     // the counters must be recomputed before they are shown
    QString VName;             // volume label, kept only for removable drives
    QString VPath;             // the path as entered, may hold placeholders
    QString SPath;             // the path scanned
    TTextFilter EFilter;       // extension filter (no file filter)
    TTextFilter FFilter;       // name filter; for sdmFiles the chosen files
    TTimePeriod TmPeriod;
    TSizeLimits SizeLimits;
    TAttributes Attributes;
    QStringList DirMask;       // subfolder masks
    TSubDirList SubDirList;

private:
    void Init(const TTimePeriod& period, TSubDirMode mode);
};

// Whether two sources hold the same settings: everything the task file
// stores and the counters (the filters by mode, regular flag and text).
bool SameSourceSettings(const TExtensionList& a, const TExtensionList& b);

// --- Selection ---------------------------------------------------------------

// The extension text of a file name: upper case, without the dot;
// NoExtensionText for a name without extension.
QString ExtensionText(const QString& fileName);

// With a type filter in force (EFilter), the filter decides; otherwise
// buInclude: the extension is in Include; buExclude: it is not in Exclude.
// extText, when given, receives the extension text for counting.
bool IsExtSelected(const QString& fileName, const TExtensionList& source, QString* extText = nullptr);

// Every attribute whose rule is amInclude is set and none whose rule is
// amExclude (archive 0x20, read-only 0x01, hidden 0x02, system 0x04).
bool IsAttrSelected(const TAttributes& rules, uint32_t attr);

// szSmaller: size < MaxSize; szLarger: size > MinSize; szBetween: MinSize
// <= size <= MaxSize.
bool IsSizeSelected(const TSizeLimits& limits, int64_t size);

// Name filter, attributes, size, then the time period: the run's period
// (ctx.CmdTmPeriod) unless its mode is tmOff; tmError selects nothing.
bool IsFileNameSelected(const QString& fileName, const TFileInfo& info, const TExtensionList& source,
                        const TSelectionContext& ctx);
bool IsFileSelected(const TFileInfo& info, const TExtensionList& source, const TSelectionContext& ctx);

// --- Subfolder selection ------------------------------------------------------

struct TDirSelection {
    bool Selected = false;  // the folder's own files are taken
    bool Walk = false;      // its subfolders are looked at
};

// Whether the folder (a full path, with or without trailing "/") is tagged
// in SubDirList.
bool IsSubDirListed(const TExtensionList& source, const QString& dir);

// The rule for one folder of a source's tree, the top folder included
// (parentSelected false there):
// - IncludeDirs true: taken when its parent was taken or it is listed;
//   always walked, to find listed folders further down;
// - IncludeDirs false: a listed folder is skipped with its whole subtree;
//   any other is taken and walked;
// - an sdmFiles source takes only the files of its own folder.
TDirSelection SelectSubDir(const TExtensionList& source, const QString& dir, bool parentSelected);

// The data of a node of the editor's folder tree.
struct TNodeData {
    QString Directory;  // the folder the node stands for
    QString LinkName;   // where it is read: a link's target, else Directory
    bool Locked = false;  // the bare root of a source that is no folder source

    TNodeData() = default;
    TNodeData(const QString& dir, const QString& link, bool locked) : Directory(dir), LinkName(link), Locked(locked) {}
};

}  // namespace corvasta
