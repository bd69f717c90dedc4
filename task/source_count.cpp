/*
 * Counts the files and bytes of backup sources, split into included and excluded file types, and
 * words the totals. RescanDirs picks the sources that need counting, ScanSourceDir resets one
 * source's counters and starts a TCounter, and that walks the folders recursively, writing
 * straight into the source's lists and totals. A scan that is cancelled or finds no folder puts
 * the source back as it was, so partial counts do not stay behind.
 */
#include "task/source_count.h"

#include "foundation/display_texts.h"
#include "foundation/file_search.h"
#include "foundation/file_times.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace corvasta {

namespace {

// Either signal is enough and both may be unset. RescanDirs asks again after a failed scan, to
// tell a cancelled one from a missing folder.
bool CountCancelled(const TCountEnv& env)
{
    return (env.Cancel && env.Cancel->load(std::memory_order_relaxed)) || (env.Stopped && env.Stopped());
}

// Passed by value: each subfolder gets its own copy, so changes made for one branch do not reach
// its siblings.
struct TCountLevel {
    QString Dir;       // with a trailing "/"
    bool Top = true;
    bool Selected = false;  // below a tagged folder ("tagged only")
    QString LastLink;  // the folder the latest followed link pointed to
    QString RealDir;   // the folder with followed links resolved
    uint32_t Attr = faDirectory;
};

class TCounter {
public:
    TCounter(TExtensionList& source, const TCountEnv& env) : s_(source), env_(env) {}

    // False when cancelled.
    bool Count(TCountLevel level)
    {
        if (Cancelled()) return false;
        // With "tagged only" the source folder's own files are not backed
        // up, as the run does it: only the tagged folders are.
        bool entered = !(level.Top && s_.IncludeDirs);
        if (!level.Top) {
            const TDirSelection sel = SelectSubDir(s_, level.Dir, level.Selected);
            entered = sel.Selected;
            if (s_.IncludeDirs) level.Selected = entered;
            // A folder that is not selected may still need walking. Returning true skips it
            // without ending the count; false is kept for cancelling.
            if (!sel.Walk && !entered) return true;
        }
        // Links are taken as the run takes them: only with AllowJunctions,
        // and never one leading back into the folders being walked.
        bool isLink = false;
        if (!level.Top && (level.Attr & faReparsePoint)) {
            QString target;
            int linkType = 0;
            isLink = CheckLink(ExcludeTrailingPathDelimiter(level.Dir), static_cast<int>(level.Attr), target, linkType);
            if (isLink) {
                if (!env_.AllowJunctions || target.isEmpty()) return true;
                if (SameDir(target, level.LastLink) || IsInDir(level.LastLink, target) || SameDir(target, level.RealDir) ||
                    IsInDir(target, level.RealDir))
                    return true;
                level.LastLink = target;
                level.RealDir = target;
            }
        }
        // For an ordinary folder this is its own path, which its children inherit, so a link
        // directly inside it is compared with the folder holding it.
        if (!isLink) level.LastLink = level.Dir;
        if (env_.Progress) env_.Progress(level.Dir);

        // With tagged folders only, the walk goes on below a folder that is not entered, since a
        // tagged one may lie deeper.
        const bool walk = s_.SubDirMode == sdmNormal && (entered || s_.IncludeDirs);
        std::vector<TSearchRec> files;
        TSearchRec sr;
        // A source of many files is counted before its run: each status is
        // read through the folder, and the archive marks only where the
        // selection asks for them.
        SysError err = FindFirstInFolder(level.Dir + QLatin1Char('*'), static_cast<int>(faAnyFile),
                                         s_.Attributes.Archive != amIgnore, sr);
        std::vector<std::pair<QString, uint32_t>> dirs;
        while (err == ERROR_SUCCESS) {
            if (sr.Attr & faDirectory) {
                if (walk) dirs.emplace_back(sr.Name, static_cast<uint32_t>(sr.Attr));
            } else if (entered) {
                files.push_back(sr);
            }
            err = FindNext(sr);
        }
        // Names are collected first and the search closed before descending, so deep trees do not
        // hold one open search per level.
        FindClose(sr);

        for (const auto& [name, attr] : dirs) {
            TCountLevel child = level;
            child.Top = false;
            child.Dir = IncludeTrailingPathDelimiter(level.Dir + name);
            // Below a link "D:/a/link" to "E:/data", the child "sub" has Dir "D:/a/link/sub/" but
            // RealDir "E:/data/sub", which the link test needs to notice a loop.
            child.RealDir = JoinPath(level.RealDir.isEmpty() ? level.Dir : level.RealDir, name);
            child.Attr = attr;
            if (!Count(child)) return false;
        }
        for (const TSearchRec& f : files) {
            if (Cancelled()) return false;
            CountFile(f);
        }
        // Passes the running totals of the whole source, not those of this folder.
        if (env_.Found && !files.empty()) env_.Found(s_.ICount, s_.IBytes);
        return true;
    }

private:
    bool Cancelled() const { return CountCancelled(env_); }

