/*
 * Shows the progress of a job over the task editor and blocks the editor meanwhile. The first Show
 * may disable the editor window, asks the installed factory for a status window and starts
 * filtering the application's events; further calls just update the texts and the cancel action.
 * Hide undoes this, and the destructor calls it too.
 */
#include "task/forms/editor_status_session.h"

#include "task/editor_status.h"
#include "task/forms/editor_run_services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corvasta {

TEditorStatus::TEditorStatus(QWidget* inEditor, QWidget* sourceList) : inEditor_(inEditor), sourceList_(sourceList)
{
}

TEditorStatus::~TEditorStatus()
{
    Hide();
}

void TEditorStatus::Show(const QString& title, const QString& status, std::function<void()> cancel)
{
    // The window's callback reads cancel_ when pressed, so it runs the latest action. An empty
    // action also tells the window not to offer Cancel.
    cancel_ = std::move(cancel);
    if (!showing_) {
        editor_ = inEditor_ ? inEditor_->window() : nullptr;
        const TStatusShowing how = StatusShowing(editor_ && editor_->isMinimized());
        showing_ = true;
        if (editor_ && how.DisableEditor) editor_->setEnabled(false);
        const auto& factory = EditorRunServices().StatusWindow;
        if (how.ShowWindow && factory)
            view_ = factory(editor_, [this] {
                if (cancel_) cancel_();
            });
        qApp->installEventFilter(this);
    }
    if (view_) view_->Show(title, status, static_cast<bool>(cancel_));
}

void TEditorStatus::SetStatus(const QString& text)
{
    if (view_) view_->SetStatus(text);
}

void TEditorStatus::SetInfo(const QString& text)
{
    if (view_) view_->SetInfo(text);
}

void TEditorStatus::Hide()
{
    if (!showing_) return;
    // Cleared first, so a repeated Hide, as from the destructor, returns at once.
    showing_ = false;
    qApp->removeEventFilter(this);
    view_.reset();
    cancel_ = nullptr;
    if (!editor_) return;
    const bool listCanFocus = sourceList_ && sourceList_->isVisibleTo(editor_) && sourceList_->isEnabledTo(editor_) &&
                              sourceList_->focusPolicy() != Qt::NoFocus;
    const TStatusEnd end = StatusEnd(editor_->isVisible(), listCanFocus);
    // Comes before raising and focusing, because a disabled window's widgets cannot take the
    // focus.
    if (end.EnableEditor) editor_->setEnabled(true);
    if (end.RaiseEditor && editor_->isVisible()) {
        editor_->raise();
        editor_->activateWindow();
    }
    if (end.FocusSourceList) sourceList_->setFocus(Qt::OtherFocusReason);
}

bool TEditorStatus::eventFilter(QObject* watched, QEvent* event)
{
    // The editor keeps the keyboard while it waits, disabled: Escape
    // typed there is the window's Cancel.
    if (event->type() == QEvent::KeyPress && cancel_ && editor_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == editor_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Run from a copy, as the action may call Show or Hide, which replace cancel_ while it is
        // still running.
        const std::function<void()> cancel = cancel_;
        cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvasta
