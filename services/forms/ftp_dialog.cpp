/*
 * Lets a person edit one FTP settings record in a modal window and gives it back only when the
 * window is accepted. Prepare spreads the record over the controls and keeps the record itself in
 * shown_; Values reads the controls back, and Result joins them with shown_. The password and the
 * proxy settings live in password_ and proxy_, because their fields show a display text and cannot
 * be read back. While showing_ is set, the offset and proxy boxes change without acting as a
 * person's choice. Init has to run before Prepare, since an empty server or user name is filled
 * from the histories.
 */
#include "services/forms/ftp_dialog.h"

#include "ui_ftp_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "services/forms/ftp_dir_dialog.h"
#include "services/forms/ftp_proxy_dialog.h"
#include "services/forms/history_menu.h"
#include "services/forms/placeholder_button.h"

#include <QEvent>
#include <QFile>
#include <QScopedValueRollback>

namespace corvasta {

namespace {

constexpr int kHistoryItems = 15;

// With an empty text and an empty list the second branch runs and clears the box.
void ShowText(QComboBox* combo, const QString& text)
{
    // Empty: the newest entry of the history, where there is one.
    if (text.isEmpty() && combo->count() > 0) combo->setEditText(combo->itemText(0));
    else combo->setEditText(text);
}

}  // namespace

TFtpDialog::TFtpDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFtpDialog>())
{
    ui->setupUi(this);
    for (THistoryCombo* c : {ui->edServer, ui->edUsername, ui->edDir}) c->SetMaxItems(kHistoryItems);
    // The password is given through "Specify password" alone (its window
    // hides the input), opened by a click on its field too; the proxy through its own settings window.
    ShowAsDisplayField(ui->edtFtpPwd);
    OpenOnClick(ui->edtFtpPwd, [this] { AskPassword(); });
    ShowAsDisplayField(ui->edProxy);
    connect(ui->OKBtn, &QPushButton::clicked, this, &TFtpDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnAdvanced, &QPushButton::clicked, this, [this] { ui->pcSettings->setCurrentIndex(1); });
    connect(ui->btnGeneral, &QPushButton::clicked, this, [this] { ui->pcSettings->setCurrentIndex(0); });
    // activated comes from a person's choice, not from setCurrentIndex, so Prepare can set the
    // mode without the port being changed behind it.
    connect(ui->cbSecure, &QComboBox::activated, this, &TFtpDialog::SecureChosen);
    connect(ui->edtPort, &QSpinBox::editingFinished, this, &TFtpDialog::PortEdited);
    // The boxes act however they are turned (a screen reader's toggle is no
    // click), never while the window shows what it was given.
    connect(ui->cbOffset, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) OffsetClicked(on);
    });
    // Turning one of the two on clears the other; the clearing arrives as toggled(false), which
    // does nothing, so the handlers do not chase each other. They also act while Prepare fills the
    // window: for a record with both set, cbUpper is set last and wins.
    connect(ui->cbLower, &QCheckBox::toggled, this, [this](bool on) {
        if (on) ui->cbUpper->setChecked(false);
    });
    connect(ui->cbUpper, &QCheckBox::toggled, this, [this](bool on) {
        if (on) ui->cbLower->setChecked(false);
    });
    connect(ui->cbProxy, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) ProxyClicked(on);
    });
    connect(ui->btProxy, &QPushButton::clicked, this, &TFtpDialog::EditProxy);
    connect(ui->bbPassword, &QPushButton::clicked, this, &TFtpDialog::AskPassword);
    connect(ui->btnDir, &QPushButton::clicked, this, &TFtpDialog::SelectDir);
    ConnectPlaceholderButton(ui->btnPhDir, ui->edDir, TServicePlaceholders::DateTime);
    // The cast holds because only THistoryCombo boxes are attached to this menu; attaching another
    // kind of combo box would break it.
    historyMenu_ = new TServiceHistoryMenu(
        this, [this](QComboBox* box) { EditBoxHistory(static_cast<THistoryCombo*>(box), windowTitle()); });
    for (THistoryCombo* c : {ui->edServer, ui->edUsername, ui->edDir}) historyMenu_->Attach(c);
    // A default record gives the controls and the members behind them one consistent state, so
    // Values and Result have something to work on before the first Execute.
    Prepare(TFtpParams(), true, 0);
}

// Defined here, where Ui::TFtpDialog is a complete type; the unique_ptr in the header could not
// delete it otherwise.
TFtpDialog::~TFtpDialog() = default;

void TFtpDialog::Init(const QString& IniName)
{
    // With no file name from either side iniName_ stays empty, so a later call can still load the
    // histories. Once it is set, further calls do nothing.
    if (!iniName_.isEmpty() || (IniName.isEmpty() && ProgramSettingsFile.isEmpty())) return;
    iniName_ = IniName.isEmpty() ? ProgramSettingsFile : IniName;
    // iniName_ keeps the name asked for even when that file does not exist yet; just the reading
    // falls back to the program settings.
    const QString history = QFile::exists(iniName_) ? iniName_ : ProgramSettingsFile;
    if (history.isEmpty() || !QFile::exists(history)) return;
    ui->edServer->LoadFromIni(history, QStringLiteral("FtpServer"));
    ui->edUsername->LoadFromIni(history, QStringLiteral("Usernames"));
    ui->edDir->LoadFromIni(history, QStringLiteral("FtpDirs"));
}

