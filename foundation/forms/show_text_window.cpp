/*
 * Shows a given text in a small window, either blocking until it is closed or timed out, or left
 * open beside the running work. ShowText and the handlers set by InstallProcessWindows pass
 * through OnWindowThread, which drops the work when no application object exists. The handlers
 * cover a program's output, its console text and its errors.
 */
#include "foundation/forms/show_text_window.h"

#include "ui_show_text_window.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/on_ui_thread.h"
#include "foundation/process_exec.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QTimer>

#include <utility>

namespace corvasta {

namespace {

// Without an application there is nobody to show the text to.
template <class F>
void OnWindowThread(F&& work)
{
    if (!QCoreApplication::instance()) return;
    RunOnUiThread(std::forward<F>(work));
}

}  // namespace

TfrmShow::TfrmShow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::frmShow>())
{
    ui->setupUi(this);
    ui->memShow->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmShow::~TfrmShow() = default;

void TfrmShow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi puts the form's own caption back, so the current one is read first. Text
        // in memShow marks a caption set by a caller, since Execute and ShowAside both return
        // before setting either when the text is empty.
        const QString title = windowTitle();
        ui->retranslateUi(this);
        // The caption is the caller's, once Execute ran.
        if (!ui->memShow->toPlainText().isEmpty()) setWindowTitle(title);
    }
    QDialog::changeEvent(event);
}

void TfrmShow::Execute(const QString& ATitle, const QString& AText, int Delay)
{
    if (AText.isEmpty()) return;
    setWindowTitle(ATitle);
    ui->memShow->setPlainText(AText);
    if (Delay == 0) {
        ui->panButtons->show();
        exec();
        return;
    }
    ui->panButtons->hide();
    show();
    QEventLoop wait;
    // The sign of Delay is ignored: 3 and -3 both wait 3000 ms. The local loop keeps the window
    // painting and responsive, and closing the window early does not end the wait.
    QTimer::singleShot(std::abs(Delay) * 1000, &wait, &QEventLoop::quit);
    wait.exec();
    close();
}

void TfrmShow::ShowAside(const QString& ATitle, const QString& AText)
{
    if (AText.isEmpty()) return;
    setWindowTitle(ATitle);
    ui->memShow->setPlainText(AText);
    ui->panButtons->show();
    show();
    raise();
}

void ShowText(const QString& Title, const QString& Text, int Delay)
{
    OnWindowThread([&] {
        TfrmShow window(QApplication::activeWindow());
        window.Execute(Title, Text, Delay);
    });
}

void InstallProcessWindows()
{
    SetProcessTextViewer([](const QString& title, const QString& text) { ShowText(title, text, 0); });
    // The run goes on while the person reads: it is not held up by a
    // window nobody may be watching.
    SetProcessConsoleWindow([](const QString& title, const QString& text) {
        OnWindowThread([&] {
            // On the heap because the window must outlive this call, which returns at once; the
            // attribute has it deleted when it is closed.
            auto* window = new TfrmShow(QApplication::activeWindow());
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->ShowAside(title, text);
        });
    });
    SetProcessErrorBox([](const QString& caption, const QString& text) {
        OnWindowThread([&] { ErrorDialogCaption(caption, text); });
    });
}

}  // namespace corvasta
