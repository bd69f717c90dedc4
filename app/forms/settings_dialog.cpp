#include "app/forms/settings_dialog.h"

#include "ui_settings_dialog.h"

#include "app/program_settings.h"
#include "app/settings_rules.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QSpinBox>

#include <algorithm>

namespace corvasta {

namespace {

QStringList CommaItems(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

// A number field's value for the record: a stored value outside the field's
// range (which the field shows clamped) stays as stored until the user
// changes the field.
int SpinValue(const QSpinBox* field, int stored)
{
    return field->value() == std::clamp(stored, field->minimum(), field->maximum()) ? stored : field->value();
}

}  // namespace

TSettingsDialog::TSettingsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lbSettings, &QListWidget::currentRowChanged, this, [this](int row) { ShowPage(row); });
    connect(ui->cbLogMode, &QComboBox::currentIndexChanged, this, [this] { LogModeChanged(); });
    connect(ui->rbDecimal, &QRadioButton::toggled, this, [this] { SizeUnitChanged(); });
    connect(ui->cbLock, &QCheckBox::toggled, this, [this](bool locked) {
        // Locking the session and hybrid sleep do not go together.
        if (locked && ui->rbHybrid->isChecked()) ui->rbPowerOff->setChecked(true);
    });
    connect(ui->bbInsert, &QPushButton::clicked, this, [this] { InsertType(); });
    connect(ui->bbEdit, &QPushButton::clicked, this, [this] { EditType(); });
    connect(ui->bbDelete, &QPushButton::clicked, this, [this] { DeleteTypes(); });
    connect(ui->bbDefault, &QPushButton::clicked, this, [this] { DefaultTypes(); });
    connect(ui->bbDefaultTask, &QPushButton::clicked, this, [this] { SelectDefaultTask(); });
    for (const QString& key : {QStringLiteral("Task"), QStringLiteral("Log"), QStringLiteral("Temp")}) {
        auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
        auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
        auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
        auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
        connect(sel, &QRadioButton::toggled, edit, &QLineEdit::setEnabled);
        connect(def, &QRadioButton::clicked, edit, [edit] { edit->clear(); });
        connect(browse, &QPushButton::clicked, this, [this, key] { BrowseFolder(key); });
    }
    Load(ProgramSettings);
    ShowPage(0);
}

TSettingsDialog::~TSettingsDialog() = default;

void TSettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const int level = ui->cbLogMode->currentIndex();
        const int page = ui->pcSettings->currentIndex();
        ui->retranslateUi(this);
        ui->cbLogMode->setCurrentIndex(level);
        ShowPage(page);
        LogModeChanged();
        SizeUnitChanged();
    }
    QDialog::changeEvent(event);
}

void TSettingsDialog::ShowPage(int index)
{
    if (index < 0 || index >= ui->pcSettings->count()) return;
    if (ui->lbSettings->currentRow() != index) ui->lbSettings->setCurrentRow(index);
    ui->pcSettings->setCurrentIndex(index);
    ui->paTitle->setText(ui->lbSettings->item(index)->text());
}

void TSettingsDialog::LogModeChanged()
{
    const TLogLevelView view = LogLevelView(ui->cbLogMode->currentIndex());
    ui->cbWarning->setVisible(view.WarningVisible);
    ui->cbWarning->setText(view.WarningCaption);
    ui->cbPrint->setEnabled(view.PrintEnabled);
    ui->paLogFile->setVisible(view.PrintEnabled);
}

void TSettingsDialog::SizeUnitChanged()
{
    ui->laSizeUnit->setText(ui->rbDecimal->isChecked() ? Tr("kB") : Tr("KiB"));
}

void TSettingsDialog::FolderGroup(const QString& key, bool fromCommandLine, const QString& folder,
                                  const QString& defaultFolder)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
    auto* hint = findChild<QLabel*>(QStringLiteral("la") + key + QStringLiteral("Hint"));
    edit->setPlaceholderText(defaultFolder);
    if (fromCommandLine) {
        // A folder of the command line holds for this start only.
        sel->setChecked(true);
        edit->setText(folder);
        edit->setReadOnly(true);
        hint->setText(Tr("The path was specified in the command line and cannot be changed"));
        for (QWidget* w : std::initializer_list<QWidget*>{sel, def, browse}) w->hide();
        return;
    }
    (folder.isEmpty() ? def : sel)->setChecked(true);
    edit->setText(folder);
    edit->setEnabled(!folder.isEmpty());
}