void TFtpDialog::Prepare(const TFtpParams& Par, bool Backup, int Page)
{
    // Without this, preparing a visible window with a record that uses a proxy would turn cbProxy
    // on and queue the proxy window. The old value comes back when the method ends.
    const QScopedValueRollback showing(showing_, true);
    shown_ = Par;
    backup_ = Backup;
    // Only a backup's folder names are expanded.
    ui->btnPhDir->setVisible(Backup && HasPlaceholderChooser());
    const TFtpDialogValues v = FtpValuesFromParams(Par, Backup);
    // A Page other than 1 counts as the general page.
    ui->pcSettings->setCurrentIndex(Page == 1 ? 1 : 0);
    ui->btnGeneral->setEnabled(Page != 1);
    ShowText(ui->edServer, v.Server);
    ShowText(ui->edUsername, v.Username);
    // Set directly and not through ShowText: an empty folder is a setting of its own and must not
    // be replaced by the newest history entry.
    ui->edDir->setEditText(v.Dir);
    ui->edtPort->setValue(v.Port);
    password_ = v.Password;
    ShowPassword();
    ui->cbSecure->setCurrentIndex(v.SecureIndex);
    // The starting point for the next SecureChosen, which needs the mode before the change as well
    // as the one after it.
    secureMode_ = v.SecureIndex;
    ui->cbPassive->setChecked(v.Passive);
    ui->cbUtf8->setChecked(v.Utf8);
    ui->cbUseIPv6->setChecked(v.IPv6);
    ui->cbUseHost->setChecked(v.UseHost);
    ui->cbOpts->setChecked(v.Opts);
    ui->cbExtensions->setChecked(v.Exts);
    ui->cbOffset->setChecked(v.UseOffset);
    ui->edOffset->setValue(v.OffsetHours);
    // Done by hand, because the toggled handler that normally enables these is held back by
    // showing_.
    ui->edOffset->setEnabled(v.UseOffset);
    ui->laOffset->setEnabled(v.UseOffset);
    ui->cbFtpLog->setChecked(v.Log);
    ui->reConnTimeout->setValue(v.ConnTimeoutSec);
    ui->reConnect->setValue(v.ConnAttempts);
    ui->reRespTimeout->setValue(v.RespTimeoutSec);
    ui->cbAlive->setChecked(v.KeepAlive);
    ui->laChange->setVisible(Backup);
    ui->cbLower->setVisible(Backup);
    ui->cbUpper->setVisible(Backup);
    ui->cbLower->setChecked(v.Lower);
    ui->cbUpper->setChecked(v.Upper);
    ui->edInvalid->setText(v.InvalidChars);
    ui->cbQuotes->setChecked(v.Quotes);
    // ShowProxy reads both proxy_ and the box, so the two are set before it is called.
    proxy_ = v.Proxy;
    ui->cbProxy->setChecked(v.UseProxy);
    ShowProxy();
    if (Page == 1) ui->cbOffset->setFocus();
    else ui->edServer->setFocus();
}

// The password and proxy come from the members, not from their fields: edtFtpPwd holds marks and
// edProxy a text made for display.
TFtpDialogValues TFtpDialog::Values() const
{
    TFtpDialogValues v;
    v.Server = ui->edServer->currentText();
    v.Username = ui->edUsername->currentText();
    v.Dir = ui->edDir->currentText();
    v.Password = password_;
    v.InvalidChars = ui->edInvalid->text();
    v.Port = ui->edtPort->value();
    v.SecureIndex = ui->cbSecure->currentIndex();
    v.Passive = ui->cbPassive->isChecked();
    v.Utf8 = ui->cbUtf8->isChecked();
    v.IPv6 = ui->cbUseIPv6->isChecked();
    v.UseHost = ui->cbUseHost->isChecked();
    v.Opts = ui->cbOpts->isChecked();
    v.Exts = ui->cbExtensions->isChecked();
    v.UseOffset = ui->cbOffset->isChecked();
    v.OffsetHours = ui->edOffset->value();
    v.Log = ui->cbFtpLog->isChecked();
    v.ConnTimeoutSec = ui->reConnTimeout->value();
    v.ConnAttempts = ui->reConnect->value();
    v.RespTimeoutSec = ui->reRespTimeout->value();
    v.KeepAlive = ui->cbAlive->isChecked();
    v.Lower = ui->cbLower->isChecked();
    v.Upper = ui->cbUpper->isChecked();
    v.Quotes = ui->cbQuotes->isChecked();
    v.UseProxy = ui->cbProxy->isChecked();
    v.Proxy = proxy_;
    return v;
}

// shown_ goes along because it carries what Values does not fill in, such as the fingerprint
// SelectDir stores.
TFtpParams TFtpDialog::Result() const { return FtpParamsFromValues(Values(), shown_, backup_); }

