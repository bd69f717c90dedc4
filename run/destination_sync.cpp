#include "run/destination_sync.h"

#include "foundation/deletion_guard.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/links_and_folders.h"
#include "foundation/log_names.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/destination_sync_parts.h"
#include "run/folder_reader.h"
#include "run/log_indent.h"
#include "run/security_copies.h"
#include "task/sec_copy_settings.h"

#include <algorithm>
#include <vector>

namespace corvasta {

using namespace destination_sync_parts;

namespace {

bool EndsWithCI(const QString& name, const QString& ext)
{
    return name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive);
}

// The name with whatever type extension it carries removed.
QString WithoutAnyTypeExt(const QString& name)
{
    for (const QString& e : TypeExts())
        if (!e.isEmpty() && EndsWithCI(name, e)) return name.left(name.size() - e.size());
    return name;
}

// What the user's trash does not get to see at the top of a volume.
bool IsVolumeHousekeeping(const QString& name)
{
    return name == QLatin1String("lost+found") || name == QLatin1String(".Trash") ||
           name.startsWith(QLatin1String(".Trash-"));
}

TPosixEntryType EntryTypeOf(const TPosixStat& st)
{
    if (st.IsSymlink()) return peSymlink;
    if (st.IsDirectory()) return peDirectory;
    return st.IsRegular() ? peFile : peOther;
}

bool IsLinkAt(const TPosixDir& d, const TPosixDirEntry& e)
{
    if (e.Type != peUnknown) return e.Type == peSymlink;
    TPosixStat st;
    return d.StatAt(e.RawName, false, st) == ERROR_SUCCESS && st.IsSymlink();
}

// Whether a folder name begins with a security folder's name (letters in
// any case); an empty name is never one.
bool HasFolderPrefix(const QString& name, const QString& prefix)
{
    return !prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive);
}

// The name of a source file's copy in a local destination.
QString LocalFileName(const QString& sourceName, TTextChange change, bool replace, QChar replChar)
{
    const QString name = ChangeTextCase(sourceName, change);
    return replace ? ReplaceInvalidChars(name, replChar) : name;
}

}  // namespace

TDerivedName DeriveSourceName(const QString& destName, const TTaskSettings& task)
{
    TDerivedName d;
    d.Name = destName;
    auto strip = [&](const QString& ext) {
        d.Name = destName.left(destName.size() - ext.size());
        d.TypeExt = destName.right(ext.size());
    };
    if (task.CompressAsZip && EndsWithCI(destName, QStringLiteral(".zip"))) {
        d.Zip = true;
        strip(QStringLiteral(".zip"));
    } else if (task.Compress && EndsWithCI(destName, QStringLiteral(".gz"))) {
        d.Gz = true;
        strip(QStringLiteral(".gz"));
    } else if (task.Compress && EndsWithCI(destName, QStringLiteral(".gze"))) {
        d.Gz = true;
        d.Enc = true;
        strip(QStringLiteral(".gze"));
    } else if (EndsWithCI(destName, QStringLiteral(".enc"))) {
        d.Enc = true;
        if (task.Encrypt != 0) strip(QStringLiteral(".enc"));
    }
    return d;
}

bool SyncRemovesFile(const TTaskSettings& task, const TExtensionList& source, bool stray, bool sourceMissing,
                     bool selected, bool top, bool force)
{
    bool remove = stray || sourceMissing;
    if (task.SyncMode == sySelectedRetain)
        remove = remove && selected && !(source.IncludeDirs && top);
    else if (task.SyncMode >= sySelectedDelete)
        remove = remove || !selected;
    // With listed folders nothing at the top of a source belongs to the backup.
    return remove || force || (task.SyncMode == sySelectedDelete && source.IncludeDirs && top);
}

TSyncDirDecision DecideSyncDir(const TTaskSettings& task, const TExtensionList& source, bool exists, bool listed,
                               bool parentSelected)
{
    TSyncDirDecision d;
    const int mode = task.SyncMode;
    if (mode <= syAll) {
        d.Recurse = exists;
        d.Remove = !exists;
    } else if (source.IncludeDirs) {
        if (exists) {
            d.Recurse = true;
            d.Selected = parentSelected || listed;
            d.RemoveIfLeafAfter = !d.Selected && mode == sySelectedDelete;
        } else {
            d.Remove = mode == sySelectedDelete;
        }
    } else if (!listed) {
        d.Recurse = exists;
        d.Remove = !exists;
    } else {
        d.Remove = mode == sySelectedDelete;
    }
    return d;
}

