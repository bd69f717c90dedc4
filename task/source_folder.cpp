/*
 * Decides which files and folders belong to a backup source and maintains the extension lists
 * those decisions read. A file has to pass its type in IsExtSelected and then its name,
 * attributes, size and period in IsFileSelected. Folders go through SelectSubDir, where a walker
 * hands the answer for a parent down to its children as parentSelected. Of the two extension lists
 * just one decides, chosen by InclMode, and an active EFilter overrides both. TExtList keeps the
 * Index of its entries equal to their positions.
 */
#include "task/source_folder.h"

#include "foundation/file_attributes.h"
#include "foundation/path_names.h"

namespace corvasta {

// --- TAttributes --------------------------------------------------------------

int TAttributes::Pack() const
{
    // A mode is at most 2 and so fits its two bits: Archive amInclude with Hidden amExclude packs
    // to 1 + 2 * 16 = 33.
    return Archive + ReadOnly * 4 + Hidden * 16 + System * 64;
}

bool TAttributes::Unpack(int value)
{
    bool ok = value >= 0 && value <= 0xFF;
    TAttrMode* fields[] = {&Archive, &ReadOnly, &Hidden, &System};
    // The shifts are 0, 2, 4 and 6, so 33 unpacks to 1, 0, 2, 0. A value outside the range still
    // has its low eight bits read, although the result is false.
    for (int i = 0; i < 4; ++i) {
        const int v = (value >> (2 * i)) & 3;
        if (v <= amExclude) {
            *fields[i] = static_cast<TAttrMode>(v);
        } else {
            *fields[i] = amIgnore;
            ok = false;
        }
    }
    return ok;
}

// --- TExtList -----------------------------------------------------------------

int TExtList::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int TExtList::Add(const QString& name)
{
    // An existing entry keeps its spelling and its counters: adding "txt" to a list that holds
    // "TXT" returns the old index.
    const int i = IndexOf(name);
    if (i >= 0) return i;
    Item item;
    item.Name = name;
    item.Data.Index = Count();
    items_.push_back(item);
    return Count() - 1;
}

void TExtList::Append(Item item)
{
    // Names are not compared here, and IndexOf finds the first of equal names, so the caller must
    // bring a name the list does not hold yet.
    item.Data.Index = Count();
    items_.push_back(std::move(item));
}

void TExtList::RemoveAt(int i)
{
    if (i < 0 || i >= Count()) return;
    items_.erase(items_.begin() + i);
    // Entries before i keep their place; those behind it have moved down by one.
    for (int k = i; k < Count(); ++k) items_[static_cast<size_t>(k)].Data.Index = k;
}

QStringList TExtList::Names() const
{
    QStringList names;
    for (const Item& item : items_) names << item.Name;
    return names;
}

void TExtList::SetNames(const QStringList& names)
{
    // The old counters go with the entries. Add gives the new ones zeroed counters and indexes
    // from 0.
    items_.clear();
    for (const QString& n : names)
        if (!n.isEmpty()) Add(n);
}

// --- TExtensionList -------------------------------------------------------------

TExtensionList::TExtensionList(const TTimePeriod& period, TSubDirMode mode)
    : EFilter(false, true), FFilter(mode == sdmNormal, true)
{
    // Init leaves these two flags alone, so the constructor has to set them.
    Selected = true;
    IsAvailable = false;
    Init(period, mode);
}

void TExtensionList::Init(const TTimePeriod& period, TSubDirMode mode)
{
    SubDirMode = mode;
    Include.Clear();
    Exclude.Clear();
    InclMode = buExclude;
    SCount = TCount = ICount = ECount = 0;
    SBytes = IBytes = EBytes = 0;
    SSyncCount = SyncCount = 0;
    SPath.clear();
    VPath.clear();
    VName.clear();
    DoUpdate = false;
    FFilter = TTextFilter(mode == sdmNormal, true);
    EFilter = TTextFilter(false, true);
    TmPeriod = TTimePeriod();
    TmPeriod.Mode = tmAll;
    TmPeriod.TmRef = period.TmRef;
    TmPeriod.DayTime = period.DayTime;
    TmPeriod.Dat1 = period.Dat1;
    TmPeriod.Dat2 = period.Dat2;
    TmPeriod.Days = 1;
    SizeLimits = TSizeLimits();
    Attributes = TAttributes();
    IncludeDirs = false;
    SubDirList.clear();
    DirMask.clear();
}

void TExtensionList::Clear()
{
    InclMode = buExclude;
    Include.Clear();
    Exclude.Clear();
    EFilter.Reset();
    ICount = ECount = TCount = 0;
    IBytes = EBytes = 0;
}

void TExtensionList::Reset()
{
    for (auto& item : Include) item.Data.Reset();
    for (auto& item : Exclude) item.Data.Reset();
    ICount = ECount = TCount = 0;
    IBytes = EBytes = 0;
}

void TExtensionList::CopyFilter(const TExtensionList& source)
{
    // Clear runs before the names are read, so source must be another object; otherwise its lists
    // would be empty by then.
    Clear();
    InclMode = source.InclMode;
    if (InclMode == buExclude) {
        Exclude.SetNames(source.Exclude.Names());
    } else {
        Include.SetNames(source.Include.Names());
    }
    FFilter.SetMode(fmOff);
}

namespace {

bool SameFilter(const TTextFilter& a, const TTextFilter& b)
{
    return a.Mode() == b.Mode() && a.Regular() == b.Regular() && a.Filter() == b.Filter();
}

}  // namespace

bool SameSourceSettings(const TExtensionList& a, const TExtensionList& b)
{
    // The lists compare order, Index and counters too, so the same types in another order are a
    // difference. IsAvailable and DoUpdate are left out: a change of these alone is no change of
    // settings.
    return a.Include == b.Include && a.Exclude == b.Exclude && a.InclMode == b.InclMode &&
           a.SubDirMode == b.SubDirMode && a.SCount == b.SCount && a.TCount == b.TCount && a.ICount == b.ICount &&
           a.ECount == b.ECount && a.SBytes == b.SBytes && a.IBytes == b.IBytes && a.EBytes == b.EBytes &&
           a.SSyncCount == b.SSyncCount && a.SyncCount == b.SyncCount && a.Selected == b.Selected &&
           a.IncludeDirs == b.IncludeDirs && a.VName == b.VName && a.VPath == b.VPath && a.SPath == b.SPath &&
           SameFilter(a.EFilter, b.EFilter) && SameFilter(a.FFilter, b.FFilter) && a.TmPeriod == b.TmPeriod &&
           a.SizeLimits == b.SizeLimits && a.Attributes == b.Attributes && a.DirMask == b.DirMask &&
           a.SubDirList == b.SubDirList;
}

// --- Selection ------------------------------------------------------------------

QString ExtensionText(const QString& fileName)
{
    // The folder part goes first, so that a dot in a folder name cannot be taken for the start of
    // an extension.
    const QString ext = ExtractExt(ExtractFileName(fileName));
    return ext.isEmpty() ? QString::fromLatin1(NoExtensionText) : ext.toUpper();
}

bool IsExtSelected(const QString& fileName, const TExtensionList& source, QString* extText)
{
    const QString ext = ExtensionText(fileName);
    if (extText) *extText = ext;
    // With a type filter in force the lists are only what the last count
    // made of it: a type that came since must still go where the filter
    // says, without a walk of the source before every run to learn it.
    if (source.EFilter.Mode() != fmOff) return source.EFilter.MatchesFilter(ext);
    // The modes differ for a type in neither list: buInclude leaves it out, buExclude takes it.
    if (source.InclMode == buInclude) return source.Include.Contains(ext);
    return !source.Exclude.Contains(ext);
}

bool IsAttrSelected(const TAttributes& rules, uint32_t attr)
{
    // The rules must all hold: with Archive amInclude and Hidden amExclude, attributes 0x20 pass,
    // while 0x22 (hidden as well) and 0x00 (no archive bit) fail.
    const std::pair<TAttrMode, uint32_t> tests[] = {
        {rules.Archive, faArchive}, {rules.ReadOnly, faReadOnly}, {rules.Hidden, faHidden}, {rules.System, faSysFile}};
    for (const auto& [mode, bit] : tests) {
        const bool set = (attr & bit) != 0;
        if (mode == amInclude && !set) return false;
        if (mode == amExclude && set) return false;
    }
    return true;
}

bool IsSizeSelected(const TSizeLimits& limits, int64_t size)
{
    // The one-sided limits are strict and szBetween takes both ends: with both limits at 100, a
    // file of 100 bytes passes szBetween but neither szSmaller nor szLarger.
    switch (limits.Mode) {
    case szAll: return true;
    case szSmaller: return size < limits.MaxSize;
    case szLarger: return size > limits.MinSize;
    case szBetween: return size >= limits.MinSize && size <= limits.MaxSize;
    }
    // Reached only with a mode outside the four cases, which then limits nothing.
    return true;
}

bool IsFileNameSelected(const QString& fileName, const TFileInfo& info, const TExtensionList& source,
                        const TSelectionContext& ctx)
{
    if (!source.FFilter.MatchesFilter(fileName)) return false;
    if (!IsAttrSelected(source.Attributes, info.Attr)) return false;
    if (!IsSizeSelected(source.SizeLimits, info.Size)) return false;
    // The two periods are not combined: once the run has a period of its own, the one of the
    // source is not asked.
    switch (ctx.CmdTmPeriod.Mode) {
    case tmOff: return IsPeriodSelected(source.TmPeriod, info, ctx);
    case tmError: return false;
    default: return IsPeriodSelected(ctx.CmdTmPeriod, info, ctx);
    }
}

bool IsFileSelected(const TFileInfo& info, const TExtensionList& source, const TSelectionContext& ctx)
{
    return IsFileNameSelected(info.Name, info, source, ctx);
}

// --- Subfolder selection ----------------------------------------------------------

bool IsSubDirListed(const TExtensionList& source, const QString& dir)
{
    // The keys end in a delimiter, so a folder given without one must get it before the lookup.
    // The map tells upper from lower case.
    return source.SubDirList.contains(IncludeTrailingPathDelimiter(dir));
}

TDirSelection SelectSubDir(const TExtensionList& source, const QString& dir, bool parentSelected)
{
    // A files source names files of its own folder only.
    if (source.SubDirMode == sdmFiles) return {SameDir(dir, source.SPath), false};
    const bool listed = IsSubDirListed(source, dir);
    TDirSelection sel;
    if (source.IncludeDirs) {
        // With only /d/a/b listed, /d and /d/a are walked but their files are not taken. /d/a/b is
        // taken by the list and /d/a/b/c through parentSelected.
        sel.Selected = parentSelected || listed;
        sel.Walk = true;
    } else {
        // parentSelected plays no part here, because a walker that heeds Walk never gets below a
        // listed folder.
        sel.Selected = !listed;
        sel.Walk = !listed;
    }
    return sel;
}

}  // namespace corvasta
