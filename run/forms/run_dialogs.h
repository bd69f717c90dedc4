#pragma once
// The small dialogs the progress window opens: a question answered with one
// of a few buttons, and the run's encryption password.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStyle>

class QLineEdit;

namespace corvasta {

// A question next to a control, answered with one of a few buttons; it
// does not block the caller: the answer arrives through Answered.
class TQuestionForm : public QDialog {
public:
    struct Choice {
        QString Name;
        QString Caption;
        int Result;
    };

    TQuestionForm(QWidget* parent, const QString& caption, const QString& msg, QStyle::StandardPixmap icon,
                  const QList<Choice>& choices, int escapeResult);

    void reject() override { done(escape_); }

private:
    int escape_;
};

// The encryption password of a run: entered twice, at least MinLength
// characters unless empty.
class TPasswordForm : public QDialog {
public:
    TPasswordForm(const QString& title, const QString& prompt, int minLength);

    void accept() override;
    QString Password() const;

private:
    QLineEdit* edtPwd_;
    QLineEdit* edtRepPwd_;
    int minLength_;
};

}  // namespace corvasta
