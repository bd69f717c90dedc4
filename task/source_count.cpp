#include "task/source_count.h"

#include "foundation/file_search.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"

#include <QFileInfo>

namespace corvasta {

namespace {

class TSourceCounter {
public:
    TSourceCounter(TExtensionList& source, const TSourceCountEnv& env) : source_(source), env_(env)
    {
        ctx_.Heute = env.Today;
    }

    // False when cancelled.
    bool Count(const QString& base, const QString& sub, bool includeAll)
    {
        const QString folder = sub.isEmpty() ? base : base + QLatin1Char('/') + sub;
        const QFileInfo info(folder);
        if (!info.isDir()) return true;
        bool followed = false;
        if (sub.isEmpty()) {
            roots_.push_back(info.canonicalFilePath());
            followed = true;
        } else if (info.isSymLink()) {
            if (!env_.AllowJunctions) return true;
            // A link into what is counted already, or to a folder that holds
            // it, would count files twice or without end.
            const QString target = info.canonicalFilePath();
            if (target.isEmpty()) return true;
            for (const QString& root : roots_) {
                if (target == root || IsInDir(root, target) || IsInDir(target, root)) return true;
            }
            roots_.push_back(target);
            followed = true;
        }
        const bool ok = CountFolder(base, sub, folder, includeAll);
        if (followed) roots_.pop_back();
        return ok;
    }

private:
    bool CountFolder(const QString& base, const QString& sub, const QString& folder, bool includeAll)
    {
        if (env_.Progress && !env_.Progress(folder)) return false;

        const QString dir = AddPathDelimiter(folder);
        bool here = false;
        if (source_.IncludeDirs) {
            here = includeAll || IsSubDirListed(source_, dir);
            includeAll = here;
        } else {
            here = !IsSubDirListed(source_, dir);
        }

        std::vector<TSearchRec> files;
        std::vector<QString> dirs;
        TSearchRec sr;
        for (SysError err = FindFirst(dir + QLatin1Char('*'), faAnyFile, sr); err == ERROR_SUCCESS;
             err = FindNext(sr)) {
            if (sr.Attr & faDirectory) dirs.push_back(sr.Name);
            else files.push_back(sr);
        }
        FindClose(sr);

        if (source_.SubDirMode == sdmNormal && (here || source_.IncludeDirs)) {
            for (const QString& name : dirs) {
                if (!Count(base, sub.isEmpty() ? name : sub + QLatin1Char('/') + name, includeAll))
                    return false;
            }
        }
        if (!here) return true;
        for (const TSearchRec& file : files) {
            ++source_.TCount;
            TFileInfo fileInfo;
            SearchRecToFileInfo(fileInfo, file);
            const bool selected = IsFileSelected(fileInfo, source_, ctx_);
            const QString type = ExtensionText(file.Name);
            bool include;
            if (source_.EFilter.Mode() != fmOff) include = source_.EFilter.MatchesFilter(type);
            else if (source_.InclMode == buExclude) include = !source_.Exclude.Contains(type);
            else include = source_.Include.Contains(type);
            TExtList& list = include ? source_.Include : source_.Exclude;
            TExtListData& data = list[list.Add(type)].Data;
            if (!selected) continue;
            ++data.FileCount;
            data.SizeCount += file.Size;
            if (include) {
                ++source_.ICount;
                source_.IBytes += file.Size;
            } else {
                ++source_.ECount;
                source_.EBytes += file.Size;
            }
        }
        return true;
    }

    TExtensionList& source_;
    const TSourceCountEnv& env_;
    TSelectionContext ctx_;
    // The canonical folders counted from: the source and the linked
    // folders on the way down.
    std::vector<QString> roots_;
};

}  // namespace

bool ScanSourceDir(TExtensionList& source, const TSourceCountEnv& env)
{
    const TExtensionList before = source;
    if (source.EFilter.Mode() != fmOff) {
        // The filter makes the lists anew; it stays in force.
        const TTextFilter filter = source.EFilter;
        source.Clear();
        source.EFilter = filter;
        source.InclMode = buExclude;
    } else {
        source.Reset();
    }
    bool ok = false;
    if (QFileInfo(source.SPath).isDir()) {
        TSourceCounter counter(source, env);
        ok = counter.Count(source.SPath, QString(), false);
    }
    if (!ok) source = before;
    return ok;
}

void RescanDirs(std::vector<TExtensionList>& sources, bool all, const TSourceCountEnv& env)
{
    for (TExtensionList& source : sources) {
        if (!source.DoUpdate && !(all && source.Selected)) continue;
        if (!ScanSourceDir(source, env)) break;
        source.SyncCount = 0;
        source.DoUpdate = false;
    }
}

}  // namespace corvasta
