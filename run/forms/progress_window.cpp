/*
 * Takes the progress window through one operation and its ending. Begin crosses to the window's
 * thread, where ShowWindow resets the display and starts the update timer; from then on progress
 * texts and numbers go into UpdateStatus_ under mutex_, and UpdateView copies them to the widgets.
 * ShowFinalStatus hands over to ShowStatus, which may wait in a nested event loop until
 * SetCloseWin ends it, and which returns the closing code. Dialogs and buttons share FLockStatus:
 * 1 makes the buttons do nothing, 2 turns Cancel into the end of a wait. PrepareRun comes before
 * Begin, which opens the window with what it stored.
 */
#include "run/forms/progress_window.h"

#include "run/forms/run_dialogs.h"
#include "run/log_service.h"

#include "foundation/display_texts.h"
#include "foundation/forms/hide_once_managed.h"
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
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace corvasta {

// --- The window --------------------------------------------------------------------------

template <class F>
void TZeigFortschritt::OnWindowThreadWait(F&& f)
{
    // A blocking queued call to the caller's own thread would deadlock, so on the window's thread
    // f runs directly.
    if (OnWindowThread()) {
        WaitForCancelQuestion();
        f();
        return;
    }
    // Capturing f by reference is sound only because the call blocks: the caller's frame, and the
    // locals that f writes its answer to, outlive the lambda.
    QMetaObject::invokeMethod(
        this,
        [this, &f] {
            WaitForCancelQuestion();
            f();
        },
        Qt::BlockingQueuedConnection);
}


TZeigFortschritt::TZeigFortschritt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZeigFortschritt"));
    // Minimise and maximise, but no close box: a run ends through Cancel.
    // Started from a window, it is that window's dialog: the window manager
    // keeps it, and the questions it owns, above that window however that
    // window is raised (a click on it while a question waits). Raising it
    // ourselves does not hold: the window manager stacks the window it
    // raises last on top. Only a dialog is marked as standing for its
    // window on X; a run without a window is a window of its own.
    setWindowFlags((parent ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    BuildLayout();

    tmUpdate_ = new QTimer(this);
    tmUpdate_->setObjectName(QStringLiteral("tmUpdate"));
    tmUpdate_->setInterval(100);
    // Ticks while the window is hidden or AutoUpdate is off are dropped. Nothing is lost by that,
    // as the snapshot keeps the latest values for the next UpdateView.
    connect(tmUpdate_, &QTimer::timeout, this, [this] {
        if (!isVisible() || !AutoUpdate) return;
        UpdateView();
        ShowTitle();
    });
    // Both timers have to exist before ResetDisplay runs below, because it stops tmWait_.
    tmWait_ = new QTimer(this);
    tmWait_->setObjectName(QStringLiteral("tmWait"));
    tmWait_->setInterval(1000);
    connect(tmWait_, &QTimer::timeout, this, &TZeigFortschritt::CountDown);

    FileLabel_->clear();
    ActionLabel_->clear();
    HinweisLabel_->clear();
    ActWidth = rgAction_->sizeHint().width();
    ActHeight = rgAction_->sizeHint().height();
    resize(DefWidth, height());
    ResetDisplay();
    rgAction_->setVisible(false);
    FitHeight();
}

TZeigFortschritt::~TZeigFortschritt() = default;

bool TZeigFortschritt::OnWindowThread() const
{
    return QThread::currentThread() == thread();
}

// Returns the snapshot and the widgets to the state before a run. Three settings survive the fresh
// TUpdateStatus: which line comes first, whether the first line is still free, and the bar style.
// Everything else goes, the destination included, so callers write their own values after this
// call.
void TZeigFortschritt::ResetDisplay()
{
    {
        std::lock_guard lock(mutex_);
        const bool swapped = UpdateStatus_.SwappedStatus;
        const bool useFirst = UpdateStatus_.UseFirstStatus;
        const TNewProgressBarStyle style = UpdateStatus_.StepStyle;
        UpdateStatus_ = TUpdateStatus{};
        UpdateStatus_.SwappedStatus = swapped;
        UpdateStatus_.UseFirstStatus = useFirst;
        UpdateStatus_.StepStyle = style;
    }
    EinzelBalken_->SetPosition(0);
    GesamtBalken_->SetPosition(0);
    TotalLabel_->setText(Tr("Total:"));
    for (QLabel* l : {StatusLabel1_, StatusLabel2_}) {
        l->setPalette(QPalette());
        l->clear();
    }
    StatusLabel2_->setVisible(true);
    tmWait_->stop();
    CloseCount = 0;
    FileLabel_->clear();
    ActionLabel_->clear();
    SpeedLabel_->clear();
    HinweisLabel_->setVisible(true);
    HinweisLabel_->clear();
    HinweisLabel_->setToolTip(QString());
    // The remembered prompt has to go together with the label's text. If it stayed, a next run
    // starting with the same path would compare equal in UpdateView and the label would remain
    // empty.
    lastPrompt_.clear();
    // The default Most of -1 matches no screen width, so ShowStatusLine fits the next text anew
    // even if it equals the one just cleared.
    for (TStatusLineShown& shown : statusShown_) shown = {};
    ShowFailureRows({});
    Button_->setText(Tr("Cancel"));
    ButtonIsCancel = true;
    Button_->setDefault(false);
    Button_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
}

// Runs on the window's thread. The order matters around ResetDisplay: Swapped goes in before it,
// because it is kept, while Dest and the bar style are written after it.
void TZeigFortschritt::ShowWindow(TRunControl* Owner, const QString& Task, const QString& Desc, const QString& Dest,
                                  TProgressOptions AOptions, int SelectedAction, int Wait, bool Swapped)
{
    setResult(0);
    FHandle = Owner;
    CloseWin = false;
    outcomeTold_ = false;
    SetTitel(RunWindowTitle(Task));
    TaskDesc = Task;
    // The runs name their kind in the language of the moment.
    static const char* const TaskKinds[] = {N_("Backup task"), N_("Restore task"), N_("Verify task"),
                                            N_("Cleanup task")};
    // The caption is split so that the kind can be translated again later. With English texts,
    // "Backup task: Photos" gives the kind "Backup task" and the rest "Photos"; a caption without
    // a known prefix leaves titleKind_ null.
    titleKind_ = nullptr;
    for (const char* kind : TaskKinds) {
        const QString prefix = Tr(kind) + QLatin1String(": ");
        if (!Task.startsWith(prefix)) continue;
        titleKind_ = kind;
        titleRest_ = Task.mid(prefix.size());
        break;
    }
    SetDescription(Desc);
    {
        std::lock_guard lock(mutex_);
        UpdateStatus_.SwappedStatus = Swapped;
    }
    FilePercentLabel_->clear();
    TotalPercentLabel_->clear();
    FilePercentLabel_->setVisible(true);
    TotalPercentLabel_->setVisible(true);
    Stopped = false;
    Paused = false;
    IsBackup = AOptions.Contains(poBackup);
    IsAutoTask = AOptions.Contains(poAutoTask);
    SelAction = SelectedAction;

    rgAction_->setVisible(AOptions.Contains(poAction));
    // isVisibleTo(this) is asked because the window itself may still be hidden, when isVisible()
    // would be false for each child. A preselection outside 0 to 4, or a hidden group, checks item
    // 0, while SelAction keeps the caller's value for ChosenAction.
    const int item = rgAction_->isVisibleTo(this) && SelAction >= 0 && SelAction <= 4 ? SelAction : 0;
    rgActionItems_->button(item)->setChecked(true);

    ViewLog_->setVisible(false);
    cbRepeat_->setVisible(false);
    PauseBtn_->setIcon(style()->standardIcon(QStyle::SP_MediaPause, nullptr, this));
    NamePauseBtn();
    PauseBtn_->setVisible(AOptions.Contains(poPause));
    PauseBtn_->setEnabled(true);
    MinimizeBtn_->setVisible(AOptions.Contains(poMinimize));

    ResetDisplay();
    {
        std::lock_guard lock(mutex_);
        UpdateStatus_.Dest = Dest;
        UpdateStatus_.StepStyle = npsNormal;
    }
    EinzelBalken_->SetStyle(npsNormal);
    FitHeight();

    Button_->setEnabled(true);
    tmUpdate_->start();
    // With a negative Wait the run goes on without its window: AutoUpdate is not switched on and
    // nothing is shown, but the reports still fill the snapshot.
    if (Wait < 0) return;
    UpdateView();
    AutoUpdate = true;
    IsActive = true;
    ShowNoActivate();
}

void TZeigFortschritt::PlaceWindow()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return;
    FitHeight();
    // Before the window is first shown its frame may not be known yet, so the size used is at
    // least that of the window's contents.
    const QSize frame = frameGeometry().size().expandedTo(size());
    // One monitor and several monitors have a remembered position each, so that unplugging a
    // screen does not overwrite the place used with it. A saved point that lies on no monitor
    // falls back to the first screen.
    const QPoint saved = screens.size() == 1 ? Pos1 : Pos2;
    QScreen* screen = screens.size() == 1 ? screens.front() : MonitorAt(saved);
    if (!screen) screen = screens.front();
    const QRect area = screen->availableGeometry();
    move(InstanceNr > 0 ? TiledWindowPos(InstanceNr, frame, area) : ProgressWindowPos(saved, frame, area));
}

void TZeigFortschritt::ShowNoActivate()
{
    // Only a hidden window is placed. One that is already on the screen stays where the user moved
    // it.
    if (!isVisible()) PlaceWindow();
    Minimized = false;
    UpdateView();
    show();
}

void TZeigFortschritt::SetTopmost(bool on)
{
    // A shown window changes through its native window and stays mapped:
    // new widget flags would hide it and show it again, and a key pressed
    // meanwhile (the Return for the Done the closing display offers next)
    // would be lost while the window manager maps it anew.
    if (QWindow* native = windowHandle(); native && isVisible()) {
        if (native->flags().testFlag(Qt::WindowStaysOnTopHint) != on) native->setFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    // A hidden window gets the flag on the widget, where a native window created later picks it
    // up. If a native window exists already, the flag is set there as well.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on) setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* native = windowHandle()) native->setFlag(Qt::WindowStaysOnTopHint, on);
}

void TZeigFortschritt::UpdatePrompt(TSourceSelection ASource, const QString& AHint, const QString& APrompt,
                                    int64_t FileSize)
{
    {
        // Source, action, size and path change under one lock, so UpdateView cannot show the path
        // of one item with the size of another. An empty hint leaves the current action text
        // standing.
        std::lock_guard lock(mutex_);
        SetSourceTypeLocked(ASource);
        if (!AHint.isEmpty()) {
            UpdateStatus_.Action = AHint;
            UpdateStatus_.FAction = acNone;
        }
        UpdateStatus_.FSize = FileSize;
        UpdateStatus_.Hinweis = APrompt;
    }
    // From another thread nothing is drawn here; the update timer shows the new item at its next
    // tick.
    if (OnWindowThread() && isVisible()) UpdateView();
}

void TZeigFortschritt::WriteStatus(int Index, const QString& AText)
{
    std::lock_guard lock(mutex_);
    TUpdateStatus& u = UpdateStatus_;
    // Example with unswapped lines: index 2 comes first and lands in Status1, because the first
    // line is still free. Index 1 then overwrites Status1 and clears UseFirstStatus, and from
    // there on index 2 goes to Status2.
    if (Index == (u.SwappedStatus ? 2 : 1)) {
        u.Status1 = AText;
        u.UseFirstStatus = false;
    } else if (u.UseFirstStatus) {
        u.Status1 = AText;
    } else {
        u.Status2 = AText;
    }
}

void TZeigFortschritt::UpdateView()
{
    // The widgets are filled from a copy, so the lock is held only for the copying and a reporting
    // thread does not wait while texts are measured and painted.
    TUpdateStatus u;
    {
        std::lock_guard lock(mutex_);
        u = UpdateStatus_;
    }
    FileLabel_->setText(u.Subject);
    ActionLabel_->setText(u.Action);
    ShowStatusLine(0, StatusLabel1_, u.Status1);
    ShowStatusLine(1, StatusLabel2_, u.Status2);
    SpeedLabel_->setText(SpeedTimeText(u.Speed, u.ElapsedTime));

    if (EinzelBalken_->Style() != u.StepStyle) EinzelBalken_->SetStyle(u.StepStyle);
    EinzelBalken_->SetPosition(u.Single);
    FilePercentLabel_->setText(FilePercentText(u.Single, u.FSize, u.FAction));
    GesamtBalken_->SetPosition(u.Total);
    TotalPercentLabel_->setText(u.TotAmount.isEmpty() ? QString()
                                                      : QString::number(u.Total) + QLatin1Char('%') + Tr(" of ") +
                                                            u.TotAmount);
    // While the run is paused the snapshot must not switch the button off, as it is also the one
    // that continues the run. Once the button reads "Done" the pause button no longer matters.
    if (FHandle && !Paused && ButtonIsCancel) PauseBtn_->setEnabled(u.PauseEnabled);

    const QFontMetrics zm = ZielLabel_->fontMetrics();
    // The room runs from the label's left edge to the right end of the bar. The label's own width
    // would not do, since it depends on the text it shows. At least 20 pixels are assumed, also
    // for a layout that has no real size yet.
    const int destWidth = std::max(20, EinzelBalken_->geometry().right() - ZielLabel_->x());
    ZielLabel_->setText(
        ShortenPathToWidth(u.Dest, [&zm](const QString& s) { return zm.horizontalAdvance(s); }, destWidth));

    // The item's path, shortened anew only when it or the room changed.
    const int room = std::max(20, EinzelBalken_->width() - FilePercentLabel_->sizeHint().width() - 10);
    if (u.Hinweis != lastPrompt_ || room != lastPromptWidth_) {
        lastPrompt_ = u.Hinweis;
        lastPromptWidth_ = room;
        const QFontMetrics fm = HinweisLabel_->fontMetrics();
        const QString shown = ShortenPromptPath(
            u.Hinweis, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, room);
        HinweisLabel_->setText(shown);
        HinweisLabel_->setToolTip(shown == u.Hinweis ? QString() : u.Hinweis);
    }

    // The window is not put on top while a dialog holds the lock, which could cover that dialog,
    // nor while it is minimised.
    if (isVisible() && LockStatus() == 0 && !Minimized && ShowOnTop) SetTopmost(true);
}

// Turns the window into the closing display and returns the closing code. Runs on the window's
// thread and, when a wait is decided, comes back only after the display has been closed; events
// are still handled meanwhile.
int TZeigFortschritt::ShowStatus(TResultStatus Mode, const QString& Hinweis, const QString& AStatus1,
                                 const QString& AStatus2, uint32_t AColor, int Wait)
{
    setResult(0);
    tmUpdate_->stop();
    // The end is shown under the window's own title.
    setWindowTitle(ownTitle_);
    IsActive = true;
    // With AutoUpdate off, CloseStatus may end the wait, and reject closes the window instead of
    // asking whether to cancel.
    AutoUpdate = false;
    FLockStatus = 0;
    {
        std::lock_guard lock(mutex_);
        // Only a run that did everything fills the bar; any other keeps the
        // share it reached.
        if (Mode == psOK) UpdateStatus_.Total = 100;
        SetSourceTypeLocked(ssNoSrc);
        SetActionLocked(acNone);
        if (!Hinweis.isEmpty()) {
            UpdateStatus_.Action = Hinweis;
            UpdateStatus_.FAction = acNone;
        }
        UpdateStatus_.Status1 = AStatus1;
        // An empty second status keeps the last second line the run wrote.
        if (!AStatus2.isEmpty()) UpdateStatus_.Status2 = AStatus2;
    }
    HinweisLabel_->setVisible(false);
    TotalLabel_->setText(Tr("Status:"));
    QPalette colored;
    colored.setColor(QPalette::WindowText, ColorFromValue(AColor));
    StatusLabel1_->setPalette(colored);
    StatusLabel2_->setPalette(colored);
    UpdateView();
    {
        std::lock_guard lock(mutex_);
        // ResetDisplay carries this flag over, so it is set back here. Otherwise the next run's
        // texts for the other line would skip the first line although nothing was written there
        // yet.
        UpdateStatus_.UseFirstStatus = true;
        UpdateStatus_.Single = 0;
    }
    EinzelBalken_->SetPosition(0);
    // What failed and why, here where the person looks: the count alone
    // sends them to the log.
    ShowFailureRows(std::exchange(failureRows_, QStringList()));

    PauseBtn_->setVisible(false);
    MinimizeBtn_->setVisible(false);
    Button_->setText(Tr("Done"));
    ButtonIsCancel = false;
    Button_->setEnabled(true);
    Button_->setDefault(true);
    const QStyle::StandardPixmap icon = Mode == psCancel                        ? QStyle::SP_DialogCancelButton
                                        : Mode == psError || Mode == psWarning ? QStyle::SP_MessageBoxWarning
                                                                                : QStyle::SP_DialogApplyButton;
    Button_->setIcon(style()->standardIcon(icon, nullptr, this));

    // An action picked during the run happens after the usual wait, so that
    // nobody has to be there for it.
    if (Mode != psCancel && Wait >= 0 && rgAction_->isVisibleTo(this) && rgActionItems_->checkedId() > 0 &&
        SelAction == 0)
        Wait = ProgramSettings.ViewSettings.AutoWaitTime;

    if (ProgramSettings.ViewSettings.PlaySound && SoundOn) QApplication::beep();

    // Wait says whether the display stays until it is closed, Countdown how many seconds that may
    // take at most. Without Wait the whole block with the event loop is passed over and the code
    // is returned at once.
    const TEndWait decision = EndOfRunWait(Mode, Wait, KeepFailed);
    if (decision.Wait && decision.Countdown > 0) {
        CloseCount = decision.Countdown;
        Button_->setText(Tr("Done") + QStringLiteral(" (%1 s)").arg(CloseCount));
        tmWait_->start();
    }
    // Both are cleared before the wait, so the closing code reflects only what is chosen during
    // this display.
    ShowLog = false;
    cbRepeat_->setChecked(false);

    if (decision.Wait) {
        const bool countdown = decision.Countdown > 0;
        // The log and repeat choices appear only when the display waits without a limit. During a
        // countdown they stay hidden, and repeating is not offered after a run that ended with
        // psOK.
        ViewLog_->setVisible(!countdown);
        cbRepeat_->setVisible(!countdown && Mode != psOK);
        FitHeight();
        if (!isVisible()) ShowNoActivate();
        if (!countdown) SetTopmost(true);
        CloseWin = false;
        // The nested loop keeps the window alive while this call waits. waitLoop_ lets SetCloseWin
        // quit it from the button, the countdown or CloseStatus, and it has to be null again
        // before CloseWindow, which calls SetCloseWin too.
        QEventLoop loop;
        waitLoop_ = &loop;
        loop.exec();
        waitLoop_ = nullptr;
        IsActive = false;
        CloseWindow();
    }

    // The window may be hidden by now. ChosenAction still sees the action group, because
    // isVisibleTo(this) does not depend on whether the window itself is shown.
    const int code = EndOfRunClosingCode(cbRepeat_->isChecked(), Mode, ChosenAction(), ShowLog);
    outcomeTold_ = true;
    ResetDisplay();
    tmWait_->stop();
    // Undoes the topmost state that an unlimited wait set, unless ShowOnTop asks for it anyway.
    SetTopmost(ShowOnTop);
    return code;
}

void TZeigFortschritt::CountDown()
{
    // A count of 3 shows 2, 1 and 0 at its three ticks and closes at the last, three seconds after
    // the start.
    --CloseCount;
    Button_->setText(Tr("Done") + QStringLiteral(" (%1 s)").arg(std::max(CloseCount, 0)));
    // A countdown that starts at 0 closes at its first tick.
    if (CloseCount <= 0) {
        tmWait_->stop();
        SetCloseWin();
    }
}

int TZeigFortschritt::ChosenAction() const
{
    // Without the choice on the window, the caller's preselection stands.
    return rgAction_->isVisibleTo(this) ? rgActionItems_->checkedId() : SelAction;
}

int TZeigFortschritt::Terminate()
{
    int code = 0;
    // The code is read on the window's thread, since ChosenAction looks at widgets; the blocking
    // call makes it ready before the return.
    OnWindowThreadWait([this, &code] {
        code = ActionToModalResult(ChosenAction());
        tmUpdate_->stop();
        AutoUpdate = false;
        ResetDisplay();
        if (isVisible()) CloseWindow();
    });
    return code;
}

void TZeigFortschritt::CloseStatus()
{
    // AutoUpdate is on from ShowWindow until ShowStatus or Terminate, so during that stretch this
    // call has no effect.
    if (!AutoUpdate) SetCloseWin();
}

void TZeigFortschritt::SetCloseWin()
{
    // This only signals the end. Hiding the window is left to CloseWindow, which ShowStatus calls
    // once its loop has returned.
    CloseWin = true;
    if (waitLoop_) waitLoop_->quit();
}

void TZeigFortschritt::CloseWindow()
{
    // pos() is taken only from a visible window, so a second call after hiding does not replace
    // the remembered place. Parallel instances are tiled, and their positions are not written to
    // the settings.
    if (isVisible()) {
        if (QGuiApplication::screens().size() <= 1) Pos1 = pos();
        else Pos2 = pos();
        if (InstanceNr <= 0) SaveToIni();
    }
    SetCloseWin();
    // A short run may end before the window manager took the window on.
    HideOnceManaged(this);
}

void TZeigFortschritt::reject()
{
    // While a dialog of the run is open, a request to close the window, such as the Escape key, is
    // ignored.
    if (LockStatus() == 1) return;
    // While a run lasts, closing the window is pressing Cancel.
    if (ButtonIsCancel && AutoUpdate) {
        ButtonClick();
        return;
    }
    CloseWindow();
}

void TZeigFortschritt::ButtonClick()
{
    // The same button has three roles, tested in this order: "Done" ends the closing display, lock
    // status 2 ends a wait of the run without a question, and otherwise it asks whether to cancel.
    // A second click while the question is open does nothing.
    if (LockStatus() == 1 || cancelQuestion_) return;
    if (!ButtonIsCancel) {
        SetCloseWin();
        return;
    }
    if (LockStatus() == 2) {
        if (FHandle) FHandle->StopWaiting();
        return;
    }
    // The run holds still while the question is open.
    if (FHandle) FHandle->Pause(true);
    tmUpdate_->stop();
    const QPoint at = TopRightPos(Button_);
    // The answers are numbers that AnswerCancelQuestion interprets: 0 cancels the current task, 1
    // cancels all of them, and a negative value goes on with the run.
    TQuestionForm* q;
    if (IsAutoTask) {
        q = new TQuestionForm(this, Tr("Cancel"), Tr("An automatic backup is running!\r\nDo you really want to cancel?"),
                              QStyle::SP_MessageBoxQuestion,
                              {{QStringLiteral("Option0"), Tr("Only current"), 0},
                               {QStringLiteral("Option1"), Tr("Cancel all"), 1},
                               {QStringLiteral("Cancel"), Tr("Continue"), -1}},
                              -1);
    } else {
        q = new TQuestionForm(this, Tr("Confirm"), Tr("Do you really want to cancel the action?"),
                              QStyle::SP_MessageBoxQuestion,
                              {{QStringLiteral("Yes"), Tr("&Yes"), 0}, {QStringLiteral("No"), Tr("&No"), -1}}, -1);
    }
    q->setAttribute(Qt::WA_DeleteOnClose);
    q->adjustSize();
    int x = at.x();
    int y = at.y();
    // Asking for the id creates the native window, so that the question has one before its frame
    // is measured and moved into the work area.
    q->winId();
    AdjustToWorkArea(x, y, q->frameGeometry().width(), q->frameGeometry().height());
    q->move(x, y);
    // The dialog deletes itself on closing, so this plain pointer is valid only until finished;
    // AnswerCancelQuestion sets it to null there. open() returns at once, which leaves this click
    // handler free to end.
    cancelQuestion_ = q;
    connect(q, &QDialog::finished, this, [this](int scope) { AnswerCancelQuestion(scope); });
    q->open();
}

void TZeigFortschritt::AnswerCancelQuestion(int scope)
{
    cancelQuestion_ = nullptr;
    if (scope >= 0) {
        Stopped = true;
        if (FHandle) FHandle->Cancel(scope == 1);
    } else if (FHandle) {
        FHandle->Pause(false);
    }
    // Updates resume only for a run that is still going on. PauseClick disables the button and
    // stops the timer, so a paused run is not restarted here.
    if (ButtonIsCancel && Button_->isEnabled()) tmUpdate_->start();
}

void TZeigFortschritt::PauseClick()
{
    if (LockStatus() == 1 || cancelQuestion_) return;
    Paused = !Paused;
    if (FHandle) FHandle->Pause(Paused);
    NamePauseBtn();
    PauseBtn_->setIcon(style()->standardIcon(Paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause, nullptr, this));
    // Cancel is off during a pause, and the timer follows the button's state: nothing new is
    // expected until the run continues.
    Button_->setEnabled(!Paused);
    if (Button_->isEnabled()) tmUpdate_->start();
    else tmUpdate_->stop();
}

void TZeigFortschritt::MinimizeClick()
{
    if (LockStatus() == 1 || !FHandle) return;
    // Set before minimising, so that an update in between does not put the window on top.
    // changeEvent clears it once the window is restored.
    Minimized = true;
    showMinimized();
}

bool TZeigFortschritt::Confirm(const QString& Msg)
{
    // The former status is put back instead of 0, so a dialog that opens during a wait (status 2)
    // returns the window to that wait. This overload has to run on the window's thread; the one
    // with a TRunQuestion crosses over first.
    const int before = FLockStatus.exchange(1);
    const bool yes = ConfirmDialogAt(CenterPos, Msg);
    FLockStatus = before;
    return yes;
}

// The run blocks until the box is gone. A box that closes by itself stays for at least one second,
// even if the settings' wait is 0 or less.
void TZeigFortschritt::ShowError(const QString& Msg)
{
    OnWindowThreadWait([this, &Msg] {
        const int before = FLockStatus.exchange(1);
        // Modes that do not prompt on errors must never wait for a click.
        if (ErrorPromptsAllowed(runMode_)) ErrorDialog(Msg);
        else TimedErrorDialog(Msg, std::max(1, ProgramSettings.ViewSettings.AutoWaitTime));
        FLockStatus = before;
    });
}

std::optional<QString> TZeigFortschritt::GetPassword(const QString& Title, const QString& Prompt, int MinLength)
{
    const int before = FLockStatus.exchange(1);
    // Without the program's prompt nobody is asked, which the run takes as
    // a cancel.
    std::optional<QString> pwd;
    if (PasswordPrompt) pwd = PasswordPrompt(Title, Prompt, MinLength);
    FLockStatus = before;
    return pwd;
}

void TZeigFortschritt::ShowStatusLine(int line, QLabel* label, const QString& text)
{
    const QScreen* shownOn = screen();
    // On a screen with 1920 available pixels the limit is 1440. A line that needs 600 is shown
    // whole and widens the label to 600; one that needs 1500 loses its middle and gets the full
    // text as its tip.
    const int most = shownOn ? shownOn->availableGeometry().width() * 3 / 4 : 1000;
    TStatusLineShown& last = statusShown_[line];
    // The limit is compared too, so moving the window to another screen fits the same text again.
    if (text == last.Text && most == last.Most) return;
    last = {text, most};
    const QFontMetrics metrics = label->fontMetrics();
    const int need = metrics.horizontalAdvance(text) + 2 * label->margin();
    const QString shown = need <= most ? text : metrics.elidedText(text, Qt::ElideMiddle, most);
    if (label->text() != shown) label->setText(shown);
    const QString tip = shown == text ? QString() : text;
    if (label->toolTip() != tip) label->setToolTip(tip);
    // Wider only: a window that shrank back with every shorter line would
    // jump under the user's eyes.
    const int width = std::min(need, most);
    if (width > label->minimumWidth()) label->setMinimumWidth(width);
}

void TZeigFortschritt::WriteVersion(const QString& AVersion, const QString& AUser)
{
    VersionLabel_->setText(AVersion);
    UserLabel_->setText(AUser);
}

void TZeigFortschritt::UpdateTotalProgress(int Value)
{
    std::lock_guard lock(mutex_);
    // LastTotal is the base that persists between calls: with a base of 20, a Value of 15 makes
    // both it and the shown total 35.
    UpdateStatus_.LastTotal += Value;
    UpdateStatus_.Total = UpdateStatus_.LastTotal;
}

void TZeigFortschritt::LoadFromIni(const QString& AIniName)
{
    FIniName = AIniName;
    if (FIniName.isEmpty()) return;
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
    const QString s = QStringLiteral("StatusWindow");
    // The present values serve as defaults, so a key that is absent leaves its coordinate
    // unchanged.
    Pos1 = {ini.ReadInteger(s, QStringLiteral("Left"), Pos1.x()), ini.ReadInteger(s, QStringLiteral("Top"), Pos1.y())};
    Pos2 = {ini.ReadInteger(s, QStringLiteral("Left2"), Pos2.x()),
            ini.ReadInteger(s, QStringLiteral("Top2"), Pos2.y())};
    const int w = ini.ReadInteger(s, QStringLiteral("Width"), width());
    // A stored width below half the current one is ignored. For a window 570 wide, 285 is accepted
    // and 284 is not.
    if (w >= width() / 2) resize(w, height());
}

void TZeigFortschritt::SaveToIni()
{
    if (FIniName.isEmpty()) return;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
        const QString s = QStringLiteral("StatusWindow");
        ini.WriteInteger(s, QStringLiteral("Top"), Pos1.y());
        ini.WriteInteger(s, QStringLiteral("Top2"), Pos2.y());
        ini.WriteInteger(s, QStringLiteral("Left"), Pos1.x());
        ini.WriteInteger(s, QStringLiteral("Left2"), Pos2.x());
        ini.WriteInteger(s, QStringLiteral("Width"), width());
        ini.UpdateFile();
    } catch (const Exception&) {
        // The position is a convenience; a settings file that cannot be
        // written keeps the old one.
    }
}

void TZeigFortschritt::ResetPosition()
{
    move(50, 50);
}

void TZeigFortschritt::ResetSize()
{
    resize(DefWidth, height());
    FitHeight();
}

void TZeigFortschritt::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The height is fitted again only if the new width changed the number of action columns, so an
    // ordinary resize does not set off another one. Error rows wrap by width, so a change of
    // height alone leaves them as they are.
    const bool was3 = ActionColumns3;
    LayoutActions();
    if (was3 != ActionColumns3) FitHeight();
    if (ErrorList_ && ErrorList_->isVisibleTo(this) && event->size().width() != event->oldSize().width())
        FitFailureRows();
}

