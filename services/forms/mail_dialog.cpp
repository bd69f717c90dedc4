/*
 * Edits a set of mail settings in a modal dialog: server, account, recipients, subject,
 * attachments, and the log and send modes. Init has to come before Execute, because Load fills the
 * sender and reply boxes from the address history that Init reads. Load copies the record into the
 * controls, and Data and Mode read it back. Check puts the result of Data through the shared mail
 * rules, for OK and for the test mail alike. The real password and the record as loaded are kept
 * in members, since the controls cannot give them back.
 */
#include "services/forms/mail_dialog.h"

#include "ui_mail_dialog.h"

#include "foundation/exceptions.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "services/forms/ftp_dir_dialog.h"
#include "services/forms/history_menu.h"
#include "services/forms/mail_test_dialog.h"
#include "services/forms/placeholder_button.h"
#include "services/forms/service_status.h"
#include "services/mail_settings.h"
#include "services/smtp_client.h"

#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>

namespace corvasta {

namespace {

constexpr int HistoryLength = 15;

// The lower left corner of w in screen coordinates, where messages and input boxes about a control
// are opened.
QPoint Below(const QWidget* w)
{
    return w->mapToGlobal(QPoint(0, w->height()));
}

}  // namespace

TMailDialog::TMailDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MailDialog>())
{
    ui->setupUi(this);
    QFont bold = ui->lbTask->font();
    bold.setBold(true);
    ui->lbTask->setFont(bold);
    // The password is typed through "Specify password"; the field only
    // shows its bullets, and keys typed into it would be lost.
    ShowAsDisplayField(ui->edtSmtpPwd);
    ui->edPort->SetMinValue(0);
    ui->edPort->SetMaxValue(65535);
    // These boxes have to be editable before historyMenu_->Attach runs further down, as it hooks a
    // line edit only where one exists.
    for (THistoryCombo* c : {ui->edServer, ui->edUsername, ui->edSubject}) {
        c->setEditable(true);
        c->SetMaxItems(HistoryLength);
    }

    // The enum values serve as button ids, so Data and Mode can cast checkedId straight back. A
    // new value needs a button here and a place in the range checks of Load, because button()
    // returns null for an id it does not know.
    secure_ = new QButtonGroup(this);
    secure_->addButton(ui->rbNone, stNone);
    secure_->addButton(ui->rbAvail, stExplicit);
    secure_->addButton(ui->rbTLS, stRequired);
    secure_->addButton(ui->rbSSL, stImplicit);
    log_ = new QButtonGroup(this);
    log_->addButton(ui->rbLogNever, mmNone);
    log_->addButton(ui->rbLogAlways, mmAlways);
    log_->addButton(ui->rbLogError, mmError);
    send_ = new QButtonGroup(this);
    send_->addButton(ui->rbNever, mmNone);
    send_->addButton(ui->rbAlways, mmAlways);
    send_->addButton(ui->rbError, mmError);

    connect(ui->OK, &QPushButton::clicked, this, &TMailDialog::accept);
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click. The record
    // shown is no choice: its own port stays.
    connect(secure_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !loading_) SecureModeChosen(id);
    });
    connect(log_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !loading_) LogModeChosen();
    });
    connect(ui->bbPassword, &QPushButton::clicked, this, [this] { EnterPassword(); });
    connect(ui->btnAddRec, &QPushButton::clicked, this, [this] { AddRecipient(); });
    ConnectPlaceholderButton(ui->btnPhSubject, ui->edSubject, TServicePlaceholders::Mail);
    connect(ui->btnEditRec, &QPushButton::clicked, this, [this] { EditRecipient(); });
    connect(ui->lbRecipients, &QListWidget::itemDoubleClicked, this, [this] { EditRecipient(); });
    connect(ui->btnRemRec, &QPushButton::clicked, this, [this] { RemoveRecipient(); });
    connect(ui->btnAddAtt, &QPushButton::clicked, this, [this] { AddAttachments(); });
    connect(ui->btnEditAtt, &QPushButton::clicked, this, [this] { EditAttachment(); });
    connect(ui->btnRemAtt, &QPushButton::clicked, this, [this] { RemoveAttachments(); });
    connect(ui->TestBtn, &QPushButton::clicked, this, [this] { SendTest(); });

    historyMenu_ = new TServiceHistoryMenu(this, [this](QComboBox* box) { EditHistory(box); });
    for (QComboBox* box : {static_cast<QComboBox*>(ui->edServer), static_cast<QComboBox*>(ui->edUsername),
                           ui->edSender, ui->edReply, static_cast<QComboBox*>(ui->edSubject)})
        historyMenu_->Attach(box);

    // The empty record checks one button in each group, so checkedId gives a real mode from the
    // start and not -1.
    Load(QString(), TMailData(), mmNone);
}

