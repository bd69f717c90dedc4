#pragma once
// A folder on the FTP server ("Select FTP subdirectory"): connects with the
// settings being edited, shows the folders below the base folder as a tree
// whose branches are read from the server as they are opened, and gives
// the one chosen. Every wait for the server runs off the window's thread
// behind the status window, whose Cancel ends it. A base folder that is not
// on the server is made only when the person agrees. A server that cannot
// be reached or refuses the login shows its answer and nothing is chosen.
//
// Object names: edBaseDir, btnDirUp, tvSubDirs, edSubDir, OKBtn, CancelBtn;
// the dialog itself is "FtpDirDialog".
#include "services/connection_params.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFtpDirDialog;
}

class QTreeWidgetItem;

namespace corvasta {

class TFtpBrowseSession;

class TFtpDirDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFtpDirDialog(QWidget* parent = nullptr);
    ~TFtpDirDialog() override;

    // Connects (one attempt; a missing password is asked for), enters the
    // settings' folder and reads the folders in it. False with the server's
    // answer in Error when no connection came about; an empty Error then
    // means the person cancelled.
    bool Open(const TFtpParams& Par, QString& Error);
    // The base folder and the subfolder path chosen below it.
    QString Chosen() const;

    // Open, run, Close: true on OK with Dir the chosen folder. A failed
    // connection shows "Connection to FTP server failed" with the answer.
    bool Execute(const TFtpParams& Par, QString& Dir);
    // The fingerprint of a certificate nobody vouches for that the person
    // accepted and trusted for the task here; empty when none.
    QString TrustedFingerprint() const { return trusted_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Runs work off the window's thread behind the status window; false
    // when the person cancelled it.
    bool Wait(const QString& text, const std::function<void()>& work);
    // Enters folder (asking before a missing one is made) and shows its
    // subfolders.
    bool ShowFolder(const QString& folder, QString& Error);
    // The subfolders of item's folder (the base folder for none) as its
    // children.
    bool ReadChildren(QTreeWidgetItem* item, QString& Error);
    void Expanded(QTreeWidgetItem* item);
    void DirUp();
    void ShowSelection();
    QString PathOf(const QTreeWidgetItem* item) const;

    std::unique_ptr<Ui::TFtpDirDialog> ui;
    TFtpParams par_;
    QString root_;
    std::shared_ptr<TFtpBrowseSession> session_;
    QString accepted_, trusted_;
};

// The password of an FTP or mail server account, asked in a small dialog
// ("PasswordDialog" with "edtPwd"); true on OK with Password the entry.
bool AskServerPassword(QWidget* parent, const QString& title, const QString& prompt, QString& password);

// The browser for the settings in Par; true with Dir the folder chosen.
// Trusted, when given, takes the fingerprint of a certificate the person
// trusted for the task in the browser (also when nothing was chosen).
bool SelectFtpDirectory(const TFtpParams& Par, QString& Dir, QWidget* parent = nullptr, QString* Trusted = nullptr);

}  // namespace corvasta