TDestinationSync::TDestinationSync(TSyncEnv env) : env_(std::move(env))
{
    if (!env_.Now) env_.Now = [] { return corvasta::Now(); };
}

// --- helpers ------------------------------------------------------------------------

void TDestinationSync::Log(int level, const QString& text) const
{
    env_.Log->WriteToLog(level, text);
}

void TDestinationSync::Failed(const QString& text, SysError code)
{
    env_.Log->WriteErrorToLog(lmShort, QStringLiteral("S"), text, code);
    failed_ = true;
    if (env_.CountError) env_.CountError();
}

void TDestinationSync::FailedText(const QString& text, const QString& detail)
{
    env_.Log->WriteErrorToLog(lmShort, QStringLiteral("S"), text, detail);
    failed_ = true;
    if (env_.CountError) env_.CountError();
}

void TDestinationSync::LogDeleted(const QString& format, const QString& path, int files) const
{
    const int mode = env_.Log->CurrentLogMode();
    QString text = LogIndent(mode) + SafeFormat(format, path);
    if (files >= 0) text += FileCountText(files, true);
    Log(mode >= lmVerbose ? lmVerbose : lmLong, text);
}

bool TDestinationSync::SyncSelects(const TLevel& level, const TDerivedName& derived, const QString& srcName) const
{
    return task_->SyncMode < sySelectedRetain ||
           Selects(level.SrcDir, srcName.isEmpty() ? derived.Name : srcName, !srcName.isEmpty());
}

void TDestinationSync::LogExistingSource(const TLevel& level, const QString& srcName, bool verbose) const
{
    if (verbose && !srcName.isEmpty())
        Log(lmVerbose,
            QLatin1String("        ") + SafeFormat(Tr("Existing source file: \"%s\""), JoinPath(level.SrcDir, srcName)));
}

void TDestinationSync::LogDirRenamed(const QString& path, const QString& target, int files) const
{
    Log(lmLong, LogIndent(env_.Log->CurrentLogMode()) +
                    SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("Directory"), path, target) +
                    FileCountText(files, true));
}

bool TDestinationSync::Stopped() const
{
    return !doubt_.isEmpty() || (env_.Control && env_.Control->Stopped());
}

bool TDestinationSync::SourceTrusted(const QString& srcDir, const QString* knownDoubt)
{
    if (!doubt_.isEmpty()) return false;
    if (!volumes_) volumes_.emplace(VolumeResolver::Live());
    const QString why = knownDoubt ? *knownDoubt : FolderDoubt(srcDir, *volumes_);
    if (why.isEmpty()) return true;
    doubt_ = why;
    FailedText(Tr("Synchronize") + QLatin1String(" - ") + Tr("Source directory not available") + QLatin1String(": ") +
                   why,
               Tr("nothing more was deleted"));
    if (env_.SourceDoubt) env_.SourceDoubt(why);
    return false;
}

void TDestinationSync::Progress(int examined)
{
    if (!env_.Observer) return;
    // The display moves in whole percents and its clock in tenths of a
    // second: what falls between two of them is not worth the local time
    // (a look at the time zone file per call).
    const int percent = syncCount_ > 0 ? std::min(100, examined * 100 / syncCount_) : -1;
    const int64_t now = progressClock_.isValid() ? progressClock_.elapsed() : 0;
    if (progressClock_.isValid() && percent == lastPercent_ && now - lastProgressMs_ < 100) return;
    if (!progressClock_.isValid()) progressClock_.start();
    lastPercent_ = percent;
    lastProgressMs_ = now;
    if (percent >= 0) env_.Observer->StepProgress(percent);
    env_.Observer->Elapsed(env_.ElapsedMs ? env_.ElapsedMs()
                                          : static_cast<int64_t>((env_.Now() - state_.StartTime) * 86400000.0));
}