void TSettingsDialog::BrowseFolder(const QString& key)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    const QString start = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    const QString folder = QFileDialog::getExistingDirectory(this, sel->parentWidget()->property("title").toString(), start);
    if (folder.isEmpty()) return;
    sel->setChecked(true);
    edit->setText(folder);
}

void TSettingsDialog::SelectDefaultTask()
{
    const QString file = QFileDialog::getOpenFileName(this, Tr("Select default backup task"), ui->edDefaultTask->text(),
                                                      Tr("Backup tasks") + QStringLiteral(" (*.buj)"));
    if (!file.isEmpty()) ui->edDefaultTask->setText(file);
}

void TSettingsDialog::InsertType()
{
    QString text;
    const QPoint at = ui->bbInsert->mapToGlobal(QPoint(0, ui->bbInsert->height()));
    if (!EditString(at, ui->laNoCompList->text(), Tr("Add file type"), text)) return;
    const QString entry = NoCompressEntry(text);
    ui->lbNoCompList->addItem(entry);
    const QList<QListWidgetItem*> found = ui->lbNoCompList->findItems(entry, Qt::MatchExactly);
    ui->lbNoCompList->clearSelection();
    if (!found.isEmpty()) ui->lbNoCompList->setCurrentItem(found.front());
}

void TSettingsDialog::EditType()
{
    QListWidgetItem* item = ui->lbNoCompList->currentItem();
    if (!item) return;
    QString text = item->text();
    const QPoint at = ui->bbEdit->mapToGlobal(QPoint(0, ui->bbEdit->height()));
    if (EditString(at, ui->laNoCompList->text(), Tr("Edit file type"), text) && !text.isEmpty()) item->setText(text);
}

void TSettingsDialog::DeleteTypes()
{
    const QList<QListWidgetItem*> selected = ui->lbNoCompList->selectedItems();
    if (selected.isEmpty()) return;
    const QPoint at = ui->bbDelete->mapToGlobal(QPoint(0, ui->bbDelete->height()));
    const QString question = selected.size() == 1
                                 ? SafeFormat(Tr("Remove file type \"%s\" from list?"), selected.front()->text())
                                 : Tr("Remove all selected file types from list?");
    if (!ConfirmDialogAt(at, question)) return;
    const int row = ui->lbNoCompList->row(selected.front());
    qDeleteAll(selected);
    const int count = ui->lbNoCompList->count();
    if (count > 0) ui->lbNoCompList->setCurrentRow(selected.size() == 1 ? std::min(row, count - 1) : 0);
}

void TSettingsDialog::DefaultTypes()
{
    const QPoint at = ui->bbDefault->mapToGlobal(QPoint(0, ui->bbDefault->height()));
    if (!ConfirmDialogAt(at, Tr("Reset to default values?"))) return;
    ui->lbNoCompList->clear();
    ui->lbNoCompList->addItems(CommaItems(QString::fromLatin1(BuiltInNoCompress)));
    ui->lbNoCompList->setCurrentRow(0);
}