TMailDialog::~TMailDialog() = default;

void TMailDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The task line comes from the caller and not from the form, so it is carried over
        // retranslateUi.
        const QString task = ui->lbTask->text();
        ui->retranslateUi(this);
        ui->lbTask->setText(task);
        historyMenu_->Retranslate();
    }
    QDialog::changeEvent(event);
}

void TMailDialog::EditHistory(QComboBox* box)
{
    // Of the boxes attached in the constructor, only sender and reply are plain combo boxes. The
    // others are THistoryCombo and own their history, which is what the cast relies on.
    if (box != ui->edSender && box != ui->edReply) {
        EditBoxHistory(qobject_cast<THistoryCombo*>(box), windowTitle());
        return;
    }
    // The sender and reply boxes share the address history.
    if (!EditHistoryEntries(box, windowTitle(), addresses_)) return;
    for (QComboBox* c : {ui->edSender, ui->edReply}) {
        // Clearing and refilling a combo box changes its text, so each box gets its own text back
        // afterwards.
        const QString text = c->currentText();
        c->clear();
        c->addItems(addresses_);
        c->setCurrentText(text);
    }
}

void TMailDialog::Init(const QString& iniName)
{
    // The first name that is not empty stays for the life of the dialog; later calls do nothing.
    // Without a name nothing is read here, and SaveHistories writes no file.
    if (!iniName_.isEmpty() || iniName.isEmpty()) return;
    iniName_ = iniName;
    try {
        // Read here and written on OK only: the boxes do not store
        // themselves, so a cancelled dialog leaves the file alone.
        const TMemIniFile ini(iniName);
        ui->edServer->LoadFromIni(ini, QStringLiteral("SmtpServer"));
        ui->edUsername->LoadFromIni(ini, QStringLiteral("MailUser"));
        ui->edSubject->LoadFromIni(ini, QStringLiteral("Subjects"));
        addresses_ = ReadMailAddresses(ini);
    } catch (const Exception& e) {
        ErrorDialog(e.Message());
    }
}

void TMailDialog::Load(const QString& task, const TMailData& data, TMailMode mode)
{
    // Held for the whole of Load and put back on every way out of it. The toggles caused by
    // setChecked below therefore do not reach SecureModeChosen or LogModeChosen, which is why the
    // zip box is enabled or disabled by hand further down.
    const QScopedValueRollback loading(loading_, true);
    loaded_ = data;
    ui->lbTask->setText(task);
    ui->lbTask->setVisible(!task.isEmpty());
    // A mode without a button is shown as mmNone; looking it up directly would give a null
    // pointer.
    send_->button(mode == mmAlways || mode == mmError ? mode : mmNone)->setChecked(true);
    ui->edServer->setCurrentText(data.SMTP);
    ui->edUsername->setCurrentText(data.Username);
    password_ = data.Password;
    ui->edtSmtpPwd->setText(PasswordBullets(password_));

    const QStringList items = addresses_.isEmpty() ? QStringList{QStringLiteral("Corvasta")} : addresses_;
    for (QComboBox* c : {ui->edSender, ui->edReply}) {
        c->clear();
        c->addItems(items);
    }
    ui->edSender->setCurrentText(data.Sender);
    ui->edReply->setCurrentText(data.ReplyTo);

    ui->lbRecipients->clear();
    for (const TMailRecipient& r : RecipientsFromList(data.Recipients)) {
        auto* item = new QListWidgetItem(r.Address, ui->lbRecipients);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check mark of a recipient is its ErrorsOnly flag; Data reads it back the same way.
        item->setCheckState(r.ErrorsOnly ? Qt::Checked : Qt::Unchecked);
    }

    // A value above stImplicit has no button and is shown as stNone, which is then also what Data
    // returns.
    const int secure = data.SecureMode <= stImplicit ? data.SecureMode : stNone;
    secure_->button(secure)->setChecked(true);
    // The stored port wins over the preset of the security.
    ui->edPort->SetValue(data.Port);

    log_->button(data.LogMode == mmAlways || data.LogMode == mmError ? data.LogMode : mmNone)->setChecked(true);
    ui->cbZip->setChecked(data.AsZip);
    ui->cbZip->setEnabled(LogZipEnabled(data.LogMode));

    ui->edSubject->setCurrentText(data.Subject);
    ui->lbAttach->clear();
    ui->lbAttach->addItems(CommaTextToList(data.Attachments));
}

