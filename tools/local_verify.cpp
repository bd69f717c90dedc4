#include "tools/local_verify.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "run/ftp_security_lines.h"
#include "tools/ftp_selection.h"
#include "tools/ftp_stage.h"
#include "tools/shown_place.h"
#include "tools/tool_log_groups.h"
#include "tools/tool_progress.h"
#include "tools/tool_task_run.h"
#include "tools/verify_walk.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace corvasta {

namespace {

class TVerifyNoMail : public IRunMailReport {};

QString ErrorsText(int n)
{
    return FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), n, true);
}

// The reference below the drive a drive folder in the path stands for:
// found tells whether the path holds such a folder at all.
QString ReferenceFromDriveFolder(const QString& path, const QString& driveIdent, bool& found)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    found = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString id = DriveIdFromFolderName(parts[i], driveIdent);
        if (id.isEmpty()) continue;
        found = true;
        const QString root = DriveRootOf(id);
        if (root.isEmpty()) return QString();
        return AddPathDelimiter(JoinPath(root, parts.mid(i + 1).join(QLatin1Char('/'))));
    }
    return QString();
}

// The archive of the zip layouts: a name with wildcards stands for the
// newest archive it matches.
QString ArchiveOf(const QString& folder, const QString& name)
{
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        const QString file = JoinPath(folder, name);
        return QFileInfo(file).isFile() ? file : QString();
    }
    QString newest;
    QDateTime newestTime;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!MatchesFileMask(name, fi.fileName())) continue;
        if (newest.isEmpty() || fi.lastModified() > newestTime) {
            newest = fi.filePath();
            newestTime = fi.lastModified();
        }
    }
    return newest;
}

// One folder of separate copies compared with ref; header names the folder
// as the person is shown it. The files to expect are counted before the
// walk: the bar then tells how far it is.
void CompareSeparated(TVerifyWalk& walk, TToolProgress& progress, const QString& header, const QString& dir,
                      const QString& ref)
{
    walk.WriteCompareHeader(header, ref);
    progress.Found(0, dir);
    progress.SetTotal(walk.CountSeparatedFiles(dir));
    progress.Found(progress.Total());
    if (walk.CheckReferenceDir(ref)) walk.VerifySeparatedFiles(dir, ref, QString());
}

// The archives named name in the folders below dir compared with ref.
void CompareZipPerDir(TVerifyWalk& walk, TToolProgress& progress, const QString& header, const QString& dir,
                      const QString& name, const QString& ref)
{
    walk.WriteCompareHeader(header, ref);
    progress.Found(0, dir);
    progress.SetTotal(walk.CountZipEntries(dir, name));
    progress.Found(progress.Total());
    if (walk.CheckReferenceDir(ref)) walk.VerifyZipPerDir(dir, name, ref, QString());
}

// The names of a path's folders, the root "/" an empty first name.
QStringList PathNames(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean == QLatin1String("/") ? QStringList{QString()} : clean.split(QLatin1Char('/'));
}

// The folder names leading from base down to path (none for base itself);
// false when path does not lie below base.
bool NamesBelow(const QString& base, const QString& path, QStringList& names)
{
    if (base.isEmpty() || path.isEmpty()) return false;
    const QStringList b = PathNames(base);
    const QStringList p = PathNames(path);
    if (p.size() < b.size() || p.mid(0, b.size()) != b) return false;
    names = p.mid(b.size());
    return true;
}

// path without the folder names tail at its end; false when it does not
// end with them.
bool WithoutTail(const QString& path, const QStringList& tail, QString& head)
{
    const QStringList p = PathNames(path);
    if (p.size() < tail.size() || p.mid(p.size() - tail.size()) != tail) return false;
    head = p.mid(0, p.size() - tail.size()).join(QLatin1Char('/'));
    if (head.isEmpty() && QDir::cleanPath(path).startsWith(QLatin1Char('/'))) head = QStringLiteral("/");
    return !head.isEmpty() || tail.isEmpty();
}

