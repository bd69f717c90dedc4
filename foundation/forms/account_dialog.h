#pragma once
// A user name and a password, optionally with a second field to repeat the
// password (the network account of a task).
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TAccountDialog;
}

namespace corvasta {

class TAccountDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAccountDialog(QWidget* parent = nullptr);
    ~TAccountDialog() override;

    void Prepare(const QString& Title, const QString& Hint, const QString& Username, const QString& Pwd,
                 bool Confirm);
    // With Confirm, OK is refused ("Passwords do not match!") until both
    // password fields agree.
    bool Execute(const QString& Title, const QString& Hint, QString& Username, QString& Pwd, bool Confirm);

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TAccountDialog> ui;
    QString title_;
    bool confirm_ = false;
};

// True when closed with OK; Username and Pwd then hold the entries, else
// they stay as they were.
bool InputAccount(const QString& Title, const QString& Hint, QString& Username, QString& Pwd, bool Confirm);

}  // namespace corvasta