TMailData TMailDialog::Data() const
{
    // Starting from the loaded record carries over whatever in it has no control here.
    TMailData d = loaded_;
    d.SMTP = ui->edServer->currentText();
    d.Port = static_cast<int>(ui->edPort->Value());
    d.Username = ui->edUsername->currentText();
    // Only a password that differs from the loaded one clears PasswordUnreadable. An OK that
    // changed other fields passes the flag on as it was loaded.
    if (d.Password != password_) {
        d.Password = password_;
        d.PasswordUnreadable = false;
    }
    d.Sender = ui->edSender->currentText();
    d.ReplyTo = ui->edReply->currentText();
    QList<TMailRecipient> recipients;
    for (int i = 0; i < ui->lbRecipients->count(); ++i) {
        const QListWidgetItem* item = ui->lbRecipients->item(i);
        recipients.append({item->text(), item->checkState() == Qt::Checked});
    }
    d.Recipients = RecipientsToList(recipients);
    d.SecureMode = static_cast<TSecTransfer>(secure_->checkedId());
    d.LogMode = static_cast<TMailMode>(log_->checkedId());
    d.AsZip = ui->cbZip->isChecked();
    d.Subject = ui->edSubject->currentText();
    QStringList attachments;
    for (int i = 0; i < ui->lbAttach->count(); ++i) attachments << ui->lbAttach->item(i)->text();
    d.Attachments = ListToCommaText(attachments);
    return d;
}

TMailMode TMailDialog::Mode() const
{
    return static_cast<TMailMode>(send_->checkedId());
}

bool TMailDialog::Check()
{
    QString message;
    // Data is built afresh from the controls, so the rules see what OK would hand out, without
    // anything being stored yet.
    const TMailField field = FirstMailProblem(Data(), message);
    if (field == mfNone) return true;
    QWidget* focus = nullptr;
    switch (field) {
    case mfServer: focus = ui->edServer; break;
    case mfUsername: focus = ui->edUsername; break;
    case mfRecipients: focus = ui->lbRecipients; break;
    case mfReply: focus = ui->edReply; break;
    // Problems with any other field lead to the password button, because the password field itself
    // takes no typing.
    default: focus = ui->bbPassword; break;
    }
    ErrorDialogAt(Below(focus), message);
    focus->setFocus();
    // Without a recipient the way on is to name one.
    if (field == mfRecipients) AddRecipient();
    // The answer stays false even if a recipient has just been added; the user has to press OK or
    // the test button again.
    return false;
}

void TMailDialog::accept()
{
    if (!Check()) return;
    QDialog::accept();
}

void TMailDialog::SecureModeChosen(int mode)
{
    // This replaces a port typed earlier, so a port of the user's own has to be entered after the
    // mode is chosen.
    ui->edPort->SetValue(SecureModePort(static_cast<TSecTransfer>(mode)));
}

void TMailDialog::LogModeChosen()
{
    ui->cbZip->setEnabled(LogZipEnabled(static_cast<TMailMode>(log_->checkedId())));
}

void TMailDialog::EnterPassword()
{
    // The prompt works on a copy, so password_ stays as it was when the prompt is cancelled.
    QString pwd = password_;
    if (!AskServerPassword(this, windowTitle(), Tr("Password:"), pwd)) return;
    password_ = pwd;
    ui->edtSmtpPwd->setText(PasswordBullets(password_));
}

