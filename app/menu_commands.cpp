/*
 * Turns menu choices into values the window can act on: file names, argument lists, texts and
 * small plans. A deletion starts with PlanTaskDeletion, which sorts the selected files into kept
 * ones and ones to ask about. DeleteTaskFile then removes one file, and ForgetDeletedTask takes it
 * out of the window state. Both the manual's pages and the changelog are searched for by
 * FindHelpPage in the folders from HelpFolders. The tray functions work the same way: TrayEndPlan
 * describes an action, and TrayEndFollows decides after the logoff backups whether it goes ahead.
 */
#include "app/menu_commands.h"

#include "foundation/long_path.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/system_errors.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace corvasta {

QString CompanionFileName(TCompanion companion)
{
    switch (companion) {
    case TCompanion::cpSchedules: return QStringLiteral("Drelmor");
    case TCompanion::cpOtherAccount: return QStringLiteral("Tovrik");
    case TCompanion::cpMailBackup: return QStringLiteral("Quillsave");
    case TCompanion::cpMonitor: return QStringLiteral("Tarnwick");
    case TCompanion::cpRestore: return QStringLiteral("Olvendar");
    }
    return {};
}

bool CompanionInstalled(TCompanion companion, const QString& programFolder)
{
    // Both tests are needed, as a folder normally carries the execute bit too.
    const QFileInfo info(ProgramFileFor(CompanionFileName(companion), programFolder));
    return info.isFile() && info.isExecutable();
}

QString ProgramFileFor(const QString& name, const QString& programFolder)
{
    if (QDir::isAbsolutePath(name)) return name;
    // Nothing checks that the file exists: "tool" in "/opt/app" simply gives "/opt/app/tool".
    return QDir(programFolder).filePath(name);
}

QString ProgramNotFoundText(const QString& name)
{
    return SafeFormat(Tr("Program \"%s\" not found!"), name);
}

QStringList RestoreFilesArguments(const QString& destination, bool ftp)
{
    if (ftp) return {};
    // Switch and path form one list element, so a folder name with spaces stays a single argument.
    return {QStringLiteral("/path:") + StripPlaceholderDirs(destination)};
}

// Example without placeholders: DestMode 4, ZipName "daily.zip" and Destination "/mnt/b" give
// "/zip" and "daily.zip/path:/mnt/b". With DestMode 3, or none stored, the second argument is just
// "/path:/mnt/b".
QStringList RestoreFromZipArguments(const QString& taskFile)
{
    const TMemIniFile ini(taskFile);
    const QString global = QStringLiteral("Global");
    const QString destination = StripPlaceholderDirs(ini.ReadString(global, QStringLiteral("Destination"), QString()));
    QString archive;
    // Only the zip modes write one archive the restore program could open.
    if (ini.ReadInteger(global, QStringLiteral("DestMode"), 0) > 3) {
        archive = ini.ReadString(global, QStringLiteral("ZipName"), QString());
        // One percent sign anywhere drops the whole name, while the destination is still passed
        // on.
        if (archive.contains(QLatin1Char('%'))) archive.clear();
    }
    // The restore program reads the archive name and "/path:" as one word.
    return {QStringLiteral("/zip"), archive + QStringLiteral("/path:") + destination};
}

QString ProtocolLogFile(TProtocolLogKind log, const QString& logDir)
{
    // The mail log is the fallback of this chain, whereas the two text functions below fall back
    // to the error log.
    const char* name = log == TProtocolLogKind::plError ? "QxErrors.log"
                       : log == TProtocolLogKind::plFtp ? "QxFtp.log"
                                                    : "QxSmtp.log";
    return QDir(logDir).filePath(QString::fromLatin1(name));
}

QString DeleteProtocolLogQuestion(TProtocolLogKind log)
{
    switch (log) {
    case TProtocolLogKind::plFtp: return Tr("Delete FTP communication log file?");
    case TProtocolLogKind::plMail: return Tr("Delete mail delivery log file?");
    // Leaves the switch for the shared last line. Without a default label, compilers can warn when
    // a new log kind has no case.
    case TProtocolLogKind::plError: break;
    }
    return Tr("Delete error log file?");
}

