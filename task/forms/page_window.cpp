/*
 * Wraps a page in a dialog and asks the title function again on a language change, so the caption
 * follows the translation.
 */
#include "task/forms/page_window.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvasta {

TPageWindow::TPageWindow(QWidget* page, std::function<QString()> title, QWidget* parent)
    : QDialog(parent), title_(std::move(title))
{
    setObjectName(page->objectName() + QStringLiteral("Window"));
    auto* layout = new QVBoxLayout(this);
    // The layout makes the page a child of this dialog, which then deletes it.
    layout->addWidget(page);
    setWindowTitle(title_());
}

void TPageWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) setWindowTitle(title_());
    QDialog::changeEvent(event);
}

}  // namespace corvasta
