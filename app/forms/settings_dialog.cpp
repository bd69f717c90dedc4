#include "app/forms/settings_dialog.h"

#include "ui_settings_dialog.h"

#include "app/forms/comment_colors.h"
#include "app/forms/main_window_start.h"
#include "app/forms/settings_printer_page.h"

#include "app/program_settings.h"
#include "app/settings_rules.h"
#include "app/update_service.h"
#include "foundation/exceptions.h"
#include "services/forms/ftp_dir_dialog.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "foundation/system_services.h"
#include "foundation/path_names.h"
#include "foundation/settings_folder.h"
#include "foundation/settings_folder_choice.h"
#include "foundation/own_folders.h"
#include "foundation/forms/printer_list.h"
#include "platform/translation.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>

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

// A margin field's value for the record, as SpinValue: a stored margin the
// field cannot show stays until the user changes the field.
int MarginValue(const QDoubleSpinBox* field, int stored)
{
    const int shown = MarginOfCm(field->value());
    const int clamped = std::clamp(stored, MarginOfCm(field->minimum()), MarginOfCm(field->maximum()));
    return shown == clamped ? stored : shown;
}

}  // namespace

struct TPrefsDialog::TPageControls {
    QGroupBox* gbProgress = nullptr;
    QRadioButton* rbFileCount = nullptr;
    QRadioButton* rbFileSize = nullptr;
    QCheckBox* cbStatusOnTop = nullptr;
    QCheckBox* cbSound = nullptr;
    QCheckBox* cbShowTips = nullptr;
    QCheckBox* cbNotifications = nullptr;
    QCheckBox* cbDefPos = nullptr;
    QCheckBox* cbDefSize = nullptr;
    QLabel* paCommentColor = nullptr;
    QPushButton* bbBgCol = nullptr;
    QPushButton* bbFgCol = nullptr;
    QLabel* lareWait = nullptr;
    QSpinBox* reWait = nullptr;
    QLabel* laWaitUnit = nullptr;
    QCheckBox* cbSplash = nullptr;
    QLabel* lareStartup = nullptr;
    QSpinBox* reStartup = nullptr;
    QLabel* laStartupUnit = nullptr;
    QCheckBox* cbNotify = nullptr;
    QCheckBox* cbScan = nullptr;
    QCheckBox* cbUpdate = nullptr;
    QLineEdit* edUpdateUrl = nullptr;
    QCheckBox* cbProxy = nullptr;
    QLineEdit* edProxy = nullptr;
    QSpinBox* rePort = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edProxyPwd = nullptr;
    QPushButton* bbPassword = nullptr;
    QGroupBox* gbDownMode = nullptr;
    QRadioButton* rbPowerOff = nullptr;
    QRadioButton* rbRestart = nullptr;
    QRadioButton* rbHybrid = nullptr;
    QCheckBox* cbLock = nullptr;
    QLabel* lareDownDelay = nullptr;
    QSpinBox* reDownDelay = nullptr;
    QLabel* laDownUnit = nullptr;
    QLabel* laNoCompList = nullptr;
    QListWidget* lbNoCompList = nullptr;
    QPushButton* bbInsert = nullptr;
    QPushButton* bbDelete = nullptr;
    QPushButton* bbEdit = nullptr;
    QPushButton* bbDefault = nullptr;
    QLabel* lareBufSize = nullptr;
    QSpinBox* reBufSize = nullptr;
    QLabel* laBufUnit = nullptr;
    QLabel* lareFtpBufSize = nullptr;
    QSpinBox* reFtpBufSize = nullptr;
    QLabel* laFtpBufUnit = nullptr;
    QGroupBox* gbCompMode = nullptr;
    QRadioButton* rbNoComp = nullptr;
    QRadioButton* rbZipComp = nullptr;
    QRadioButton* rbGzComp = nullptr;
    QLabel* laedBakPrefix = nullptr;
    QLineEdit* edBakPrefix = nullptr;
    QLabel* laedBakSuffix = nullptr;
    QLineEdit* edBakSuffix = nullptr;
    QLabel* laedSyncPrefix = nullptr;
    QLineEdit* edSyncPrefix = nullptr;
    QLabel* laedSyncSuffix = nullptr;
    QLineEdit* edSyncSuffix = nullptr;
    QLabel* lacbLogMode = nullptr;
    QComboBox* cbLogMode = nullptr;
    QCheckBox* cbWarning = nullptr;
    QCheckBox* cbVerify = nullptr;
    QCheckBox* cbRestore = nullptr;
    QCheckBox* cbCleanup = nullptr;
    QCheckBox* cbPrint = nullptr;
    QGroupBox* paLogFile = nullptr;
    QRadioButton* rbDefLog = nullptr;
    QRadioButton* rbTaskLog = nullptr;
    QLabel* lareSize = nullptr;
    QSpinBox* reSize = nullptr;
    QLabel* laSizeUnit = nullptr;
    QGroupBox* gbSizeUnits = nullptr;
    QRadioButton* rbBinary = nullptr;
    QRadioButton* rbDecimal = nullptr;
    QLabel* laedMailPrefix = nullptr;
    QLineEdit* edMailPrefix = nullptr;
    QGroupBox* gbLogDel = nullptr;
    QSpinBox* reCount = nullptr;
    QComboBox* cbTimeUnit = nullptr;
    QRadioButton* rbLogDelUser = nullptr;
    QRadioButton* rbLogDelAuto = nullptr;
    QComboBox* cxPrinter = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QDoubleSpinBox* edTop = nullptr;
    QDoubleSpinBox* edBottom = nullptr;
    QDoubleSpinBox* edLeft = nullptr;
    QDoubleSpinBox* edRight = nullptr;
    QLineEdit* edFont = nullptr;
    QPushButton* bbFont = nullptr;
    QGroupBox* gbTaskDir = nullptr;
    QRadioButton* rbDefTaskDir = nullptr;
    QRadioButton* rbSelTaskDir = nullptr;
    QLineEdit* edTaskDir = nullptr;
    QPushButton* bbTaskDir = nullptr;
    QLabel* laTaskHint = nullptr;
    QGroupBox* gbLogDir = nullptr;
    QRadioButton* rbDefLogDir = nullptr;
    QRadioButton* rbSelLogDir = nullptr;
    QLineEdit* edLogDir = nullptr;
    QPushButton* bbLogDir = nullptr;
    QLabel* laLogHint = nullptr;
    QGroupBox* gbTempDir = nullptr;
    QRadioButton* rbDefTempDir = nullptr;
    QRadioButton* rbSelTempDir = nullptr;
    QLineEdit* edTempDir = nullptr;
    QPushButton* bbTempDir = nullptr;
    QLabel* laTempHint = nullptr;
    QGroupBox* gbIniDir = nullptr;
    QRadioButton* rbDefIniDir = nullptr;
    QRadioButton* rbSelIniDir = nullptr;
    QPushButton* bbIniDir = nullptr;
    QLineEdit* edIniDir = nullptr;
    QLabel* laIniDir = nullptr;
    QLabel* lareMinPwd = nullptr;
    QSpinBox* reMinPwd = nullptr;
    QLabel* lareMaxWait = nullptr;
    QSpinBox* reMaxWait = nullptr;
    QLabel* laMaxWaitUnit = nullptr;
    QCheckBox* cbWizard = nullptr;
    QCheckBox* cbSmtpLog = nullptr;
    QCheckBox* cbVssLog = nullptr;
    QCheckBox* cbContextMenu = nullptr;
    QLabel* laedDefaultTask = nullptr;
    QLineEdit* edDefaultTask = nullptr;
    QPushButton* bbDefaultTask = nullptr;
    QLabel* laedDriveId = nullptr;
    QLineEdit* edDriveId = nullptr;

