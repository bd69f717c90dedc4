#pragma once
// A small modeless window that shows what a short operation is doing
// (scanning folders, connecting, counting): a status line, an information
// line, a bar that moves by itself or shows a position, and an optional
// Cancel button. The program keeps one; any part of it shows the window,
// updates it while it works, looks at Stopped between its steps and hides
// the window again.
//
// The window and its setters belong to the window's thread. Stopped may be
// read from any thread, so that a worker counting files can stop when the
// user cancels.
//
// Object names: the window "StatusWindow", StatusLabel, ProgLabel,
// ProgressBar, btnCancel.
#include "foundation/forms/progress_bar.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <atomic>
#include <functional>

class QLabel;
class QPushButton;

namespace corvasta {

class TStatusWindow : public QDialog {
public:
    explicit TStatusWindow(QWidget* parent = nullptr);

    // Shows the window at APos (a negative coordinate centres it on the main
    // window) or, when it is already visible, updates its texts. AInterval
    // > 0: a moving bar stepping every AInterval ms; < 0: a position bar at
    // 0; 0: no bar. The caption changes when Titel is given or the window
    // was hidden; the bar and the place only when it was hidden.
    void ShowStatus(QPoint APos, const QString& Titel, const QString& Stat, bool AllowBreak, int AInterval);

    // The status and information lines, shortened by folders to the bar's width.
    void SetStatus(const QString& Value);
    void SetInfo(const QString& Value);
    // The bar's position, kept in its range.
    void SetProgress(int Value);

    // Set by Cancel, cleared by ShowStatus.
    bool Stopped() const { return stopped_.load(); }
    // Called on the window's thread when Cancel (or Escape) sets Stopped,
    // for work that ends at once rather than at its next look.
    void OnCancel(std::function<void()> handler) { onCancel_ = std::move(handler); }

    TNewProgressBar* Bar() const { return bar_; }

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    void FitHeight(bool allowBreak);
    QString Shortened(const QLabel* label, const QString& text) const;

    QLabel* StatusLabel_;
    QLabel* ProgLabel_;
    TNewProgressBar* bar_;
    QPushButton* btnCancel_;
    std::atomic<bool> stopped_{false};
    std::function<void()> onCancel_;
    void Cancel();
};

}  // namespace corvasta