void TZeigFortschritt::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) Minimized = false;
    if (event->type() == QEvent::LanguageChange) Retranslate();
}

// --- A run on another thread ----------------------------------------------------------------

void TZeigFortschritt::WaitForCancelQuestion()
{
    // A question of the run, or its end, that arrives while the user is
    // being asked whether to cancel waits for that answer first.
    if (!cancelQuestion_) return;
    // A loop of its own keeps the window's thread handling events; merely blocking here would make
    // the question impossible to answer.
    QEventLoop loop;
    QPointer<QDialog> q = cancelQuestion_;
    // The queued quit arrives after the direct handlers of finished. By the time this returns,
    // AnswerCancelQuestion has told the run the answer and cleared cancelQuestion_.
    connect(q, &QDialog::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (q) loop.exec();
}

void TZeigFortschritt::PrepareRun(TRunControl* Control, TProgressOptions Options, int SelectedAction,
                                  TInteraction Mode)
{
    // These fields have no lock, so they are to be set before the run's thread calls Begin. A new
    // control reaches the buttons only when ShowWindow copies it to FHandle.
    runControl_ = Control;
    // A run that is over leaves the buttons reaching nobody.
    if (!Control) FHandle = nullptr;
    runOptions_ = Options;
    runSelAction_ = SelectedAction;
    runMode_ = Mode;
}

void TZeigFortschritt::Begin(const QString& heading, int waitValue, bool swappedStatus)
{
    // Because the call blocks, reports that the run sends after Begin meet the new snapshot and
    // are not wiped by ResetDisplay. The destination starts empty and follows as a report.
    OnWindowThreadWait([&] {
        ShowWindow(runControl_, heading, Tr("Destination:"), QString(), runOptions_, runSelAction_, waitValue,
                   swappedStatus);
    });
}

std::optional<QString> TZeigFortschritt::EncryptionPassword(const QString& title, const QString& prompt,
                                                            int minLength)
{
    std::optional<QString> pwd;
    OnWindowThreadWait([&] { pwd = GetPassword(title, prompt, minLength); });
    return pwd;
}

std::optional<QString> TZeigFortschritt::StoredPassword(const QString& title, const QString& prompt)
{
    if (!StoredPasswordPrompt) return EncryptionPassword(title, prompt, 0);
    std::optional<QString> pwd;
    OnWindowThreadWait([&] {
        // The installed prompt knows nothing of the lock, so it is held around the call here; on
        // the fallback path GetPassword does the same.
        const int before = FLockStatus.exchange(1);
        pwd = StoredPasswordPrompt(title, prompt);
        FLockStatus = before;
    });
    return pwd;
}

bool TZeigFortschritt::Confirm(TRunQuestion, const QString& text)
{
    bool yes = false;
    OnWindowThreadWait([&] { yes = Confirm(text); });
    return yes;
}

TVolumeAnswer TZeigFortschritt::InsertVolume(const QString& text)
{
    TVolumeAnswer answer = TVolumeAnswer::Cancel;
    OnWindowThreadWait([&] {
        const int before = FLockStatus.exchange(1);
        TQuestionForm q(this, Tr("Backup"), text, QStyle::SP_MessageBoxWarning,
                        {{QStringLiteral("Option0"), Tr("Skip"), 0},
                         {QStringLiteral("Option1"), Tr("Retry"), 1},
                         {QStringLiteral("Cancel"), Tr("Cancel"), -1}},
                        -1);
        q.adjustSize();
        q.winId();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) q.move(CenteredIn(q.frameGeometry().size(), screen->availableGeometry()));
        const int r = q.exec();
        // Only 0 and 1 have a meaning of their own; any other result counts as a cancel.
        answer = r == 0 ? TVolumeAnswer::Skip : r == 1 ? TVolumeAnswer::Retry : TVolumeAnswer::Cancel;
        FLockStatus = before;
    });
    return answer;
}

