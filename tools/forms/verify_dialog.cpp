#include "tools/forms/verify_dialog.h"

#include "ui_verify_dialog.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/forms/on_ui_thread.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/forms/log_viewer.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "tools/local_verify.h"
#include "tools/mail_report.h"
#include "tools/tool_task_run.h"
#include "tools/tool_window_rules.h"
#include "tools/tool_window_settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>

#include <vector>

namespace corvasta {

namespace {

const char* const VerifyExt = "vfj";

}  // namespace

TVerifyDialog::TVerifyDialog(QWidget* parent) : TToolTaskDialog(parent), ui(std::make_unique<Ui::VerifyDialog>())
{
    ui->setupUi(this);
    // What the task and the program fill in at run time.
    setProperty("runtimeTexts", QStringList{QStringLiteral("title")});
    for (QWidget* w : {static_cast<QWidget*>(ui->FilterText), static_cast<QWidget*>(ui->lbProt),
                       static_cast<QWidget*>(ui->laBakSec), static_cast<QWidget*>(ui->lasyncSec)})
        w->setProperty("runtimeTexts", QStringList{QStringLiteral("text")});
    ui->bbtDriveId->setProperty("runtimeTexts", QStringList{QStringLiteral("toolTip")});
    ui->DateTimePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    for (QRadioButton* r : {ui->rbSingle, ui->rbFolderZip, ui->rbZip}) {
        const int mode = r == ui->rbSingle ? vmSeparated : r == ui->rbFolderZip ? vmZipPerDir : vmOneZip;
        // A click on the option already chosen changes nothing.
        connect(r, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on) LayoutClicked(mode);
        });
    }
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(ui->rbLocal, &QRadioButton::toggled, this, [this](bool on) {
        if (on) FtpClicked(false);
    });
    connect(ui->rbFtp, &QRadioButton::toggled, this, [this](bool on) {
        if (on) FtpClicked(true);
    });
    std::vector<QRadioButton*> options{ui->rbtOrigin, ui->rbtSelect};
    for (int m = 0; m <= 10; ++m) options.push_back(AgeButton(m));
    for (QRadioButton* r : options)
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (!on || loading_) return;
            Changed();
            ApplyView();
        });
    connect(ui->cbSource, &QComboBox::editTextChanged, this, [this] { Changed(); });
    connect(ui->cbDest, &QComboBox::editTextChanged, this, [this] { Changed(); });
    // Toggled, not clicked: a screen reader's toggle is no click.
    for (QCheckBox* box : {ui->UnpackCB, ui->cbDecrypt})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) Changed();
        });
    connect(ui->reCount, &QSpinBox::valueChanged, this, [this] { Changed(); });
    connect(ui->DateTimePicker, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(ui->btSource, &QToolButton::clicked, this, [this] { ChooseSource(); });
    connect(ui->btDest, &QToolButton::clicked, this, [this] { ChooseDest(); });
    connect(ui->bbtDriveId, &QPushButton::clicked, this, [this] { EditDriveId(); });
    connect(ui->bbPassword, &QPushButton::clicked, this, [this] { EditPassword(); });
    connect(ui->FilterBtn, &QPushButton::clicked, this, [this] { EditFilter(); });
    connect(ui->btnBakCopies, &QPushButton::clicked, this, [this] { EditSecCopies(); });
    BindControls({ui->LoadBtn, ui->SaveBtn, ui->SaveAsBtn, ui->bbtBack, ui->btnSchedTask, ui->cbMail, ui->MailBtn,
                  ui->btnLog, ui->bbtShowLog, ui->btFtp});
    connect(ui->bbtStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(ui->btnVolume, &QToolButton::clicked, this, [this] {
        // The label form names a removable volume wherever it is mounted.
        TVerifyTask t = Task();
        const QString volumePath = MakeVolumePath(t.Source);
        if (volumePath.isEmpty() || volumePath == t.Source) return;
        t.Source = volumePath;
        ShowTask(t);
        Changed();
    });
    connect(ui->btnAccount, &QToolButton::clicked, this, [this] {
        TVerifyTask t = Task();
        if (!Prompts.Account(this, Tr("Verify files"), Tr("User account for connection to") + QLatin1Char('\n') + t.Source,
                             t.UserAccount))
            return;
        ShowTask(t);
        Changed();
    });

    ShowWindowState();
}

TVerifyDialog::~TVerifyDialog() = default;

QRadioButton* TVerifyDialog::AgeButton(int mode) const
{
    QRadioButton* const buttons[] = {ui->rbAll,     ui->rbOlder,  ui->rbNewer,   ui->rbODays,
                                     ui->rbNDays,   ui->rbOWeeks, ui->rbNWeeks,  ui->rbOMonths,
                                     ui->rbNMonths, ui->rbOYears, ui->rbNYears};
    return buttons[mode >= 0 && mode <= 10 ? mode : 0];
}

int TVerifyDialog::AgeMode() const
{
    for (int m = 0; m <= 10; ++m)
        if (AgeButton(m)->isChecked()) return m;
    return 0;
}

void TVerifyDialog::ShowTask(const TVerifyTask& task)
{
    loading_ = true;
    task_ = task;
    ui->rbFtp->setChecked(task.VfFtp);
    ui->rbLocal->setChecked(!task.VfFtp);
    ui->rbSingle->setChecked(task.VerifyMode == vmSeparated);
    ui->rbFolderZip->setChecked(task.VerifyMode == vmZipPerDir);
    ui->rbZip->setChecked(task.VerifyMode == vmOneZip);
    ShowInHistoryBox(ui->cbSource, task.Source);
    ShowInHistoryBox(ui->cbDest, task.Dest);
    ui->rbtOrigin->setChecked(task.Origin);
    ui->rbtSelect->setChecked(!task.Origin);
    AgeButton(task.AgeMode)->setChecked(true);
    ui->reCount->setValue(std::max(1, task.TimeCount));
    ui->DateTimePicker->setDate(QDateTimeFromDateTime(task.Date).date());
    ui->UnpackCB->setChecked(task.UnCompress);
    ui->cbDecrypt->setChecked(task.NoDecrypt);
    ui->cbMail->setChecked(task.MailMode != mmNone);
    ui->edtFtp->setText(GetFtpUrl(task.FtpPar));
    ShowSummaries();
    ApplyView();
    loading_ = false;
}

TVerifyTask TVerifyDialog::Task() const
{
    TVerifyTask t = task_;
    t.VfFtp = ui->rbFtp->isChecked();
    t.VerifyMode = ui->rbZip->isChecked() ? vmOneZip : ui->rbFolderZip->isChecked() ? vmZipPerDir : vmSeparated;
    t.Source = ui->cbSource->currentText().trimmed();
    t.Dest = ui->cbDest->currentText().trimmed();
    t.Origin = ui->rbtOrigin->isChecked();
    t.AgeMode = AgeMode();
    // A count the user did not touch keeps the form it was stored in.
    if (ui->reCount->value() != std::max(1, task_.TimeCount)) t.TimeCount = ui->reCount->value();
    const TDateTime picked = DateTimeFromQDateTime(QDateTime(ui->DateTimePicker->date(), QTime(0, 0)));
    if (ui->DateTimePicker->date() != QDateTimeFromDateTime(task_.Date).date()) t.Date = picked;
    t.UnCompress = ui->UnpackCB->isChecked();
    t.NoDecrypt = ui->cbDecrypt->isChecked();
    if (!ui->cbMail->isChecked()) t.MailMode = mmNone;
    return t;
}

void TVerifyDialog::ApplyView()
{
    const TVerifyView v = VerifyViewOf(Task());
    ui->rbFolderZip->setEnabled(v.ZipModesEnabled);
    ui->rbZip->setEnabled(v.ZipModesEnabled);
    ui->rbFtp->setEnabled(v.FtpEnabled);
    ui->pnRef->setVisible(v.ReferenceChoice);
    ui->UnpackCB->setVisible(v.SeparatedOptions);
    ui->cbDecrypt->setVisible(v.SeparatedOptions);
    ui->gbBakFiles->setVisible(v.SeparatedOptions && !v.FtpPage);
    ui->pgSource->setCurrentWidget(v.FtpPage ? ui->tsFtp : ui->tsDir);
    ui->pgDest->setCurrentWidget(v.SelectionPage ? ui->tsSelection : ui->tsOrigin);
    ui->reCount->setEnabled(v.AgeCount);
    ui->DateTimePicker->setEnabled(v.AgeDate);
}

void TVerifyDialog::ShowSummaries()
{
    ui->FilterText->setText(FilterText([this] {
        TTextFilter f;
        f.SetRegular(task_.FilterRegular);
        f.SetMode(task_.FilterMode);
        try {
            f.SetFilter(task_.Filter);
        } catch (const Exception&) {
            f.SetMode(fmOff);
        }
        return f;
    }()));
    ui->laBakSec->setText(SecCopiesSummary(task_.BakSec));
    ui->lasyncSec->setText(SecCopiesSummary(task_.SyncSec));
    ui->lbProt->setText(ShowProtMode(task_.ProtMode));
    ui->bbtDriveId->setToolTip(DriveIdHint(task_.DriveIdent));
    ui->bbPassword->setIcon(style()->standardIcon(task_.DefPwd.isEmpty() ? QStyle::SP_DialogResetButton
                                                                         : QStyle::SP_DialogApplyButton));
}

void TVerifyDialog::LayoutClicked(int mode)
{
    if (loading_) return;
    TVerifyTask t = Task();
    const bool askArchive = SetVerifyLayout(t, mode);
    ShowTask(t);
    Changed();
    if (askArchive) ChooseSource();
}

void TVerifyDialog::FtpClicked(bool ftp)
{
    // The kind already chosen: nothing to change.
    if (loading_ || ftp == task_.VfFtp) return;
    TVerifyTask t = Task();
    if (ftp) {
        TFtpParams par = t.FtpPar;
        if (!Prompts.Ftp(this, par)) {
            // A server that was not described is no source.
            ui->rbLocal->setChecked(true);
            return;
        }
        t.FtpPar = par;
    }
    t.VfFtp = ftp;
    ShowTask(t);
    Changed();
}

void TVerifyDialog::ChooseSource()
{
    TVerifyTask t = Task();
    if (t.VerifyMode == vmSeparated) {
        const QString start = QFileInfo(t.Source).isDir() ? t.Source : DocumentsDir;
        const QString dir = Prompts.Folder(this, Tr("Select directory for verification"), start);
        if (dir.isEmpty()) return;
        t.Source = dir;
    } else {
        QString root = t.ZipBase;
        if (t.VerifyMode == vmZipPerDir) {
            root = Prompts.Folder(this, Tr("Select backup directory"), QFileInfo(root).isDir() ? root : DocumentsDir);
            if (root.isEmpty()) return;
        } else if (!QFileInfo(t.Source).suffix().isEmpty()) {
            root = ExtractFileDir(t.Source);
        }
        const QString title = t.VerifyMode == vmZipPerDir ? Tr("Select zip archive in root folder for verification")
                                                          : Tr("Select zip archive for verification");
        const QString archive = Prompts.File(this, title, root.isEmpty() ? DocumentsDir : root,
                                             Tr("Zip archives|*.zip|all|*.*"), false);
        t.Source = archive;
        if (!archive.isEmpty()) t.ZipBase = t.VerifyMode == vmZipPerDir ? root : ExtractFileDir(archive);
    }
    ShowTask(t);
    Changed();
}

void TVerifyDialog::ChooseDest()
{
    TVerifyTask t = Task();
    const QString dir = Prompts.Folder(this, Tr("Select destination directory"),
                                       QFileInfo(t.Dest).isDir() ? t.Dest : DocumentsDir);
    if (dir.isEmpty()) return;
    t.Dest = dir;
    ShowTask(t);
    Changed();
}

void TVerifyDialog::EditDriveId()
{
    TVerifyTask t = Task();
    QString id = WithDriveMark(t.DriveIdent);
    if (!Prompts.Text(this, Tr("Drive folder name"), Tr("? stands for the volume: \"Root\" for the local file system"), id)) return;
    t.DriveIdent = WithDriveMark(id);
    ShowTask(t);
    Changed();
}

void TVerifyDialog::EditPassword()
{
    TVerifyTask t = Task();
    QString pwd = t.DefPwd;
    if (!Prompts.Password(this, Tr("Use fixed password"), pwd)) return;
    t.DefPwd = pwd;
    ShowTask(t);
    Changed();
}

void TVerifyDialog::EditSecCopies()
{
    TVerifyTask t = Task();
    if (!Prompts.SecCopies(this, taVerify, ui->gbBakFiles->title(), t.BakSec, t.SyncSec, t.BuJobName)) return;
    ShowTask(t);
    Changed();
}

void TVerifyDialog::EditFilter()
{
    TVerifyTask t = Task();
    TTextFilter f;
    f.SetRegular(t.FilterRegular);
    f.SetMode(t.FilterMode);
    try {
        f.SetFilter(t.Filter);
    } catch (const Exception&) {
        f.SetMode(fmOff);
    }
    if (!Prompts.Filter(this, Tr("Filter for filenames"), Tr("Verify files"), f)) return;
    t.FilterRegular = f.Regular();
    t.FilterMode = f.Mode();
    t.Filter = f.Filter();
    ShowTask(t);
    Changed();
}

TToolDialogKind TVerifyDialog::Kind() const
{
    return {Tr("Verify backed-up files"),
            Tr("Verify task"),
            Tr("Load verify task"),
            Tr("Save verify task"),
            SafeFormat(Tr("Verify tasks|*.%s"), QLatin1String(VerifyExt)) + QStringLiteral("|") + Tr("all|*.*"),
            QLatin1String(VerifyExt),
            2,
            true,
            paVerify,
            RunFramesVerify};
}

void TVerifyDialog::ShowTaskParts(const TToolTaskParts& parts)
{
    ShowTask(WithParts(Task(), parts));
}

TBuResult TVerifyDialog::Start()
{
    StartingNewTask();
    const TVerifyTask task = Task();
    const QString jobName = jobName_;
    const TToolRunOutcome out =
        RunTool(task.VfFtp ? GetFtpUrl(task.FtpPar) : task.Source, true, false, [&task, &jobName](const TToolRun& run) {
            TVerifyServices services;
            services.Log = &run.Log;
            services.Control = &run.Control;
            services.Mail = &run.Mail;
            services.Interaction = &run.Ask;
            services.Title = Tr("Verify backed-up files");
            services.Observer = &run.Observer;
            TToolRunOutcome o;
            services.RunEnd = [&o](const QString& line) { o.EndLine = line; };
            services.ShowEnd = [&run, &o](const TToolEnd& end) { run.ShowEnd(end, o); };
            o.Result = RunVerifyTask(task, jobName, iaPrompt, services, o.NotStarted);
            return o;
        });
    if (!out.NotStarted.isEmpty()) {
        // A cancel is no news to the one who cancelled.
        if (ExitStatus != 5) Prompts.Error(this, out.NotStarted);
    } else if (out.ClosingCode >= 0) {
        // The progress window's closing display has told the outcome.
    } else if (ExitStatus == 0) {
        Prompts.Info(this, out.EndLine);
    } else if (ExitStatus != 5) {
        Prompts.Error(this, out.EndLine);
    }
    return out.Result;
}

QString TVerifyDialog::NewTask(const QString& backupTaskFile)
{
    TVerifyTask t = VerifyTaskFromBackupTask(backupTaskFile);
    t.ProtMode = GetLogModeFor(8);
    jobName_.clear();
    ShowTask(t);
    SetEditStatus(esNew);
    SetCaption();
    // An archive layout whose archive is not known yet asks for it first.
    if (t.VerifyMode != vmSeparated && !QFileInfo(t.Source).isFile()) {
        ChooseSource();
        // Still the task as the backup task made it: nothing to save yet.
        SetEditStatus(esNew);
    }
    exec();
    return jobName_;
}

void TVerifyDialog::Retranslate()
{
    ui->retranslateUi(this);
    ShowSummaries();
}

std::array<QComboBox*, 2> TVerifyDialog::HistoryBoxes() const
{
    return {ui->cbSource, ui->cbDest};
}

QString EditVerifyTask(const QString& taskFile, QWidget* parent)
{
    return TVerifyDialog::Edit(taskFile, parent);
}

TBuResult StartVerifyFile(const QString& taskFile, QWidget* parent)
{
    return TVerifyDialog::StartFile(taskFile, parent);
}

QString NewVerifyTaskFromBackup(const QString& backupTaskFile, QWidget* parent)
{
    TVerifyDialog dialog(parent ? parent : QApplication::activeWindow());
    return dialog.NewTask(backupTaskFile);
}

}  // namespace corvasta
