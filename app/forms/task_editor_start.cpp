#include "app/forms/task_editor_start.h"

#include "app/auto_slots.h"
#include "app/forms/main_window_start.h"
#include "app/program_settings.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "task/task_file.h"
#include "tools/forms/verify_dialog.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace corvasta {

TEditorServices ProgramEditorServices(std::function<int(const QString& taskFile)> runTask)
{
    TEditorServices services;
    services.RunTask = runTask ? std::move(runTask) : [](const QString& taskFile) {
        TParsedCommandLine command;
        command.Options.CmdTasks = ListToCommaText({taskFile});
        command.Options.ForceTask = true;
        return RunBatchBackupsInWindow(command);
    };
    services.InAlternatingCycle = [](const QString& taskFile) {
        return !taskFile.isEmpty() && CheckSchedule(MainWindowState().AutoTasks, taskFile);
    };
    services.SlotsOfTask = [](const QString& taskFile) {
        std::vector<int> slotList;
        const std::vector<TAutoTask>& tasks = MainWindowState().AutoTasks;
        for (int i = AutoTaskIndexOf(tasks, taskFile); i >= 0; i = AutoTaskIndexOf(tasks, taskFile, i + 1))
            slotList.push_back(i);
        return slotList;
    };
    services.MoveSlots = [](const std::vector<int>& slotList, const QString& newFile) {
        std::vector<TAutoTask>& tasks = MainWindowState().AutoTasks;
        for (int i : slotList) {
            if (i < 0 || i >= static_cast<int>(tasks.size())) continue;
            tasks[static_cast<size_t>(i)].TaskPath = newFile;
            tasks[static_cast<size_t>(i)].TaskName = QFileInfo(newFile).completeBaseName();
        }
        if (ProgramSettingsStore().SaveToIni()) return;
        for (const QString& text : ProgramSettingsStore().TakeProblems())
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    };
    // Modal: the editor waits for the viewer, which it would block otherwise.
    services.ShowLog = [](const QString& taskFile) { ShowLogFileInWindow(GetBackupTaskLogFile(taskFile), true); };
    services.VerifyBackup = [](const QString& taskFile) { NewVerifyTaskFromBackup(taskFile); };
    services.AutoTaskSlots = [] { return AutoTaskSlotsText(MainWindowState().AutoTasks); };
    return services;
}

QString EditTaskInWindow(const QString& taskFile, const TEditorServices& services, bool* opened)
{
    TBackupForm editor;
    editor.SetServices(services);
    editor.LoadFromIni(SettingsFile);
    const QString result = editor.EditBackupTask(taskFile, 0, opened);
    if (opened && *opened) editor.SaveToIni(SettingsFile);
    return result;
}

QString EditStartTaskFile(const TCommandLineOptions& options)
{
    const QString entry = CommandLineTasks(options.CmdTasks).value(0);
    if (entry.isEmpty()) return QString();
    const QFileInfo here(QDir::current(), AddExt(entry, QStringLiteral("buj"), 0));
    return !QDir::isAbsolutePath(entry) && here.exists() ? here.absoluteFilePath()
                                                         : ExpandTaskName(entry, QStringLiteral("buj"));
}

int EditTaskStart(const TCommandLineOptions& options)
{
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    const QString file = EditStartTaskFile(options);
    // A file that cannot be read is told where the start was made as well
    // as on the screen.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        TTaskSettings task;
        const TTaskFileResult read = ReadTaskFile(file, task);
        if (!read.Ok) {
            std::fprintf(stderr, "%s\n", read.Error.toUtf8().constData());
            ErrorDialog(read.Error);
            return 1;
        }
    }
    bool opened = false;
    EditTaskInWindow(file, ProgramEditorServices(), &opened);
    if (opened) return 0;
    std::fprintf(stderr, "%s\n", SafeFormat(Tr("The task file \"%s\" cannot be read."), file).toUtf8().constData());
    return 1;
}

}  // namespace corvasta