QString ProtocolLogMissingText(TProtocolLogKind log, const QString& file)
{
    switch (log) {
    case TProtocolLogKind::plFtp:
        return SafeFormat(Tr("No FTP communication log has been written yet:\r\n%s\r\n\r\nIt is written by the "
                             "runs of tasks whose FTP settings have \"Write communication log to file\" ticked."),
                          file);
    case TProtocolLogKind::plMail:
        return SafeFormat(Tr("No mail delivery log has been written yet:\r\n%s\r\n\r\nIt is written by "
                             "\"Test\" in a task's mail settings."),
                          file);
    case TProtocolLogKind::plError: break;
    }
    return SafeFormat(Tr("No error has been logged yet:\r\n%s"), file);
}

QString FileNotFoundText(const QString& file)
{
    return Tr("File") + QStringLiteral("\r\n\"") + file + QStringLiteral("\"\r\n") + Tr("not found!");
}

QString HelpTopicFile(int topic)
{
    static const char* const topics[] = {"qx-task.html",    "qx-auto.html",   "qx-sched.html",
                                         "qx-restore.html", "qx-verify.html", "qx-clean.html"};
    // The bound comes from the table itself, so a topic added at the end needs no change here.
    // Both -1 and 6 end up at entry 0.
    if (topic < 0 || topic >= static_cast<int>(std::size(topics))) topic = 0;
    return QString::fromLatin1(topics[topic]);
}

QStringList HelpFolders(const QString& programFolder)
{
    // Beside the program in a portable or build folder, else where an
    // installation puts its data.
    return {QDir(programFolder).filePath(QStringLiteral("help")),
            QDir(programFolder).filePath(QStringLiteral("../share/corvasta/help"))};
}

THelpPage FindHelpPage(const QString& topic, const QStringList& folders)
{
    // "qx-info.html#license" has its hash at index 12: the first 12 characters are the page, and
    // the anchor "license" starts at 13. Only the page part may be looked up on disk.
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    const QString page = hash < 0 ? topic : topic.left(hash);
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(page));
        // The order of folders decides when several hold the page. A folder that is missing or
        // lacks it just passes the search on.
        if (info.isFile()) return {info.absoluteFilePath(), hash < 0 ? QString() : topic.mid(hash + 1)};
    }
    return {};
}

QUrl HelpPageUrl(const QString& topic, const QString& programFolder)
{
    const THelpPage page = FindHelpPage(topic, HelpFolders(programFolder));
    if (page.File.isEmpty()) return QUrl();
    QUrl url = QUrl::fromLocalFile(page.File);
    // The anchor has to be set apart from the path, because fromLocalFile would take a "#" as part
    // of the file name.
    if (!page.Anchor.isEmpty()) url.setFragment(page.Anchor);
    return url;
}

QString ChangelogFile(const QString& programFolder)
{
    return FindHelpPage(QStringLiteral("changelog.txt"), HelpFolders(programFolder)).File;
}

TTaskFileKind TaskFileKindOf(const QString& file)
{
    // Only the text after the last dot counts, so "daily.old.BUJ" is a backup task.
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("buj")) return {tlBackup, Tr("Backup task")};
    if (ext == QLatin1String("rsj")) return {tlRestore, Tr("Restore task")};
    if (ext == QLatin1String("cuj")) return {tlCleanup, Tr("Cleanup task")};
    if (ext == QLatin1String("vfj")) return {tlVerify, Tr("Verify task")};
    // The -1 must be tested before List is used as an index or handed to CurrentOf.
    return {-1, Tr("File")};
}

int DeletionFileType(TMainPage page, int toolsIndex)
{
    if (page != TMainPage::mpTools) return 1;
    // Tools 1 and 2 give 4 and 3, not 3 and 4, because the filter lists clean-up before verify.
    switch (toolsIndex) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 3;
    default: return 5;
    }
}

