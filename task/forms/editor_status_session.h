#pragma once
// The editor waiting behind the status window: while it shows, the editor
// takes no input (so nothing changes under the work it waits for); when it
// goes, the editor takes input again, stands in front and its source list
// has the focus. The program minimised shows no window, and the editor
// waits all the same. Escape typed into the waiting editor is the window's
// Cancel, where it has one: the window does not take the keyboard.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace corvasta {

class TEditorStatusView;

class TEditorStatus : public QObject {
public:
    // inEditor: any widget of the editor (its window is the one that
    // waits); sourceList: the control that gets the focus afterwards.
    TEditorStatus(QWidget* inEditor, QWidget* sourceList);
    ~TEditorStatus() override;

    // Shows the window, or updates it when it shows. cancel: what Cancel
    // does (none: the window has no Cancel).
    void Show(const QString& title, const QString& status, std::function<void()> cancel = {});
    void SetStatus(const QString& text);
    void SetInfo(const QString& text);
    void Hide();
    bool Showing() const { return showing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> inEditor_;
    QPointer<QWidget> sourceList_;
    QPointer<QWidget> editor_;
    std::unique_ptr<TEditorStatusView> view_;
    std::function<void()> cancel_;
    bool showing_ = false;
};

}  // namespace corvasta
