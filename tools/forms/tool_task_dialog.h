#pragma once
// The part of the verify and clean-up windows that differs only in the
// task's type: the task file read into the controls and written from
// them, the window's section of the settings file (the user's own set-up
// and the histories of its two folder boxes), the controls both windows
// have (the folder or server choice, the age choices, count and date, the
// drive folder name, the filter, the security copies, the summaries beside
// them, the mail box) and the entry routines that edit, start or prefill a
// task file.
//
// A window names its kind in a TToolTaskKind table and its own controls in
// TToolTaskOwnControls; the controls both .ui files name alike are found
// here by those names. Dialog is the window: it has a constructor taking
// the parent, Task(), ShowTask(task), Start() and FilterTitles(task).
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/destinations.h"
#include "foundation/exceptions.h"
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "platform/translation.h"
#include "run/log_service.h"
#include "tools/forms/tool_dialog.h"
#include "tools/tool_task_file.h"
#include "tools/tool_window_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvasta {

// The filter a task holds; off when its text is no valid filter.
template <class TTask>
TTextFilter FilterOf(const TTask& t)
{
    TTextFilter f;
    f.SetRegular(t.FilterRegular);
    f.SetMode(t.FilterMode);
    try {
        f.SetFilter(t.Filter);
    } catch (const Exception&) {
        f.SetMode(fmOff);
    }
    return f;
}

// What tells one kind of task window from the other: the task and the
// settings section it keeps, and the functions that make, read and write
// them.
template <class TTask, class TState>
struct TToolTaskKind {
    using Task = TTask;
    using WindowState = TState;
    int LogFlag = 0;  // the program's log mode bit for the kind
    TAction Action{};  // the kind for the security-copies prompt
    QString TTask::* Folder = nullptr;  // the folder worked on, and
    bool TTask::* Ftp = nullptr;        // whether it is on a server
    std::array<QStringList TState::*, 2> Histories{};  // what the two folder boxes keep
    TTask (*NewTask)() = nullptr;
    TTask (*FromBackup)(const QString& backupTaskFile) = nullptr;
    TToolFileResult (*ReadFile)(const QString& name, TTask& task) = nullptr;
    TToolFileResult (*WriteFile)(const QString& name, const TTask& task) = nullptr;
    TState (*ReadState)(const QString& iniFile) = nullptr;
    QString (*WriteState)(const QString& iniFile, const TState& state) = nullptr;
    QString (*AccountTitle)() = nullptr;  // the account prompt's title
};

// The controls both windows have under names of each window's own.
struct TToolTaskOwnControls {
    QRadioButton* LocalBtn = nullptr;  // a folder, not a server
    QGroupBox* SecCopiesGroup = nullptr;
    QAbstractButton* StartBtn = nullptr;
    std::vector<QRadioButton*> AgeButtons;  // one per age mode, in the modes' order
    std::array<QComboBox*, 2> HistoryBoxes{};  // the folder boxes whose histories are kept
};

// The controls both windows have, found in the window by the names both
// .ui files give them.
struct TToolTaskControls : TToolTaskOwnControls {
    TToolControls Frame;
    QRadioButton* FtpBtn = nullptr;
    QLineEdit* FtpText = nullptr;
    QToolButton* VolumeBtn = nullptr;
    QToolButton* AccountBtn = nullptr;
    QSpinBox* AgeCount = nullptr;
    QDateEdit* AgeDate = nullptr;
    QPushButton* DriveIdBtn = nullptr;
    QPushButton* FilterBtn = nullptr;
    QLabel* FilterText = nullptr;
    QPushButton* SecCopiesBtn = nullptr;
    QLabel* BakSecText = nullptr;
    QLabel* SyncSecText = nullptr;
    QLabel* LogText = nullptr;
    QCheckBox* MailBox = nullptr;
};

// The controls above, with those named alike found in window; a name
// missing from its .ui file stops the program at the window's first use.
TToolTaskControls FindToolTaskControls(QWidget* window, const TToolTaskOwnControls& own);

