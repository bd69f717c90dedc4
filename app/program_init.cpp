/*
 * Prepares the program-wide state at start and decides how the start looks. InitProgramSettings
 * fills the global folders first, gathers the command line's folders and the defaults in a
 * TSettingsLoadContext, lets the settings store load the file, and returns the problems and notes
 * the store collected. ReportSettingsProblems prints and logs two such lists, so it comes after.
 * The remaining functions derive the start screen, its text and the timer interval from the
 * options without changing anything.
 */
#include "app/program_init.h"

#include "app/program_settings.h"
#include "foundation/path_names.h"
#include "foundation/own_folders.h"
#include "foundation/placeholders.h"
#include "foundation/program_folders.h"
#include "foundation/program_identity.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QDir>

#include <cstdio>

namespace corvasta {

namespace {

QString ExpandedFolder(const QString& folder, const QString& currentDir)
{
    // Empty stays empty, because the loader reads an empty folder as not given on the command
    // line.
    if (folder.isEmpty()) return QString();
    return AddPathDelimiter(QDir::cleanPath(QDir(currentDir).absoluteFilePath(ExpandPathPlaceholders(folder))));
}

}  // namespace

TProgramInit InitProgramSettings(const TCommandLineOptions& o, const TSettingsLocation& location,
                                 const QString& currentDir)
{
    // The record goes back to its defaults before the load, since the reader uses many of the
    // present values as the fallback for missing keys.
    ProgramSettings = SetDefaultSettings();
    ProgramSettings.Directories.IniLoc = location.IniLoc;
    SettingsDir = location.SettingsDir;
    SettingsFile = location.SettingsFile;
    DocumentsDir = location.DocumentsDir;
    ProgramTempDir = GetProgramTempDir();
    WorkTempDir = ProgramTempDir;
    // A portable program keeps everything beside itself; any other keeps its
    // logs apart from its settings.
    const QString programFolder = AddPathDelimiter(ProgramFolder());
    DefaultLogDir = location.SettingsDir == programFolder ? location.SettingsDir : StateLogDir();

    TSettingsLoadContext ctx;
    ctx.CmdTaskDir = ExpandedFolder(o.DirName, currentDir);
    // Unlike the task folder, these two may stay relative here; the loader resolves them once the
    // task folder is known.
    ctx.CmdTempDir = o.TDir.isEmpty() ? QString() : AddPathDelimiter(ExpandPathPlaceholders(o.TDir));
    ctx.CmdLogDir = o.LDir.isEmpty() ? QString() : AddPathDelimiter(ExpandPathPlaceholders(o.LDir));
    // A settings file from the command line that lies apart from the
    // settings folder (another volume, a stick) takes its logs along.
    const QString iniFolder = AddPathDelimiter(ExtractFileDir(location.SettingsFile));
    // A common path of at most one character means that the two folders share nothing below the
    // root. An explicit log folder wins over this rule.
    if (ctx.CmdLogDir.isEmpty() && location.IniLoc == ilCommand &&
        GetCommonPath(iniFolder, location.SettingsDir).size() <= 1)
        ctx.CmdLogDir = iniFolder;
    // Task files lie in the program's own data folder, outside the folders
    // a backup is offered (the documents among them).
    ctx.DefTaskDir = DefaultTaskFolder();
    ctx.DefaultTempDir = ProgramTempDir;
    ctx.ProgramFolder = programFolder;
    ctx.CurrentDir = currentDir;
    ctx.ResetForm = o.ResetForm;

    TProgramSettingsFile& store = ProgramSettingsStore();
    TProgramInit init;
    // A damaged file still counts as present, so it does not lead to a save here.
    init.FirstStart = !store.LoadFromIni(location.SettingsFile, ctx);
    if (init.FirstStart) store.SaveToIni();
    // Taken after the save, so that a failure to write the first file is among the problems.
    init.Problems = store.TakeProblems();
    init.Notes = store.TakeNotes();
    return init;
}

void ReportSettingsProblems(const QStringList& problems, const QStringList& notes)
{
    // Without any text the log is not opened, so an uneventful start leaves no entry.
    if (problems.isEmpty() && notes.isEmpty()) return;
    for (const QString& text : problems) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        WriteEventLog(QLatin1String(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, EventSettingsFileError,
                      QStringList{text});
    }
    for (const QString& text : notes) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    TLogService log(TLogEnvironment::FromProgramSettings());
    const SysError err = log.OpenLogFile(lmShort, QString(), false);
    log.CheckLogError(err, false);
    log.InitLog(Tr("Program start"));
    for (const QString& text : problems) log.WriteToLog(lmShort, QStringLiteral("   *** ") + text);
    for (const QString& text : notes) log.WriteToLog(lmShort, QStringLiteral("   ") + text);
    log.CloseLogFile(!problems.isEmpty());
}

bool SuppressesStartScreen(const TCommandLineOptions& o)
{
    return (!o.CmdTasks.isEmpty() || o.VerifyTask || o.CleanTask || o.RestTask || o.ForceTask) && !o.DoEdit;
}

bool ShowsStartScreen(const TCommandLineOptions& o, const TQxSettings& settings)
{
    return !(o.NoSplash || SuppressesStartScreen(o) || settings.StartSettings.NoSplashScreen);
}

QString StartScreenHint(const TCommandLineOptions& o)
{
    // ProtTask is in this list but not in SuppressesStartScreen, so with it alone the start screen
    // can appear, and then it shows the batch text.
    const bool batch = o.ForceTask || o.CleanTask || o.RestTask || o.VerifyTask || o.ProtTask;
    return batch ? Tr("Starting batch processing") : Tr("Starting Corvasta");
}

int StartTimerInterval(const TCommandLineOptions& o, const TQxSettings& settings)
{
    // Checked first, so such a start waits 3000 ms with or without a start screen.
    if (o.StartTask) return 3000;
    return ShowsStartScreen(o, settings) ? 1500 : 500;
}

}  // namespace corvasta