QString TDestinationSync::DestFileName(const QString& sourceName) const
{
    return LocalFileName(sourceName, task_->ChangeNames, task_->ReplMode == cpSimple, QChar(task_->ReplChar));
}

QString TDestinationSync::DestDirName(const QString& sourceName) const
{
    return ChangeTextCase(sourceName, task_->ChangeNames);
}

SysError TDestinationSync::ReadSourceFolder(const QString& dir, TSourceFolder& out) const
{
    TNaming naming;
    naming.AllowJunctions = task_->AllowJunctions;
    naming.FileName = [this](const QString& n) { return DestFileName(n); };
    naming.DirName = [this](const QString& n) { return DestDirName(n); };
    return ReadSourceFolder(dir, naming, out);
}

SysError TDestinationSync::ReadSourceFolder(const QString& dir, const TNaming& naming, TSourceFolder& out)
{
    TPosixDir d;
    const SysError err = d.Open(dir, true);
    if (err != ERROR_SUCCESS) return err;
    TPosixDirEntry e;
    SysError readErr = ERROR_SUCCESS;
    while (d.Next(e, readErr)) {
        if (!e.NameValid) continue;
        // The folder's own word on an entry's type spares a status query;
        // only links (and file systems that say nothing) need one.
        TPosixEntryType type = e.Type;
        if (type == peUnknown) {
            TPosixStat st;
            if (d.StatAt(e.RawName, false, st) != ERROR_SUCCESS) continue;
            type = EntryTypeOf(st);
        }
        if (type == peSymlink) {
            TPosixStat target;
            if (d.StatAt(e.RawName, true, target) == ERROR_SUCCESS && target.IsDirectory()) {
                // A linked folder stands for a folder only where links are followed.
                if (naming.AllowJunctions) out.Dirs.insert(naming.DirName(e.Name), e.Name);
                continue;
            }
            out.Files.insert(naming.FileName(e.Name), e.Name);
        } else if (type == peDirectory) {
            out.Dirs.insert(naming.DirName(e.Name), e.Name);
        } else {
            out.Files.insert(naming.FileName(e.Name), e.Name);
        }
    }
    // A folder read only in part would look like one whose files are gone.
    return readErr;
}

bool TDestinationSync::Selects(const QString& srcDir, const QString& name, bool exists) const
{
    if (!IsExtSelected(name, *source_) || !source_->FFilter.MatchesFilter(name)) return false;
    if (!exists) return true;
    TFileInfo info;
    if (!XlGetFileInfo(JoinPath(srcDir, name), info)) return true;
    info.Name = name;
    return IsFileSelected(info, *source_, selection_);
}

bool TDestinationSync::IsBakSecurityFolderName(const QString& name) const
{
    if (!task_->BakFiles) return false;
    const TSecSettings& bs = task_->BakSec;
    return HasFolderPrefix(name, bs.DirPrefix.isEmpty() ? bs.DirSuffix : bs.DirPrefix);
}

bool TDestinationSync::IsSyncSecurityFolderName(const QString& name) const
{
    const TSecSettings& ss = task_->SyncSec;
    return HasFolderPrefix(name, ss.DirMode == sdNone ? ss.DirPrefix : ss.DirPrefix + env_.Defaults.SyncSuffix);
}

QString TDestinationSync::SyncSecurityFolder(const TLevel& level) const
{
    const TSecSettings& ss = task_->SyncSec;
    const QString name = ss.DirPrefix + env_.Defaults.SyncSuffix;
    const QString base = ExcludeTrailingPathDelimiter(state_.BaseDir);
    QString rel;
    if (IsInDir(base, level.DstDir) && !SameDir(base, level.DstDir))
        rel = ExcludeTrailingPathDelimiter(MakeRelativePath(base, level.DstDir));
    switch (ss.DirMode) {
    case sdSubDir: return JoinPath(level.DstDir, name);
    case sdSepDir: return JoinPath(JoinPath(destRoot_, name), level.DstSub);
    case sdRootDrive: {
        const qsizetype slash = rel.indexOf(QLatin1Char('/'));
        const QString first = slash < 0 ? rel : rel.left(slash);
        const QString rest = slash < 0 ? QString() : rel.mid(slash + 1);
        return JoinPath(JoinPath(JoinPath(base, first), name), rest);
    }
    default: return JoinPath(JoinPath(base, name), rel);
    }
}