template <class Dialog, const auto& WindowKind>
class TToolTaskDialog : public TToolDialog {
public:
    using TKind = std::remove_cvref_t<decltype(WindowKind)>;
    using TTask = typename TKind::Task;
    using TToolDialog::TToolDialog;

    // The window on a task file, shown modally; the task file in use when
    // it closed (empty when none).
    static QString Edit(const QString& taskFile, QWidget* parent = nullptr)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        return dialog.EditTask(taskFile);
    }
    // Runs a task file as the window's start would, without showing the
    // window; brError when the file cannot be read (after telling).
    static TBuResult StartFile(const QString& taskFile, QWidget* parent = nullptr)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        if (!dialog.ReadTaskFile(taskFile)) return brError;
        return dialog.Start();
    }
    // A new task prefilled from a backup task file, shown modally; the
    // task file in use when it closed (empty when none).
    static QString NewFromBackup(const QString& backupTaskFile, QWidget* parent = nullptr)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        return dialog.NewTask(backupTaskFile);
    }

    // The task the controls hold.
    TTask Task() const
    {
        TTask t = task_;
        TakeCommonControls(t);
        TakeOwnControls(t);
        return t;
    }
    // Puts a task into the controls and applies what depends on it.
    void ShowTask(const TTask& task) { ShowTaskNow(task); }

protected:
    // The task of the controls, changed by one of them, shown again: a
    // text typed that the task cannot hold stays as typed.
    void Refresh(const TTask& task)
    {
        refreshing_ = true;
        ShowTaskNow(task);
        refreshing_ = false;
    }
    // While Refresh shows the task.
    bool refreshing_ = false;

private:
    void ShowTaskNow(const TTask& task)
    {
        loading_ = true;
        task_ = task;
        ShowCommonControls(task);
        ShowOwnControls(task);
        ShowSummaries();
        ApplyView();
        loading_ = false;
    }

public:
    // Runs the task; the program's exit status tells how it went.
    virtual TBuResult Start() = 0;

    // The same on this window.
    QString NewTask(const QString& backupTaskFile)
    {
        TTask t = WindowKind.FromBackup(backupTaskFile);
        t.ProtMode = GetLogModeFor(WindowKind.LogFlag);
        jobName_.clear();
        ShowTask(t);
        SetEditStatus(esNew);
        SetCaption();
        NewTaskShown();
        exec();
        return jobName_;
    }

