#include "run/forms/run_dialogs.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvasta {

TQuestionForm::TQuestionForm(QWidget* parent, const QString& caption, const QString& msg,
                             QStyle::StandardPixmap icon, const QList<Choice>& choices, int escapeResult)
    : QDialog(parent), escape_(escapeResult)
{
    setObjectName(choices.size() > 2 ? QStringLiteral("OptionForm") : QStringLiteral("MessageForm"));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
    image->setAlignment(Qt::AlignTop);
    body->addWidget(image);
    auto* message = new QLabel(msg, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    body->addWidget(message, 1);
    layout->addLayout(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const Choice& c : choices) {
        auto* b = new QPushButton(c.Caption, this);
        b->setObjectName(c.Name);
        b->setAutoDefault(false);
        const int result = c.Result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
}

TPasswordForm::TPasswordForm(const QString& title, const QString& prompt, int minLength) : minLength_(minLength)
{
    setObjectName(QStringLiteral("CryptPwdDialog"));
    setWindowTitle(title);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    auto* lblPrompt = new QLabel(prompt, this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setTextFormat(Qt::PlainText);
    layout->addWidget(lblPrompt);
    auto* grid = new QGridLayout;
    edtPwd_ = new QLineEdit(this);
    edtPwd_->setObjectName(QStringLiteral("edtPwd"));
    edtPwd_->setEchoMode(QLineEdit::Password);
    edtPwd_->setPlaceholderText(TrDomain("dialogs", "Password"));
    edtRepPwd_ = new QLineEdit(this);
    edtRepPwd_->setObjectName(QStringLiteral("edtRepPwd"));
    edtRepPwd_->setEchoMode(QLineEdit::Password);
    edtRepPwd_->setPlaceholderText(TrDomain("dialogs", "Confirm password"));
    grid->addWidget(new QLabel(TrDomain("dialogs", "Enter password:"), this), 0, 0);
    grid->addWidget(edtPwd_, 0, 1);
    grid->addWidget(new QLabel(TrDomain("dialogs", "Repeat password:"), this), 1, 0);
    grid->addWidget(edtRepPwd_, 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPasswordForm::accept()
{
    const QString pwd = edtPwd_->text();
    if (!pwd.isEmpty() && pwd.size() < minLength_) {
        ErrorDialog(SafeFormat(TrDomain("dialogs", "Minimum length of password is %u characters"), minLength_));
        edtPwd_->setFocus();
        return;
    }
    if (pwd != edtRepPwd_->text()) {
        ErrorDialog(TrDomain("dialogs", "Passwords do not match!"));
        edtRepPwd_->setFocus();
        return;
    }
    QDialog::accept();
}

QString TPasswordForm::Password() const
{
    return edtPwd_->text();
}

}  // namespace corvasta
