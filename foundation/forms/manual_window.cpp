#include "foundation/forms/manual_window.h"

#include "ui_manual_window.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>

namespace corvasta {

TManualWindow::TManualWindow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ManualWindow>())
{
    ui->setupUi(this);
    untitled_ = windowTitle();
    connect(ui->btnBack, &QPushButton::clicked, ui->txtManual, &QTextBrowser::backward);
    connect(ui->btnForward, &QPushButton::clicked, ui->txtManual, &QTextBrowser::forward);
    connect(ui->txtManual, &QTextBrowser::backwardAvailable, ui->btnBack, &QPushButton::setEnabled);
    connect(ui->txtManual, &QTextBrowser::forwardAvailable, ui->btnForward, &QPushButton::setEnabled);
    connect(ui->txtManual, &QTextBrowser::sourceChanged, this, [this] { ShowTitle(); });
    connect(ui->txtManual, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { Follow(link); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    ui->txtManual->setFocus();
}

TManualWindow::~TManualWindow() = default;

bool TManualWindow::ShowPage(const QUrl& page)
{
    const QString file = page.toLocalFile();
    if (!page.isLocalFile() || !QFileInfo(file).isFile()) {
        ErrorDialog(SafeFormat(Tr("Cannot show the page \"%s\" of the manual: the file is not there"),
                               page.isLocalFile() ? file : page.toString()));
        return false;
    }
    ui->txtManual->setSource(page, QTextDocument::HtmlResource);
    return true;
}

QUrl TManualWindow::Page() const
{
    return ui->txtManual->source();
}

void TManualWindow::Follow(const QUrl& link)
{
    // Relative to the page in front; "#place" stays on it.
    const QUrl target = ui->txtManual->source().resolved(link);
    if (IsLocalWebPage(target)) {
        ShowPage(target);
        return;
    }
    // A web address or a file of another kind: the desktop's business.
    QDesktopServices::openUrl(target);
}

void TManualWindow::ShowTitle()
{
    // The page's own title says where the reader is.
    const QString title = ui->txtManual->documentTitle();
    setWindowTitle(title.isEmpty() ? untitled_ : title);
}

void TManualWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        untitled_ = windowTitle();
        if (!ui->txtManual->source().isEmpty()) ShowTitle();
    }
    QDialog::changeEvent(event);
}

bool IsLocalWebPage(const QUrl& url)
{
    if (!url.isLocalFile()) return false;
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

void ShowManualPage(const QUrl& page)
{
    // One window for the manual, as a browser would reuse its tab. Asked
    // for from a modal window (F1 in the preferences), it belongs to that
    // window: any other would be shown and then blocked by it.
    static QPointer<TManualWindow> window;
    QWidget* modal = QApplication::activeModalWidget();
    if (window && modal && window->parentWidget() != modal) delete window.data();
    const bool made = !window;
    if (made) {
        window = new TManualWindow(modal);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!window->ShowPage(page)) {
        if (made) delete window.data();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace corvasta