void TSettingsDialog::Load(const TQxSettings& s)
{
    const TQxViewSettings& v = s.ViewSettings;
    (v.SizeProgress ? ui->rbFileSize : ui->rbFileCount)->setChecked(true);
    ui->cbStatusOnTop->setChecked(v.StatusOnTop);
    ui->cbSound->setChecked(v.PlaySound);
    ui->cbShowTips->setChecked(v.ShowToolTips);
    ui->cbNotifications->setChecked(v.ShowNotifications);
    ui->reWait->setValue(v.AutoWaitTime);

    const TQxStartSettings& st = s.StartSettings;
    ui->cbSplash->setChecked(st.NoSplashScreen);
    ui->reStartup->setValue(st.StartupDelay);
    ui->cbNotify->setChecked(st.FailNotification);
    ui->cbScan->setChecked(st.ScanOnStart);

    const TQxShutdownSettings& sd = s.ShutdownSettings;
    (sd.DownMode == dmRestart ? ui->rbRestart : ui->rbPowerOff)->setChecked(true);
    ui->cbLock->setChecked(sd.LockComputer);
    ui->reDownDelay->setValue(sd.ShutdownDelay);

    const TQxCopySettings& c = s.CopySettings;
    ui->lbNoCompList->clear();
    ui->lbNoCompList->addItems(CommaItems(c.NoCompress));
    ui->reBufSize->setValue(BufferKiB(c.BufferSize));
    ui->reFtpBufSize->setValue(BufferKiB(c.FTPBufferSize));
    QRadioButton* comp[] = {ui->rbNoComp, ui->rbZipComp, ui->rbGzComp};
    comp[CompModeChoice(c.CompMode)]->setChecked(true);

    const TQxSecCopySettings& sc = s.SecCopySettings;
    ui->edBakPrefix->setText(sc.BakPrefix);
    ui->edBakSuffix->setText(sc.BakSuffix);
    ui->edSyncPrefix->setText(sc.SyncPrefix);
    ui->edSyncSuffix->setText(sc.SyncSuffix);

    const TQxLogSettings& l = s.LogSettings;
    const TLogModeChoice log = SplitLogMode(l.LogMode);
    ui->cbLogMode->setCurrentIndex(log.Level);
    ui->cbWarning->setChecked(log.Warning);
    ui->cbVerify->setChecked(log.Verify);
    ui->cbRestore->setChecked(log.Restore);
    ui->cbCleanup->setChecked(log.Cleanup);
    ui->cbPrint->setChecked(log.Print);
    (log.TaskLog ? ui->rbTaskLog : ui->rbDefLog)->setChecked(true);
    ui->reSize->setValue(l.LogSize);
    (l.DecimalSizes ? ui->rbDecimal : ui->rbBinary)->setChecked(true);
    ui->edMailPrefix->setText(l.MailLogPrefix);
    ui->reCount->setValue(l.LogDelSettings.Count);
    ui->cbTimeUnit->setCurrentIndex(std::clamp(l.LogDelSettings.Mode - 1, 0, 3));
    (l.LogDelSettings.Auto == 2 ? ui->rbLogDelAuto : ui->rbLogDelUser)->setChecked(true);
    LogModeChanged();
    SizeUnitChanged();

    const TQxDirectories& d = s.Directories;
    FolderGroup(QStringLiteral("Task"), !d.UseTaskDir, d.TaskDir, TaskFolder);
    FolderGroup(QStringLiteral("Log"), !d.UseLogDir, d.LogDir, SettingsDir);
    FolderGroup(QStringLiteral("Temp"), !d.UseTempDir, d.TempDir, ProgramTempDir);
    ui->edIniDir->setText(SettingsDir);

    const TQxOtherSettings& o = s.OtherSettings;
    ui->reMinPwd->setValue(o.MinPwdLength);
    ui->reMaxWait->setValue(o.MaxWaitTime);
    ui->cbWizard->setChecked(o.UseWizard);
    ui->cbSmtpLog->setChecked(o.SMTPLog);
    ui->cbVssLog->setChecked(o.VssLog);
    ui->edDefaultTask->setText(o.DefaultTask);
    ui->edDriveId->setText(o.DefDriveId);
}

