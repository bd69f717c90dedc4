/*
 * Decides whether sources, destination and layout of a task fit together, and returns a verdict
 * with a translated message instead of showing anything. ValidateTask runs the checks in order and
 * stops at the first failure; the other functions can also be called alone. What they need to know
 * about drives comes through TDriveQuery, and questions go out through the ask callback. The task
 * is read only, except that CheckTaskDestination, and so ValidateTask, rewrites its destination
 * text.
 */
#include "task/task_checks.h"

#include "foundation/destinations.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QRegularExpression>

namespace corvasta {

namespace {

const QString Slash = QStringLiteral("/");

QString LastName(const QString& path)
{
    return GetLastDirName(path);
}

// An empty label matches nothing, so two volumes without a label are never taken for the same one.
bool SameLabel(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The method names are translated on their own and then inserted.
QString MultiDriveMessage()
{
    return SafeFormat(Tr("If a task contains more than one source drive, you must use\r\neither the method \"%s\" and "
                         "\"%s\"\r\nor \"%s\" and \"%s\"!"),
                      Tr("Separate files"), Tr("Separate folders per volume"), Tr("Zip archive(s)"),
                      Tr("Separated by volume and subfolder"));
}

QString UniqueNamesMessage()
{
    return SafeFormat(
        Tr("The selected method \"%s\" requires\r\nunique names of the last subdirectory of each selected path!"),
        Tr("Separated by root directory"));
}

}  // namespace

// The label has to be resolved first, so that the root is looked up for a mounted path. Both steps
// use resolver_, which keeps a fixture resolver from being mixed with the live system.
QString TVolumeDriveQuery::DriveRoot(const QString& path) const
{
    return GetPathRoot(ResolveVolumePath(path), resolver_);
}

QString TVolumeDriveQuery::ResolveVolumePath(const QString& path) const
{
    TDestinationEnv env = DefaultDestinationEnv();
    env.Volumes = [this] { return resolver_; };
    // The namespace is needed because the member of the same name hides the free function.
    return corvasta::ResolveVolumePath(path, false, env);
}

TFileSystem TVolumeDriveQuery::FileSystem(const QString& path) const
{
    return GetFileSystem(ResolveVolumePath(path), resolver_);
}

bool IsLegalDestination(const QString& path)
{
    QString p = path;
    // An empty text passes here, which lets CheckTaskDestination ask for a folder later instead of
    // reporting an illegal character.
    if (p.isEmpty()) return true;
    const bool share = p.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive) || p.startsWith(QLatin1String("//"));
    if (p.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive))
        p = p.mid(6);
    else if (p.startsWith(QLatin1String("//")))
        p = p.mid(2);
    if (p.endsWith(QLatin1Char('/'))) p.chop(1);
    // A server may be named with its port ("nas:4450").
    static const QRegularExpression serverPort(QStringLiteral("^([^/:]+):[0-9]{1,5}(/|$)"));
    if (share) p.replace(serverPort, QStringLiteral("\\1\\2"));
    QString label, rest;
    // The label is checked without its colons, which are not allowed inside a name; the remaining
    // elements are then checked one by one.
    if (SplitVolumePath(p, label, rest)) {
        if (!IsValidFileName(label)) return false;
        p = rest;
    }
    for (const QString& element : p.split(QLatin1Char('/')))
        if (!IsValidFileName(element)) return false;
    return true;
}

QString MakeValidDestPath(const QString& path)
{
    QString start, rest;
    QString label, afterLabel;
    if (path.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive)) {
        start = path.left(6);
        rest = path.mid(6);
    } else if (path.startsWith(QLatin1String("//"))) {
        start = QStringLiteral("//");
        rest = path.mid(2);
    } else if (path.startsWith(QLatin1Char('/'))) {
        // The start stays empty because the join at the end puts the leading "/" back.
        start = QString();
        rest = path.mid(1);
    } else if (SplitVolumePath(path, label, afterLabel)) {
        // The search begins at 1 to skip the opening colon and find the closing one, so the start
        // is ":LABEL:".
        start = path.left(path.indexOf(QLatin1Char(':'), 1) + 1);
        rest = TrimLeftChar(afterLabel, QLatin1Char('/'));
    } else {
        const qsizetype p = path.indexOf(QLatin1Char('/'));
        start = p < 0 ? path : path.left(p);
        rest = p < 0 ? QString() : path.mid(p + 1);
    }
    QStringList parts = rest.isEmpty() ? QStringList() : rest.split(QLatin1Char('/'));
    // A trailing delimiter ends the path; it names no further folder.
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    for (QString& part : parts) {
        part = TrimRight(part);
        if (part.isEmpty()) part = QStringLiteral("NewDir");
    }
    const QString joined = parts.join(QLatin1Char('/'));
    if (start.endsWith(QLatin1Char('/'))) return start + joined;
    return start + Slash + joined;
}