    // The fields of the pages, found by their names.
    explicit TPageControls(QWidget* dialog)
    {
        gbProgress = dialog->findChild<QGroupBox*>(QStringLiteral("gbProgress"));
        rbFileCount = dialog->findChild<QRadioButton*>(QStringLiteral("rbFileCount"));
        rbFileSize = dialog->findChild<QRadioButton*>(QStringLiteral("rbFileSize"));
        cbStatusOnTop = dialog->findChild<QCheckBox*>(QStringLiteral("cbStatusOnTop"));
        cbSound = dialog->findChild<QCheckBox*>(QStringLiteral("cbSound"));
        cbShowTips = dialog->findChild<QCheckBox*>(QStringLiteral("cbShowTips"));
        cbNotifications = dialog->findChild<QCheckBox*>(QStringLiteral("cbNotifications"));
        cbDefPos = dialog->findChild<QCheckBox*>(QStringLiteral("cbDefPos"));
        cbDefSize = dialog->findChild<QCheckBox*>(QStringLiteral("cbDefSize"));
        paCommentColor = dialog->findChild<QLabel*>(QStringLiteral("paCommentColor"));
        bbBgCol = dialog->findChild<QPushButton*>(QStringLiteral("bbBgCol"));
        bbFgCol = dialog->findChild<QPushButton*>(QStringLiteral("bbFgCol"));
        lareWait = dialog->findChild<QLabel*>(QStringLiteral("lareWait"));
        reWait = dialog->findChild<QSpinBox*>(QStringLiteral("reWait"));
        laWaitUnit = dialog->findChild<QLabel*>(QStringLiteral("laWaitUnit"));
        cbSplash = dialog->findChild<QCheckBox*>(QStringLiteral("cbSplash"));
        lareStartup = dialog->findChild<QLabel*>(QStringLiteral("lareStartup"));
        reStartup = dialog->findChild<QSpinBox*>(QStringLiteral("reStartup"));
        laStartupUnit = dialog->findChild<QLabel*>(QStringLiteral("laStartupUnit"));
        cbNotify = dialog->findChild<QCheckBox*>(QStringLiteral("cbNotify"));
        cbScan = dialog->findChild<QCheckBox*>(QStringLiteral("cbScan"));
        cbUpdate = dialog->findChild<QCheckBox*>(QStringLiteral("cbUpdate"));
        edUpdateUrl = dialog->findChild<QLineEdit*>(QStringLiteral("edUpdateUrl"));
        cbProxy = dialog->findChild<QCheckBox*>(QStringLiteral("cbProxy"));
        edProxy = dialog->findChild<QLineEdit*>(QStringLiteral("edProxy"));
        rePort = dialog->findChild<QSpinBox*>(QStringLiteral("rePort"));
        edUser = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"));
        edProxyPwd = dialog->findChild<QLineEdit*>(QStringLiteral("edProxyPwd"));
        bbPassword = dialog->findChild<QPushButton*>(QStringLiteral("bbPassword"));
        gbDownMode = dialog->findChild<QGroupBox*>(QStringLiteral("gbDownMode"));
        rbPowerOff = dialog->findChild<QRadioButton*>(QStringLiteral("rbPowerOff"));
        rbRestart = dialog->findChild<QRadioButton*>(QStringLiteral("rbRestart"));
        rbHybrid = dialog->findChild<QRadioButton*>(QStringLiteral("rbHybrid"));
        cbLock = dialog->findChild<QCheckBox*>(QStringLiteral("cbLock"));
        lareDownDelay = dialog->findChild<QLabel*>(QStringLiteral("lareDownDelay"));
        reDownDelay = dialog->findChild<QSpinBox*>(QStringLiteral("reDownDelay"));
        laDownUnit = dialog->findChild<QLabel*>(QStringLiteral("laDownUnit"));
        laNoCompList = dialog->findChild<QLabel*>(QStringLiteral("laNoCompList"));
        lbNoCompList = dialog->findChild<QListWidget*>(QStringLiteral("lbNoCompList"));
        bbInsert = dialog->findChild<QPushButton*>(QStringLiteral("bbInsert"));
        bbDelete = dialog->findChild<QPushButton*>(QStringLiteral("bbDelete"));
        bbEdit = dialog->findChild<QPushButton*>(QStringLiteral("bbEdit"));
        bbDefault = dialog->findChild<QPushButton*>(QStringLiteral("bbDefault"));
        lareBufSize = dialog->findChild<QLabel*>(QStringLiteral("lareBufSize"));
        reBufSize = dialog->findChild<QSpinBox*>(QStringLiteral("reBufSize"));
        laBufUnit = dialog->findChild<QLabel*>(QStringLiteral("laBufUnit"));
        lareFtpBufSize = dialog->findChild<QLabel*>(QStringLiteral("lareFtpBufSize"));
        reFtpBufSize = dialog->findChild<QSpinBox*>(QStringLiteral("reFtpBufSize"));
        laFtpBufUnit = dialog->findChild<QLabel*>(QStringLiteral("laFtpBufUnit"));
        gbCompMode = dialog->findChild<QGroupBox*>(QStringLiteral("gbCompMode"));
        rbNoComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbNoComp"));
        rbZipComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbZipComp"));
        rbGzComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbGzComp"));
        laedBakPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedBakPrefix"));
        edBakPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edBakPrefix"));
        laedBakSuffix = dialog->findChild<QLabel*>(QStringLiteral("laedBakSuffix"));
        edBakSuffix = dialog->findChild<QLineEdit*>(QStringLiteral("edBakSuffix"));
        laedSyncPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedSyncPrefix"));
        edSyncPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edSyncPrefix"));
        laedSyncSuffix = dialog->findChild<QLabel*>(QStringLiteral("laedSyncSuffix"));
        edSyncSuffix = dialog->findChild<QLineEdit*>(QStringLiteral("edSyncSuffix"));
        lacbLogMode = dialog->findChild<QLabel*>(QStringLiteral("lacbLogMode"));
        cbLogMode = dialog->findChild<QComboBox*>(QStringLiteral("cbLogMode"));
        cbWarning = dialog->findChild<QCheckBox*>(QStringLiteral("cbWarning"));
        cbVerify = dialog->findChild<QCheckBox*>(QStringLiteral("cbVerify"));
        cbRestore = dialog->findChild<QCheckBox*>(QStringLiteral("cbRestore"));
        cbCleanup = dialog->findChild<QCheckBox*>(QStringLiteral("cbCleanup"));
        cbPrint = dialog->findChild<QCheckBox*>(QStringLiteral("cbPrint"));
        paLogFile = dialog->findChild<QGroupBox*>(QStringLiteral("paLogFile"));
        rbDefLog = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefLog"));
        rbTaskLog = dialog->findChild<QRadioButton*>(QStringLiteral("rbTaskLog"));
        lareSize = dialog->findChild<QLabel*>(QStringLiteral("lareSize"));
        reSize = dialog->findChild<QSpinBox*>(QStringLiteral("reSize"));
        laSizeUnit = dialog->findChild<QLabel*>(QStringLiteral("laSizeUnit"));
        gbSizeUnits = dialog->findChild<QGroupBox*>(QStringLiteral("gbSizeUnits"));
        rbBinary = dialog->findChild<QRadioButton*>(QStringLiteral("rbBinary"));
        rbDecimal = dialog->findChild<QRadioButton*>(QStringLiteral("rbDecimal"));
        laedMailPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedMailPrefix"));
        edMailPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edMailPrefix"));
        gbLogDel = dialog->findChild<QGroupBox*>(QStringLiteral("gbLogDel"));
        reCount = dialog->findChild<QSpinBox*>(QStringLiteral("reCount"));
        cbTimeUnit = dialog->findChild<QComboBox*>(QStringLiteral("cbTimeUnit"));
        rbLogDelUser = dialog->findChild<QRadioButton*>(QStringLiteral("rbLogDelUser"));
        rbLogDelAuto = dialog->findChild<QRadioButton*>(QStringLiteral("rbLogDelAuto"));
        cxPrinter = dialog->findChild<QComboBox*>(QStringLiteral("cxPrinter"));
        rbPortrait = dialog->findChild<QRadioButton*>(QStringLiteral("rbPortrait"));
        rbLandscape = dialog->findChild<QRadioButton*>(QStringLiteral("rbLandscape"));
        edTop = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edTop"));
        edBottom = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edBottom"));
        edLeft = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edLeft"));
        edRight = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edRight"));
        edFont = dialog->findChild<QLineEdit*>(QStringLiteral("edFont"));
        bbFont = dialog->findChild<QPushButton*>(QStringLiteral("bbFont"));
        gbTaskDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbTaskDir"));
        rbDefTaskDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefTaskDir"));
        rbSelTaskDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelTaskDir"));
        edTaskDir = dialog->findChild<QLineEdit*>(QStringLiteral("edTaskDir"));
        bbTaskDir = dialog->findChild<QPushButton*>(QStringLiteral("bbTaskDir"));
        laTaskHint = dialog->findChild<QLabel*>(QStringLiteral("laTaskHint"));
        gbLogDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbLogDir"));
        rbDefLogDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefLogDir"));
        rbSelLogDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelLogDir"));
        edLogDir = dialog->findChild<QLineEdit*>(QStringLiteral("edLogDir"));
        bbLogDir = dialog->findChild<QPushButton*>(QStringLiteral("bbLogDir"));
        laLogHint = dialog->findChild<QLabel*>(QStringLiteral("laLogHint"));
        gbTempDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbTempDir"));
        rbDefTempDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefTempDir"));
        rbSelTempDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelTempDir"));
        edTempDir = dialog->findChild<QLineEdit*>(QStringLiteral("edTempDir"));
        bbTempDir = dialog->findChild<QPushButton*>(QStringLiteral("bbTempDir"));
        laTempHint = dialog->findChild<QLabel*>(QStringLiteral("laTempHint"));
        gbIniDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbIniDir"));
        edIniDir = dialog->findChild<QLineEdit*>(QStringLiteral("edIniDir"));
        rbDefIniDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefIniDir"));
        rbSelIniDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelIniDir"));
        bbIniDir = dialog->findChild<QPushButton*>(QStringLiteral("bbIniDir"));
        laIniDir = dialog->findChild<QLabel*>(QStringLiteral("laIniDir"));
        lareMinPwd = dialog->findChild<QLabel*>(QStringLiteral("lareMinPwd"));
        reMinPwd = dialog->findChild<QSpinBox*>(QStringLiteral("reMinPwd"));
        lareMaxWait = dialog->findChild<QLabel*>(QStringLiteral("lareMaxWait"));
        reMaxWait = dialog->findChild<QSpinBox*>(QStringLiteral("reMaxWait"));
        laMaxWaitUnit = dialog->findChild<QLabel*>(QStringLiteral("laMaxWaitUnit"));
        cbWizard = dialog->findChild<QCheckBox*>(QStringLiteral("cbWizard"));
        cbSmtpLog = dialog->findChild<QCheckBox*>(QStringLiteral("cbSmtpLog"));
        cbVssLog = dialog->findChild<QCheckBox*>(QStringLiteral("cbVssLog"));
        cbContextMenu = dialog->findChild<QCheckBox*>(QStringLiteral("cbContextMenu"));
        laedDefaultTask = dialog->findChild<QLabel*>(QStringLiteral("laedDefaultTask"));
        edDefaultTask = dialog->findChild<QLineEdit*>(QStringLiteral("edDefaultTask"));
        bbDefaultTask = dialog->findChild<QPushButton*>(QStringLiteral("bbDefaultTask"));
        laedDriveId = dialog->findChild<QLabel*>(QStringLiteral("laedDriveId"));
        edDriveId = dialog->findChild<QLineEdit*>(QStringLiteral("edDriveId"));
    }
};