void TMailDialog::AddRecipient()
{
    QString text;
    // The prompt gets a copy of the address history. A recipient typed here does not enter
    // addresses_; SaveHistories adds only the sender and reply addresses.
    QStringList history = addresses_;
    if (!InputTextHist(QCursor::pos(), Tr("New mail recipient"), Tr("Address:"), false, QString(), &history, false, text))
        return;
    text = text.trimmed();
    // MatchFixedString ignores case, so "Sales" is dropped without a message when "sales" is
    // already listed.
    if (text.isEmpty() || !ui->lbRecipients->findItems(text, Qt::MatchFixedString).isEmpty()) return;
    auto* item = new QListWidgetItem(text, ui->lbRecipients);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    ui->lbRecipients->setCurrentItem(item);
}

void TMailDialog::EditRecipient()
{
    QListWidgetItem* item = ui->lbRecipients->currentItem();
    if (!item) return;
    QString text = item->text();
    QStringList history = addresses_;
    if (!InputTextHist(QCursor::pos(), Tr("Edit mail recipient"), Tr("Address:"), false, QString(), &history, false, text))
        return;
    // Only the text is set, so the check mark of the recipient stays. Blank input leaves the old
    // address in place.
    if (!text.trimmed().isEmpty()) item->setText(text.trimmed());
}

void TMailDialog::RemoveRecipient()
{
    const int row = ui->lbRecipients->currentRow();
    if (row < 0) return;
    if (!ConfirmDialogAt(Below(ui->btnRemRec),
                         SafeFormat(Tr("Remove recipient:\r\n%s\r\nfrom list?"), ui->lbRecipients->item(row)->text())))
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ui->lbRecipients->takeItem(row);
    // The selection stays on the same row or moves up to the new last one: with three entries,
    // removing row 0 selects the new row 0, removing row 2 selects row 1.
    if (ui->lbRecipients->count() > 0) ui->lbRecipients->setCurrentRow(std::min(row, ui->lbRecipients->count() - 1));
}

void TMailDialog::AddAttachments()
{
    // Checked before the file dialog opens, so nobody picks files for a list that is already full.
    if (ui->lbAttach->count() >= MaxMailAttachments) {
        ErrorDialogAt(QCursor::pos(), SafeFormat(Tr("The maximum number of attachments is %u!"), MaxMailAttachments));
        return;
    }
    const QListWidgetItem* current = ui->lbAttach->currentItem();
    const QString start = current ? QFileInfo(current->text()).absolutePath() : DocumentsDir;
    const QStringList files = QFileDialog::getOpenFileNames(this, Tr("Select files to be attached"), start,
                                                            Tr("All files") + QLatin1String(" (*)"));
    // The number of entries already listed decides how many of the chosen files are taken; a
    // shorter result means some were left out, and the user is told. A cancelled file dialog gives
    // an empty list, and then neither step does anything.
    const QStringList fit = AttachmentsThatFit(ui->lbAttach->count(), files);
    ui->lbAttach->addItems(fit);
    if (fit.size() < files.size())
        ErrorDialogAt(QCursor::pos(), SafeFormat(Tr("The maximum number of attachments is %u!"), MaxMailAttachments));
}

void TMailDialog::EditAttachment()
{
    QListWidgetItem* item = ui->lbAttach->currentItem();
    // Without a selected entry the button adds a typed path instead. An item can stay current
    // after its selection is gone, hence both tests.
    if (!item || !item->isSelected()) {
        if (ui->lbAttach->count() >= MaxMailAttachments) {
            ErrorDialogAt(QCursor::pos(), SafeFormat(Tr("The maximum number of attachments is %u!"), MaxMailAttachments));
            return;
        }
        QString text;
        if (EditString(Below(ui->btnEditAtt), Tr("Add attachment"), Tr("File path:"), text) && !text.trimmed().isEmpty())
            ui->lbAttach->addItem(text.trimmed());
        return;
    }
    QString text = item->text();
    if (EditString(Below(ui->btnEditAtt), Tr("Edit attachment"), Tr("File path:"), text) && !text.trimmed().isEmpty())
        item->setText(text.trimmed());
}

void TMailDialog::RemoveAttachments()
{
    const QList<QListWidgetItem*> selected = ui->lbAttach->selectedItems();
    if (selected.isEmpty()) return;
    if (!ConfirmDialogAt(Below(ui->btnRemAtt), Tr("Remove selected attachments?"))) return;
    // Deleting a QListWidgetItem also takes it out of its list, so no takeItem is needed.
    // selectedItems returned a separate list, which does not change while the items go.
    qDeleteAll(selected);
}

