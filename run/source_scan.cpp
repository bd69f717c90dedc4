/*
 * Walks source folders and lists the files a backup would take or, with ExcludedView, those it
 * would leave. ScanForPreview picks the sources and calls ListSourceFiles, which runs one
 * TSourceWalker for each. Its Folder method decides on a folder, reads it, passes the files to
 * Files and then calls itself for the subfolders. All of them add to one TSourceListing, so lines
 * and totals grow across sources. Setting Cancel in the TScanProgress ends the walk early and
 * leaves what was listed so far.
 */
#include "run/source_scan.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"
#include "foundation/system_errors.h"
#include "platform/translation.h"
#include "run/folder_reader.h"

#include <cmath>

namespace corvasta {

namespace {

// Keeps references to what it is given, the listing included, so it must not outlive the call that
// made it.
class TSourceWalker {
public:
    TSourceWalker(const TTaskSettings& task, const TExtensionList& source, const TSelectionContext& ctx,
                  const TListOptions& options, TSourceListing& listing, TScanProgress* progress)
        : task_(task), source_(source), ctx_(ctx), options_(options), listing_(listing), progress_(progress),
          archiveRule_(options.ArchiveRule && ArchiveRuleApplies(task))
    {
        // The period in ctx goes before the source's own unless it is off. The choice decides
        // which of a file's two times is printed.
        const TTimeRef ref = ctx.CmdTmPeriod.Mode == tmOff ? source.TmPeriod.TmRef : ctx.CmdTmPeriod.TmRef;
        creationTimes_ = ref == trCreate;
    }

    void Start()
    {
        const QString dir = AddPathDelimiter(source_.SPath);
        Folder(dir, QString(), true, false, QString(), QString(), faDirectory);
    }

private:
    bool Cancelled()
    {
        // The cancel is stored in the listing and not reset here, so each level of Folder, and
        // ScanForPreview between sources, sees it and stops. Without a progress object only the
        // listing's own flag counts.
        if (progress_ && progress_->Cancel.load()) listing_.Cancelled = true;
        return listing_.Cancelled;
    }

    QString Shown(const QString& dir, const QString& rel) const
    {
        // With rel "a/b" the line shows "./a/b", and the source folder itself shows as "./".
        if (options_.FullPaths) return dir;
        return rel.isEmpty() ? QStringLiteral("./") : QStringLiteral("./") + rel;
    }

    void Unreadable(const QString& what, SysError err)
    {
        listing_.Lines.push_back({QLatin1Char('!') + what + QLatin1Char('|') + SystemErrorMessage(err), -1});
        ++listing_.Unreadable;
    }

    // dir is the path as walked, links included, and ends with a delimiter; rel is the same place
    // below the source. realDir is where the folder really lies, empty for the source folder. root
    // and lastLink are copies, so changing them here does not reach the caller.
    void Folder(const QString& dir, const QString& rel, bool root, bool parentSelected, QString lastLink,
                const QString& realDir, uint32_t attr)
    {
        if (Cancelled()) return;
        TWalkFolder folder = DecideFolder(source_, dir, root, parentSelected);
        QString walkDir = dir;
        QString nextRealDir = realDir;
        bool isLink = false;
        // The source folder is exempt: one that is itself a link is walked without asking
        // AllowJunctions.
        if (!root && (attr & faReparsePoint)) {
            QString target;
            int linkType = 0;
            isLink = CheckLink(ExcludeTrailingPathDelimiter(dir), static_cast<int>(attr), target, linkType);
            // A link that was not entered needs no decision: ReadsSubFolders refuses it below, so
            // it ends as a '#' line.
            if (isLink && folder.Entered) {
                const TLinkStep step = DecideFolderLink(task_.AllowJunctions, target, lastLink, realDir);
                if (step != lsFollowed) {
                    listing_.Lines.push_back({QLatin1Char('#') + Shown(dir, rel), -1});
                    return;
                }
                lastLink = target;
                nextRealDir = target;
                // Followed into the destination's drive folders, the target
                // is walked as a source folder of its own.
                if (task_.FollowJunctions && task_.DestMode == dmDrives) {
                    // Only the reading moves to the target. Shown paths and child paths still go
                    // through dir. As a root, the folder loses its own files when IncludeDirs is
                    // set, just as the source folder does.
                    walkDir = AddPathDelimiter(target);
                    root = true;
                    folder = DecideFolder(source_, walkDir, true, folder.ParentSelected);
                }
            }
        }
        if (!isLink) lastLink = dir;

        const bool taken = folder.Entered && TakesFolderFiles(source_, root);
        const bool readSubDirs = ReadsSubFolders(source_, folder, isLink);
        // The view of excluded files also lists an entered folder whose files are not taken, such
        // as the source folder with IncludeDirs. Files then gets taken as false and lists them as
        // left out.
        const bool listFiles = taken || (options_.ExcludedView && folder.Entered);
        if (!listFiles) listing_.Lines.push_back({QLatin1Char('#') + Shown(dir, rel), -1});
        if (!listFiles && !readSubDirs) return;

        // The archive marks are asked for only when the task's rule or the source's own attribute
        // filter looks at them.
        const bool marks = archiveRule_ || source_.Attributes.Archive != amIgnore;
        std::vector<TScanEntry> dirs, files;
        const SysError err = ReadFolder(walkDir, TScanOptions{marks, true}, dirs, files);
        if (err != ERROR_SUCCESS) {
            Unreadable(Shown(dir, rel), err);
            return;
        }
        // Comes before the subfolders, so that a folder's files stand directly below its own '*'
        // line.
        if (listFiles) Files(dir, rel, taken, files);
        if (!readSubDirs) return;
        for (const TScanEntry& entry : dirs) {
            if (Cancelled()) return;
            const TSearchRec& sr = entry.Rec;
            const QString childRel = rel.isEmpty() ? sr.Name : rel + QLatin1Char('/') + sr.Name;
            const QString childDir = AddPathDelimiter(dir + sr.Name);
            // An entry with a name error is reported and not descended into; the walk goes on with
            // the next.
            if (sr.NameError != ERROR_SUCCESS) {
                Unreadable(Shown(childDir, childRel), sr.NameError);
                continue;
            }
            // nextRealDir is empty only for the source folder, where walkDir starts the real path.
            // Below a link followed to /data, the child x gets /data/x, while childDir still runs
            // through the link.
            const QString childReal = JoinPath(nextRealDir.isEmpty() ? walkDir : nextRealDir, sr.Name);
            Folder(childDir, childRel, false, folder.ParentSelected, lastLink, childReal,
                   static_cast<uint32_t>(sr.Attr));
        }
    }