TPrefsDialog::TPrefsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    c_ = std::make_unique<TPageControls>(this);
    connect(ui->OK, &QPushButton::clicked, this, [this] {
        if (!IniFolderRefused()) accept();
    });
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lbSettings, &QListWidget::currentRowChanged, this, [this](int row) { ShowPage(row); });
    connect(c_->cbLogMode, &QComboBox::currentIndexChanged, this, [this] { LogModeChanged(); });
    connect(c_->rbDecimal, &QRadioButton::toggled, this, [this] { SizeUnitChanged(); });
    connect(c_->cbLock, &QCheckBox::toggled, this, [this](bool locked) {
        // Locking the session and hybrid sleep do not go together.
        if (locked && c_->rbHybrid->isChecked()) c_->rbPowerOff->setChecked(true);
    });
    connect(c_->bbInsert, &QPushButton::clicked, this, [this] { InsertType(); });
    connect(c_->bbEdit, &QPushButton::clicked, this, [this] { EditType(); });
    connect(c_->bbDelete, &QPushButton::clicked, this, [this] { DeleteTypes(); });
    connect(c_->bbDefault, &QPushButton::clicked, this, [this] { DefaultTypes(); });
    connect(c_->bbDefaultTask, &QPushButton::clicked, this, [this] { SelectDefaultTask(); });
    ShowAsDisplayField(c_->edProxyPwd);
    connect(c_->bbBgCol, &QPushButton::clicked, this, [this] { PickCommentColor(true); });
    connect(c_->bbFgCol, &QPushButton::clicked, this, [this] { PickCommentColor(false); });
    connect(c_->bbPassword, &QPushButton::clicked, this, [this] { AskProxyPassword(); });
    connect(c_->bbFont, &QPushButton::clicked, this, [this] { PickPrintFont(); });
    connect(c_->edUpdateUrl, &QLineEdit::textChanged, this, [this] { ShowUpdateCheck(); });
    connect(c_->cbUpdate, &QCheckBox::clicked, this, [this](bool on) { checkUpdates_ = on; });
    // Shown only where runs of the program reach the system log.
    if (auto* eventLog = findChild<QLabel*>(QStringLiteral("laEventLog")))
        eventLog->setVisible(IsEventSourceRegistered(QLatin1String(EventSource)));
    c_->cxPrinter->addItems(SystemPrinterNames());
    ShowPrinterAvailability();
    for (const QString& key :
         {QStringLiteral("Task"), QStringLiteral("Log"), QStringLiteral("Temp"), QStringLiteral("Ini")}) {
        auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
        auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
        auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
        // Toggled, not clicked: a screen reader's toggle is no click.
        connect(def, &QRadioButton::toggled, this, [this, key](bool on) {
            if (on && !showingFolder_) DefaultFolderChosen(key);
        });
        connect(sel, &QRadioButton::toggled, this, [this, key](bool on) {
            if (on && !showingFolder_) SelectedFolderChosen(key);
        });
        connect(browse, &QPushButton::clicked, this, [this, key] { BrowseFolder(key); });
    }
    Load(ProgramSettings);
    ShowPage(0);
}