TFolderHandlePtr TDestinationSync::HeldDir(const QString& dir, bool make, SysError& err, bool* made)
{
    err = ERROR_SUCCESS;
    if (made) *made = false;
    TFolderHandlePtr held = env_.Hold ? env_.Hold(dir, make, err, made) : nullptr;
    if (held || err != ERROR_SUCCESS || !make || XlDirectoryExists(dir)) return held;
    err = PosixMakeDirs(dir);
    if (made) *made = err == ERROR_SUCCESS;
    return nullptr;
}

QString TDestinationSync::Reached(const QString& path, TFolderHandlePtr& held, SysError& err)
{
    const QString file = ExcludeTrailingPathDelimiter(path);
    held = HeldDir(ExtractFileDir(file), false, err);
    if (held) return held->Anchored(ExtractFileName(file));
    return err == ERROR_SUCCESS ? path : QString();
}

SysError TDestinationSync::Discard(const QString& path)
{
    if (task_->UseRecycler && env_.Trash) return env_.Trash(path);
    TFolderHandlePtr held;
    SysError holdErr = ERROR_SUCCESS;
    const QString at = Reached(path, held, holdErr);
    if (at.isEmpty()) return holdErr;
    // Listed as a file or link: a folder swapped in under its name since
    // would go to the trash whole.
    if (task_->UseRecycler) return MoveToTrash(path, at == path ? QString() : at, TTrashItem::NotFolder);
    // A link goes itself; only a file of its own gets its read-only mark
    // cleared first.
    TPosixStat st;
    if (PosixStat(at, false, st) == ERROR_SUCCESS && !st.IsRegular()) return PosixUnlink(at);
    return XlDeleteFile(at, true);
}

// --- one step -------------------------------------------------------------------------

bool TDestinationSync::SyncSource(const TTaskSettings& task, int sourceIndex, const QString& sourceDir,
                                  const QString& destDir, int& deleted)
{
    deleted = 0;
    lastExamined_ = -1;
    if (!env_.Log || sourceIndex < 0 || sourceIndex >= static_cast<int>(task.Sources.size())) return false;
    task_ = &task;
    source_ = &task.Sources[static_cast<size_t>(sourceIndex)];
    state_ = env_.State ? env_.State() : TSyncRunState{};
    selection_ = state_.Selection;
    // A time slot given for one run selects what that run copies; it never
    // makes the copies of the other files leftovers.
    selection_.CmdTmPeriod = TTimePeriod{tmOff};
    destRoot_ = ExcludeTrailingPathDelimiter(destDir);
    failed_ = false;
    doubt_.clear();
    volumes_.reset();

    const QString hint = Tr("is being synchronized");
    const QString line = QLatin1String("  ->  ") + Tr("Synchronize") + QLatin1String(": ") + destDir;
    if (env_.Mail) env_.Mail(line);
    Log(lmShort, line);
    if (env_.Observer) {
        env_.Observer->Prompt(ssDir, hint, destRoot_, 0);
        env_.Observer->StepProgress(0);
        env_.Observer->PauseEnabled(false);
    }

    syncCount_ = static_cast<int>(source_->SyncCount);
    progressClock_.invalidate();
    lastPercent_ = -1;
    if (syncCount_ == 0) syncCount_ = CountForStep(task, *source_, destDir);
    if (env_.Observer) {
        env_.Observer->Prompt(ssDir,
                              hint + QLatin1String(" (") +
                                  FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), syncCount_, true) +
                                  QLatin1Char(')'),
                              destRoot_, 0);
        env_.Observer->Speed(QString());
    }

    int here = 0;
    int examined = 0;
    TLevel top;
    top.SrcDir = ExcludeTrailingPathDelimiter(sourceDir);
    top.DstDir = destRoot_;
    top.Top = true;
    const bool ok = SyncTop(top, here, examined) && !failed_ && !Stopped();
    deleted = here;
    // A walk cut short saw only part of the destination.
    if (!Stopped()) lastExamined_ = examined;

    const QString status = QLatin1String("      => ") + Tr("Status: ") +
                           FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), here,
                                           true);
    if (env_.Mail) env_.Mail(status);
    Log(lmShort, status);
    if (!ok) {
        const QString warning = QLatin1String("  *** ") + Tr("Warning: There were errors during synchronization!");
        if (env_.Mail) env_.Mail(warning);
        Log(lmShort, warning);
    }
    if (env_.Observer) {
        env_.Observer->StepProgress(0);
        env_.Observer->PauseEnabled(true);
    }
    return ok;
}