void TSettingsDialog::Store(TQxSettings& s) const
{
    TQxCopySettings& c = s.CopySettings;
    QStringList types;
    for (int i = 0; i < ui->lbNoCompList->count(); ++i) types << ui->lbNoCompList->item(i)->text();
    const QString noCompress = types.join(QLatin1Char(','));
    // The list shows the stored text split and sorted: unchanged, the text
    // stays as it was stored.
    QStringList stored = CommaItems(c.NoCompress);
    stored.sort();
    QStringList shown = types;
    shown.sort();
    if (stored != shown) c.NoCompress = noCompress;
    if (SpinValue(ui->reBufSize, BufferKiB(c.BufferSize)) != BufferKiB(c.BufferSize))
        c.BufferSize = BufferBytes(ui->reBufSize->value());
    if (SpinValue(ui->reFtpBufSize, BufferKiB(c.FTPBufferSize)) != BufferKiB(c.FTPBufferSize))
        c.FTPBufferSize = BufferBytes(ui->reFtpBufSize->value());
    c.CompMode = ui->rbNoComp->isChecked() ? 0 : ui->rbGzComp->isChecked() ? 2 : 1;

    TQxSecCopySettings& sc = s.SecCopySettings;
    sc.BakPrefix = SecCopyText(ui->edBakPrefix->text(), QStringLiteral("~"));
    sc.SyncPrefix = SecCopyText(ui->edSyncPrefix->text(), QStringLiteral("_"));
    sc.BakSuffix = SecCopyText(ui->edBakSuffix->text(), QStringLiteral("bak"));
    sc.SyncSuffix = SecCopyText(ui->edSyncSuffix->text(), QStringLiteral("sync"));

    TQxViewSettings& v = s.ViewSettings;
    v.SizeProgress = ui->rbFileSize->isChecked();
    v.StatusOnTop = ui->cbStatusOnTop->isChecked();
    v.PlaySound = ui->cbSound->isChecked();
    v.AutoWaitTime = SpinValue(ui->reWait, v.AutoWaitTime);

    TQxStartSettings& st = s.StartSettings;
    st.NoSplashScreen = ui->cbSplash->isChecked();
    st.StartupDelay = SpinValue(ui->reStartup, st.StartupDelay);
    st.FailNotification = ui->cbNotify->isChecked();

    TQxShutdownSettings& sd = s.ShutdownSettings;
    sd.LockComputer = ui->cbLock->isChecked();
    sd.ShutdownDelay = SpinValue(ui->reDownDelay, sd.ShutdownDelay);

    TQxLogSettings& l = s.LogSettings;
    TLogModeChoice log;
    log.Level = ui->cbLogMode->currentIndex();
    log.Warning = ui->cbWarning->isChecked();
    log.Verify = ui->cbVerify->isChecked();
    log.Restore = ui->cbRestore->isChecked();
    log.Cleanup = ui->cbCleanup->isChecked();
    log.Print = ui->cbPrint->isChecked();
    log.TaskLog = ui->rbTaskLog->isChecked();
    // Bits the page does not show (older or foreign ones) stay as stored.
    const int shownBits = 3 | 4 | 8 | 16 | 32 | 64 | 512;
    const int mode = ComposeLogMode(log);
    if (mode != ComposeLogMode(SplitLogMode(l.LogMode))) l.LogMode = (l.LogMode & ~shownBits) | mode;
    l.LogSize = SpinValue(ui->reSize, l.LogSize);
    l.DecimalSizes = ui->rbDecimal->isChecked();
    l.MailLogPrefix = ui->edMailPrefix->text();

    TQxDirectories& d = s.Directories;
    if (d.UseTaskDir) d.TaskDir = ui->rbSelTaskDir->isChecked() ? ui->edTaskDir->text() : QString();
    if (d.UseLogDir) d.LogDir = ui->rbSelLogDir->isChecked() ? ui->edLogDir->text() : QString();
    if (d.UseTempDir) d.TempDir = ui->rbSelTempDir->isChecked() ? ui->edTempDir->text() : QString();

    TQxOtherSettings& o = s.OtherSettings;
    o.MinPwdLength = SpinValue(ui->reMinPwd, o.MinPwdLength);
    o.MaxWaitTime = SpinValue(ui->reMaxWait, o.MaxWaitTime);
    o.SMTPLog = ui->cbSmtpLog->isChecked();
    o.VssLog = ui->cbVssLog->isChecked();
    o.DefaultTask = ui->edDefaultTask->text();
    o.DefDriveId = DriveIdWithPlaceholder(ui->edDriveId->text());
}

bool TSettingsDialog::Execute(int pageIndex, TQxSettings& settings)
{
    Load(settings);
    ShowPage(pageIndex);
    if (exec() != QDialog::Accepted) return false;
    Store(settings);
    return true;
}

bool EditProgramSettings(QWidget* parent, int pageIndex)
{
    const TQxSettings before = ProgramSettings;
    const TMainWindowState stateBefore = MainWindowState();
    TQxSettings edited = ProgramSettings;
    {
        TSettingsDialog dialog(parent);
        if (!dialog.Execute(pageIndex, edited)) return false;
    }
    ProgramSettings = edited;
    TProgramSettingsFile& store = ProgramSettingsStore();
    if (!store.SaveChangesToIni(before, stateBefore)) {
        ErrorDialog(store.TakeProblems().join(QLatin1Char('\n')));
        return false;
    }
    return true;
}

}  // namespace corvasta
