/*
 * Builds, places and runs the program's message boxes. The information, error, confirmation and
 * general functions all end in ShowMessageForm, which makes a TMessageForm on the stack, fixes its
 * final size, finds its place and then runs it, either modal without a limit or modeless with a
 * timeout. The answer comes back as the modal result of the button, or as MessageTimeOutResult
 * when the time ran out. Three tables indexed by the button's enum value supply names, captions
 * and results.
 */
#include "foundation/forms/message_dialogs.h"

#include "foundation/forms/window_utils.h"
#include "platform/translation.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>

namespace corvasta {

namespace {

// Takes mbClose as the last button. The tables below follow the enum's order, and std::array
// accepts too few initialisers silently, leaving null pointers or zeros; a new button therefore
// needs an entry at its own position in each of them.
constexpr int ButtonCount = mbClose + 1;

// Object names, the same in every language, unlike the captions.
constexpr std::array<const char*, ButtonCount> ButtonNames = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help", "Close"};

// Stored untranslated; Tr is applied when a box is built, so each box gets the language in force
// at that moment.
constexpr std::array<const char*, ButtonCount> ButtonCaptions = {
    N_("&Yes"),    N_("&No"),         N_("OK"),    N_("Cancel"), N_("&Abort"), N_("&Retry"),
    N_("&Ignore"), N_("&All"),        N_("N&o to All"), N_("Yes to A&ll"), N_("&Help"), N_("&Close")};

// mrNone marks a button that does not close the box: the form connects nothing to it.
constexpr std::array<int, ButtonCount> ButtonResults = {
    mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone, mrClose};

QString TypeCaption(TMsgDlgType type)
{
    switch (type) {
        case mtWarning: return Tr("Warning");
        case mtError: return Tr("Error");
        case mtInformation: return Tr("Information");
        case mtConfirmation: return Tr("Confirm");
        case mtCustom: break;
    }
    // A custom box has no caption of its own kind and carries the program's name.
    return QGuiApplication::applicationDisplayName();
}

// The monitor a centred box appears on.
QScreen* CentreMonitor(TDefaultMonitor monitor)
{
    // Stays null for the other settings, and can be null when no main or active window exists; the
    // primary screen then serves.
    QWidget* window = nullptr;
    if (monitor == dmMainForm) window = MainForm();
    if (monitor == dmActiveForm) window = QApplication::activeWindow();
    if (window && window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

// For dmDesktop the area spans all monitors of the virtual desktop: two screens 1920 wide side by
// side give 3840, so the box is centred on their common border. Without a screen the area is
// empty.
QRect CentreArea(TDefaultMonitor monitor)
{
    const QScreen* screen = CentreMonitor(monitor);
    if (!screen) return {};
    return monitor == dmDesktop ? screen->availableVirtualGeometry() : screen->availableGeometry();
}

// The box itself: icon, text and a row of buttons. Buttons, Escape and the window's frame all
// report through Answer, which is how ShowMessageForm tells an answer from a timeout.
class TMessageForm : public QDialog {
public:
    TMessageForm(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
    {
        setObjectName(QStringLiteral("MessageForm"));
        setWindowTitle(TypeCaption(type));
        hasEscape_ = EscapeButton(buttons, escape_);

        auto* layout = new QVBoxLayout(this);
        auto* body = new QHBoxLayout;
        layout->addLayout(body);
        const QStyle::StandardPixmap icon = MessageTypeIcon(type);
        if (icon != QStyle::SP_CustomBase) {
            auto* image = new QLabel(this);
            image->setObjectName(QStringLiteral("Image"));
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
            image->setAlignment(Qt::AlignTop);
            body->addWidget(image);
        }
        auto* message = new QLabel(msg, this);
        message->setObjectName(QStringLiteral("Message"));
        // Keeps characters such as "<" in a message or file name from being read as markup.
        message->setTextFormat(Qt::PlainText);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Long lines wrap at half the screen's width, which grows to the
        // longest word (a path, say) as far as the screen lets it: a label
        // breaks lines only between words, and cut off a word that did not
        // fit, with what followed it on its line.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->availableGeometry().width() : 1280;
        if (MaxTextWidth(msg, message->fontMetrics()) > screenWidth / 2) {
            int widestWord = 0;
            for (const QString& word : msg.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                widestWord = std::max(widestWord, message->fontMetrics().horizontalAdvance(word));
            message->setWordWrap(true);
            // On a screen 1920 wide, a text measured at more than 960 wraps. Its label is 960
            // wide, or 1202 when the longest word takes 1200, and never more than 1770.
            message->setFixedWidth(std::min(std::max(screenWidth / 2, widestWord + 2), screenWidth - 150));
        }
        body->addWidget(message, 1);

        auto* row = new QHBoxLayout;
        row->addStretch();
        // The buttons stand in the enum's order, whatever order the caller named them in.
        for (int b = 0; b < ButtonCount; ++b) {
            const auto button = static_cast<TMsgDlgBtn>(b);
            if (!buttons.Contains(button)) continue;
            auto* push = new QPushButton(Tr(ButtonCaptions[b]), this);
            push->setObjectName(QString::fromLatin1(ButtonNames[b]));
            // An autoDefault button becomes the default one when it gets the focus; switched off,
            // the default stays with the button chosen here.
            push->setAutoDefault(false);
            if (button == defaultButton) {
                push->setDefault(true);
                push->setFocus();
            }
            const int result = ButtonResults[b];
            // Help has nothing to show and leaves the box open.
            if (result != mrNone) connect(push, &QPushButton::clicked, this, [this, result] { Answer(result); });
            row->addWidget(push);
        }
        row->addStretch();
        layout->addLayout(row);
    }

    // Needed beside result(), which holds a value even when nobody has answered.
    bool Answered() const { return answered_; }

    // Escape presses the cancelling button; without one it does nothing.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (hasEscape_) Answer(ModalResultOf(escape_));
            // Accepted even without an answer: passed on, QDialog would turn Escape into reject,
            // and that into mrCancel.
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    // Closing the window by its frame.
    void reject() override { Answer(mrCancel); }

private:
    void Answer(int result)
    {
        answered_ = true;
        // Hides the box and emits finished, which ends the event loop of a timed box.
        done(result);
    }

    bool hasEscape_ = false;
    TMsgDlgBtn escape_ = mbCancel;
    bool answered_ = false;
};

// Widgets need a QApplication and may be used only in its thread. The first test also guards the
// second, which goes through the instance.
bool CanShowWindows()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QStyle::StandardPixmap MessageTypeIcon(TMsgDlgType type)
{
    switch (type) {
        case mtWarning: return QStyle::SP_MessageBoxWarning;
        case mtError: return QStyle::SP_MessageBoxCritical;
        case mtInformation: return QStyle::SP_MessageBoxInformation;
        case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
        case mtCustom: break;
    }
    // Stands for no icon; the form then leaves the image out.
    return QStyle::SP_CustomBase;
}

int ModalResultOf(TMsgDlgBtn Button)
{
    // A value past the table gives mrNone, as Help does.
    return Button < ButtonCount ? ButtonResults[Button] : mrNone;
}

// Prefers OK, then Yes. Retry is returned without a look at the set: for Abort and Ignore alone it
// matches no button, and the box has no default.
TMsgDlgBtn DerivedDefaultButton(TMsgDlgButtons Buttons)
{
    if (Buttons.Contains(mbOK)) return mbOK;
    if (Buttons.Contains(mbYes)) return mbYes;
    return mbRetry;
}

// The order decides: Yes, No and Cancel give Cancel, Yes and No give No, and a lone OK gives OK.
// Button is left as it was when the result is false.
bool EscapeButton(TMsgDlgButtons Buttons, TMsgDlgBtn& Button)
{
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (Buttons.Contains(b)) {
            Button = b;
            return true;
        }
    return false;
}

namespace {

// The box; owner, when shown, is the window a box without a position is
// centred on and stays above.
int ShowMessageForm(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                    TMsgDlgBtn DefaultButton, QPoint Pos, int WaitTime, TDefaultMonitor DefaultMonitor,
                    const QWidget* owner)
{
    // Where no box can be shown, the call returns at once, as if the time had run out or the box
    // had been cancelled.
    if (!CanShowWindows()) return WaitTime > 0 ? MessageTimeOutResult : mrCancel;

    TMessageForm form(Msg, DlgType, Buttons, DefaultButton);
    if (!Caption.isEmpty()) {
        form.setWindowTitle(Caption);
        // A dialog takes its width from its contents, not its title; without this a long caption
        // over a short message would be cut off.
        form.setMinimumWidth(form.fontMetrics().horizontalAdvance(Caption) + 50);
    }
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form.adjustSize();
    // The window system's frame counts in the placement; it is known once
    // the window exists.
    form.winId();
    // Owner may be any widget inside a window; its top-level window counts. A hidden one is
    // ignored, and the box is centred by DefaultMonitor.
    const QWidget* ownerWindow = owner && owner->window()->isVisible() ? owner->window() : nullptr;
    // The window manager keeps the box with its window too.
    if (ownerWindow && form.windowHandle() && ownerWindow->windowHandle())
        form.windowHandle()->setTransientParent(ownerWindow->windowHandle());

    // Placed with its final size, so that a box widened for its caption
    // still lies on the work area.
    const QSize size = form.frameGeometry().size();
    // Only two negative coordinates ask for centring; (-10, 200) is a real place, for instance on
    // a monitor to the left.
    if (Pos.x() < 0 && Pos.y() < 0) {
        QPoint at = CenteredIn(size, ownerWindow ? ownerWindow->frameGeometry() : CentreArea(DefaultMonitor));
        // The owner may lie partly off the screen, so a box centred on it has to be brought back.
        // CentreArea is made of available geometry already.
        if (ownerWindow) {
            int x = at.x();
            int y = at.y();
            AdjustToWorkArea(x, y, size.width(), size.height());
            at = QPoint(x, y);
        }
        form.move(at);
    } else {
        int x = Pos.x();
        int y = Pos.y();
        AdjustToWorkArea(x, y, size.width(), size.height());
        form.move(x, y);
        KeepFormOnWorkArea(&form);
    }

    // Zero or a negative time means waiting without a limit.
    if (WaitTime <= 0) {
        form.setWindowModality(Qt::ApplicationModal);
        return form.exec();
    }

    // Modeless, so that timers and the other windows keep being served
    // while nobody answers.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    form.show();
    // WaitTime is in seconds: 30 starts a timer of 30000 ms.
    timeout.start(WaitTime * 1000);
    loop.exec();
    // Asked before the timeout is assumed, since either event may have ended the loop; a given
    // answer counts even if the timer fired as well.
    if (form.Answered()) return form.result();
    form.hide();
    return MessageTimeOutResult;
}

}  // namespace

int ShowMessageDialogEx(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        TMsgDlgBtn DefaultButton, QPoint Pos, int WaitTime, TDefaultMonitor DefaultMonitor)
{
    return ShowMessageForm(Caption, Msg, DlgType, Buttons, DefaultButton, Pos, WaitTime, DefaultMonitor, nullptr);
}

// Centres on Owner's window and waits without a limit; the active window's monitor serves only
// when that window is not visible.
int ShowMessageDialogOver(const QWidget* Owner, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return ShowMessageForm(QString(), Msg, DlgType, Buttons, DerivedDefaultButton(Buttons), CenterPos, 0,
                           dmActiveForm, Owner);
}

int ShowMessageDialogCaptionAt(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                               TMsgDlgButtons Buttons, QPoint Pos, int WaitTime, TDefaultMonitor DefaultMonitor)
{
    return ShowMessageDialogEx(Caption, Msg, DlgType, Buttons, DerivedDefaultButton(Buttons), Pos, WaitTime,
                               DefaultMonitor);
}

int ShowMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return ShowMessageDialogCaptionAt(QString(), Msg, DlgType, Buttons, CenterPos);
}

int ShowMessageDialogAt(QPoint Pos, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return ShowMessageDialogCaptionAt(QString(), Msg, DlgType, Buttons, Pos);
}

bool ConfirmDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ConfirmDialogCaptionDefAt(Pos, Caption, Msg, mbYes, DefaultMonitor);
}

bool ConfirmDialogAt(QPoint Pos, const QString& Msg, TMsgDlgBtn DefaultButton, TDefaultMonitor DefaultMonitor)
{
    return ConfirmDialogCaptionDefAt(Pos, QString(), Msg, DefaultButton, DefaultMonitor);
}

// Only Yes gives true. No, Escape, closing by the frame and a box that could not be shown all
// count as a refusal.
bool ConfirmDialogCaptionDefAt(QPoint Pos, const QString& Caption, const QString& Msg, TMsgDlgBtn DefaultButton,
                               TDefaultMonitor DefaultMonitor)
{
    return ShowMessageDialogEx(Caption, Msg, mtConfirmation, {mbYes, mbNo}, DefaultButton, Pos, 0,
                               DefaultMonitor) == mrYes;
}

bool ConfirmDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ConfirmDialogCaptionDefAt(CenterPos, Caption, Msg, mbYes, DefaultMonitor);
}

bool ConfirmDialog(const QString& Msg, TMsgDlgBtn DefaultButton, TDefaultMonitor DefaultMonitor)
{
    return ConfirmDialogCaptionDefAt(CenterPos, QString(), Msg, DefaultButton, DefaultMonitor);
}

// Gives mrOk for the button and for Escape, mrCancel when the box is closed by its frame or cannot
// be shown.
int InfoDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ShowMessageDialogEx(Caption, Msg, mtInformation, {mbOK}, mbOK, Pos, 0, DefaultMonitor);
}

int InfoDialogAt(QPoint Pos, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return InfoDialogCaptionAt(Pos, QString(), Msg, DefaultMonitor);
}

int InfoDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return InfoDialogCaptionAt(CenterPos, Caption, Msg, DefaultMonitor);
}

int InfoDialog(const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return InfoDialogCaptionAt(CenterPos, QString(), Msg, DefaultMonitor);
}

// The same single OK button and results as the information box, with the error caption and icon.
int ErrorDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ShowMessageDialogEx(Caption, Msg, mtError, {mbOK}, mbOK, Pos, 0, DefaultMonitor);
}

int ErrorDialogAt(QPoint Pos, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ErrorDialogCaptionAt(Pos, QString(), Msg, DefaultMonitor);
}

// WaitTime is in seconds. When nobody answers in time the box goes away and the result is
// MessageTimeOutResult; with zero or less it stays until answered.
int TimedErrorDialog(const QString& Msg, int WaitTime, TDefaultMonitor DefaultMonitor)
{
    return ShowMessageDialogEx(QString(), Msg, mtError, {mbOK}, mbOK, CenterPos, WaitTime, DefaultMonitor);
}

int ErrorDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ErrorDialogCaptionAt(CenterPos, Caption, Msg, DefaultMonitor);
}

int ErrorDialog(const QString& Msg, TDefaultMonitor DefaultMonitor)
{
    return ErrorDialogCaptionAt(CenterPos, QString(), Msg, DefaultMonitor);
}

}  // namespace corvasta