// --- the walk ---------------------------------------------------------------------------

std::optional<bool> TDestinationSync::ReadLevelSource(const TLevel& level, TSourceFolder& src)
{
    // An empty mount point, or a folder below one, is no empty source.
    if (!SourceTrusted(level.SrcDir)) return false;
    return JudgeLevelSource(level, ReadSourceFolder(level.SrcDir, src));
}

std::optional<bool> TDestinationSync::JudgeLevelSource(const TLevel& level, SysError srcErr)
{
    if (srcErr != ERROR_SUCCESS) {
        // Below the top a folder that vanished meanwhile leaves nothing to
        // compare with; anything else that cannot be read is never taken for
        // an empty source.
        if (!level.Top && (srcErr == ERROR_PATH_NOT_FOUND || srcErr == ERROR_FILE_NOT_FOUND)) return true;
        Failed(Tr("Synchronize") + QLatin1String(" - ") +
                   SafeFormat(DirErrorText(static_cast<int>(srcErr)), level.SrcDir),
               srcErr);
        return false;
    }
    Log(lmVerbose, kLogIndent + SafeFormat(Tr("Current directory: \"%s\""), level.DstDir));
    return std::nullopt;
}

// Folders read ahead of the walk: as for the copies' walk, a few thousand
// entries held at most in a usual tree.
constexpr size_t LevelsReadAhead = 8;

class TDestinationSync::TLevelJob : public TReadAheadJob {
public:
    TLevelJob(std::shared_ptr<const TLevelReading> how, TLevel level)
        : TReadAheadJob(level.DstDir), how_(std::move(how)), level_(std::move(level)),
          Read_(std::make_shared<TLevelRead>())
    {
    }
    const std::shared_ptr<const TLevelReading> how_;
    const TLevel level_;
    const std::shared_ptr<TLevelRead> Read_;

protected:
    void Read() override { ReadLevel(*how_, level_, *Read_); }
};

void TDestinationSync::ReadLevel(const TLevelReading& how, const TLevel& level, TLevelRead& out)
{
    // The source folder is trusted before it is read: an empty mount point
    // read first and found mounted after would pass for an empty source.
    out.Doubt = FolderDoubt(level.SrcDir, how.Volumes);
    if (!out.Doubt.isEmpty()) return;
    out.SrcErr = ReadSourceFolder(level.SrcDir, how.Naming, out.Src);
    if (out.SrcErr != ERROR_SUCCESS) return;

    TPosixDir d;
    out.DstOpenErr = d.Open(level.DstDir, level.Top);
    if (out.DstOpenErr != ERROR_SUCCESS) return;
    TPosixStat self;
    const bool volumeRoot = d.StatSelf(self) == ERROR_SUCCESS && self.MountRoot;
    TPosixDirEntry e;
    SysError err = ERROR_SUCCESS;
    while (d.Next(e, err)) {
        if (!e.NameValid) {
            out.Unnamed.push_back(e.Name);
            continue;
        }
        if (volumeRoot && IsVolumeHousekeeping(e.Name)) continue;
        switch (KindAt(d, e)) {
        case TEntryKind::Gone: break;
        case TEntryKind::File:
            // A link where the copy of a source folder belongs was planted
            // there, and stays as it is. So does an entry listed as a folder
            // that is none at the look after: it is being swapped, and may
            // be the folder again by the time it would be moved or deleted
            // as a file.
            if (out.Src.Dirs.contains(e.Name) && (e.Type == peDirectory || IsLinkAt(d, e))) {
                out.LeftAlone.push_back(e.Name);
                break;
            }
            out.Files.push_back(e.Name);
            break;
        case TEntryKind::Dir: out.Dirs.push_back(e.Name); break;
        // Another volume mounted inside the destination is none of ours.
        case TEntryKind::MountedDir: break;
        }
    }
    out.DstListErr = err;
    std::sort(out.Dirs.begin(), out.Dirs.end());
    std::sort(out.Files.begin(), out.Files.end());
}