std::optional<TTimePeriod> TZeigFortschritt::TimeSlot(const TTimePeriod& period)
{
    std::optional<TTimePeriod> r;
    OnWindowThreadWait([&] {
        if (TimeSlotPrompt) r = TimeSlotPrompt(period);
    });
    return r;
}

int TZeigFortschritt::ShowFinalStatus(TResultStatus status, const QString& title, const QString& text,
                                      const QString& status2, int files, int64_t bytes, uint32_t color, int wait)
{
    int code = mrActionNone;
    // Taken here, on the run's thread, the only one that writes the log.
    TLogService* log = failureLog_.load();
    const QStringList rows = log ? FailureRows(log->TakeFailureLines(), MaxFailureRows) : QStringList();
    OnWindowThreadWait([&] {
        // The rows wait in a member until ShowStatus takes them out for its list, which leaves it
        // empty for the next display.
        failureRows_ = rows;
        // The amount has to be set before ShowStatus, whose UpdateView shows it beside the total
        // percentage. After a cancel by the user, or with no files, the amount reported last
        // stays.
        if (files > 0 && !Stopped)
            SetTotalAmount(ProgramSettings.ViewSettings.SizeProgress ? SizeStr(bytes) : FileCountText(files));
        code = ShowStatus(status, title, text, status2, color, wait);
    });
    return code;
}

}  // namespace corvasta