    void Files(const QString& dir, const QString& rel, bool taken, const std::vector<TScanEntry>& files)
    {
        // Kept as an index because Lines grows while the files are added; the count is written
        // back to this line at the end.
        const size_t folderLine = listing_.Lines.size();
        listing_.Lines.push_back({QLatin1Char('*') + Shown(dir, rel), 0});
        int count = 0;
        for (const TScanEntry& entry : files) {
            if (Cancelled()) break;
            // Counts each entry looked at, listed or not, so the progress can run ahead of
            // listing_.Count.
            if (progress_) ++progress_->Files;
            TSearchRec linkTarget;
            const TSearchRec& sr = LinkTargetRec(entry.Rec, dir + entry.Rec.Name, linkTarget);
            // Skipped before the verdict, or the view of excluded files would show the lock file
            // as a file left out.
            if (IsLockFileName(sr.Name)) continue;
            if (sr.NameError != ERROR_SUCCESS) {
                Unreadable(options_.FullPaths ? dir + sr.Name
                                              : QStringLiteral("./") + (rel.isEmpty() ? sr.Name : rel + QLatin1Char('/') + sr.Name),
                           sr.NameError);
                continue;
            }
            TFileInfo info;
            SearchRecToFileInfo(info, sr);
            const bool fileTaken = taken && JudgeFile(info, source_, ctx_, archiveRule_) == fvTaken &&
                                   !HoldsNoData(entry.Status, info.Attr, info.Size);
            // One test serves both views: a taken file gives true, which is skipped when
            // ExcludedView is true and listed when it is false.
            if (fileTaken == options_.ExcludedView) continue;
            const TDateTime t = creationTimes_ ? info.CreationTime : info.DateTime;
            listing_.Lines.push_back({QLatin1Char(' ') + sr.Name + QLatin1Char('|') + DateTimeToStr(t) +
                                          QLatin1Char('|') + SizeStr(info.Size),
                                      -1});
            ++count;
            ++listing_.Count;
            listing_.Bytes += info.Size;
        }
        // Reached after a cancel too, since the loop breaks and does not return, so the folder
        // line matches the files listed below it.
        listing_.Lines[folderLine].Count = count;
    }

    const TTaskSettings& task_;
    const TExtensionList& source_;
    const TSelectionContext& ctx_;
    const TListOptions& options_;
    TSourceListing& listing_;
    TScanProgress* progress_;
    bool archiveRule_;
    bool creationTimes_ = false;
};

}  // namespace

void ListSourceFiles(const TTaskSettings& task, const TExtensionList& source, const TSelectionContext& ctx,
                     const TListOptions& options, TSourceListing& listing, TScanProgress* progress)
{
    TSourceWalker(task, source, ctx, options, listing, progress).Start();
}

TSelectionContext PreviewContext(const TTaskSettings& task)
{
    TSelectionContext ctx;
    // Cuts the time of day off: 45000.75 becomes 45000, the start of today.
    ctx.Heute = std::floor(Now());
    ctx.LastBackupTime = task.LastBackup;
    return ctx;
}

void ScanForPreview(TPreviewKind kind, const TTaskSettings& task, int source, TSourceListing& listing,
                    TScanProgress* progress)
{
    const TPreviewPlan plan = PlanPreview(kind, task, source);
    const TSelectionContext ctx = PreviewContext(task);
    if (kind != pkTaskToBackUp) {
        // An index out of range leaves the listing as it was.
        if (source >= 0 && source < static_cast<int>(task.Sources.size()))
            ListSourceFiles(task, task.Sources[static_cast<size_t>(source)], ctx, plan.List, listing, progress);
        return;
    }
    for (const TExtensionList& s : task.Sources) {
        // Tested before each source, so a cancel in one keeps the next from being started.
        if (listing.Cancelled) return;
        if (s.Selected) ListSourceFiles(task, s, ctx, plan.List, listing, progress);
    }
}

}  // namespace corvasta
