/*
 * Decides from a verify or clean-up task which controls its window shows and which captions,
 * questions and refusals it displays, without touching a widget. VerifyViewOf and CleanupViewOf
 * derive their flags afresh from the task and keep no state, so a view is stale once the task has
 * changed. SetVerifyLayout and ChooseSecCopyAge do change the task: they also reset settings that
 * the new choice rules out.
 */
#include "tools/tool_window_rules.h"

#include "foundation/destinations.h"
#include "foundation/display_texts.h"
#include "foundation/number_texts.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QFileInfo>

#include <algorithm>

namespace corvasta {

QString SecCopiesSummary(const TSecSettings& sec)
{
    QStringList lines;
    if (sec.Selection.Contains(ssDirs)) lines << SafeFormat(Tr("Directories with prefix \"%s\""), sec.DirPrefix);
    if (sec.Selection.Contains(ssFiles)) lines << SafeFormat(Tr("Files with suffix \"%s\""), sec.FileSuffix);
    return lines.isEmpty() ? Tr("none") : lines.join(QLatin1Char('\n'));
}

QString ToolWindowCaption(const QString& action, const QString& taskFile, bool withVersion)
{
    QString part = action;
    // completeBaseName drops only the last extension: "weekly.full.vfj" shows as "[weekly.full]".
    if (!taskFile.isEmpty()) part += QStringLiteral(" [") + QFileInfo(taskFile).completeBaseName() + QLatin1Char(']');
    return ProgramWindowTitle(part, UserNameText(), withVersion);
}

QString ToolProgressTitle(const QString& taskKind, const QString& action, const QString& taskFile)
{
    if (taskFile.isEmpty()) return action;
    return taskKind + QStringLiteral(": ") + QFileInfo(taskFile).fileName();
}

QString SaveChangedQuestion(const QString& taskFile, const QString& saveText)
{
    if (taskFile.isEmpty()) return saveText + QLatin1Char('?');
    return SafeFormat(Tr("Save changed task to \"%s\"?"), QFileInfo(taskFile).fileName());
}

QString DriveIdHint(const QString& driveIdent)
{
    return DriveIdText(driveIdent);
}

TVerifyView VerifyViewOf(const TVerifyTask& task)
{
    TVerifyView v;
    const bool separated = task.VerifyMode == vmSeparated;
    v.ZipModesEnabled = !task.VfFtp;
    v.FtpEnabled = separated;
    v.ReferenceChoice = task.VerifyMode != vmOneZip;
    v.SeparatedOptions = separated;
    v.FtpPage = task.VfFtp;
    // One archive needs a chosen reference folder, so the page shows even while Origin is still
    // true.
    v.SelectionPage = !task.Origin || task.VerifyMode == vmOneZip;
    // Ages 3 to 10 take a count, 1 and 2 a date, and 0 neither. CleanupViewOf numbers its ages
    // differently: 1 to 4 count, 5 and 6 date.
    v.AgeCount = task.AgeMode >= 3 && task.AgeMode <= 10;
    v.AgeDate = task.AgeMode == 1 || task.AgeMode == 2;
    return v;
}

// An unknown mode such as 7 becomes separate copies. For those, "D:\Bak\week.zip" turns into
// "D:\Bak", while an existing folder "D:\Bak.old" stays, because isDir is asked as well as the
// suffix.
bool SetVerifyLayout(TVerifyTask& task, int mode)
{
    task.VerifyMode = mode < vmSeparated || mode > vmOneZip ? vmSeparated : mode;
    if (task.VerifyMode != vmSeparated) {
        task.Origin = false;
        task.NoDecrypt = false;
        task.VfFtp = false;
        // The disk decides: a source naming an archive that does not exist counts as none named.
        return !QFileInfo(task.Source).isFile();
    }
    // A folder holds separate copies: an archive named before gives its folder.
    if (!QFileInfo(task.Source).suffix().isEmpty() && !QFileInfo(task.Source).isDir())
        task.Source = ExtractFileDir(task.Source);
    return false;
}

TCleanupView CleanupViewOf(const TCleanupTask& task)
{
    TCleanupView v;
    v.FtpPage = task.CuFtp;
    v.RootDirs = task.Subject == csRootDirs;
    v.SecCopiesOnly = task.Subject == csSecCopies;
    v.TypesGroup = !v.RootDirs;
    v.OptionsPages = !v.RootDirs;
    // On a server the group goes only when plain files are the subject; security copies there
    // still need it.
    v.SecGroup = !v.RootDirs && !(task.CuFtp && task.Subject == csFiles);
    v.AgeGroup = !(v.SecCopiesOnly && SecAgeOn(task.SecOptions));
    v.RetainEmptyDirs = !v.RootDirs;
    v.RetainEmptyRootEnabled = task.EmptyDirs;
    v.LocalOnly = !task.CuFtp;
    v.TypesEditEnabled = task.Types != 0;
    v.SyncFolder = task.Subject == csFiles && task.Sync == cySyncSelect;
    v.SyncOrigin = task.Subject == csFiles && task.Sync == cySyncOrigin;
    v.AgeCount = task.AgeMode >= 1 && task.AgeMode <= 4;
    v.AgeDate = task.AgeMode == 5 || task.AgeMode == 6;
    return v;
}

void ChooseSecCopyAge(TCleanupTask& task, bool on)
{
    // A stored count below 1 is raised to 1, so switching the age on never packs a count of 0.
    task.SecOptions = PackSecOptions(std::max(1, SecCount(task.SecOptions)), SecUnit(task.SecOptions), on);
    // Switching off later does not bring the former age back: it stays at 0 until chosen again.
    if (on && task.Subject == csSecCopies) task.AgeMode = 0;
}

QString CleanupAgeCaption(const TCleanupTask& task)
{
    return task.Subject == csRootDirs ? Tr("Age of root directories") : Tr("Age of files");
}

QString CleanupFilterCaption(const TCleanupTask& task)
{
    return task.Subject == csRootDirs ? Tr("Filter for directories") : Tr("Filter for filenames");
}

QString CleanupStartCaption(const TCleanupTask& task)
{
    return Tr("Show and &delete") + QLatin1Char('\n') +
           (task.Subject == csRootDirs ? Tr("selected directories") : Tr("selected files"));
}

QString CleanupSecGroupCaption(const TCleanupTask& task)
{
    return task.Subject == csSecCopies ? Tr("Delete security copies") : Tr("Preserve security copies");
}

QString CleanupStartProblem(const TCleanupTask& task)
{
    if (!task.CuFtp && task.Directory.trimmed().isEmpty()) return Tr("No directory specified!");
    return QString();
}

bool CleanupSpaceSizeReadable(const QString& text, int64_t shownSize)
{
    // The unchanged display text passes before any parsing, so it is accepted even if it would not
    // read back as a size above 0.
    if (text == SizeStr(shownSize)) return true;
    int64_t size = 0;
    return TryStrToByteSize(text.trimmed(), size) && size > 0;
}

}  // namespace corvasta