TPrefsDialog::~TPrefsDialog() = default;

void TPrefsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const int page = ui->pcSettings->currentIndex();
        ui->retranslateUi(this);
        ShowPage(page);
        // The pages take their own texts anew; the texts that depend on the
        // fields follow once they have.
        QTimer::singleShot(0, this, [this] {
            LogModeChanged();
            SizeUnitChanged();
            ShowCommentColors();
            ShowIniNote();
            ShowPrinterAvailability();
            ShowPage(ui->pcSettings->currentIndex());
        });
    }
    QDialog::changeEvent(event);
}

void TPrefsDialog::ShowPage(int index)
{
    if (index < 0 || index >= ui->pcSettings->count()) return;
    if (ui->lbSettings->currentRow() != index) ui->lbSettings->setCurrentRow(index);
    ui->pcSettings->setCurrentIndex(index);
    ui->paTitle->setText(ui->lbSettings->item(index)->text());
    // The page opens where its user most often begins.
    if (index == 0) {
        c_->reWait->setFocus();
    } else if (index == 3) {
        if (c_->lbNoCompList->count() > 0) c_->lbNoCompList->setCurrentRow(0);
        c_->bbInsert->setFocus();
    }
}

void TPrefsDialog::LogModeChanged()
{
    const TLogLevelView view = LogLevelView(c_->cbLogMode->currentIndex());
    c_->cbWarning->setVisible(view.WarningVisible);
    c_->cbWarning->setText(view.WarningCaption);
    // Printing after a backup needs a log to print and a printer to print
    // it on; without a printer the stored choice stays as it was.
    OfferOnlyWithPrinter(c_->cbPrint, view.PrintEnabled);
    c_->paLogFile->setVisible(view.PrintEnabled);
}

void TPrefsDialog::SizeUnitChanged()
{
    c_->laSizeUnit->setText(c_->rbDecimal->isChecked() ? Tr("kB") : Tr("KiB"));
}

TFolderPlaces TPrefsDialog::FolderPlaces(const QString& key) const
{
    TFolderPlaceContext context;
    context.DefTaskDir = DefaultTaskFolder();
    context.CurrentTaskDir = TaskFolder;
    context.DocumentsDir = DocumentsDir;
    context.SettingsDir = SettingsDir;
    QString documents, programFiles;
    GetProgramFolders(context.DefaultSettingsDir, documents, programFiles);
    context.DefaultTempDir = ProgramTempDir;
    context.DefaultLogDir = DefaultLogDir;
    const TFolderGroup group = key == QLatin1String("Task")  ? TFolderGroup::fgTask
                               : key == QLatin1String("Log") ? TFolderGroup::fgLog
                               : key == QLatin1String("Temp") ? TFolderGroup::fgTemp
                                                              : TFolderGroup::fgIni;
    return FolderPlacesOf(group, context);
}

