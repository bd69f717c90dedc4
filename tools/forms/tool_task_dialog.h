#pragma once
// The part of the verify and clean-up windows that differs only in the
// task's type: the task file read into the controls and written from
// them, the window's section of the settings file (the user's own set-up
// and the histories of its two folder boxes), the controls both windows
// have (the folder or server choice, the age count and date, the drive
// folder name, the filter, the security copies, the summaries beside
// them) and the entry routines that edit, start or prefill a task file.
//
// Traits names the type and its functions:
//   using Task, using WindowState (with Task and two QStringList histories);
//   LogFlag: the program's log mode bit for the kind;
//   Action: the kind for the security-copies prompt;
//   LastAgeMode: the highest age choice;
//   Histories: the two members of WindowState the boxes fill;
//   Folder, Ftp: the task's folder and its "on a server" switch;
//   NewTask(), FromBackup(file), ReadFile(name, task), WriteFile(name, task),
//   ReadState(ini), WriteState(ini, state), AccountTitle().
// Dialog is the window: it has Task(), ShowTask(task), Start(),
// AgeButton(mode) and FilterTitles(task), and names its two folder boxes
// in HistoryBoxes().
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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <array>
#include <utility>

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

// The controls the verify and clean-up windows both have, under the names
// each window's .ui file gives them.
struct TToolTaskControls {
    TToolControls Frame;
    QRadioButton* LocalBtn = nullptr;
    QRadioButton* FtpBtn = nullptr;
    QToolButton* VolumeBtn = nullptr;
    QToolButton* AccountBtn = nullptr;
    QSpinBox* AgeCount = nullptr;
    QDateEdit* AgeDate = nullptr;
    QPushButton* DriveIdBtn = nullptr;
    QPushButton* FilterBtn = nullptr;
    QLabel* FilterText = nullptr;
    QPushButton* SecCopiesBtn = nullptr;
    QGroupBox* SecCopiesGroup = nullptr;
    QLabel* BakSecText = nullptr;
    QLabel* SyncSecText = nullptr;
    QLabel* LogText = nullptr;
    QPushButton* StartBtn = nullptr;
};

template <class Dialog, class Traits>
class TToolTaskDialog : public TToolDialog {
public:
    using TTask = typename Traits::Task;
    using TToolDialog::TToolDialog;

    // The window on a task file, shown modally; the task file in use when
    // it closed (empty when none).
    static QString Edit(const QString& taskFile, QWidget* parent)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        return dialog.EditTask(taskFile);
    }
    // Runs a task file as the window's start would, without showing the
    // window; brError when the file cannot be read (after telling).
    static TBuResult StartFile(const QString& taskFile, QWidget* parent)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        if (!dialog.ReadTaskFile(taskFile)) return brError;
        return dialog.Start();
    }
    // A new task prefilled from a backup task file, shown modally; the
    // task file in use when it closed (empty when none).
    static QString NewFromBackup(const QString& backupTaskFile, QWidget* parent)
    {
        Dialog dialog(parent ? parent : QApplication::activeWindow());
        return dialog.NewTask(backupTaskFile);
    }

    // The same on this window.
    QString NewTask(const QString& backupTaskFile)
    {
        TTask t = Traits::FromBackup(backupTaskFile);
        t.ProtMode = GetLogModeFor(Traits::LogFlag);
        jobName_.clear();
        Self().ShowTask(t);
        SetEditStatus(esNew);
        SetCaption();
        NewTaskShown();
        exec();
        return jobName_;
    }

