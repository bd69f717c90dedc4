#pragma once
// The small dialog the progress window opens: a question answered with one
// of a few buttons.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStyle>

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

}  // namespace corvasta