// Where the backup lies: its folder, the archive of the zip layouts, and the
// folder as the person is shown it. Archives per folder of a backup of
// several sources lie below one root, the task's archive being only one of
// them: Root is that root, Below the folder names leading from it down to
// Folder (Root is Folder when the task names no root above the archive).
struct TVerifyPlaces {
    QString Folder;
    QString Archive;
    QString Shown;
    QString Root;
    QStringList Below;
};

// The archives per folder below dir compared with the folder ref, each with
// the folder of ref at the same place below it.
void CompareZipsBelow(TVerifyWalk& walk, TToolProgress& progress, const TVerifyPlaces& at, const QString& header,
                      const QString& dir, const QString& ref)
{
    CompareZipPerDir(walk, progress, header, dir, QFileInfo(at.Archive).fileName(), ref);
}

// The backup compared with the reference folder the task names.
void CompareWithReference(const TVerifyTask& task, TVerifyWalk& walk, TToolProgress& progress,
                          const TShownPlace& place, const TVerifyPlaces& at)
{
    const QString ref = task.Dest;
    if (task.VerifyMode == vmSeparated) {
        CompareSeparated(walk, progress, at.Shown, at.Folder, ref);
    } else if (task.VerifyMode == vmZipPerDir) {
        // The reference stands for the archive's folder. When it lies at the
        // same place below a folder as the archive's folder lies below the
        // root (a source compared with its own folder), that folder stands
        // for the root, and the archives of every source are compared.
        QString rootRef;
        if (!at.Below.isEmpty() && WithoutTail(ref, at.Below, rootRef))
            CompareZipsBelow(walk, progress, at, place.Path(AddPathDelimiter(at.Root)), at.Root, rootRef);
        else
            CompareZipsBelow(walk, progress, at, task.Source, at.Folder, ref);
    } else {
        walk.WriteCompareHeader(at.Archive, ref);
        if (walk.CheckReferenceDir(ref)) walk.VerifySingleZip(at.Archive, ref);
    }
}

using TCompareFolder = std::function<void(const QString& header, const QString& dir, const QString& ref)>;

