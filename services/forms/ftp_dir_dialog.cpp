/*
 * Lets a person choose a folder on an FTP server, and asks for server passwords. Open connects,
 * stores session_ and goes on to ShowFolder, which enters a base folder and has ReadChildren list
 * it; DirUp returns to ShowFolder, and opening a branch returns to ReadChildren. Each exchange
 * with the server runs as work handed to RunWithStatus while the window is disabled, with a
 * TCancelTarget shared between the worker and the Cancel button. The folder chosen is made up of
 * root_ and the path of the selected branch below it.
 */
#include "services/forms/ftp_dir_dialog.h"

#include "ui_ftp_dir_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "services/certificate_trust.h"
#include "services/forms/ftp_settings_rules.h"
#include "services/forms/service_status.h"
#include "services/ftp_folder_tree.h"

#include <QEvent>
#include <QInputDialog>
#include <QLineEdit>

#include <mutex>

namespace corvasta {

namespace {

QString FailedText(const QString& error) { return Tr("Connection to FTP server failed") + QLatin1String(":\n") + error; }

// Set on an item whose subfolders were read.
constexpr int ReadRole = Qt::UserRole + 1;

// What the window's Cancel reaches while a worker waits for the server:
// the client while it connects, then the session.
struct TCancelTarget {
    // Held while the worker enters or removes the client and session and while Cancel uses them,
    // so the client pointer cannot be withdrawn in the middle of an AbortTransfer.
    std::mutex Lock;
    // Not owned: entered through the Client callback in Open and set back to null once
    // OpenFtpBrowser has returned.
    TExtFtp* Client = nullptr;
    std::shared_ptr<TFtpBrowseSession> Session;
    // Stays set once Cancel was pressed; Wait and Open read it afterwards to tell a cancelled wait
    // from one that ran to its end.
    bool Cancelled = false;

    // With neither a session nor a client yet, just the flag is set; the Client callback in Open
    // sees it and aborts as soon as there is a client.
    void Cancel()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Cancelled = true;
        if (Session)
            CancelFtpBrowser(*Session);
        else if (Client)
            Client->AbortTransfer();
    }
};

}  // namespace

// password is written on OK alone, and may then be empty; after Cancel it keeps its old value.
bool AskServerPassword(QWidget* parent, const QString& title, const QString& prompt, QString& password)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(title);
    QString text = prompt;
    dialog.setLabelText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    dialog.setTextEchoMode(QLineEdit::Password);
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setObjectName(QStringLiteral("edtPwd"));
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.textValue();
    return true;
}

TFtpDirDialog::TFtpDirDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFtpDirDialog>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnDirUp, &QPushButton::clicked, this, &TFtpDirDialog::DirUp);
    connect(ui->tvSubDirs, &QTreeWidget::currentItemChanged, this, &TFtpDirDialog::ShowSelection);
    connect(ui->tvSubDirs, &QTreeWidget::itemExpanded, this, &TFtpDirDialog::Expanded);
    // There is no base folder to go up from until ShowFolder has entered one.
    ui->btnDirUp->setEnabled(false);
}

TFtpDirDialog::~TFtpDirDialog() = default;

// True means no more than that nobody cancelled; whether the work succeeded is in the variables it
// fills. work is captured by reference and in turn refers to the caller's locals, so this relies
// on RunWithStatus returning only after the work has ended.
bool TFtpDirDialog::Wait(const QString& text, const std::function<void()>& work)
{
    auto target = std::make_shared<TCancelTarget>();
    target->Session = session_;
    // Keeps the tree and the buttons from starting a second exchange on the same session during
    // the wait.
    setEnabled(false);
    RunWithStatus(this, Tr("FTP connection"), text, [&work](const TPostStatus&) { work(); },
                  [target] { target->Cancel(); });
    setEnabled(true);
    return !target->Cancelled;
}

