#pragma once
// "Mail delivery status": the result of a test mail, with the SMTP
// protocol log to look at or delete.
//
// Object names: the dialog "MailTestDialog"; imgIcon, lbCaption, btbOK,
// gbLog with btbShowLog and btbDelLog.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class MailTestDialog;
}

namespace corvasta {

// The icon of the result: as the message boxes number them, or none.
enum TMailStatusIcon : uint8_t { msiError = 1, msiInformation = 2, msiNone = 4 };

class TMailTestDialog : public QDialog {
public:
    explicit TMailTestDialog(QWidget* parent = nullptr);
    ~TMailTestDialog() override;

    void Prepare(const QString& caption, const QString& logFile, TMailStatusIcon icon);
    void Execute(const QString& caption, const QString& logFile, TMailStatusIcon icon);
    QString LogFile() const { return logFile_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowLog();
    void DeleteLog();

    std::unique_ptr<Ui::MailTestDialog> ui;
    QString logFile_;
};

// Shows the result modally (the window is made on first use and kept).
void ShowMailDeliveryStatus(const QString& caption, const QString& logFile, TMailStatusIcon icon);

}  // namespace corvasta