protected:
    // The window's own controls, set from a task being shown (the
    // window's task is that task already), and what they hold, put into a
    // task.
    virtual void ShowOwnControls(const TTask& task) = 0;
    virtual void TakeOwnControls(TTask& t) const = 0;
    // What the controls show or allow that depends on the task they hold.
    virtual void ApplyView() = 0;
    // A new task from a backup task is shown, before the window is.
    virtual void NewTaskShown() {}
    // The filter prompt's titles for a task: the filter's and the action's.
    virtual std::pair<QString, QString> FilterTitles(const TTask& t) const = 0;

    // Connects the controls both windows have; called once by the window's
    // constructor.
    void BindTaskControls(const TToolTaskOwnControls& own)
    {
        c_ = FindToolTaskControls(this, own);
        // What the task and the program fill in at run time.
        setProperty("runtimeTexts", QStringList{QStringLiteral("title")});
        for (QLabel* w : {c_.FilterText, c_.LogText, c_.BakSecText, c_.SyncSecText})
            w->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
        c_.DriveIdBtn->setProperty("runtimeTexts", QStringList{QStringLiteral("toolTip")});
        c_.AgeDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Toggled, not clicked: a screen reader's toggle is no click.
        connect(c_.LocalBtn, &QRadioButton::toggled, this, [this](bool on) {
            if (on) FtpClicked(false);
        });
        connect(c_.FtpBtn, &QRadioButton::toggled, this, [this](bool on) {
            if (on) FtpClicked(true);
        });
        connect(c_.AgeCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
        connect(c_.AgeDate, &QDateEdit::dateChanged, this, [this] { Changed(); });
        connect(c_.DriveIdBtn, &QPushButton::clicked, this, [this] { EditDriveId(); });
        connect(c_.FilterBtn, &QPushButton::clicked, this, [this] { EditFilter(); });
        connect(c_.SecCopiesBtn, &QPushButton::clicked, this, [this] { EditSecCopies(); });
        BindControls(c_.Frame);
        connect(c_.StartBtn, &QAbstractButton::clicked, this, [this] { Start(); });
        connect(c_.VolumeBtn, &QToolButton::clicked, this, [this] {
            // The label form names a removable volume wherever it is mounted.
            TTask t = Task();
            const QString volumePath = MakeVolumePath(t.*WindowKind.Folder);
            if (volumePath.isEmpty() || volumePath == t.*WindowKind.Folder) return;
            t.*WindowKind.Folder = volumePath;
            Shown(t);
        });
        connect(c_.AccountBtn, &QToolButton::clicked, this, [this] {
            TTask t = Task();
            if (!Prompts.Account(this, WindowKind.AccountTitle(),
                                 Tr("User account for connection to") + QLatin1Char('\n') + t.*WindowKind.Folder,
                                 t.UserAccount))
                return;
            Shown(t);
        });
    }

    // A task changed by a control: shown, and the window's task changed.
    void Shown(const TTask& t)
    {
        Refresh(t);
        Changed();
    }

    QRadioButton* AgeButton(int mode) const
    {
        const int last = static_cast<int>(c_.AgeButtons.size()) - 1;
        return c_.AgeButtons[static_cast<size_t>(mode >= 0 && mode <= last ? mode : 0)];
    }

    int AgeMode() const
    {
        for (size_t m = 0; m < c_.AgeButtons.size(); ++m)
            if (c_.AgeButtons[m]->isChecked()) return static_cast<int>(m);
        return 0;
    }

private:
    void ShowCommonControls(const TTask& task)
    {
        c_.FtpBtn->setChecked(task.*WindowKind.Ftp);
        c_.LocalBtn->setChecked(!(task.*WindowKind.Ftp));
        c_.FtpText->setText(GetFtpUrl(task.FtpPar));
        AgeButton(task.AgeMode)->setChecked(true);
        c_.AgeCount->setValue(std::max(1, task.TimeCount));
        c_.AgeDate->setDate(QDateTimeFromDateTime(task.Date).date());
        c_.MailBox->setChecked(task.MailMode != mmNone);
    }

    // A count or a date the user did not touch keeps the form it was
    // stored in.
    void TakeCommonControls(TTask& t) const
    {
        t.*WindowKind.Ftp = c_.FtpBtn->isChecked();
        t.AgeMode = AgeMode();
        if (c_.AgeCount->value() != std::max(1, task_.TimeCount)) t.TimeCount = c_.AgeCount->value();
        if (c_.AgeDate->date() != QDateTimeFromDateTime(task_.Date).date())
            t.Date = DateTimeFromQDateTime(QDateTime(c_.AgeDate->date(), QTime(0, 0)));
        if (!c_.MailBox->isChecked()) t.MailMode = mmNone;
    }

protected:
    // The summaries beside the filter, security-copies, log and drive
    // folder controls, of the task last shown.
    virtual void ShowSummaries()
    {
        c_.FilterText->setText(FilterText(FilterOf(task_)));
        c_.BakSecText->setText(SecCopiesSummary(task_.BakSec));
        c_.SyncSecText->setText(SecCopiesSummary(task_.SyncSec));
        c_.LogText->setText(ShowProtMode(task_.ProtMode));
        c_.DriveIdBtn->setToolTip(DriveIdHint(task_.DriveIdent));
    }

    // A folder chosen into one of the task's folder names.
    void ChooseFolder(QString TTask::* folder, const QString& title)
    {
        TTask t = Task();
        const QString dir = Prompts.Folder(this, title, QFileInfo(t.*folder).isDir() ? t.*folder : DocumentsDir);
        if (dir.isEmpty()) return;
        t.*folder = dir;
        Shown(t);
    }

    // What a run from the window tells its task's services alike.
    template <class Services>
    static void ServeRun(Services& services, const TToolRun& run, TToolRunOutcome& o)
    {
        services.Log = &run.Log;
        services.Control = &run.Control;
        services.Mail = &run.Mail;
        services.Observer = &run.Observer;
        services.RunEnd = [&o](const QString& line) { o.EndLine = line; };
        services.ShowEnd = [&run, &o](const TToolEnd& end) { run.ShowEnd(end, o); };
    }

    // What the settings file keeps of the window, shown; the end of the
    // window's constructor.
    void ShowWindowState()
    {
        const typename TKind::WindowState state = WindowKind.ReadState(SettingsFile);
        for (size_t i = 0; i < c_.HistoryBoxes.size(); ++i)
            c_.HistoryBoxes[i]->addItems(state.*WindowKind.Histories[i]);
        TTask fresh = state.Task;
        fresh.ProtMode = GetLogModeFor(WindowKind.LogFlag);
        ShowTask(fresh);
        SetEditStatus(esSaved);
        SetCaption();
    }

    TToolFileResult LoadFile(const QString& fileName) override
    {
        TTask t = WindowKind.NewTask();
        t.ProtMode = GetLogModeFor(WindowKind.LogFlag);
        const TToolFileResult read = WindowKind.ReadFile(fileName, t);
        if (!read.Ok) return read;
        if (!TaskLoaded()) interactive_ = Task();
        ShowTask(t);
        return read;
    }

    TToolFileResult SaveFile(const QString& fileName) override
    {
        const TTask t = Task();
        const TToolFileResult written = WindowKind.WriteFile(fileName, t);
        if (written.Ok) task_ = t;
        return written;
    }

    TToolTaskParts TaskParts() const override { return PartsOf(Task()); }
    void ShowTaskParts(const TToolTaskParts& parts) override { Refresh(WithParts(Task(), parts)); }

    QString SaveWindowState() override
    {
        typename TKind::WindowState state;
        state.Task = TaskLoaded() ? interactive_ : Task();
        for (size_t i = 0; i < c_.HistoryBoxes.size(); ++i)
            state.*WindowKind.Histories[i] = BoxHistory(c_.HistoryBoxes[i]);
        return WindowKind.WriteState(SettingsFile, state);
    }

    // The task last shown or saved: what the controls change.
    TTask task_;
    // The user's own set-up while a task file is shown: what the program
    // settings keep when the window closes.
    TTask interactive_;

    TToolTaskControls c_;

private:
    void FtpClicked(bool ftp)
    {
        // The kind already chosen: nothing to change.
        if (loading_ || ftp == task_.*WindowKind.Ftp) return;
        TTask t = Task();
        if (ftp) {
            TFtpParams par = t.FtpPar;
            if (!Prompts.Ftp(this, par)) {
                // A server that was not described is no place to work on.
                c_.LocalBtn->setChecked(true);
                return;
            }
            t.FtpPar = par;
        }
        t.*WindowKind.Ftp = ftp;
        Shown(t);
    }

    void EditDriveId()
    {
        TTask t = Task();
        QString id = WithDriveMark(t.DriveIdent);
        if (!Prompts.Text(this, Tr("Folder name per volume"), Tr("? stands for the volume: \"Root\" for the local file system"),
                          id))
            return;
        t.DriveIdent = WithDriveMark(id);
        Shown(t);
    }

    void EditSecCopies()
    {
        TTask t = Task();
        if (!Prompts.SecCopies(this, WindowKind.Action, c_.SecCopiesGroup->title(), t.BakSec, t.SyncSec, t.BuJobName))
            return;
        Shown(t);
    }

    void EditFilter()
    {
        TTask t = Task();
        TTextFilter f = FilterOf(t);
        const std::pair<QString, QString> titles = FilterTitles(t);
        if (!Prompts.Filter(this, titles.first, titles.second, f)) return;
        t.FilterRegular = f.Regular();
        t.FilterMode = f.Mode();
        t.Filter = f.Filter();
        Shown(t);
    }
};

}  // namespace corvasta