void TPrefsDialog::FolderGroup(const QString& key, bool fromCommandLine, const QString& folder)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    auto* browse = findChild<QPushButton*>(QStringLiteral("bb") + key + QStringLiteral("Dir"));
    auto* hint = findChild<QLabel*>(QStringLiteral("la") + key + QStringLiteral("Hint"));
    // "Default" shows the group's own folder, which the field holds back
    // while it is empty.
    edit->setPlaceholderText(FolderPlaces(key).DefaultFolder);
    const QScopedValueRollback showing(showingFolder_, true);
    if (fromCommandLine) {
        // A folder of the command line holds for this start only.
        sel->setChecked(true);
        edit->setText(folder);
        edit->setReadOnly(true);
        hint->setText(Tr("The path was specified in the command line and cannot be changed"));
        for (QWidget* w : std::initializer_list<QWidget*>{sel, def, browse}) w->hide();
        return;
    }
    remembered_[key] = folder;
    (folder.isEmpty() ? def : sel)->setChecked(true);
    edit->setText(folder);
    edit->setEnabled(!folder.isEmpty());
}

void TPrefsDialog::DefaultFolderChosen(const QString& key)
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    // What was selected comes back when "Selected" is chosen again.
    if (!edit->text().trimmed().isEmpty()) remembered_[key] = edit->text().trimmed();
    edit->clear();
    edit->setEnabled(false);
}

void TPrefsDialog::SelectedFolderChosen(const QString& key)
{
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    const QString remembered = remembered_.value(key);
    if (!remembered.isEmpty()) {
        edit->setEnabled(true);
        if (edit->text().isEmpty()) edit->setText(remembered);
        return;
    }
    // Nothing selected before: the folder is chosen now; a chooser left
    // without one leaves the default as it was.
    const QString folder = ChooseFolder(key, FolderPlaces(key).StartFolder);
    if (folder.isEmpty()) {
        const QScopedValueRollback showing(showingFolder_, true);
        def->setChecked(true);
        edit->setEnabled(false);
        return;
    }
    remembered_[key] = folder;
    edit->setEnabled(true);
    edit->setText(folder);
}

QString TPrefsDialog::ChooseFolder(const QString& key, const QString& start)
{
    auto* group = findChild<QGroupBox*>(QStringLiteral("gb") + key + QStringLiteral("Dir"));
    QFileDialog dialog(this, group ? group->title() : QString(), start);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

void TPrefsDialog::BrowseFolder(const QString& key)
{
    auto* sel = findChild<QRadioButton*>(QStringLiteral("rbSel") + key + QStringLiteral("Dir"));
    auto* def = findChild<QRadioButton*>(QStringLiteral("rbDef") + key + QStringLiteral("Dir"));
    auto* edit = findChild<QLineEdit*>(QStringLiteral("ed") + key + QStringLiteral("Dir"));
    const QString start =
        BrowseStartFolder(def->isChecked(), remembered_.value(key), edit->text(), FolderPlaces(key));
    const QString folder = ChooseFolder(key, start);
    if (folder.isEmpty()) return;
    // The folder is chosen already: this choice must not ask for one again.
    {
        const QScopedValueRollback showing(showingFolder_, true);
        sel->setChecked(true);
    }
    remembered_[key] = folder;
    edit->setEnabled(true);
    edit->setText(folder);
}

void TPrefsDialog::ShowCommentColors()
{
    QPalette palette = c_->paCommentColor->palette();
    palette.setColor(QPalette::Window, ColorOfValue(comBgCol_));
    palette.setColor(QPalette::WindowText, ColorOfValue(comFgCol_));
    c_->paCommentColor->setPalette(palette);
    QFont bold = c_->paCommentColor->font();
    bold.setBold(true);
    c_->paCommentColor->setFont(bold);
    c_->paCommentColor->setText(QStringLiteral("==> ") + Tr("Comment line"));
    MarkRuntimeTexts(c_->paCommentColor, {QStringLiteral("text")});
}

void TPrefsDialog::PickCommentColor(bool background)
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(ColorOfValue(background ? comBgCol_ : comFgCol_));
    if (dialog.exec() != QDialog::Accepted) return;
    (background ? comBgCol_ : comFgCol_) = ValueOfColor(dialog.selectedColor());
    colorsPicked_ = true;
    ShowCommentColors();
}

void TPrefsDialog::IniFolderGroup(TIniLoc loc)
{
    const QScopedValueRollback showing(showingFolder_, true);
    iniFromCommand_ = loc == ilCommand;
    if (iniFromCommand_) {
        // The settings file of this start was named on the command line.
        c_->rbSelIniDir->setChecked(true);
        c_->edIniDir->setText(QFileInfo(ProgramSettingsStore().FileName()).absolutePath());
        c_->edIniDir->setReadOnly(true);
        for (QWidget* w : std::initializer_list<QWidget*>{c_->rbDefIniDir, c_->rbSelIniDir, c_->bbIniDir}) w->hide();
        ShowIniNote();
        return;
    }
    QString chosen = loc == ilRegistry ? GetIniPath(QString()) : QString();
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir()) chosen.clear();
    iniDirAtOpen_ = chosen;
    remembered_[QStringLiteral("Ini")] = chosen;
    c_->edIniDir->setPlaceholderText(FolderPlaces(QStringLiteral("Ini")).DefaultFolder);
    (chosen.isEmpty() ? c_->rbDefIniDir : c_->rbSelIniDir)->setChecked(true);
    c_->edIniDir->setText(chosen);
    c_->edIniDir->setEnabled(!chosen.isEmpty());
    ShowIniNote();
}

void TPrefsDialog::ShowIniNote()
{
    c_->laIniDir->setText(iniFromCommand_ ? Tr("The path was specified in the command line and cannot be changed")
                                          : Tr("Note: the settings are kept in the chosen folder from now on; other "
                                               "running starts of the program find them there once started again."));
}

bool TPrefsDialog::IniFolderChanged(QString& folder) const
{
    if (iniFromCommand_) return false;
    folder = c_->rbSelIniDir->isChecked() ? c_->edIniDir->text().trimmed() : QString();
    const auto clean = [](const QString& f) { return f.isEmpty() ? f : QDir::cleanPath(f); };
    return clean(folder) != clean(iniDirAtOpen_);
}

bool TPrefsDialog::IniFolderRefused()
{
    QString folder;
    if (!IniFolderChanged(folder) || folder.isEmpty()) return false;
    const QString problem = SettingsFolderProblem(folder);
    if (problem.isEmpty()) return false;
    ShowPage(7);
    ErrorDialog(problem);
    c_->edIniDir->setFocus();
    return true;
}

void TPrefsDialog::SetUpdateSource(const QString& url)
{
    c_->edUpdateUrl->setText(url);
}

QString TPrefsDialog::UpdateSource() const
{
    return c_->edUpdateUrl->text().trimmed();
}

void TPrefsDialog::ShowProxyPassword()
{
    c_->edProxyPwd->setText(QString(proxyPwd_.size(), QChar(0x25CF)));
}