    void CountFile(const TSearchRec& f)
    {
        ++s_.TCount;
        TFileInfo info;
        SearchRecToFileInfo(info, f);
        const bool selected = IsFileSelected(info, s_, env_.Context);
        const QString type = ExtensionText(f.Name);
        bool toInclude;
        // An active filter decides alone. Otherwise a type on neither list counts as included in
        // buExclude mode and as excluded in the other.
        if (s_.EFilter.Mode() != fmOff) toInclude = s_.EFilter.MatchesFilter(type);
        else if (s_.InclMode == buExclude) toInclude = !s_.Exclude.Contains(type);
        else toInclude = s_.Include.Contains(type);
        TExtList& list = toInclude ? s_.Include : s_.Exclude;
        // The type is listed before the selection is tested, so a type whose files are all
        // unselected still appears, with a count of 0.
        const int at = list.Add(type);
        if (!selected) return;
        list[at].Data.FileCount += 1;
        list[at].Data.SizeCount += f.Size;
        if (toInclude) {
            ++s_.ICount;
            s_.IBytes += f.Size;
        } else {
            ++s_.ECount;
            s_.EBytes += f.Size;
        }
    }

    TExtensionList& s_;
    const TCountEnv& env_;
};

}  // namespace

bool ScanSourceDir(TExtensionList& source, const TCountEnv& env)
{
    // Copied before anything is reset, to restore the source on failure.
    const TExtensionList before = source;
    if (source.EFilter.Mode() != fmOff) {
        source.Include.Clear();
        source.Exclude.Clear();
        source.InclMode = buExclude;
    } else {
        // Without a filter the lists themselves decide what is included, so the types stay and
        // only their counts are reset.
        for (auto& e : source.Include) e.Data.Reset();
        for (auto& e : source.Exclude) e.Data.Reset();
    }
    source.ICount = source.ECount = source.TCount = 0;
    source.IBytes = source.EBytes = 0;

    bool ok = QFileInfo(source.SPath).isDir();
    if (ok) {
        TCounter counter(source, env);
        TCountLevel top;
        top.Dir = IncludeTrailingPathDelimiter(source.SPath);
        ok = counter.Count(top);
    }
    if (!ok) source = before;
    return ok;
}

bool RescanDirs(std::vector<TExtensionList>& sources, bool all, const TCountEnv& env)
{
    for (TExtensionList& s : sources) {
        if (!s.DoUpdate && !(all && s.Selected)) continue;
        if (ScanSourceDir(s, env)) {
            if (s.DoUpdate || all) s.SyncCount = 0;
            // Cleared only after a successful scan: a source whose folder is missing stays marked
            // for the next call and does not stop the others.
            s.DoUpdate = false;
        } else if (CountCancelled(env)) {
            return false;
        }
    }
    return true;
}

QString CountPhrase(int32_t count, int64_t bytes)
{
    return FormatCountTextStr(Tr("No files"), Tr("1 file totaling %s"), Tr("%u files totaling %s"), count, SizeStr(bytes),
                              true);
}

QString TickedSourcesPhrase(const std::vector<TExtensionList>& sources)
{
    int64_t count = 0, bytes = 0;
    for (const TExtensionList& source : sources) {
        if (!source.Selected) continue;
        // Negative totals add nothing instead of lowering the sum.
        count += std::max(source.ICount, 0);
        bytes += std::max<int64_t>(source.IBytes, 0);
    }
    // Summed in 64 bits and then capped: three sources of 1,000,000,000 files each show
    // 2,147,483,647, not a wrapped number.
    return CountPhrase(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), bytes);
}

}  // namespace corvasta
