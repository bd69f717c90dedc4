#include "services/forms/ftp_dir_dialog.h"

#include "ui_ftp_dir_dialog.h"

#include "foundation/forms/message_dialogs.h"
#include "platform/translation.h"
#include "services/certificate_trust.h"
#include "services/forms/ftp_settings_rules.h"
#include "services/ftp_folder_tree.h"

#include <QEvent>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>

namespace corvasta {

namespace {

QString FailedText(const QString& error) { return Tr("Connection to FTP server failed") + QLatin1String(":\n") + error; }

}  // namespace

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
    ui->btnDirUp->setEnabled(false);
}

TFtpDirDialog::~TFtpDirDialog() = default;

bool TFtpDirDialog::Open(const TFtpParams& Par, QString& Error)
{
    par_ = Par;
    return Read(par_.Directory, Error);
}

bool TFtpDirDialog::Read(const QString& Folder, QString& Error)
{
    TFtpParams par = par_;
    par.Directory = Folder;
    TFtpOpenOptions options;
    // The password asked for serves this window: "one up" connects again.
    options.AskPassword = [this](const QString& title, const QString& prompt, QString& password) {
        if (!AskServerPassword(this, title, prompt, password)) return false;
        par_.Password = password;
        return true;
    };
    // A certificate nobody vouches for is put to the person: accepted for
    // this window, and trusted for the task when they say so.
    options.ConfirmCertificate = [this](const TCertificateInfo& cert) {
        if (SameFingerprint(accepted_, cert.Fingerprint)) return true;
        if (!ConfirmDialog(FtpCertificateQuestion(cert), mbNo)) return false;
        accepted_ = cert.Fingerprint;
        if (ConfirmDialog(FtpTrustQuestion(cert), mbNo)) {
            trusted_ = cert.Fingerprint;
            par_.Fingerprint = cert.Fingerprint;
        }
        return true;
    };
    TFtpFolderTree tree;
    if (!ReadFtpFolderTree(par, options, tree, Error)) return false;
    root_ = tree.Root;
    ui->tvSubDirs->clear();
    ui->edSubDir->clear();
    ui->edBaseDir->setText(FtpParamsToUrl(par_, root_));
    QHash<QString, QTreeWidgetItem*> items;
    for (const QString& path : tree.Folders) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        QTreeWidgetItem* parent = slash < 0 ? nullptr : items.value(path.left(slash));
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->tvSubDirs);
        item->setText(0, path.mid(slash + 1));
        items.insert(path, item);
    }
    ui->btnDirUp->setEnabled(root_ != QLatin1String("/"));
    return true;
}

QString TFtpDirDialog::Chosen() const { return FtpChosenFolder(root_, ui->edSubDir->text()); }

void TFtpDirDialog::ShowSelection()
{
    QStringList path;
    for (QTreeWidgetItem* i = ui->tvSubDirs->currentItem(); i; i = i->parent()) path.prepend(i->text(0));
    ui->edSubDir->setText(path.join(QLatin1Char('/')));
}

void TFtpDirDialog::DirUp()
{
    QString error;
    if (!Read(FtpParentFolder(root_), error) && !error.isEmpty()) ErrorDialog(FailedText(error));
}

bool TFtpDirDialog::Execute(const TFtpParams& Par, QString& Dir)
{
    QString error;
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
    if (Trusted) *Trusted = dialog.TrustedFingerprint();
    return chosen;
}

}  // namespace corvasta