protected:
    // A new task from a backup task is shown, before the window is.
    virtual void NewTaskShown() {}

    // Connects the controls both windows have; called once by the window's
    // constructor.
    void BindTaskControls(const TToolTaskControls& controls)
    {
        c_ = controls;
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
        connect(c_.StartBtn, &QPushButton::clicked, this, [this] { Self().Start(); });
        connect(c_.VolumeBtn, &QToolButton::clicked, this, [this] {
            // The label form names a removable volume wherever it is mounted.
            TTask t = Self().Task();
            const QString volumePath = MakeVolumePath(t.*Traits::Folder);
            if (volumePath.isEmpty() || volumePath == t.*Traits::Folder) return;
            t.*Traits::Folder = volumePath;
            Shown(t);
        });
        connect(c_.AccountBtn, &QToolButton::clicked, this, [this] {
            TTask t = Self().Task();
            if (!Prompts.Account(this, Traits::AccountTitle(),
                                 Tr("User account for connection to") + QLatin1Char('\n') + t.*Traits::Folder,
                                 t.UserAccount))
                return;
            Shown(t);
        });
    }

    // A task changed by a control: shown, and the window's task changed.
    void Shown(const TTask& t)
    {
        Self().ShowTask(t);
        Changed();
    }

    int AgeMode() const
    {
        for (int m = 0; m <= Traits::LastAgeMode; ++m)
            if (Self().AgeButton(m)->isChecked()) return m;
        return 0;
    }

    // The summaries beside the filter, security-copies, log and drive
    // folder controls, of the task last shown.
    void ShowSummaries()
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
        TTask t = Self().Task();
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

    // The two folder boxes whose histories the settings file keeps.
    virtual std::array<QComboBox*, 2> HistoryBoxes() const = 0;

    // What the settings file keeps of the window, shown; the end of the
    // window's constructor.
    void ShowWindowState()
    {
        const typename Traits::WindowState state = Traits::ReadState(SettingsFile);
        const std::array<QComboBox*, 2> boxes = HistoryBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->addItems(state.*Traits::Histories[i]);
        TTask fresh = state.Task;
        fresh.ProtMode = GetLogModeFor(Traits::LogFlag);
        Self().ShowTask(fresh);
        SetEditStatus(esSaved);
        SetCaption();
    }

    TToolFileResult LoadFile(const QString& fileName) override
    {
        TTask t = Traits::NewTask();
        t.ProtMode = GetLogModeFor(Traits::LogFlag);
        const TToolFileResult read = Traits::ReadFile(fileName, t);
        if (!read.Ok) return read;
        if (!TaskLoaded()) interactive_ = Self().Task();
        Self().ShowTask(t);
        return read;
    }

    TToolFileResult SaveFile(const QString& fileName) override
    {
        const TTask t = Self().Task();
        const TToolFileResult written = Traits::WriteFile(fileName, t);
        if (written.Ok) task_ = t;
        return written;
    }

    TToolTaskParts TaskParts() const override { return PartsOf(Self().Task()); }

    QString SaveWindowState() override
    {
        typename Traits::WindowState state;
        state.Task = TaskLoaded() ? interactive_ : Self().Task();
        const std::array<QComboBox*, 2> boxes = HistoryBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) state.*Traits::Histories[i] = BoxHistory(boxes[i]);
        return Traits::WriteState(SettingsFile, state);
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
        if (loading_ || ftp == task_.*Traits::Ftp) return;
        TTask t = Self().Task();
        if (ftp) {
            TFtpParams par = t.FtpPar;
            if (!Prompts.Ftp(this, par)) {
                // A server that was not described is no place to work on.
                c_.LocalBtn->setChecked(true);
                return;
            }
            t.FtpPar = par;
        }
        t.*Traits::Ftp = ftp;
        Shown(t);
    }

    void EditDriveId()
    {
        TTask t = Self().Task();
        QString id = WithDriveMark(t.DriveIdent);
        if (!Prompts.Text(this, Tr("Folder name per volume"), Tr("? stands for the volume: \"Root\" for the local file system"),
                          id))
            return;
        t.DriveIdent = WithDriveMark(id);
        Shown(t);
    }

    void EditSecCopies()
    {
        TTask t = Self().Task();
        if (!Prompts.SecCopies(this, Traits::Action, c_.SecCopiesGroup->title(), t.BakSec, t.SyncSec, t.BuJobName))
            return;
        Shown(t);
    }

    void EditFilter()
    {
        TTask t = Self().Task();
        TTextFilter f = FilterOf(t);
        const std::pair<QString, QString> titles = Self().FilterTitles(t);
        if (!Prompts.Filter(this, titles.first, titles.second, f)) return;
        t.FilterRegular = f.Regular();
        t.FilterMode = f.Mode();
        t.Filter = f.Filter();
        Shown(t);
    }

    Dialog& Self() { return static_cast<Dialog&>(*this); }
    const Dialog& Self() const { return static_cast<const Dialog&>(*this); }
};

}  // namespace corvasta
