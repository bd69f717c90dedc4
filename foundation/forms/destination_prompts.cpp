/*
 * Lets code on any thread ask the user a question and wait for the answer. Each prompt first
 * checks CanAsk, then shows its window through RunOnUiThread and returns what the lambda stored in
 * local variables. Without a widgets application nothing is shown and the questions count as
 * refused.
 */
#include "foundation/forms/destination_prompts.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/on_ui_thread.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>

namespace corvasta {

TWindowDestinationPrompts::TWindowDestinationPrompts(TPasswordAsk AskPassword) : askPassword_(std::move(AskPassword))
{
}

bool TWindowDestinationPrompts::CanAsk() const
{
    // The cast is null both without an application object and with a console-only
    // QCoreApplication, where no widget may be created.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool TWindowDestinationPrompts::RetryOrCancel(const QString& Message)
{
    if (!CanAsk()) return false;
    // The texts break their lines the Windows way; a box shows "\r" as a
    // character of its own.
    QString text = Message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Starts as a refusal, so only an explicit Retry returns true. The lambda writes this local by
    // reference, so it must finish before RunOnUiThread returns.
    int result = mrCancel;
    RunOnUiThread([&] {
        result = ShowMessageDialogEx(QString(), text, mtWarning, {mbRetry, mbCancel}, mbRetry, CenterPos);
    });
    return result == mrRetry;
}

bool TWindowDestinationPrompts::AskPassword(const QString& Title, const QString& Prompt, QString& Password)
{
    // The password window is supplied by the caller; an empty function counts as a refusal.
    if (!CanAsk() || !askPassword_) return false;
    bool ok = false;
    RunOnUiThread([&] { ok = askPassword_(Title, Prompt, Password); });
    return ok;
}

bool TWindowDestinationPrompts::YesOrNo(const QString& Message)
{
    if (!CanAsk()) return false;
    QString text = Message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    int result = mrNo;
    RunOnUiThread([&] {
        result = ShowMessageDialogEx(QString(), text, mtConfirmation, {mbYes, mbNo}, mbNo, CenterPos);
    });
    return result == mrYes;
}

bool TWindowDestinationPrompts::ChooseFolder(const QString& Title, const QString& StartDir, QString& Folder)
{
    if (!CanAsk()) return false;
    bool ok = false;
    RunOnUiThread([&] {
        QFileDialog dialog(nullptr, Title, StartDir);
        dialog.setObjectName(QStringLiteral("FolderDialog"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        // Folder is written only after acceptance, so cancelling leaves the caller's value
        // untouched.
        if (ok) Folder = dialog.selectedFiles().constFirst();
    });
    return ok;
}

void TWindowDestinationPrompts::ShowError(const QString& Message)
{
    if (!CanAsk()) return;
    // The cursor position is read inside the lambda, on the UI thread, just before the box opens
    // there.
    RunOnUiThread([&] { ErrorDialogAt(QCursor::pos(), Message); });
}

}  // namespace corvasta