// Compares each further source with the first one only: the same drive root is enough, else the
// same label. No sources count as a single volume, with fsNotAvail as the type.
bool IsSingleSourceVolume(const TTaskSettings& task, const TDriveQuery& drives, TFileSystem* sourceType)
{
    if (task.Sources.empty()) {
        if (sourceType) *sourceType = fsNotAvail;
        return true;
    }
    const TExtensionList& first = task.Sources.front();
    if (sourceType) *sourceType = drives.FileSystem(first.SPath);
    const QString drive = drives.DriveRoot(first.SPath);
    for (size_t i = 1; i < task.Sources.size(); ++i) {
        const TExtensionList& s = task.Sources[i];
        // An unknown root is empty and must not match another unknown root; the labels decide
        // then.
        if (!drive.isEmpty() && drives.DriveRoot(s.SPath) == drive) continue;
        if (SameLabel(first.VName, s.VName)) continue;
        return false;
    }
    return true;
}

// Compares every pair of last folder names, so "/data/Photos" and "/old/photos" clash. Sources
// without such a name are passed over here; CheckSourceDrives deals with them for dmRoot.
bool HasDuplicateRootNames(const TTaskSettings& task)
{
    if (!(task.DestMode == dmRoot || (task.DestMode == dmZipRoot && task.Sources.size() >= 2))) return false;
    for (size_t i = 0; i < task.Sources.size(); ++i) {
        const QString a = LastName(task.Sources[i].SPath);
        if (a.isEmpty()) continue;
        for (size_t j = i + 1; j < task.Sources.size(); ++j)
            if (a.compare(LastName(task.Sources[j].SPath), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Has two modes: with newPath the new source is held against the existing ones, without it the
// existing ones are held against each other. The layout picks the rule: unique folder names, no
// rule, or one common drive.
TCheckResult CheckSourceDrives(const TTaskSettings& task, const TDriveQuery& drives, const QString& newPath,
                               const QString& newLabel, int leaveOut)
{
    if (task.Sources.empty()) return {};
    const int n = static_cast<int>(task.Sources.size());
    switch (task.DestMode) {
    case dmRoot:
    case dmZipRoot: {
        // Others besides the new source (or besides each other).
        int others = 0;
        for (int i = 0; i < n; ++i)
            if (i != leaveOut) ++others;
        if (newPath.isEmpty()) {
            if (HasDuplicateRootNames(task)) return {false, UniqueNamesMessage()};
            // A drive root has no folder name of its own: in this layout its
            // backup would be the destination folder itself, shared with
            // the backups of the other sources.
            if (task.DestMode == dmRoot && n >= 2)
                for (const TExtensionList& s : task.Sources)
                    if (LastName(s.SPath).isEmpty()) return {false, UniqueNamesMessage()};
            return {};
        }
        const QString name = LastName(newPath);
        if (name.isEmpty()) {
            // others leaves out the entry being replaced, so a drive root may take the place of
            // the only source: with one source and leaveOut 0, others is 0.
            if (task.DestMode == dmRoot && others > 0) return {false, UniqueNamesMessage()};
            return {};
        }
        for (int i = 0; i < n; ++i) {
            if (i == leaveOut) continue;
            const QString other = LastName(task.Sources[static_cast<size_t>(i)].SPath);
            // The reverse case: a drive root already in the list allows no second source in this
            // layout.
            if (task.DestMode == dmRoot && other.isEmpty()) return {false, UniqueNamesMessage()};
            if (name.compare(other, Qt::CaseInsensitive) == 0) return {false, UniqueNamesMessage()};
        }
        return {};
    }
    // These layouts keep volumes apart, so sources may come from several drives.
    case dmDrives:
    case dmZipDir: return {};
    default: break;
    }
    // One drive for all sources.
    QString refPath = newPath, refLabel = newLabel;
    int from = 0;
    // Without a new path the first source not left out becomes the reference. With three sources
    // and leaveOut 0 that is index 1, and comparing starts at 2; if no source remains, there is
    // nothing to check.
    if (refPath.isEmpty()) {
        int first = 0;
        while (first < n && first == leaveOut) ++first;
        if (first >= n) return {};
        refPath = task.Sources[static_cast<size_t>(first)].SPath;
        refLabel = task.Sources[static_cast<size_t>(first)].VName;
        from = first + 1;
    }
    const QString refDrive = drives.DriveRoot(refPath);
    for (int i = from; i < n; ++i) {
        if (i == leaveOut) continue;
        const TExtensionList& s = task.Sources[static_cast<size_t>(i)];
        if (!refDrive.isEmpty() && drives.DriveRoot(s.SPath) == refDrive) continue;
        if (SameLabel(refLabel, s.VName)) continue;
        return {false, MultiDriveMessage()};
    }
    return {};
}

QString DestOnSourceRootMessage()
{
    return SafeFormat(Tr("Your destination is the root directory of the source drive!\r\nSelect another "
                         "destination path or the backup method \"%s\"!"),
                      Tr("Separate folders per volume"));
}

// True only when the resolved destination is itself the root of its drive and a source lies on
// that drive. With the root "/" and a source "/home/x", the destination "/" is a hit and "/backup"
// is not. An unknown root gives false.
bool IsDestOnSourceRoot(const TTaskSettings& task, const TDriveQuery& drives)
{
    if (task.FtpBackup || task.DestMode == dmDrives || task.DestMode == dmZipDir || task.Sources.empty()) return false;
    const QString dest = drives.ResolveVolumePath(task.Destination);
    if (dest.isEmpty()) return false;
    const QString root = drives.DriveRoot(dest);
    if (root.isEmpty() || !SameDir(root, dest)) return false;
    for (const TExtensionList& s : task.Sources)
        if (SameDir(drives.DriveRoot(s.SPath), root)) return true;
    return false;
}

// The destination is normalised in the task before the overlap tests, so the new text stays even
// when an error is returned. The tests use the resolved path, while the messages show the text
// with its label.
TDestCheck CheckTaskDestination(TTaskSettings& task, const TDriveQuery& drives)
{
    if (task.Sources.empty()) return {TDestVerdict::Error, Tr("You must select at least one directory for backup!")};
    if (task.FtpBackup) {
        if (task.FtpPar.Host.isEmpty() || task.FtpPar.Username.isEmpty())
            return {TDestVerdict::AskFtpSettings, Tr("Please specify FTP server and user name")};
        return {};
    }
    // Must come before the normalising, which would make "/" of an empty text.
    if (task.Destination.isEmpty())
        return {TDestVerdict::AskDestination, Tr("Please select a destination directory for your backup!")};
    task.Destination = MakeValidDestPath(task.Destination);
    const QString dest = drives.ResolveVolumePath(task.Destination);
    if (task.DestMode != dmDrives && task.DestMode != dmOneZip)
        for (const TExtensionList& s : task.Sources)
            if (IsInDir(dest, s.SPath)) return {TDestVerdict::Error, OverlapText(s.SPath, task.Destination)};
    // The other direction, tested in every layout: the destination inside a source.
    for (const TExtensionList& s : task.Sources)
        if (s.SubDirMode != sdmFiles && IsInDir(s.SPath, dest))
            return {TDestVerdict::Error, OverlapText(s.SPath, task.Destination)};
    return {};
}

QString OverlapText(const QString& source, const QString& destination)
{
    return Tr("Overlapping of source and destination directories is not allowed!") + QLatin1Char(' ') +
           SafeFormat(Tr("Source: \"%s\", destination: \"%s\""), source, destination);
}

// The first pass covers all sources before the second begins, so a source holding path wins over
// an earlier one inside it. With "/a/b/c" at 0 and "/a" at 1, the path "/a/b" gives 1. Only
// sdmNormal sources count as holders.
int FindSourceIndex(const TTaskSettings& task, const QString& path, bool containing, int leaveOut)
{
    const int n = static_cast<int>(task.Sources.size());
    for (int i = 0; i < n; ++i) {
        const TExtensionList& s = task.Sources[static_cast<size_t>(i)];
        if (i != leaveOut && s.SubDirMode == sdmNormal && IsInDir(s.SPath, path)) return i;
    }
    if (containing)
        for (int i = 0; i < n; ++i)
            if (i != leaveOut && IsInDir(path, task.Sources[static_cast<size_t>(i)].SPath)) return i;
    return -1;
}

int FindOverlappingSource(const TTaskSettings& task, const QString& path, int leaveOut)
{
    return FindSourceIndex(task, path, true, leaveOut);
}

// Asks up to two questions, and a No to the first ends it. ask must be callable whenever one of
// the options is set.
bool ConfirmTaskOptions(const TTaskSettings& task, const QString& question, const TAskFunc& ask)
{
    if (task.DeleteFile) {
        const QString text = Tr("You selected the option \"Delete source files after backup\"!\r\nAfter a successful "
                                "backup, the files will be deleted at source!\r\n");
        if (!ask(text + question)) return false;
    }
    // Whenever the destination is cleared before the backup, whatever mode
    // name the bits would show.
    if (task.ClearDest && task.DestMode < dmOneZip) {
        const QString text = Tr("You selected one of the backup modes \"Full\", \"Differential\" or "
                                "\"Incremental\"!\r\nThis will delete the destination directory before backup!\r\n");
        return ask(text + question);
    }
    return true;
}

TDestCheck ValidateTask(TTaskSettings& task, const TDriveQuery& drives, const QString& question, const TAskFunc& ask)
{
    if (!task.FtpBackup && !IsLegalDestination(task.Destination))
        return {TDestVerdict::Error, Tr("Illegal character in destination directory!")};
    if (IsDestOnSourceRoot(task, drives)) return {TDestVerdict::Error, DestOnSourceRootMessage()};
    const TCheckResult sources = CheckSourceDrives(task, drives);
    if (!sources.Ok) return {TDestVerdict::Error, sources.Message};
    const TDestCheck dest = CheckTaskDestination(task, drives);
    if (dest.Verdict != TDestVerdict::Ok) return dest;
    // The questions come last, so the user confirms only a task that has passed the other checks.
    if (!ConfirmTaskOptions(task, question, ask)) return {TDestVerdict::Error, QString()};
    return {};
}

}  // namespace corvasta