bool TFtpDialog::Execute(TFtpParams& Par, bool Backup, int Page)
{
    Prepare(Par, Backup, Page);
    if (exec() != QDialog::Accepted) return false;
    Par = Result();
    return true;
}

void TFtpDialog::accept()
{
    // FtpDialogCheck reports the field at fault: 1 leads to the server, any other number to the
    // user name. The general page is brought up first, as the focus would otherwise go to a field
    // out of sight. Returning without QDialog::accept keeps the window open.
    int field = 0;
    const QString error = FtpDialogCheck(Values(), &field);
    if (!error.isEmpty()) {
        ErrorDialog(error);
        ui->pcSettings->setCurrentIndex(0);
        (field == 1 ? ui->edServer : ui->edUsername)->setFocus();
        return;
    }
    QDialog::accept();
}

void TFtpDialog::SecureChosen(int index)
{
    // secureMode_ still holds the previous mode here and must be updated after the call, or the
    // old and new mode would be the same.
    ui->edtPort->setValue(PortAfterSecureChange(secureMode_, index, ui->edtPort->value()));
    secureMode_ = index;
}

// Runs when the entry is finished, so a half-typed number is left alone. setValue does not emit
// editingFinished, so this does not call itself.
void TFtpDialog::PortEdited() { ui->edtPort->setValue(NormalisedPort(ui->edtPort->value())); }

void TFtpDialog::OffsetClicked(bool on)
{
    ui->edOffset->setEnabled(on);
    ui->laOffset->setEnabled(on);
    // Whole hours: dividing whole minutes by 60 drops the rest, so 330 gives 5 and -210 gives -3.
    // Turning the box off leaves the number in place.
    if (on) ui->edOffset->setValue(LocalUtcOffsetMinutes() / 60);
}

void TFtpDialog::ProxyClicked(bool on)
{
    // Turning the box off leaves proxy_ as it is, so the proxy settings are still there when it is
    // turned on again.
    ShowProxy();
    // After the click has ended: the proxy window is modal and must not
    // run inside the check box's own mouse handling.
    if (on && isVisible()) QMetaObject::invokeMethod(this, &TFtpDialog::EditProxy, Qt::QueuedConnection);
}

void TFtpDialog::EditProxy()
{
    ShowFtpProxyDialog(proxy_, false, this);
    {
        const QScopedValueRollback showing(showing_, true);
        // The box follows the mode left in proxy_, however the proxy window was closed: turned on
        // with no proxy then chosen, it goes off again. showing_ keeps this change from being
        // taken for a click, which is why ShowProxy is called separately below.
        ui->cbProxy->setChecked(proxy_.Mode != fpcmNone);
    }
    ShowProxy();
}

void TFtpDialog::ShowProxy()
{
    const bool on = ui->cbProxy->isChecked();
    ui->edProxy->setText(FtpProxyText(on, proxy_));
    ui->edProxy->setEnabled(on);
    ui->btProxy->setEnabled(on);
}

// One mark for each QChar of password_, so a password of five letters shows five marks and gives
// away no more than its length.
void TFtpDialog::ShowPassword() { ui->edtFtpPwd->setText(QString(password_.size(), QChar(0x25CF))); }

void TFtpDialog::AskPassword()
{
    // The port in the prompt is normalised because the spin box may still hold a raw entry.
    // Cancelling returns before password_ is touched, while OK with an empty entry clears it.
    const TFtpDialogValues v = Values();
    QString password;
    if (!AskServerPassword(this, Tr("FTP connection"),
                        SafeFormat(Tr("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                   v.Server, NormalisedPort(v.Port), v.Username),
                        password))
        return;
    password_ = password;
    ShowPassword();
}

void TFtpDialog::SelectDir()
{
    const TFtpDialogValues v = Values();
    if (!FtpDialogCheck(v).isEmpty()) {
        ErrorDialog(Tr("Please specify FTP server and user name"));
        return;
    }
    // trusted is looked at whether or not a folder was chosen, since a certificate can be trusted
    // in a browser that is then cancelled.
    QString dir, trusted;
    if (SelectFtpDirectory(FtpBrowseParams(v, shown_), dir, this, &trusted)) ui->edDir->setEditText(dir);
    // Kept with the settings: OK gives it to the task.
    if (!trusted.isEmpty()) shown_.Fingerprint = trusted;
}

void TFtpDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The texts typed or chosen stay; only the window's own change.
        const TFtpDialogValues v = Values();
        ui->retranslateUi(this);
        historyMenu_->Retranslate();
        ui->cbSecure->setCurrentIndex(v.SecureIndex);
        // The proxy text is built in code, so retranslateUi cannot renew it.
        ShowProxy();
    }
    QDialog::changeEvent(event);
}

bool ShowFtpDialog(TFtpParams& Par, bool Backup, int Page, QWidget* parent)
{
    TFtpDialog dialog(parent);
    // Must come before Execute, whose Prepare takes the newest history entry for an empty server
    // or user name. The empty name selects the program settings file.
    dialog.Init(QString());
    return dialog.Execute(Par, Backup, Page);
}

}  // namespace corvasta