void TMailDialog::SendTest()
{
    if (!Check()) return;
    // mailer_ is null if the caller of Execute passed none. The dialog then creates a mailer of
    // its own, once, and uses it again for further tests.
    if (!mailer_) {
        if (!ownMailer_) ownMailer_ = std::make_unique<TSendrix>();
        mailer_ = ownMailer_.get();
    }
    const TMailData data = Data();
    const QString logFile = QDir(GetLogDir()).filePath(QStringLiteral("QxSmtp.log"));
    // The dialog goes on handling events during the wait; disabled, it cannot be closed by OK or
    // start a second test on the same mailer.
    setEnabled(false);
    // The sender keeps what the caller set for the report.
    TSendrix* mailer = mailer_;
    const bool continueOnFailed = mailer->ContinueOnFailedRecipient;
    // Moved out so that the handler set below takes its place for the test; the caller's own
    // handler is not called and returns once the send is over.
    const auto onBegin = std::move(mailer->OnBeginSend);
    QString error;
    // ResetCancel runs before and after the send, so that a cancel is carried neither into this
    // test nor out of it into the caller's next use of the mailer.
    mailer->ResetCancel();
    // The server may take its time (or never answer): the dialog goes on
    // painting, and Cancel in the status window ends the wait.
    RunWithStatus(
        this, Tr("Checking mail settings"),
        SafeFormat(Tr("Connection to mail server: %s:%u"), data.SMTP, static_cast<unsigned>(data.Port)),
        [&](const TPostStatus& post) {
            mailer->OnBeginSend = [post](int64_t) { post(Tr("Sending mail")); };
            try {
                // An empty text means the mail was sent. A standard exception is turned into a
                // text as well and does not leave the work function, so error alone decides which
                // report is shown below.
                error = SendTestMail(*mailer, data, logFile);
            } catch (const std::exception&) {
                error = MailErrorText(*mailer, QStringLiteral(" "));
            }
        },
        [mailer] { mailer->Cancel(); });
    mailer->OnBeginSend = onBegin;
    mailer->ResetCancel();
    mailer->ContinueOnFailedRecipient = continueOnFailed;
    setEnabled(true);
    if (error.isEmpty())
        ShowMailDeliveryStatus(TestMailSentText(*mailer), logFile, msiInformation);
    else
        ShowMailDeliveryStatus(error, logFile, msiError);
}

void TMailDialog::SaveHistories()
{
    AddMailAddress(addresses_, ui->edReply->currentText());
    AddMailAddress(addresses_, ui->edSender->currentText());
    // Without an ini name the addresses are still remembered in this dialog object, but no file is
    // written.
    if (iniName_.isEmpty()) return;
    try {
        TMemIniFile ini(iniName_);
        ui->edServer->SaveToIni(ini, QStringLiteral("SmtpServer"), true);
        ui->edUsername->SaveToIni(ini, QStringLiteral("MailUser"), true);
        ui->edSubject->SaveToIni(ini, QStringLiteral("Subjects"), true);
        WriteMailAddresses(ini, addresses_);
        ini.UpdateFile();
    } catch (const Exception& e) {
        // The failure is shown and goes no further, so Execute still hands back the settings the
        // user confirmed.
        ErrorDialog(e.Message());
    }
}

bool TMailDialog::Execute(TSendrix* mailer, const QString& task, TMailData& data, TMailMode& mode)
{
    mailer_ = mailer;
    Load(task, data, mode);
    if (exec() != QDialog::Accepted) return false;
    // The texts become history entries only after OK, and before SaveHistories, which writes the
    // lists of these boxes to the file.
    for (THistoryCombo* c : {ui->edServer, ui->edUsername, ui->edSubject}) c->AddItem(c->currentText());
    SaveHistories();
    // The caller's data and mode are first touched here; after a cancel both are as they were.
    data = Data();
    mode = Mode();
    return true;
}

// Each call builds a new dialog, so histories pass from one call to the next through the file
// alone. With an empty iniName the boxes start without remembered entries.
bool ShowMailDialog(TSendrix* mailer, const QString& task, TMailData& data, TMailMode& mode, const QString& iniName)
{
    TMailDialog dialog;
    dialog.Init(iniName);
    return dialog.Execute(mailer, task, data, mode);
}

}  // namespace corvasta