QString DeletionFilter()
{
    // The position of each pair is the number DeletionFileType returns, counted from 1, so the two
    // must be changed together.
    return SafeFormat(Tr("Backup tasks|*.%s"), QStringLiteral("buj")) + QLatin1Char('|') +
           SafeFormat(Tr("Restore tasks|*.%s"), QStringLiteral("rsj")) + QLatin1Char('|') +
           SafeFormat(Tr("Cleanup tasks|*.%s"), QStringLiteral("cuj")) + QLatin1Char('|') +
           SafeFormat(Tr("Verify tasks|*.%s"), QStringLiteral("vfj")) + QLatin1Char('|') + Tr("all|*.*");
}

namespace {

// The reverse of TaskFileKindOf: an extension changed in one must be changed in the other, or list
// entries no longer match their files.
QString ListExtension(int list)
{
    switch (list) {
    case tlRestore: return QStringLiteral("rsj");
    case tlVerify: return QStringLiteral("vfj");
    case tlCleanup: return QStringLiteral("cuj");
    default: return QStringLiteral("buj");
    }
}

// Entries, slots and current files may be written relative to the task
// folder or with placeholders: they are compared as full names.
bool SameTask(const QString& entry, const QString& file, int list)
{
    // Only the entry is expanded; file must already be a full name. Case counts here, unlike in
    // the slot test of PlanTaskDeletion.
    return !entry.isEmpty() && ExpandTaskName(entry, ListExtension(list)) == file;
}

// The reference points into state and is valid only as long as state is. A list of -1 would get
// the current backup task, so callers test for it first.
const QString& CurrentOf(const TMainWindowState& state, int list)
{
    switch (list) {
    case tlRestore: return state.CurrentRest;
    case tlVerify: return state.CurrentVerify;
    case tlCleanup: return state.CurrentClean;
    default: return state.CurrentTask;
    }
}

}  // namespace

// Deletes nothing: each selected file goes either to Kept or to Files, in the order selected.
TTaskDeletionPlan PlanTaskDeletion(const QStringList& selected, const TMainWindowState& state)
{
    TTaskDeletionPlan plan;
    for (const QString& file : selected) {
        const TTaskFileKind kind = TaskFileKindOf(file);
        // A slot that lost its task would fail at every start: its task stays.
        // Names of slots are compared without case, so that no spelling of
        // the name lets the task go.
        const bool usedBySlot =
            kind.List == tlBackup && std::any_of(state.AutoTasks.begin(), state.AutoTasks.end(), [&](const TAutoTask& t) {
                // A slot without a path is passed over before its name is expanded.
                return !t.TaskPath.isEmpty() &&
                       ExpandTaskName(t.TaskPath, QStringLiteral("buj")).compare(file, Qt::CaseInsensitive) == 0;
            });
        if (usedBySlot) {
            plan.Kept << file;
            continue;
        }
        TTaskDeletion item{file, kind, {}};
        // The test for a list comes first, so a file of another type is never compared with the
        // current backup task.
        const bool current = kind.List >= 0 && SameTask(CurrentOf(state, kind.List), file, kind.List);
        item.Question = current ? SafeFormat(Tr("Delete currently opened %s:\r\n\"%s\"?"), kind.Name, file)
                                : SafeFormat(Tr("Delete %s\r\n\"%s\"?"), kind.Name, file);
        plan.Files.push_back(item);
    }
    if (!plan.Kept.isEmpty())
        plan.KeptText = Tr("The following selected backup tasks have associated time schedules\r\nand cannot be "
                           "deleted:\r\n") +
                        plan.Kept.join(QStringLiteral("\r\n"));
    return plan;
}

QString DeleteTaskFile(const QString& file)
{
    const SysError error = XlDeleteFile(file, false);
    // An empty text means success; only then should ForgetDeletedTask follow.
    return IsError(error) ? SystemErrorMessage(error) : QString();
}