void TPrefsDialog::AskProxyPassword()
{
    QString password;
    if (!AskServerPassword(this, windowTitle(),
                           SafeFormat(Tr("Password of user \"%s\" for the proxy server %s"), c_->edUser->text(),
                                      c_->edProxy->text()),
                           password))
        return;
    proxyPwd_ = password;
    ShowProxyPassword();
}

void TPrefsDialog::SelectDefaultTask()
{
    const QString file = DefaultTaskFileDialog(this, c_->edDefaultTask->text().trimmed());
    if (!file.isEmpty()) c_->edDefaultTask->setText(file);
}

void TPrefsDialog::InsertType()
{
    QString text;
    const QPoint at = c_->bbInsert->mapToGlobal(QPoint(0, c_->bbInsert->height()));
    if (!EditString(at, c_->laNoCompList->text(), Tr("Add file type"), text)) return;
    const QString entry = NoCompressEntry(text);
    c_->lbNoCompList->addItem(entry);
    const QList<QListWidgetItem*> found = c_->lbNoCompList->findItems(entry, Qt::MatchExactly);
    c_->lbNoCompList->clearSelection();
    if (!found.isEmpty()) c_->lbNoCompList->setCurrentItem(found.front());
}

void TPrefsDialog::EditType()
{
    QListWidgetItem* item = c_->lbNoCompList->currentItem();
    if (!item) return;
    QString text = item->text();
    const QPoint at = c_->bbEdit->mapToGlobal(QPoint(0, c_->bbEdit->height()));
    if (EditString(at, c_->laNoCompList->text(), Tr("Edit file type"), text) && !text.isEmpty()) item->setText(text);
}

void TPrefsDialog::DeleteTypes()
{
    const QList<QListWidgetItem*> selected = c_->lbNoCompList->selectedItems();
    if (selected.isEmpty()) return;
    const QPoint at = c_->bbDelete->mapToGlobal(QPoint(0, c_->bbDelete->height()));
    const QString question = selected.size() == 1
                                 ? SafeFormat(Tr("Remove file type \"%s\" from list?"), selected.front()->text())
                                 : Tr("Remove all selected file types from list?");
    if (!ConfirmDialogAt(at, question)) return;
    const int row = c_->lbNoCompList->row(selected.front());
    qDeleteAll(selected);
    const int count = c_->lbNoCompList->count();
    if (count > 0) c_->lbNoCompList->setCurrentRow(selected.size() == 1 ? std::min(row, count - 1) : 0);
}

void TPrefsDialog::DefaultTypes()
{
    const QPoint at = c_->bbDefault->mapToGlobal(QPoint(0, c_->bbDefault->height()));
    if (!ConfirmDialogAt(at, Tr("Reset to default values?"))) return;
    c_->lbNoCompList->clear();
    c_->lbNoCompList->addItems(CommaItems(QString::fromLatin1(BuiltInNoCompress)));
    c_->lbNoCompList->setCurrentRow(0);
}

void TPrefsDialog::ShowPrinterAvailability()
{
    // The page says why it offers nothing, where the person looks.
    auto* why = findChild<QLabel*>(QStringLiteral("laNoPrinter"));
    why->setVisible(c_->cxPrinter->count() == 0);
    if (c_->cxPrinter->count() > 0) return;
    // Nothing on the page can act without a printer to print on.
    for (QWidget* w : c_->cxPrinter->parentWidget()->findChildren<QWidget*>()) {
        if (w == why) continue;
        w->setEnabled(false);
        w->setToolTip(Tr("No printers available on this system!"));
    }
}

void TPrefsDialog::ShowUpdateCheck()
{
    const TUpdateCheckView view = UpdateCheckView(checkUpdates_, UpdateSource());
    c_->cbUpdate->setEnabled(view.Enabled);
    c_->cbUpdate->setChecked(view.Checked);
}

void TPrefsDialog::ShowPrintFont()
{
    c_->edFont->setText(PrintFontText(printFont_.family(), printFont_.pointSize()));
    c_->edFont->setFont(printFont_);
}

void TPrefsDialog::PickPrintFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, printFont_, this, QString(), QFontDialog::ScalableFonts);
    if (!ok) return;
    printFont_ = font;
    printFont_.setPointSize(std::clamp(font.pointSize(), 6, 24));
    fontPicked_ = true;
    ShowPrintFont();
}

