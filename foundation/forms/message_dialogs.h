#pragma once
// Every message box of the program: a message with an icon and buttons, at a
// screen point (usually next to the control that caused it) or centred,
// always on top of other windows, and, given a wait time, closing itself so
// that an unattended run never stops at it. Each call builds, shows and
// destroys its own box.
//
// The boxes are called on the user-interface thread only, never from a run's
// worker. Called from any other thread, or in a process that cannot show
// windows, a box is not shown: the result is what it would be if nobody
// answered (the time-out result for a box with a wait time, else mrCancel).
//
// The box's widgets carry object names: the form "MessageForm", the icon
// "Image", the text "Message", the buttons "Yes", "No", "OK", "Cancel",
// "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help", "Close".
#include <QPoint>
#include <QStyle>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QWidget;

namespace corvasta {

// No position: the box is centred.
inline constexpr QPoint CenterPos{-1, -1};

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons, in the order they appear.
enum TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons) bits_ = static_cast<uint16_t>(bits_ | (1u << b));
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (bits_ >> b) & 1u; }
    constexpr bool IsEmpty() const { return bits_ == 0; }

private:
    uint16_t bits_ = 0;
};

// Which monitor a centred box appears on.
enum TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// Results of a box.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// The result of a box with a wait time that nobody answered.
inline constexpr int MessageTimeOutResult = mrOk;

// The standard icon of a message type; SP_CustomBase (no icon) for mtCustom.
QStyle::StandardPixmap MessageTypeIcon(TMsgDlgType type);

// The result a button gives (mrNone for Help, which does not close the box).
int ModalResultOf(TMsgDlgBtn Button);
// OK when the set holds it, else Yes when it holds it, else Retry.
TMsgDlgBtn DerivedDefaultButton(TMsgDlgButtons Buttons);
// The button Escape presses: Cancel, else No, else OK; false when the set
// holds none of them (Escape then does nothing).
bool EscapeButton(TMsgDlgButtons Buttons, TMsgDlgBtn& Button);

// The core. An empty Caption keeps the caption of the message type; a
// caption wider than the box widens it to the caption's width + 50. Pos with
// both coordinates negative centres the box on the monitor DefaultMonitor
// names; any other point is pulled onto the work area of its monitor.
// WaitTime > 0: the box closes itself after that many seconds and the result
// is MessageTimeOutResult. Returns the result of the button pressed; closing
// the box otherwise gives mrCancel.
int ShowMessageDialogEx(const QString& Caption, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        TMsgDlgBtn DefaultButton, QPoint Pos, int WaitTime = 0,
                        TDefaultMonitor DefaultMonitor = dmActiveForm);

int ShowMessageDialogCaptionAt(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                               TMsgDlgButtons Buttons, QPoint Pos, int WaitTime = 0,
                               TDefaultMonitor DefaultMonitor = dmActiveForm);
int ShowMessageDialog(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
int ShowMessageDialogAt(QPoint Pos, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// A question about a window: centred on that window (Owner's) and kept
// above it; centred as without a position when the window is not shown.
int ShowMessageDialogOver(const QWidget* Owner, const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

// Yes/No questions: true exactly when the answer is Yes.
bool ConfirmDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg,
                            TDefaultMonitor DefaultMonitor = dmActiveForm);
bool ConfirmDialogAt(QPoint Pos, const QString& Msg, TMsgDlgBtn DefaultButton = mbYes,
                     TDefaultMonitor DefaultMonitor = dmActiveForm);
bool ConfirmDialogCaptionDefAt(QPoint Pos, const QString& Caption, const QString& Msg, TMsgDlgBtn DefaultButton,
                               TDefaultMonitor DefaultMonitor = dmActiveForm);
bool ConfirmDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
bool ConfirmDialog(const QString& Msg, TMsgDlgBtn DefaultButton = mbYes, TDefaultMonitor DefaultMonitor = dmActiveForm);

// Information and errors with one OK button.
int InfoDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg,
                        TDefaultMonitor DefaultMonitor = dmActiveForm);
int InfoDialogAt(QPoint Pos, const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
int InfoDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
int InfoDialog(const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
int ErrorDialogCaptionAt(QPoint Pos, const QString& Caption, const QString& Msg,
                         TDefaultMonitor DefaultMonitor = dmActiveForm);
int ErrorDialogAt(QPoint Pos, const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
// An error box that closes itself after WaitTime seconds (0: waits for the
// user), for runs that must not wait.
int TimedErrorDialog(const QString& Msg, int WaitTime, TDefaultMonitor DefaultMonitor = dmActiveForm);
int ErrorDialogCaption(const QString& Caption, const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);
int ErrorDialog(const QString& Msg, TDefaultMonitor DefaultMonitor = dmActiveForm);

}  // namespace corvasta
