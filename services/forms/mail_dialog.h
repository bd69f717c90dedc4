#pragma once
// "E-Mail configuration": the mail account and report options of a task
// (its [Mail] section and mail mode), with a test mail that shows whether
// they work.
//
// Object names: the dialog "MailDialog"; lbTask, edServer, edPort,
// edUsername, bbPassword, edtSmtpPwd, gbSecure with rbNone, rbAvail, rbTLS,
// rbSSL; edSender, edReply, lbRecipients with btnAddRec, btnEditRec,
// btnRemRec; edSubject; gbLog with rbLogNever, rbLogError, rbLogAlways and
// cbZip; lbAttach with btnAddAtt, btnEditAtt, btnRemAtt; gbSendMail with
// rbNever, rbError, rbAlways; TestBtn, OK, Cancel; the popup of the
// history boxes pmHistList with pmiEditList and pmiCancel. The password
// prompt is "PasswordDialog".
#include "services/connection_params.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class MailDialog;
}

class QButtonGroup;
class QAction;
class QComboBox;
class QMenu;

namespace corvasta {

class TServiceHistoryMenu;
class TSendrix;

class TMailDialog : public QDialog {
public:
    explicit TMailDialog(QWidget* parent = nullptr);
    // Stores the histories when Init named a file.
    ~TMailDialog() override;

    // The histories of the boxes from the program settings file (once, and
    // only for a named file).
    void Init(const QString& iniName);
    void Load(const QString& task, const TMailData& data, TMailMode mode);
    // The record and mode as the controls give them; what the dialog does
    // not show stays as loaded.
    TMailData Data() const;
    TMailMode Mode() const;
    // True on OK, with data and mode changed; Cancel changes nothing. The
    // test mail goes through mailer (a sender of the dialog's own when null).
    bool Execute(TSendrix* mailer, const QString& task, TMailData& data, TMailMode& mode);

    // OK only when the settings pass their check.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The first problem told and its field focused; false when there is one.
    bool Check();
    void SecureModeChosen(int mode);
    void LogModeChosen();
    void EnterPassword();
    void AddRecipient();
    void EditRecipient();
    void RemoveRecipient();
    void AddAttachments();
    void EditAttachment();
    void RemoveAttachments();
    void SendTest();
    // The popup of the history boxes: edits the history of box (the shared
    // address history for the sender and reply boxes).
    void EditHistory(QComboBox* box);
    void SaveHistories();

    std::unique_ptr<Ui::MailDialog> ui;
    QButtonGroup* secure_;
    QButtonGroup* log_;
    QButtonGroup* send_;
    TServiceHistoryMenu* historyMenu_;
    TSendrix* mailer_ = nullptr;
    // The sender of the test when the caller gave none.
    std::unique_ptr<TSendrix> ownMailer_;
    TMailData loaded_;
    bool loading_ = false;  // the record given is shown, not chosen
    QString password_;
    QString iniName_;
    QStringList addresses_;
};

// Creates the dialog, takes the histories from iniName (none when empty),
// runs it and frees it; true on OK.
bool ShowMailDialog(TSendrix* mailer, const QString& task, TMailData& data, TMailMode& mode,
                    const QString& iniName);

}  // namespace corvasta