// dir compared with the places its files came from: the drive a drive
// folder in its path stands for, or, with perDrive, each drive of a folder
// that holds one subfolder per drive. False when no such place could be
// told.
bool CompareFromDriveFolders(const TVerifyTask& task, TVerifyWalk& walk, const TShownPlace& place,
                             const QString& header, const QString& dir, bool perDrive, const TCompareFolder& compare)
{
    bool hasDriveFolder = false;
    const QString ref = ReferenceFromDriveFolder(dir, task.DriveIdent, hasDriveFolder);
    if (!ref.isEmpty()) {
        compare(header, dir, ref);
        return true;
    }
    if (hasDriveFolder || !perDrive) return false;
    bool reference = false;
    for (const QFileInfo& sub :
         QDir(dir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (walk.Stopped()) break;
        if (sub.isSymLink()) continue;
        const QString id = DriveIdFromFolderName(sub.fileName(), task.DriveIdent);
        const QString root = id.isEmpty() ? QString() : DriveRootOf(id);
        if (root.isEmpty()) continue;
        reference = true;
        compare(place.Path(AddPathDelimiter(sub.filePath())), sub.filePath(), root);
    }
    return reference;
}

// The backup compared with the places its files came from. Separate
// copies: from the backup folder, which may hold one subfolder per drive.
// Archives per folder: from their root, which may hold one subfolder per
// drive, or else from the archive's folder. False when no such place could
// be told.
bool CompareWithOrigin(const TVerifyTask& task, TVerifyWalk& walk, TToolProgress& progress, const TShownPlace& place,
                       const TVerifyPlaces& at)
{
    if (task.VerifyMode == vmSeparated)
        return CompareFromDriveFolders(task, walk, place, at.Shown, at.Folder, true,
                                       [&](const QString& header, const QString& dir, const QString& ref) {
                                           CompareSeparated(walk, progress, header, dir, ref);
                                       });
    const TCompareFolder zips = [&](const QString& header, const QString& dir, const QString& ref) {
        CompareZipsBelow(walk, progress, at, header, dir, ref);
    };
    if (!at.Below.isEmpty() &&
        CompareFromDriveFolders(task, walk, place, place.Path(AddPathDelimiter(at.Root)), at.Root, true, zips))
        return true;
    return CompareFromDriveFolders(task, walk, place, task.Source, at.Folder, false, zips);
}

// What the walk came to, as the log's status and the closing display say it.
struct TVerifyOutcome {
    bool Reference = false;  // a place to compare with was found
    bool Stopped = false;
    int Problems = 0;
    QString FeedError;  // why the walk could read no more data from the server
    QString Status;
    bool Failed = true;
};

// The status line's text and the run's exit code.
void SetVerifyOutcome(const TVerifyTask& task, const TVerifyWalk& walk, TLogService& log, TVerifyOutcome& out)
{
    if (!out.Reference) {
        // Nothing could be matched to a source: no verification took place.
        out.Status = Tr("Verification failed") + QStringLiteral(" - ") +
                     Tr("No information found concerning with which source the files are to be compared!");
        ExitStatus = 3;
    } else if (!out.FeedError.isEmpty()) {
        out.Status = Tr("Verification failed") + QStringLiteral(" - ") + out.FeedError;
        log.WriteErrorToLog(lmShort, kVerifyLogGroup, out.FeedError, QString());
    } else if (out.Problems == 0 && !out.Stopped) {
        if (walk.Count == 0 && task.FilterMode == fmOff && task.AgeMode == 0) {
            // A backup without a single file to compare is no proof of
            // anything: the location does not hold what the task expects.
            out.Status = Tr("Verification failed") + QStringLiteral(" - ") + Tr("No files found");
            ExitStatus = 3;
        } else {
            out.Status = Tr("OK");
            out.Failed = false;
        }
    } else if (out.Problems == 0) {
        out.Status = CanceledText();
        ExitStatus = 5;
    } else {
        // Counted as the line after it counts them: a file that was not
        // found is no error of the comparison.
        out.Status = SafeFormat(Tr("%s during verification"), VerifyCountText(walk.NotFound, walk.Errors));
        ExitStatus = 4;
    }
}

// The closing display. Its heading is always "Verification completed":
// the outcome is in its kind, its colour and its lines, and a verification
// that compared nothing says "Verification failed" with the reason, as its
// status in the log does.
TToolEnd VerifyEnd(const TVerifyWalk& walk, const TVerifyOutcome& out)
{
    TToolEnd display;
    display.Heading = Tr("Verification completed");
    if (!out.Reference) {
        display.Status = psError;
        display.Line1 = out.Status;
        display.Color = EndColorError;
    } else if (!out.FeedError.isEmpty()) {
        display.Status = psError;
        display.Line1 = out.Status;
        display.Line2 = VerifiedText(walk.Count);
        display.Color = EndColorError;
    } else if (out.Problems == 0 && !out.Stopped) {
        display.Line1 = walk.Count > 0 ? VerifiedText(walk.Count) : Tr("No files found");
        display.Line2 = walk.Count > 0 ? Tr("No errors") : QString();
        if (out.Failed) {
            display.Status = psError;
            display.Line1 = out.Status;
            display.Color = EndColorError;
        }
    } else if (out.Problems == 0) {
        display.Status = psCancel;
        display.Line1 = CanceledText() + QStringLiteral(" - ") + VerifiedText(walk.Count);
        display.Color = EndColorError;
    } else {
        display.Status = psError;
        display.Line1 = VerifiedText(walk.Count);
        display.Line2 = VerifyCountText(walk.NotFound, walk.Errors);
        display.Color = EndColorError;
    }
    return display;
}

// Without an end printer (a window's run) a failure still reaches a
// terminal that started it, with the files that were not found.
void TellFailure(const TVerifyServices& services, const TVerifyWalk& walk, const QString& lastLine)
{
    for (const QString& line : walk.NotFoundLines) TellConsole(services.Console, line);
    if (walk.NotFoundUnlisted > 0)
        TellConsole(services.Console, SafeFormat(Tr("... and %u more, named in the log"),
                                                 static_cast<unsigned>(walk.NotFoundUnlisted)));
    TellConsole(services.Console, lastLine.trimmed());
}

}  // namespace