std::shared_ptr<const TDestinationSync::TLevelRead> TDestinationSync::TakeLevel(const TLevel& level)
{
    if (reader_)
        if (const std::shared_ptr<TReadAheadJob> job = reader_->Take(level.DstDir))
            return static_cast<TLevelJob&>(*job).Read_;
    auto read = std::make_shared<TLevelRead>();
    ReadLevel(*reading_, level, *read);
    return read;
}

bool TDestinationSync::SyncDir(const TLevel& level, int& deleted, int& examined)
{
    if (Stopped()) return false;
    // The walk's levels are read on helper threads while it acts on those
    // before them; the step's end lets them go.
    if (level.Top) {
        if (!volumes_) volumes_.emplace(VolumeResolver::Live());
        const TTextChange change = task_->ChangeNames;
        const bool replace = task_->ReplMode == cpSimple;
        const QChar replChar(task_->ReplChar);
        TNaming naming;
        naming.AllowJunctions = task_->AllowJunctions;
        naming.DirName = [change](const QString& n) { return ChangeTextCase(n, change); };
        naming.FileName = [change, replace, replChar](const QString& n) {
            return LocalFileName(n, change, replace, replChar);
        };
        reading_ = std::make_shared<const TLevelReading>(TLevelReading{std::move(naming), *volumes_});
        reader_ = std::make_unique<TReadAhead>(TFolderReader::DefaultThreads(), LevelsReadAhead);
    }
    struct TEndReader {
        std::unique_ptr<TReadAhead>& reader;
        bool top;
        ~TEndReader()
        {
            if (top) reader.reset();
        }
    } endReader{reader_, level.Top};

    const std::shared_ptr<const TLevelRead> read = TakeLevel(level);
    if (!SourceTrusted(level.SrcDir, &read->Doubt)) return false;
    if (const std::optional<bool> done = JudgeLevelSource(level, read->SrcErr)) return *done;
    const TSourceFolder& src = read->Src;

    if (const SysError err = read->DstOpenErr; err != ERROR_SUCCESS) {
        if (err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND) return true;
        Failed(SafeFormat(DirErrorText(static_cast<int>(err)), level.DstDir), err);
        return false;
    }
    // A name that is no text cannot be matched with a source: it stays.
    for (const QString& x : read->Unnamed)
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""),
                                       JoinPath(level.DstDir, x + QLatin1String(" (?)"))));
    if (const SysError err = read->DstListErr; err != ERROR_SUCCESS) {
        Failed(SafeFormat(DirErrorText(static_cast<int>(err)), level.DstDir), err);
        return false;
    }
    const std::vector<QString>& dirs = read->Dirs;
    const std::vector<QString>& files = read->Files;
    for (const QString& x : read->LeftAlone) FolderLeftAlone(JoinPath(level.DstDir, x));

    // Subfolders first: those walked into are read ahead, in the order
    // they are walked.
    const int mode = task_->SyncMode;
    struct TChild {
        QString Name;
        TLevel Level;
        bool Exists = false;
        TSyncDirDecision What;
    };
    std::vector<TChild> children;
    children.reserve(dirs.size());
    std::vector<std::shared_ptr<TReadAheadJob>> ahead;
    for (const QString& x : dirs) {
        const auto it = src.Dirs.constFind(x);
        TChild c;
        c.Name = x;
        c.Exists = it != src.Dirs.constEnd();
        TLevel& child = c.Level;
        child.SrcDir = JoinPath(level.SrcDir, c.Exists ? *it : x);
        child.DstDir = JoinPath(level.DstDir, x);
        child.DstSub = level.DstSub.isEmpty() ? x : level.DstSub + QLatin1Char('/') + x;
        child.Force = level.Force;
        c.What = DecideSyncDir(*task_, *source_, c.Exists,
                               mode >= sySelectedRetain && IsSubDirListed(*source_, child.SrcDir), level.Selected);
        child.Selected = c.What.Selected;
        if (reader_ && c.What.Recurse) ahead.push_back(std::make_shared<TLevelJob>(reading_, child));
        children.push_back(std::move(c));
    }
    if (reader_) reader_->Request(std::move(ahead));
    bool subOk = true;
    for (const TChild& c : children) {
        if (Stopped()) break;
        const QString& x = c.Name;
        const TLevel& child = c.Level;
        const TSyncDirDecision& what = c.What;
        const bool exists = c.Exists;
        bool ok = true;
        if (what.Recurse) {
            ok = SyncDir(child, deleted, examined);
            if (ok && what.RemoveIfLeafAfter && NoSubDirs(child.DstDir))
                ok = RemoveDir(level, src, x, deleted, examined);
        } else if (what.Remove) {
            // A source folder that is missing only because its volume is not
            // mounted takes nothing with it.
            ok = (exists || SourceTrusted(child.SrcDir)) && RemoveDir(level, src, x, deleted, examined);
        }
        subOk = subOk && ok;
    }
    if (Stopped()) return false;

    // Then the folder's own files.
    if (subOk && (level.Top || level.Selected)) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Scan for files in \"%s\""), level.DstDir));
        if (env_.Observer) env_.Observer->Prompt(ssDir, Tr("is being synchronized"), level.DstDir, 0);
        for (const QString& n : files) {
            if (Stopped()) return false;
            ExamineFile(level, src, n, deleted, examined);
        }
    }

    if (!task_->SyncFiles && task_->BakFiles && task_->BakSec.DirMode != sdNone &&
        !IsBakSecurityFolderName(ExtractFileName(level.DstDir)))
        RemoveEmptyBakFolders(level);

    if (!level.Top && task_->EmptyDirs) {
        TFolderHandlePtr held;
        SysError rmErr = ERROR_SUCCESS;
        const QString at = Reached(level.DstDir, held, rmErr);
        // Removed by its name in the folder held: a link swapped in for it
        // is refused, and none on the way leads the removal elsewhere.
        if (!at.isEmpty() && XlIsEmptyDir(at)) rmErr = PosixRemoveDir(at);
        else if (rmErr == ERROR_SUCCESS) return subOk && !Stopped();
        if (rmErr == ERROR_SUCCESS)
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), level.DstDir));
        else
            Failed(SafeFormat(Tr("Error deleting directory: \"%s\""), level.DstDir), rmErr);
    }
    return subOk && !Stopped();
}