bool TFtpDirDialog::Open(const TFtpParams& Par, QString& Error)
{
    Error.clear();
    par_ = Par;
    // Asked here, on the window's thread, before the connecting starts.
    if (par_.Password.isEmpty() && !par_.Username.isEmpty() && !IsAnonymousFtpUser(par_.Username)) {
        // The entry goes into par_, the window's own copy, so the caller's settings do not change.
        // Cancelling returns with Error empty, which Execute takes as a reason to show no message.
        QString password;
        if (!AskServerPassword(this, Tr("FTP connection"),
                               SafeFormat(Tr("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                                          par_.Host, par_.Port, par_.Username),
                               password))
            return false;
        par_.Password = password;
    }
    auto target = std::make_shared<TCancelTarget>();
    std::shared_ptr<TFtpBrowseSession> session;
    QString error;
    setEnabled(false);
    RunWithStatus(
        this, Tr("FTP connection"), Tr("Trying to connect to FTP server") + QLatin1String(": ") + par_.Host,
        [&](const TPostStatus&) {
            TFtpOpenOptions options;
            // Cancel may have been pressed before the client existed and then found nothing to
            // abort, so the flag is checked again here under the same lock.
            options.Client = [target](TExtFtp* client) {
                const std::lock_guard<std::mutex> guard(target->Lock);
                target->Client = client;
                if (client && target->Cancelled) client->AbortTransfer();
            };
            // A certificate nobody vouches for is put to the person on the
            // window's thread: accepted for this window, and trusted for the
            // task when they say so.
            options.ConfirmCertificate = [this](const TCertificateInfo& cert) {
                bool accepted = false;
                // The worker blocks until the window's thread has the answer. That keeps the
                // captured references valid and lets the lambda write par_ and trusted_ while the
                // worker stands still. Called on the window's own thread, a blocking connection
                // like this would deadlock.
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        accepted = ConfirmFtpCertificate(
                            cert, true, [](const QString& question) { return ConfirmDialog(question, mbNo); },
                            accepted_, trusted_);
                        if (!trusted_.isEmpty()) par_.Fingerprint = trusted_;
                    },
                    Qt::BlockingQueuedConnection);
                return accepted;
            };
            session = OpenFtpBrowser(par_, options, error);
            // Client and session change places under one lock, so Cancel finds the one or the
            // other and not a client that is already finished with. After a failed attempt both
            // are null.
            const std::lock_guard<std::mutex> guard(target->Lock);
            target->Client = nullptr;
            target->Session = session;
        },
        [target] { target->Cancel(); });
    setEnabled(true);
    // Cancel counts even when the connection came about just before it: the new session is
    // dropped, session_ stays as it was and Error is left empty.
    if (target->Cancelled || !session) {
        Error = target->Cancelled ? QString() : error;
        return false;
    }
    // Needed before ShowFolder, which dereferences session_ for its work.
    session_ = session;
    return ShowFolder(par_.Directory, Error);
}

bool TFtpDirDialog::ShowFolder(const QString& folder, QString& Error)
{
    QString root;
    TFtpBrowseResult result = TFtpBrowseResult::Failed;
    // The first try passes false for making the folder, so a missing one is merely reported as
    // Missing.
    if (!Wait(Tr("Trying to connect to FTP server") + QLatin1String(": ") + par_.Host,
              [&] { result = EnterFtpFolder(*session_, folder, false, root, Error); }))
        return false;
    if (result == TFtpBrowseResult::Missing) {
        // Nothing is made on the server behind the person's back: a folder
        // typed into the settings is made only when asked for.
        const bool make = ConfirmDialog(
            SafeFormat(Tr("The folder \"%s\" does not exist on the FTP server.\r\nCreate it now?"), folder));
        // Saying no does not end the browsing: a second try is made with an empty folder name and
        // without creating anything.
        if (!Wait(Tr("Trying to connect to FTP server") + QLatin1String(": ") + par_.Host,
                  [&] { result = EnterFtpFolder(*session_, make ? folder : QString(), make, root, Error); }))
            return false;
    }
    // Up to here the window is unchanged, so a DirUp that fails at this point leaves the old base
    // folder and its tree in place.
    if (result != TFtpBrowseResult::Done) return false;
    // The folder as EnterFtpFolder reported it, which need not be the text asked for.
    root_ = root;
    ui->tvSubDirs->clear();
    ui->edSubDir->clear();
    ui->edBaseDir->setText(FtpParamsToUrl(par_, root_));
    ui->btnDirUp->setEnabled(root_ != QLatin1String("/"));
    return ReadChildren(nullptr, Error);
}