QString VerifiedText(uint32_t n)
{
    return FormatCountText(Tr("No files verified"), Tr("1 file verified"), Tr("%u files verified"), n, true);
}

QString VerifyCountText(int notFound, int errors)
{
    QString text;
    if (notFound != 0)
        text = FormatCountText(QString(), Tr("1 file not found"), Tr("%u files not found"), notFound, true);
    if (errors != 0) {
        if (!text.isEmpty()) text += QStringLiteral(" - ");
        text += ErrorsText(errors);
    }
    return text;
}

TBuResult RunLocalVerify(const TVerifyTask& task, const QString& taskFile, TInteraction interaction,
                         const TVerifyServices& services, int& AStatus)
{
    TLogService& log = *services.Log;
    TVerifyNoMail noMail;
    IRunMailReport& mail = services.Mail ? *services.Mail : noMail;
    const auto now = [&] { return services.Now ? services.Now() : Now(); };
    TRunControl* control = services.Control;

    AStatus = 0;
    QString source = task.Source;
    QString folder, zipName;
    if (task.VerifyMode == vmSeparated) {
        folder = source;
    } else {
        folder = ExtractFileDir(source);
        zipName = ExtractFileName(source);
    }
    if (!task.Origin && !QFileInfo(task.Dest).isDir()) AStatus = 2;
    // The root the task names above its archive, by the names leading
    // down to the archive's folder: access may give the folder another
    // beginning, never other names below the root.
    QStringList below;
    const bool rooted = task.VerifyMode == vmZipPerDir && NamesBelow(task.ZipBase, folder, below);
    if (AStatus == 0) {
        if (!CheckDestinationAccess(Tr("Verify files"), task.UserAccount.Username, task.UserAccount.Password, folder,
                                    true) ||
            !QFileInfo(folder).isDir())
            AStatus = 1;
        else if (task.VerifyMode != vmSeparated && ArchiveOf(folder, zipName).isEmpty())
            AStatus = 1;
    }
    if (AStatus != 0) return brError;
    TVerifyPlaces at{folder, task.VerifyMode == vmSeparated ? QString() : ArchiveOf(folder, zipName),
                     services.ShownSource.isEmpty() ? folder : services.ShownSource, folder, {}};
    if (rooted && WithoutTail(folder, below, at.Root)) at.Below = below;
    else at.Root = folder;

    // A server's folder is verified from its local copy; the person is
    // shown the server's address wherever the copy would be named.
    const TShownPlace place{folder, services.ShownSource};
    const TShownObserver shownObserver(services.Observer, place);

    const TDateTime start = now();
    TVerifyWalk walk(task, log, mail, control, std::floor(start), services.Interaction,
                     services.Title.isEmpty() ? Tr("Verify backed-up files") : services.Title);
    TToolProgress progress(shownObserver.Get(), QFileInfo(taskFile).completeBaseName());
    walk.SetProgress(&progress);
    walk.SetShownPlace(place);
    if (services.FetchData) walk.SetFeed({services.FetchData, services.ReleaseData});
    const QString taskText = taskFile.isEmpty() ? Tr("Verifying")
                                                : Tr("Verify task") + QStringLiteral(": ") +
                                                      QFileInfo(taskFile).fileName();
    log.BeginLog(start, taskText);
    mail.InitMail(task.MailMode, start, Tr("Verify backed-up files"), taskText);
    if (services.LogSourceConnection) services.LogSourceConnection(log, mail);
    log.WriteToLog(lmShort, QStringLiteral("  ") + Tr("Directory:") + QStringLiteral(" ") +
                                (services.ShownSource.isEmpty() ? source : services.ShownSource));
    QString ageText = walk.Age().Text;
    if (task.FilterMode != fmOff) ageText += QStringLiteral(" [") + task.Filter + QStringLiteral("]");
    log.WriteToLog(lmShort, QStringLiteral("  ") + Tr("Selection: ") + ageText);

    TVerifyOutcome out;
    if (!task.Origin) {
        out.Reference = true;
        CompareWithReference(task, walk, progress, place, at);
    } else {
        out.Reference = CompareWithOrigin(task, walk, progress, place, at);
    }

    for (const QString& text : services.Unread) {
        log.WriteErrorToLog(lmShort, kVerifyLogGroup, text, QString());
        ++walk.Errors;
    }
    out.Stopped = walk.Stopped();
    out.Problems = walk.NotFound + walk.Errors;
    // The walk could read no more data from the server: its code is the one
    // the reading set.
    out.FeedError = walk.FeedError();
    SetVerifyOutcome(task, walk, log, out);

    log.WriteErrorSummary();
    const QString end = QStringLiteral("  ==> ") + Tr("End") + QStringLiteral(": ") + DateTimeToStr(now());
    mail.AddToMail(end);
    log.WriteToLog(lmShort, end);
    const QString lastLine = QStringLiteral("  ") + Tr("Status: ") + out.Status + QStringLiteral(" (") +
                             VerifiedText(walk.Count) + QStringLiteral(")");
    log.WriteToLog(lmShort, lastLine);
    if (out.Problems > 0) log.WriteToLog(lmShort, QStringLiteral("  ") + VerifyCountText(walk.NotFound, walk.Errors));
    // Shown once the log holds the whole run: "Log" shows all of it.
    if (services.ShowEnd) services.ShowEnd(VerifyEnd(walk, out));
    SendRunReport(mail, log, task.MailMode, task.MailData, start, now(), taskFile, Tr("Verified on "), lastLine,
                  out.Status, out.Failed, interaction);
    if (services.RunEnd) services.RunEnd(taskText + QStringLiteral(" - ") + lastLine.trimmed());
    else if (out.Failed) TellFailure(services, walk, lastLine);
    return out.Failed ? brError : brOK;
}