void TDestinationSync::FolderLeftAlone(const QString& path)
{
    // What its source lost below it stays in the backup: the run does not
    // end as if it had been synchronised.
    failed_ = true;
    // The run's guard names a link once, whether the copies met it first or
    // this walk does.
    SysError err = ERROR_SUCCESS;
    HeldDir(path, false, err);
    if (err == ERROR_CANT_RESOLVE_FILENAME) return;
    Failed(SafeFormat(Tr("Symbolic link in place of a folder, left alone: \"%s\""), path), ERROR_CANT_RESOLVE_FILENAME);
}

bool TDestinationSync::ExamineFile(const TLevel& level, const TSourceFolder& src, const QString& name,
                                   int& deleted, int& examined)
{
    // The program's own files and link files are never leftovers.
    if (level.Top && (name.compare(QLatin1String("$TimeStamp.qxu"), Qt::CaseInsensitive) == 0 ||
                      name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0))
        return true;
    if (ExtractExt(name).compare(QLatin1String("qxlink"), Qt::CaseInsensitive) == 0) return true;
    ++examined;
    const bool verbose = env_.Log->CurrentLogMode() >= lmVerbose;
    if (verbose) {
        const QString path = JoinPath(level.DstDir, name);
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at destination is being examined: \"%s\""), path));
        TPosixStat st;
        if (PosixStat(path, false, st) == ERROR_SUCCESS)
            Log(lmVerbose, QLatin1String("        ") + SizeStr(st.Size) + QLatin1Char(' ') +
                               FileAttrToStr(XlFileGetAttr(path, false)) + QLatin1Char(' ') +
                               FileTimeToStr(UnixNsToFileTime(st.WriteTimeNs)));
    }

    const TDerivedName derived = DeriveSourceName(name, *task_);
    const QString srcName = SourceNameFor(src, name, derived);

    // A plain file in an encrypted backup goes even when its source is there.
    const bool plainInEncrypted = state_.Encrypting && !derived.Zip && !derived.Gz && !derived.Enc;
    const bool remove = SyncRemovesFile(*task_, *source_, plainInEncrypted, srcName.isEmpty(),
                                        SyncSelects(level, derived, srcName), level.Top, level.Force);

    bool ok = true;
    if (!remove) {
        LogExistingSource(level, srcName, verbose);
    } else {
        ok = RemoveFile(level, src, name, derived, deleted);
    }
    Progress(examined);
    return ok;
}

