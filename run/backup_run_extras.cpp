// The run's ties to its optional features: security copies of replaced
// files, the synchronisation of the destination, and the programs run
// before and after the backup.
#include "run/backup_run_impl.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/destination_sync.h"
#include "run/zip_destination.h"

#include <cstdio>

namespace corvasta {

// --- security copies -------------------------------------------------------------

TSecurityCopies& TBackupRun::SecCopies()
{
    // Made on first use and kept for the rest of the run. The plain values below, such as
    // baseDir_, are taken as they stand at that first call and do not follow later changes, so
    // they must be settled by then. The callbacks read the run's state each time they are called.
    if (secCopies_) return *secCopies_;
    TSecCopyEnv env;
    env.Sec = task_.BakSec;
    env.Defaults = req_.Ctx.Settings.SecCopySettings;
    env.BaseDir = baseDir_;
    env.CopyNoAttributes = task_.CopyNoAttributes;
    env.Now = [this] { return Now(); };
    env.LogMode = [this] { return log_.CurrentLogMode(); };
    env.Log = [this](int level, const QString& line) { Log(level, line); };
    env.Error = [this](int level, const QString& text, SysError code) {
        Error(QStringLiteral("B"), text, code, level);
    };
    env.ErrorText = [this](int level, const QString& text, const QString& detail) {
        ErrorText(QStringLiteral("B"), text, detail, level);
    };
    // The error text is dropped, so the caller has only the returned code to go by. The last
    // argument turns replacing off: the rename is not asked to overwrite a file that already has
    // the new name.
    env.Rename = [this](const QString& from, const QString& to, int attr) {
        QString errText;
        return RenameWithRetry(from, to, errText, lmVerbose, attr, false);
    };
    env.ForceDir = [this](const QString& dir) { return ForceDestDir(dir, QStringLiteral("B"), true); };
    // These are the run's own counters: a single warning counted here is enough for
    // RunProgramAfter to see the run as not clean.
    env.Count = [this](bool error) {
        if (error) ++c_.ErrorCount;
        else ++c_.WarningCount;
    };
    env.Reserved = [this](const QString& path) { return IsSourceCopyName(path); };
    secCopies_ = std::make_unique<TSecurityCopies>(std::move(env));
    return *secCopies_;
}

// Answers only for the folder whose source names are gathered in folderNames_. A path in another
// folder gives false, which means "not known here" and not that the name is free.
bool TBackupRun::IsSourceCopyName(const QString& path) const
{
    if (folderNamesDir_.isEmpty() || !SameDir(ExtractFileDir(path), folderNamesDir_)) return false;
    const QString name = ExtractFileName(path);
    // The full name stays a candidate because a source file may itself end in ".gz". One extension
    // at most is taken off: "a.txt.gz" gives "a.txt.gz" and "a.txt", while "a.zip.enc" gives
    // itself and "a.zip", not "a". The size test keeps a file named just ".gz" from yielding an
    // empty name.
    QStringList candidates{name};
    for (const char* ext : {".gz", ".gze", ".zip", ".enc"}) {
        const QString e = QLatin1String(ext);
        if (name.size() > e.size() && name.endsWith(e)) candidates << name.left(name.size() - e.size());
    }
    // Copies keep their source names under these settings, so a set lookup per candidate is
    // enough.
    if (task_.ChangeNames == TTextChange::tcNone && task_.ReplMode != cpSimple) {
        for (const QString& c : candidates)
            if (folderNames_.contains(c)) return true;
        return false;
    }
    // Here the copies' names differ from the source names, so each source name is converted, case
    // first and then characters, and compared. This costs a pass over the folder's names per
    // question.
    for (const QString& s : folderNames_) {
        QString d = ChangeTextCase(s, task_.ChangeNames);
        if (task_.ReplMode == cpSimple) d = ReplaceInvalidChars(d, QChar(task_.ReplChar));
        if (candidates.contains(d)) return true;
    }
    return false;
}

// Returns the name the new copy has to take, which is not always pending_.EName; a caller that
// ignored the result would write over the old copy that could not be moved.
QString TBackupRun::KeepReplacedCopy()
{
    // The second test matters only after a failed move: if nothing stands at EName any more, there
    // is nothing to lose and the name can be used.
    if (SecCopies().KeepReplaced(pending_.DName, pending_.EName, pending_.DDir, pending_.DestRoot, pending_.LwTime) ||
        !XlFileExists(pending_.EName, false))
        return pending_.EName;
    // The old copy could not be kept aside: the new one is stored beside it,
    // and the run says so.
    const QString dup = AddNameSuffix(pending_.EName, QStringLiteral("-dup"));
    ErrorText(QStringLiteral("B"), Tr("Copying to replacement file") + QLatin1String(": ") + dup, QString(), lmWarning);
    ++c_.WarningCount;
    return dup;
}

// --- synchronisation ----------------------------------------------------------------

std::unique_ptr<IDestinationSync> TBackupRun::MakeDestinationSync()
{
    // The callbacks in the environment hold a pointer to this run, so the object must not be used
    // after the run is gone.
    return std::make_unique<TDestinationSync>(SyncEnv());
}

TSyncEnv TBackupRun::SyncEnv()
{
    TSyncEnv env;
    env.Log = &log_;
    env.Observer = observer_;
    env.Control = control_;
    env.Mail = [this](const QString& line) { mail_->AddToMail(line); };
    env.Now = [this] { return Now(); };
    env.CountError = [this] { ++c_.ErrorCount; };
    // The source's own code: what it holds could not be told.
    env.SourceDoubt = [this](const QString& why) {
        SetExitCode(3);
        std::fprintf(stderr, "%s\n", (Tr("Synchronize") + QLatin1String(" - ") + why).toUtf8().constData());
    };
    env.Defaults = req_.Ctx.Settings.SecCopySettings;
    // Asked at each change: the synchronisation is made with the run,
    // before the destination is known and guarded.
    env.Hold = [this](const QString& dir, bool make, SysError& err, bool* made) -> TFolderHandlePtr {
        // Both results are set before the first return, so a null folder with ERROR_SUCCESS tells
        // the caller that no guarded root is active, as opposed to a failed hold.
        err = ERROR_SUCCESS;
        if (made) *made = false;
        if (!destLinks_.Active()) return nullptr;
        QString message;
        TFolderHandlePtr folder = destLinks_.Hold(ExcludeTrailingPathDelimiter(dir), make, message, err, {}, made);
        // The log gets one fixed code with the message, while err goes back to the caller as Hold
        // set it.
        if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
        if (err == ERROR_NOT_READY) DestinationGone();
        return folder;
    };
    // Local time moves with a change of the clock or of summer time; the
    // window keeps the latest time it was told.
    env.ElapsedMs = [this] { return ClockMs(); };
    // Gathered anew at each call, for the same reason as Hold: a copy made along with the
    // synchronisation would miss what the run settles later.
    env.State = [this] {
        TSyncRunState s;
        s.BaseDir = baseDir_;
        s.Encrypting = encryption_ != nullptr;
        s.NoCompress = noCompress_;
        s.Selection = selCtx_;
        s.StartTime = startTime_;
        return s;
    };
    return env;
}

// --- programs before and after the backup ---------------------------------------------

TProgramEnv TBackupRun::ProgramEnv()
{
    // Filled anew for each program, so the one after the backup gets the log file and archive name
    // as they are by then.
    TProgramEnv env;
    TProgramContext& c = env.Context;
    c.TaskName = sourceName_;
    c.Dest = ResolveVolumePath(baseDest_, false, destEnv_);
    if (zip_) c.ZipName = zip_->ProgramZipName();
    c.TaskDir = ExcludeTrailingPathDelimiter(req_.Ctx.TaskFolder.isEmpty() ? ExtractFileDir(req_.TaskPath)
                                                                           : req_.Ctx.TaskFolder);
    c.ProgPath = ExcludeTrailingPathDelimiter(ProgramFolder());
    c.UserName = GetCurrentUserName();
    c.LogFile = log_.LastLogFile;
    c.BackupCount = task_.BackupCount;
    env.Log = &log_;
    env.Interaction = interaction_;
    env.Prompts = errorPrompts_;
    env.HideCommand = task_.EncryptCommands == 1;
    env.Control = control_;
    return env;
}

// True means the program was started but did not end well, which RunProgramBefore takes as a
// reason to cancel. A program not found is mailed too but gives false, so the backup goes on
// without it.
bool TBackupRun::MailProgramOutcome(const TProgramResult& r)
{
    const QString head = QStringLiteral("  ### ");
    switch (r.Kind) {
    case pkSuccess: mail_->AddToMail(head + SafeFormat(Tr("External program was successful: %s"), r.Shown)); break;
    case pkIncomplete:
        mail_->AddToMail(head + SafeFormat(Tr("Error executing:%s%s"), QStringLiteral(" "), r.Shown));
        return true;
    case pkErrorLevel:
        mail_->AddToMail(head + SafeFormat(Tr("Error executing:%s%s"), QStringLiteral(" "), r.Shown) +
                         QLatin1String(" (") + SafeFormat(Tr("Returned errorlevel = %u"), r.ErrorLevel) +
                         QLatin1Char(')'));
        return true;
    case pkNotFound:
        mail_->AddToMail(head + SafeFormat(Tr("External program not found:%s%s"), QStringLiteral(" "), r.Shown));
        break;
    default: break;
    }
    return false;
}

// False means the backup is cancelled and its report, final text and exit code are already dealt
// with here. No program, or one that was not found, gives true.
bool TBackupRun::RunProgramBefore()
{
    const TExternalProg& prog = task_.PreCmd;
    if (!prog.Enabled() || prog.Command.trimmed().isEmpty()) return true;
    const TProgramEnv env = ProgramEnv();
    observer_->Destination(baseDest_);
    observer_->Prompt(ssNoSrc, Tr("External program before backup"), ShownProgramCommand(prog, QString(), env), 0);
    observer_->LockStatus(2);
    // There is no backup status yet, so -1 stands where RunProgramAfter passes its status.
    const TProgramResult r = RunExternalProgram(prog, -1, env);
    observer_->LockStatus(0);
    // Set before the outcome is judged, so a program that was not found is remembered as failed
    // even though the run continues.
    if (r.Kind != pkSuccess) programFailed_ = true;
    if (!MailProgramOutcome(r)) return true;

    // Cancelled before the start: nothing of the backup was done.
    if (log_.CurrentLogMode() >= lmVerbose) Log(lmShort, QString());
    LogMail(lmShort, QLatin1String("  ==> ") + Tr("End") + QLatin1String(": ") + DateTimeToStr(Now()) +
                         QLatin1String(" - ") + heading_);
    SendReport(Now(), Tr("Backup was canceled!"), Tr("Canceled by user"), true);
    finalText_ = SafeFormat(Tr("Error executing:%s%s"), QStringLiteral(" "), r.Shown);
    // The event is reported only when the run shows no error prompts.
    if (!errorPrompts_) ReportEvent(EventRunFailed, finalText_);
    SetExitCode(4);
    return false;
}

void TBackupRun::RunProgramAfter()
{
    const TExternalProg& prog = task_.PostCmd;
    if (!prog.Enabled() || prog.Command.trimmed().isEmpty()) return;
    // The run's status as the program sees it: 5 cancelled, else the exit
    // code the run ends with (a run stopped by time-outs failed: 4).
    int status = exitCode_;
    // The time-out has to be tested first: it also differs from bsOK and would otherwise be passed
    // on as 5, a cancelled run.
    if (buStatus_ == bsTimeout) status = MergeExitCode(exitCode_, 4);
    else if (buStatus_ != bsOK) status = 5;
    else if (c_.ErrorCount > 0 || c_.WarningCount > 0 || !finalText_.isEmpty()) status = MergeExitCode(exitCode_, 4);
    // For this program the field is a set of skip flags, not a level to compare with.
    const int conditions = prog.ErrorLevel;
    bool run;
    // Just one flag is looked at for a given status. With no file copied and status 4, epSkipIdle
    // plays no part and epSkipErrors decides; with no file copied and status 0 it is epSkipIdle
    // alone.
    if (status == 0) run = !(c_.CopiedFiles < 1 && (conditions & epSkipIdle));
    else if (status == 2 || status == 5) run = !(conditions & epSkipCanceled);
    else run = !(conditions & epSkipErrors);
    if (!run) {
        // A skipped program is no failure: programFailed_ stays as it is, and the log line ends
        // with the status that led to it, such as "[5]".
        Log(lmShort, QLatin1String("  ### ") + Tr("External program after backup") + QLatin1Char(' ') +
                         Tr("was skipped") + QLatin1String(" [") + QString::number(status) + QLatin1Char(']'));
        return;
    }
    const TProgramEnv env = ProgramEnv();
    observer_->Destination(baseDest_);
    observer_->Prompt(ssNoSrc, Tr("External program after backup"), ShownProgramCommand(prog, QString(), env), 0);
    observer_->LockStatus(2);
    const TProgramResult r = RunExternalProgram(prog, status, env);
    observer_->LockStatus(0);
    // The result is not needed here, as there is no backup left to cancel; a bad outcome is kept
    // in programFailed_ instead.
    MailProgramOutcome(r);
    if (r.Kind != pkSuccess) programFailed_ = true;
}

}  // namespace corvasta