TBuResult RunVerifyTask(const TVerifyTask& task, const QString& taskFile, TInteraction interaction,
                        const TVerifyServices& services, QString& msg, int* missing)
{
    msg.clear();
    if (missing) *missing = 0;
    TBuResult result = brError;
    const TVerifyServices& endServices = services;
    if (task.VfFtp && task.VerifyMode != vmSeparated) {
        // Only separate copies are read from a server; an archive layout is
        // refused rather than run as something else.
        msg = Tr("Only separately backed-up files can be verified on an FTP server.");
        ExitStatus = 6;
    } else if (const QString login = ToolFtpLoginProblem(task.VfFtp, task.FtpPar); !login.isEmpty()) {
        msg = login;
        ExitStatus = 6;
    } else if (task.Source.isEmpty() && !task.VfFtp) {
        msg = Tr("Please specify the directory to be verified!");
        ExitStatus = 3;
    } else if (!task.Origin && task.Dest.isEmpty()) {
        msg = Tr("Please specify the directory used for verification!");
        ExitStatus = 3;
    } else {
        int status = 0;
        std::unique_ptr<TFtpStage> stage;
        TVerifyTask runTask = task;
        TVerifyServices runServices = endServices;
        if (task.VfFtp) {
            // The headers of copies come first (the names the walk
            // compares by): the window shows them coming. The data of each
            // copy comes when the walk reaches it.
            TToolProgress fetching(services.Observer, QFileInfo(taskFile).completeBaseName());
            stage = TFtpStage::Fetch(task.FtpPar, true, services.Control, msg, VerifyFetchSelection(task),
                                     fetching.FetchHandler());
            if (stage) {
                runTask.Source = stage->Folder();
                runServices.ShownSource = GetFtpUrl(task.FtpPar);
                runServices.LogSourceConnection = [&task, &stage](TLogService& l, IRunMailReport& m) {
                    WriteFtpSecurityLines(l, m, task.FtpPar.SecureMode, stage->Tls(), task.FtpPar.Host);
                };
                for (const TFtpRefusedFile& r : stage->Refused()) runServices.Unread << r.Text;
                runServices.FetchData = [&stage, &services](const QStringList& copies,
                                                            std::vector<std::pair<QString, QString>>& refused,
                                                            QString& error, const std::function<void()>& drain) {
                    // Every one is compared next: those the room did not
                    // take at once come after the others.
                    QStringList waiting = copies;
                    bool fetched = true;
                    while (fetched && !waiting.isEmpty()) {
                        std::vector<TFtpRefusedFile> notGiven;
                        fetched = stage->FetchLater(waiting, services.Control, notGiven, error, drain);
                        for (TFtpRefusedFile& r : notGiven) refused.emplace_back(r.Local, r.Text);
                        waiting.removeIf([&stage](const QString& copy) { return !stage->Waits(copy); });
                    }
                    return fetched;
                };
                runServices.ReleaseData = [&stage](const QString& copy) { stage->Release(copy); };
            }
        }
        if (!task.VfFtp || stage) result = RunLocalVerify(runTask, taskFile, interaction, runServices, status);
        if (result == brError && status != 0) {
            if (status != 1)
                msg = SafeFormat(Tr("Could not find directory: \"%s\""), task.Dest);
            else if (task.VerifyMode != vmSeparated)
                msg = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), task.Source).simplified();
            else
                msg = SafeFormat(Tr("Could not find directory: \"%s\""), task.Source);
            if (missing) *missing = status;
            ExitStatus = 3;
        } else if (result == brError && ExitStatus == 5 && msg.isEmpty()) {
            msg = CanceledText();
        }
    }
    return result;
}