void TPrefsDialog::Load(const TQxSettings& s)
{
    const TPrinterSettings& p = s.PrinterSettings;
    c_->cxPrinter->setCurrentIndex(c_->cxPrinter->findText(p.PrtName, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    c_->edTop->setValue(MarginCm(p.Margins.Top));
    c_->edBottom->setValue(MarginCm(p.Margins.Bottom));
    c_->edLeft->setValue(MarginCm(p.Margins.Left));
    c_->edRight->setValue(MarginCm(p.Margins.Right));
    printFont_ = QFont(p.FontName, p.FontSize);
    printFont_.setBold(p.FontStyle & 1);
    printFont_.setItalic(p.FontStyle & 2);
    printFont_.setUnderline(p.FontStyle & 4);
    printFont_.setStrikeOut(p.FontStyle & 8);
    fontPicked_ = false;
    ShowPrintFont();
    (p.Orientation == poLandscape ? c_->rbLandscape : c_->rbPortrait)->setChecked(true);

    const TQxViewSettings& v = s.ViewSettings;
    (v.SizeProgress ? c_->rbFileSize : c_->rbFileCount)->setChecked(true);
    c_->cbStatusOnTop->setChecked(v.StatusOnTop);
    c_->cbSound->setChecked(v.PlaySound);
    c_->cbShowTips->setChecked(v.ShowToolTips);
    c_->cbNotifications->setChecked(v.ShowNotifications);
    // One-time requests: never shown as already asked for.
    c_->cbDefPos->setChecked(false);
    c_->cbDefSize->setChecked(false);
    comBgCol_ = v.ComBgCol;
    comFgCol_ = v.ComFgCol;
    colorsPicked_ = false;
    ShowCommentColors();
    c_->reWait->setValue(v.AutoWaitTime);

    const TQxStartSettings& st = s.StartSettings;
    c_->cbSplash->setChecked(st.NoSplashScreen);
    c_->reStartup->setValue(st.StartupDelay);
    c_->cbNotify->setChecked(st.FailNotification);
    c_->cbScan->setChecked(st.ScanOnStart);
    checkUpdates_ = st.CheckUpdates;
    ShowUpdateCheck();
    const TProxyParams& proxy = st.ProxySettings;
    c_->cbProxy->setChecked(proxy.UseProxy);
    c_->edProxy->setText(proxy.Server);
    c_->rePort->setValue(proxy.Port);
    c_->edUser->setText(proxy.Username);
    proxyPwd_ = proxy.Password;
    ShowProxyPassword();

    const TQxShutdownSettings& sd = s.ShutdownSettings;
    (sd.DownMode == dmRestart ? c_->rbRestart : c_->rbPowerOff)->setChecked(true);
    c_->cbLock->setChecked(sd.LockComputer);
    c_->reDownDelay->setValue(sd.ShutdownDelay);

    const TQxCopySettings& c = s.CopySettings;
    c_->lbNoCompList->clear();
    c_->lbNoCompList->addItems(CommaItems(c.NoCompress));
    c_->reBufSize->setValue(BufferKiB(c.BufferSize));
    c_->reFtpBufSize->setValue(BufferKiB(c.FTPBufferSize));
    QRadioButton* comp[] = {c_->rbNoComp, c_->rbZipComp, c_->rbGzComp};
    comp[CompModeChoice(c.CompMode)]->setChecked(true);

    const TQxSecCopySettings& sc = s.SecCopySettings;
    c_->edBakPrefix->setText(sc.BakPrefix);
    c_->edBakSuffix->setText(sc.BakSuffix);
    c_->edSyncPrefix->setText(sc.SyncPrefix);
    c_->edSyncSuffix->setText(sc.SyncSuffix);

    const TQxLogSettings& l = s.LogSettings;
    const TLogModeChoice log = SplitLogMode(l.LogMode);
    c_->cbLogMode->setCurrentIndex(log.Level);
    c_->cbWarning->setChecked(log.Warning);
    c_->cbVerify->setChecked(log.Verify);
    c_->cbRestore->setChecked(log.Restore);
    c_->cbCleanup->setChecked(log.Cleanup);
    c_->cbPrint->setChecked(log.Print);
    (log.TaskLog ? c_->rbTaskLog : c_->rbDefLog)->setChecked(true);
    c_->reSize->setValue(l.LogSize);
    (l.DecimalSizes ? c_->rbDecimal : c_->rbBinary)->setChecked(true);
    c_->edMailPrefix->setText(l.MailLogPrefix);
    c_->reCount->setValue(l.LogDelSettings.Count);
    c_->cbTimeUnit->setCurrentIndex(std::clamp(l.LogDelSettings.Mode - 1, 0, 3));
    (l.LogDelSettings.Auto == 2 ? c_->rbLogDelAuto : c_->rbLogDelUser)->setChecked(true);
    LogModeChanged();
    SizeUnitChanged();

    const TQxDirectories& d = s.Directories;
    FolderGroup(QStringLiteral("Task"), !d.UseTaskDir, d.TaskDir);
    FolderGroup(QStringLiteral("Log"), !d.UseLogDir, d.LogDir);
    FolderGroup(QStringLiteral("Temp"), !d.UseTempDir, d.TempDir);
    IniFolderGroup(d.IniLoc);

    const TQxOtherSettings& o = s.OtherSettings;
    c_->reMinPwd->setValue(o.MinPwdLength);
    c_->reMaxWait->setValue(o.MaxWaitTime);
    c_->cbWizard->setChecked(o.UseWizard);
    c_->cbSmtpLog->setChecked(o.SMTPLog);
    c_->cbVssLog->setChecked(o.VssLog);
    c_->edDefaultTask->setText(o.DefaultTask);
    c_->edDriveId->setText(o.DefDriveId);
}

void TPrefsDialog::Store(TQxSettings& s) const
{
    TQxCopySettings& c = s.CopySettings;
    QStringList types;
    for (int i = 0; i < c_->lbNoCompList->count(); ++i) types << c_->lbNoCompList->item(i)->text();
    const QString noCompress = types.join(QLatin1Char(','));
    // The list shows the stored text split and sorted: unchanged, the text
    // stays as it was stored.
    QStringList stored = CommaItems(c.NoCompress);
    stored.sort();
    QStringList shown = types;
    shown.sort();
    if (stored != shown) c.NoCompress = noCompress;
    if (SpinValue(c_->reBufSize, BufferKiB(c.BufferSize)) != BufferKiB(c.BufferSize))
        c.BufferSize = BufferBytes(c_->reBufSize->value());
    if (SpinValue(c_->reFtpBufSize, BufferKiB(c.FTPBufferSize)) != BufferKiB(c.FTPBufferSize))
        c.FTPBufferSize = BufferBytes(c_->reFtpBufSize->value());
    c.CompMode = c_->rbNoComp->isChecked() ? 0 : c_->rbGzComp->isChecked() ? 2 : 1;

    TQxSecCopySettings& sc = s.SecCopySettings;
    sc.BakPrefix = SecCopyText(c_->edBakPrefix->text(), QStringLiteral("~"));
    sc.SyncPrefix = SecCopyText(c_->edSyncPrefix->text(), QStringLiteral("_"));
    sc.BakSuffix = SecCopyText(c_->edBakSuffix->text(), QStringLiteral("bak"));
    sc.SyncSuffix = SecCopyText(c_->edSyncSuffix->text(), QStringLiteral("sync"));

    TQxViewSettings& v = s.ViewSettings;
    v.SizeProgress = c_->rbFileSize->isChecked();
    v.StatusOnTop = c_->cbStatusOnTop->isChecked();
    v.PlaySound = c_->cbSound->isChecked();
    v.WindowActions =
        WindowActionsOf(c_->cbDefPos->isChecked(), c_->cbDefSize->isChecked(), c_->cbShowTips->isChecked() != v.ShowToolTips);
    v.ShowToolTips = c_->cbShowTips->isChecked();
    v.ComBgCol = comBgCol_;
    v.ComFgCol = comFgCol_;
    if (colorsPicked_) v.CustomCols = AddCustomColor(AddCustomColor(v.CustomCols, comBgCol_, 0), comFgCol_, 1);
    v.ShowNotifications = c_->cbNotifications->isChecked();
    v.AutoWaitTime = SpinValue(c_->reWait, v.AutoWaitTime);

    TQxStartSettings& st = s.StartSettings;
    st.NoSplashScreen = c_->cbSplash->isChecked();
    st.StartupDelay = SpinValue(c_->reStartup, st.StartupDelay);
    st.FailNotification = c_->cbNotify->isChecked();
    st.CheckUpdates = CheckUpdatesOnOk(checkUpdates_, UpdateSource(), c_->cbUpdate->isChecked());
    TProxyParams& proxy = st.ProxySettings;
    proxy.UseProxy = c_->cbProxy->isChecked();
    proxy.Server = c_->edProxy->text().trimmed();
    proxy.Port = SpinValue(c_->rePort, proxy.Port);
    proxy.Username = c_->edUser->text();
    proxy.Password = proxyPwd_;

    TQxShutdownSettings& sd = s.ShutdownSettings;
    sd.LockComputer = c_->cbLock->isChecked();
    sd.ShutdownDelay = SpinValue(c_->reDownDelay, sd.ShutdownDelay);

    TQxLogSettings& l = s.LogSettings;
    TLogModeChoice log;
    log.Level = c_->cbLogMode->currentIndex();
    log.Warning = c_->cbWarning->isChecked();
    log.Verify = c_->cbVerify->isChecked();
    log.Restore = c_->cbRestore->isChecked();
    log.Cleanup = c_->cbCleanup->isChecked();
    log.Print = c_->cbPrint->isChecked();
    log.TaskLog = c_->rbTaskLog->isChecked();
    // Bits the page does not show (older or foreign ones) stay as stored.
    const int shownBits = 3 | 4 | 8 | 16 | 32 | 64 | 512;
    const int mode = ComposeLogMode(log);
    if (mode != ComposeLogMode(SplitLogMode(l.LogMode))) l.LogMode = (l.LogMode & ~shownBits) | mode;
    l.LogSize = SpinValue(c_->reSize, l.LogSize);
    l.DecimalSizes = c_->rbDecimal->isChecked();
    l.MailLogPrefix = c_->edMailPrefix->text();
    TDateSelection& del = l.LogDelSettings;
    del.Count = SpinValue(c_->reCount, del.Count);
    // A unit the page cannot show (a damaged or foreign value) stays until
    // the user picks one.
    const int unit = c_->cbTimeUnit->currentIndex() + 1;
    if (unit != std::clamp(del.Mode, 1, 4)) del.Mode = unit;
    del.Auto = c_->rbLogDelAuto->isChecked() ? 2 : 1;

    TQxDirectories& d = s.Directories;
    if (d.UseTaskDir) d.TaskDir = c_->rbSelTaskDir->isChecked() ? c_->edTaskDir->text() : QString();
    if (d.UseLogDir) d.LogDir = c_->rbSelLogDir->isChecked() ? c_->edLogDir->text() : QString();
    if (d.UseTempDir) d.TempDir = c_->rbSelTempDir->isChecked() ? c_->edTempDir->text() : QString();

    TQxOtherSettings& o = s.OtherSettings;
    o.MinPwdLength = SpinValue(c_->reMinPwd, o.MinPwdLength);
    o.MaxWaitTime = SpinValue(c_->reMaxWait, o.MaxWaitTime);
    o.UseWizard = c_->cbWizard->isChecked();
    o.SMTPLog = c_->cbSmtpLog->isChecked();
    o.VssLog = c_->cbVssLog->isChecked();
    o.DefaultTask = c_->edDefaultTask->text();
    o.DefDriveId = DriveIdWithPlaceholder(c_->edDriveId->text());

    TPrinterSettings& p = s.PrinterSettings;
    const QStringList printers = SystemPrinterNames();
    // Without any printer nothing on the page could be chosen: all stays.
    if (printers.isEmpty()) return;
    p.PrtName = PrinterNameOnOk(printers, c_->cxPrinter->currentText(), p.PrtName);
    p.Margins.Top = MarginValue(c_->edTop, p.Margins.Top);
    p.Margins.Bottom = MarginValue(c_->edBottom, p.Margins.Bottom);
    p.Margins.Left = MarginValue(c_->edLeft, p.Margins.Left);
    p.Margins.Right = MarginValue(c_->edRight, p.Margins.Right);
    if (fontPicked_) {
        p.FontName = printFont_.family();
        p.FontSize = printFont_.pointSize();
        p.FontStyle = FontStyleBits(printFont_.bold(), printFont_.italic(), printFont_.underline(), printFont_.strikeOut());
    }
    p.Orientation = c_->rbLandscape->isChecked() ? poLandscape : poPortrait;
}

bool TPrefsDialog::Execute(int pageIndex, TQxSettings& settings)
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
    // The update and proxy choices live in the configuration file: shown as
    // it holds them now.
    const QString cfg = ConfigFileName;
    const QString sourceBefore = cfg.isEmpty() ? QString() : ReadUpdateSettings(cfg, edited.StartSettings);
    const TQxStartSettings startBefore = edited.StartSettings;
    QString source;
    QString iniFolder;
    bool iniMoved = false;
    {
        TPrefsDialog dialog(parent);
        dialog.SetUpdateSource(sourceBefore);
        if (!dialog.Execute(pageIndex, edited)) return false;
        source = dialog.UpdateSource();
        iniMoved = dialog.IniFolderChanged(iniFolder);
    }
    ProgramSettings = edited;
    // The open windows follow the tool-tip setting at once.
    SetShowHintsEverywhere(ProgramSettings.ViewSettings.ShowToolTips);
    TProgramSettingsFile& store = ProgramSettingsStore();
    if (!store.SaveChangesToIni(before, stateBefore)) {
        ErrorDialog(store.TakeProblems().join(QLatin1Char('\n')));
        return false;
    }
    if (!cfg.isEmpty() && (UpdateSettingsChanged(startBefore, edited.StartSettings) || source != sourceBefore)) {
        try {
            SaveUpdateSettings(cfg, startBefore, edited.StartSettings, sourceBefore, source);
        } catch (const Exception& e) {
            ErrorDialog(e.Message());
            return false;
        }
    }
    if (iniMoved) {
        // The settings and configuration files go with the folder, so that
        // nothing written from now on is lost at the next start. The lock
        // folder of the runs stays this start's, which other programs
        // running now share.
        QString error;
        QString appData, documents, programFiles;
        GetProgramFolders(appData, documents, programFiles);
        const QString folder = iniFolder.isEmpty() ? appData : AddPathDelimiter(iniFolder);
        const QString file = folder + QFileInfo(store.FileName()).fileName();
        if (!store.MoveTo(file, error) || !SetIniPath(iniFolder, error)) {
            ErrorDialog(error);
            return false;
        }
        FollowSettingsFile(file);
        ProgramSettings.Directories.IniLoc = iniFolder.isEmpty() ? ilNormal : ilRegistry;
    }
    return true;
}

}  // namespace corvasta
