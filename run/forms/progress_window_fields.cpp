// What the progress window shows: its texts, counts and bars, set by the
// run through these properties.
#include "run/forms/progress_window.h"

#include "run/forms/run_dialogs.h"
#include "run/forms/run_tray.h"

#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
namespace corvasta {

// Keeps the caller's title in ownTitle_ as well as showing it, because ShowTitle builds the shown
// title from that copy. Building on windowTitle() instead would add the total and destination to a
// text that already holds them.
void TZeigFortschritt::SetTitel(const QString& Value)
{
    ownTitle_ = Value;
    setWindowTitle(Value);
}

// Copies the two values under the lock and composes the title after releasing it, so a run that is
// setting values never waits on window calls.
void TZeigFortschritt::ShowTitle()
{
    int total = 0;
    QString dest;
    {
        std::lock_guard lock(mutex_);
        total = UpdateStatus_.Total;
        dest = UpdateStatus_.Dest;
    }
    const QString title = ProgressWindowTitle(
        ownTitle_, QGuiApplication::applicationState() == Qt::ApplicationActive, total, dest);
    // Called again with nothing changed, this leaves the window alone.
    if (title != windowTitle()) setWindowTitle(title);
}

// Writes straight to the label, unlike the setters below that only store a value under mutex_, so
// it belongs on the window's thread. The flag stops Retranslate from replacing the caller's text
// with "Dest.:".
void TZeigFortschritt::SetDescription(const QString& Value)
{
    descFromCaller_ = true;
    laDesc_->setText(Value);
}

void TZeigFortschritt::SetDestination(const QString& Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Dest = Value;
}

void TZeigFortschritt::SetPrompt(const QString& Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Hinweis = Value;
}

// Puts free text in place of an action's own text; an empty hint keeps what is there. Resetting
// FAction to acNone makes the next SetAction with a real action count as a change, even if it is
// the one set before the hint, so its text returns.
void TZeigFortschritt::SetActionHint(const QString& Value)
{
    if (Value.isEmpty()) return;
    std::lock_guard lock(mutex_);
    UpdateStatus_.Action = Value;
    UpdateStatus_.FAction = acNone;
}

// The caller must already hold mutex_, as SetAction does. An unchanged action returns early, so
// SetAction(acNone) right after a hint leaves the hint standing.
void TZeigFortschritt::SetActionLocked(TFileAction Value)
{
    if (Value == UpdateStatus_.FAction) return;
    UpdateStatus_.FAction = Value;
    UpdateStatus_.Action = ActionTextOf(Value, UpdateStatus_.Action);
}

void TZeigFortschritt::SetAction(TFileAction Value)
{
    std::lock_guard lock(mutex_);
    SetActionLocked(Value);
}

// Expects mutex_ to be held. Subject is derived from the source type here, and only when the type
// changes, so the two stay in step.
void TZeigFortschritt::SetSourceTypeLocked(TSourceSelection Value)
{
    if (Value == UpdateStatus_.FSource) return;
    UpdateStatus_.FSource = Value;
    UpdateStatus_.Subject = SourceTypeText(Value);
}

void TZeigFortschritt::SetSourceType(TSourceSelection Value)
{
    std::lock_guard lock(mutex_);
    SetSourceTypeLocked(Value);
}

void TZeigFortschritt::SetSpeed(const QString& Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Speed = Value;
}

// Elapsed time never runs backwards: after 5000, a late report of 4000 is dropped and the text for
// 5000 stays. The text is made before the lock is taken, to hold it briefly.
void TZeigFortschritt::SetElapsedTime(int64_t Milliseconds)
{
    const QString text = ElapsedTimeText(Milliseconds);
    std::lock_guard lock(mutex_);
    if (Milliseconds < UpdateStatus_.ElapsedMs) return;
    UpdateStatus_.ElapsedMs = Milliseconds;
    UpdateStatus_.ElapsedTime = text;
}

void TZeigFortschritt::SetStepStyle(TNewProgressBarStyle Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.StepStyle = Value;
}

TNewProgressBarStyle TZeigFortschritt::StepStyle() const
{
    std::lock_guard lock(mutex_);
    return UpdateStatus_.StepStyle;
}

// Held to 0 to 100, so 130 is stored as 100 and -5 as 0.
void TZeigFortschritt::SetStepProgress(int Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Single = std::clamp(Value, 0, 100);
}

void TZeigFortschritt::SetStepAmount(int64_t Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.FSize = Value;
}

// LastTotal keeps the value as given, while Total holds what RunningTotal makes of it.
// SetTempTotalProgress counts from LastTotal.
void TZeigFortschritt::SetTotalProgress(int Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Total = RunningTotal(Value);
    UpdateStatus_.LastTotal = Value;
}

// Adds to LastTotal without changing it, so repeated calls don't pile up: with LastTotal at 40,
// values of 5 and then 8 pass 45 and then 48 to RunningTotal, not 53.
void TZeigFortschritt::SetTempTotalProgress(int Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.Total = RunningTotal(UpdateStatus_.LastTotal + Value);
}

void TZeigFortschritt::SetTotalAmount(const QString& Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.TotAmount = Value;
}

void TZeigFortschritt::SetPauseEnabled(bool Value)
{
    std::lock_guard lock(mutex_);
    UpdateStatus_.PauseEnabled = Value;
}

void TZeigFortschritt::TrayProgress(const QString& name, int percent)
{
    {
        std::lock_guard lock(mutex_);
        trayName_ = name;
        trayPercent_ = percent;
        // A run reports far more often than the icon can show: one call
        // waits on the window's thread and takes the latest values.
        if (std::exchange(trayPending_, true)) return;
    }
    // Queued to the window's thread, since the caller may be on another. With the window as
    // context, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QString shownName;
            int shownPercent = 0;
            {
                // The flag is cleared under the same lock that copies the values. A report
                // arriving later then queues a new call; clearing it separately could lose the
                // last report.
                std::lock_guard lock(mutex_);
                shownName = trayName_;
                shownPercent = trayPercent_;
                trayPending_ = false;
            }
            // Runs after the lock is released, so reporting threads don't wait for the tray.
            ShowRunTrayProgress(shownName, shownPercent);
        },
        Qt::QueuedConnection);
}

QString TZeigFortschritt::TaskDescription() const
{
    return TaskDesc;
}

int TZeigFortschritt::SingleValue() const
{
    std::lock_guard lock(mutex_);
    return UpdateStatus_.Single;
}

int TZeigFortschritt::TotalValue() const
{
    std::lock_guard lock(mutex_);
    return UpdateStatus_.Total;
}

}  // namespace corvasta