// Relative to root_: the item "c" under "b" under "a" gives "a/b/c". A null item gives an empty
// path, which stands for the base folder itself.
QString TFtpDirDialog::PathOf(const QTreeWidgetItem* item) const
{
    QStringList path;
    for (const QTreeWidgetItem* i = item; i; i = i->parent()) path.prepend(i->text(0));
    return path.join(QLatin1Char('/'));
}

bool TFtpDirDialog::ReadChildren(QTreeWidgetItem* item, QString& Error)
{
    const QString path = PathOf(item);
    QStringList names;
    TFtpBrowseResult result = TFtpBrowseResult::Failed;
    if (!Wait(Tr("Searching for directories"), [&] { result = ListFtpFolders(*session_, path, names, Error); }))
        return false;
    if (result != TFtpBrowseResult::Done) return false;
    // Reached only after a successful listing, so a branch that failed keeps ReadRole unset and is
    // read again when next opened. Old children are removed first, or they would appear twice. A
    // branch without subfolders is marked as read too, and loses its expand indicator.
    if (item) {
        qDeleteAll(item->takeChildren());
        item->setData(0, ReadRole, true);
        if (names.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
    for (const QString& name : names) {
        auto* child = item ? new QTreeWidgetItem(item) : new QTreeWidgetItem(ui->tvSubDirs);
        child->setText(0, name);
        // Whether it holds folders is learnt when it is opened.
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return true;
}

void TFtpDirDialog::Expanded(QTreeWidgetItem* item)
{
    // A branch already read keeps its children, so closing and opening it again costs no exchange
    // with the server.
    if (!item || item->data(0, ReadRole).toBool()) return;
    QString error;
    if (!ReadChildren(item, error)) {
        // Closed again so that it does not stand open and empty, and so that the next opening
        // emits itemExpanded for another try.
        item->setExpanded(false);
        if (!error.isEmpty()) ErrorDialog(FailedText(error));
    }
}

QString TFtpDirDialog::Chosen() const { return FtpChosenFolder(root_, ui->edSubDir->text()); }

void TFtpDirDialog::ShowSelection()
{
    // With no current item PathOf returns an empty path, which clears the field.
    ui->edSubDir->setText(PathOf(ui->tvSubDirs->currentItem()));
}

void TFtpDirDialog::DirUp()
{
    // ShowFolder dereferences session_, so without a connection there is nothing to do. Going up
    // builds the tree anew, and the branches opened before are not kept.
    if (!session_) return;
    QString error;
    if (!ShowFolder(FtpParentFolder(root_), error) && !error.isEmpty()) ErrorDialog(FailedText(error));
}

bool TFtpDirDialog::Execute(const TFtpParams& Par, QString& Dir)
{
    QString error;
    // The connection and first listing come before exec, so the window opens with its folders
    // already in it. Dir is written on OK alone.
    if (!Open(Par, error)) {
        if (!error.isEmpty()) ErrorDialog(FailedText(error));
        return false;
    }
    if (exec() != QDialog::Accepted) return false;
    Dir = Chosen();
    return true;
}

void TFtpDirDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

bool SelectFtpDirectory(const TFtpParams& Par, QString& Dir, QWidget* parent, QString* Trusted)
{
    TFtpDirDialog dialog(parent);
    const bool chosen = dialog.Execute(Par, Dir);
    // Read whatever Execute returned, as the certificate is settled while connecting, before a
    // folder can be chosen. An empty fingerprint is passed on too and replaces what Trusted held.
    if (Trusted) *Trusted = dialog.TrustedFingerprint();
    return chosen;
}

}  // namespace corvasta
