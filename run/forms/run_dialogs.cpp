/*
 * Builds a question dialog whose ways out all end in done with a number. A button passes the
 * Result of its Choice, while Escape and closing the window go through reject and pass
 * escapeResult, so a caller can tell the answers apart only if escapeResult and the Results are
 * chosen with that in mind.
 */
#include "run/forms/run_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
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
    // Plain text keeps a message with characters such as < or & from being read as markup.
    message->setTextFormat(Qt::PlainText);
    body->addWidget(message, 1);
    layout->addLayout(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const Choice& c : choices) {
        auto* b = new QPushButton(c.Caption, this);
        b->setObjectName(c.Name);
        // Without auto-default, Enter presses no button, so a stray key gives no answer.
        b->setAutoDefault(false);
        const int result = c.Result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
}

}  // namespace corvasta