TBuResult StartVerify(const QString& taskFile, int endAction, TInteraction interaction,
                      const TVerifyServices& services)
{
    (void)endAction;
    TVerifyTask task = NewVerifyTask();
    const TToolStart start{Tr("Verify backed-up files"), Tr("Verify task"), QString(), true, false, services.Log,
                           services.Mail, services.Now, services.Console, services.RunEnd, Tr("Verified on "),
                           TRunKind::rkVerify};
    return StartToolTask(
        taskFile, interaction, start,
        [&] {
            task.ProtMode = GetLogModeFor(8);
            const TVerifyFileResult read = ReadVerifyTaskFile(taskFile, task);
            return TToolStartTask{read, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData};
        },
        [&](const std::function<void(const QString&)>& runEnd, QString& msg) {
            TVerifyServices runServices = services;
            runServices.RunEnd = runEnd;
            runServices.ShowEnd = EndShownAsEnded(services.ShowEnd, taskFile);
            int missing = 0;
            const TBuResult result = RunVerifyTask(task, taskFile, interaction, runServices, msg, &missing);
            // The log of a run nobody watched says which side was missing.
            if (missing == 2) msg += QStringLiteral(" (D)");
            else if (missing == 1 && task.VerifyMode == vmSeparated) msg += QStringLiteral(" (S)");
            return result;
        });
}

TBuResult RunVerifyTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                         const TVerifyServices& services)
{
    return RunToolTaskList(taskList, QStringLiteral("vfj"), EventVerifyTaskMissing, services.ReportEvent,
                           [&](const QString& file) { return StartVerify(file, endAction, interaction, services); },
                           services.Log);
}

}  // namespace corvasta