QString TDestinationSync::SourceNameFor(const TSourceFolder& src, const QString& name,
                                       const TDerivedName& derived) const
{
    // The source file the copy stands for: first one of the copy's own name
    // (a real "database.bak" is backed up as such), then the name without
    // its type extension, then, for a name shaped like a security copy of
    // the backup, the file it keeps an old version of.
    QString srcName;
    auto find = [&](const QString& n) {
        const auto it = src.Files.constFind(n);
        if (it == src.Files.constEnd()) return false;
        srcName = *it;
        return true;
    };
    if (!find(name) && !(derived.Name != name && find(derived.Name)) && task_->BakFiles) {
        const QString suffix = EffectiveBakSuffix(task_->BakSec, env_.Defaults);
        QStringList bases{derived.Name};
        const QString stripped = WithoutAnyTypeExt(name);
        if (!bases.contains(stripped)) bases << stripped;
        bool found = false;
        for (const QString& base : bases) {
            for (const QString& original : BakCopyOriginals(base, suffix))
                if ((found = find(original))) break;
            if (found) break;
        }
    }
    return srcName;
}

// --- counting ---------------------------------------------------------------------------

int TDestinationSync::CountDir(const QString& dir, bool top, bool selected)
{
    TPosixDir d;
    if (d.Open(dir, top) != ERROR_SUCCESS) return 0;
    const int mode = task_->SyncMode;
    int n = 0;
    QStringList subs;
    TPosixDirEntry e;
    SysError err = ERROR_SUCCESS;
    while (d.Next(e, err)) {
        if (!e.NameValid) continue;
        const TEntryKind kind = KindAt(d, e);
        if (kind == TEntryKind::Gone) continue;
        if (kind != TEntryKind::File) {
            if (kind == TEntryKind::Dir) subs << e.Name;
            continue;
        }
        if (e.Name.compare(QLatin1String("$TimeStamp.qxu"), Qt::CaseInsensitive) == 0) continue;
        if (mode >= sySelectedRetain) {
            const QString s = DeriveSourceName(e.Name, *task_).Name;
            if (!IsExtSelected(s, *source_) || !source_->FFilter.MatchesFilter(s)) continue;
        }
        ++n;
    }
    d.Close();
    for (const QString& s : subs) {
        if (mode >= sySelectedRetain) {
            // Only folders the source takes; their names are those of the source.
            const QString rel = MakeRelativePath(destRoot_, JoinPath(dir, s));
            const bool listed = IsSubDirListed(*source_, JoinPath(source_->SPath, rel));
            if (source_->IncludeDirs ? !(selected || listed) : listed) continue;
        }
        n += CountDir(JoinPath(dir, s), false, true);
    }
    return n;
}

int TDestinationSync::CountSyncFiles(const TTaskSettings& task, const TExtensionList& source, const QString& destDir)
{
    task_ = &task;
    source_ = &source;
    destRoot_ = ExcludeTrailingPathDelimiter(destDir);
    const int n = CountDir(destRoot_, true, false);
    if (env_.Observer)
        env_.Observer->Prompt(ssDir, Tr("is being synchronized"),
                              destRoot_ + QLatin1String(" - ") + Tr("Found: ") +
                                  FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), n, true),
                              0);
    return n;
}

}  // namespace corvasta