void ForgetDeletedTask(TMainWindowState& state, const TTaskDeletion& deleted)
{
    // Cast to size_t, -1 would become a huge index into TaskLists.
    if (deleted.Kind.List < 0) return;
    auto& list = state.TaskLists[static_cast<size_t>(deleted.Kind.List)];
    // Removes every entry that names the file, duplicates included, and keeps the rest in order.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TTaskListEntry& e) {
                                  // A comment line stays even if its text reads like the deleted
                                  // file's name.
                                  return !e.Comment && SameTask(e.Text, deleted.File, deleted.Kind.List);
                              }),
               list.end());
}

// A task "Daily" at index 9 becomes "itmAuto10", "A - Daily" and "#10": only the caption is
// hexadecimal.
std::vector<TTaskMenuItem> TaskMenuItems(const std::vector<TAutoTask>& autoTasks)
{
    std::vector<TTaskMenuItem> items;
    for (size_t i = 0; i < autoTasks.size(); ++i) {
        const TAutoTask& t = autoTasks[i];
        // Unused slots are skipped but still counted, so an item's number remains that of its
        // slot.
        if (t.TaskName.isEmpty()) continue;
        // True only at the first used slot, which puts "all" on top and leaves the menu empty when
        // no slot is used.
        if (items.empty())
            items.push_back({QStringLiteral("itmAll"), Tr("All \"By request\""), QStringLiteral("#0"), Tr("all")});
        const int n = static_cast<int>(i) + 1;
        items.push_back({QStringLiteral("itmAuto") + QString::number(n),
                         QString::number(n, 16).toUpper() + QStringLiteral(" - ") + t.TaskName,
                         QStringLiteral("#") + QString::number(n), t.TaskName});
    }
    return items;
}

// The values follow the field order of TTrayEndPlan. Hybrid sleep is a suspend request with the
// fourth field set; where that is left out, it stays false.
TTrayEndPlan TrayEndPlan(TTrayEnd end)
{
    switch (end) {
    case TTrayEnd::teStandbyBackup: return {true, srSuspend, false};
    case TTrayEnd::teStandby: return {false, srSuspend, false};
    case TTrayEnd::teShutdownBackup: return {true, srPowerOff, true};
    case TTrayEnd::teHybridBackup: return {true, srSuspend, false, true};
    case TTrayEnd::teRestartBackup: return {true, srReboot, true};
    case TTrayEnd::tePowerOff: return {false, srPowerOff, true};
    case TTrayEnd::teHybrid: return {false, srSuspend, false, true};
    case TTrayEnd::teRestart: return {false, srReboot, true};
    case TTrayEnd::teLogoffBackup: return {true, srLogOff, true};
    case TTrayEnd::teLogoff: return {false, srLogOff, true};
    }
    // The struct's defaults mean a power-off without backups, so a new end action needs its own
    // case above.
    return {};
}

bool TrayEndFollows(const TTrayEndPlan& plan, TBuResult logoffResult)
{
    // Only brError holds an action back: after it a shutdown with backups is dropped, while a
    // standby with backups still follows. Without logoff backups the result is ignored.
    return !plan.EndsProgram || !plan.LogoffBackups || logoffResult != brError;
}

QString TrayEndErrorText(const TTrayEndPlan& plan, const QString& reason)
{
    // Chosen by request, so hybrid sleep gets the suspend text as well.
    return SafeFormat(plan.Request == srSuspend ? Tr("Error on suspending system!\r\n%s")
                                                : Tr("Error on shutting down or logging off!\r\n%s"),
                      reason);
}

void ResetFormPos(TFormPos& pos, int defWidth, int defHeight)
{
    // Only pos changes; moving the window and saving its place are left to the caller.
    pos.xprim = pos.xmult = pos.yprim = pos.ymult = 50;
    pos.w = defWidth;
    pos.h = defHeight;
}

}  // namespace corvasta
