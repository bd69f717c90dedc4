#pragma once
// Small routines every window uses: keeping a window on the work area of its
// monitor, placing a dialog next to a control, measuring and shortening
// texts, the filter of an open dialog for an extension, sizing a form around
// a control, ending the session, and the code pages a text may be read in.
// They hold no state (apart from the program's main window, which the
// program registers once) and run on the user-interface thread only.
//
// Pixel values are Qt's device-independent pixels; a window's left and top
// are those of its frame, its width and height those of its frame too.
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QLabel;
class QScreen;
class QWidget;

namespace corvasta {

class Logind;

// Multiply, then divide to the nearest integer (halves away from zero), in
// 64 bits; -1 for a zero divisor or a result outside 32 bits.
int MulDiv(int Number, int Numerator, int Denominator);

// --- The program's main window ---------------------------------------------

// The window dialogs centre on when they are given no position. Nothing is
// registered at first; then the primary screen's work area is the centre.
void SetMainForm(QWidget* Form);
QWidget* MainForm();

// --- Monitors, work area and placement -----------------------------------

// The pixel density of a monitor (96 when there is none).
int MonitorDpi(const QScreen* Monitor);
// Value × the monitor's pixels per inch / 96.
int ScaleForMonitor(int Value, const QScreen* Monitor);
// The same for the monitor the form is on.
int ScaleForForm(int Value, const QWidget* Form);

// The monitor that contains Point, else the nearest one; null without any.
QScreen* MonitorAt(QPoint Point);
// The index of the rectangle that contains Point, else of the nearest one;
// -1 for an empty list.
int NearestRectIndex(QPoint Point, const QList<QRect>& Rects);

// Moves a box of Size at Pos onto WorkArea: it ends 20 pixels inside the
// right edge and 30 inside the bottom edge when it sticks out there, and
// begins 20 inside the left and top edges when it starts before them (all
// margins scaled to Dpi). A box wider than the area ends up 20 pixels inside
// its left edge.
QPoint AdjustToArea(QPoint Pos, QSize Size, const QRect& WorkArea, int Dpi);
// The same on the work area of the monitor that contains (X, Y) or is nearest.
void AdjustToWorkArea(int& X, int& Y, int Width, int Height);
// Moves a form onto the work area of its monitor.
void FitFormToWorkArea(QWidget* Form);
// A negative coordinate centres the form on the main window when it is
// shown; otherwise the form goes to Pos (with Above, its bottom edge goes
// there), pulled onto the work area.
void PlaceFormAt(QWidget* Form, QPoint Pos, bool Above = false);
// Pulls a form placed at a point onto the work area of its monitor again
// once it is shown and whenever it is resized or moved (not while a mouse
// button is held): its final size and the window manager's frame are known
// only then. PlaceFormAt does this for the forms it places.
void KeepFormOnWorkArea(QWidget* Form);
// The top-left corner that centres a box of Size on Area.
QPoint CenteredIn(QSize Size, const QRect& Area);
// From a form's show event, before the window manager sees it: a form the
// toolkit sized by default (no taller than two thirds of the screen, word-
// wrapped texts at one line) grows to the height its content asks at its
// width, as far as the work area leaves room beside a title bar. A form
// sized by the program or the user keeps its size; a window manager may
// not take a resize once it has mapped the window.
void SizeToContentBeforeShow(QWidget* Form);
// A form whose content has wrapped texts (their height follows the width)
// gets from the toolkit a least height with those texts at one line: dragged
// down to it, the rest of the content is squeezed below its size. From now
// on the form's least height is what its content needs at its width, as far
// as the work area leaves room beside a title bar, and follows a change of
// width or content.
void KeepMinimumHeightForContent(QWidget* Form);

// --- Texts ---------------------------------------------------------------

// After a form's texts were translated again: the title and the label text
// its caller gave (where given) replace the form's own once more.
void RestoreCallerTexts(QWidget* Window, const QString& Title, QLabel* Label, const QString& Text);

// Lines are separated by a line feed, with or without a carriage return
// before it.
QStringList SplitLines(const QString& Text);
// The width of the widest line; 0 for an empty text.
int MaxTextWidth(const QString& Text, const QFontMetrics& Canvas);
int MaxTextWidthFont(const QString& Text, const QFont& Font);
int TextWidthFont(const QString& Text, const QFont& Font);
// The width of the widest string; 0 for an empty list.
int MaxListWidth(const QStringList& Strings, const QFont& Font);
// 1 + the number of line breaks (an empty text has one line).
int CountLines(const QString& Text);
// A text of at most 3 characters stays. Otherwise: when its first three
// characters and "..." already take MaxWidth or more, those; when the text
// fits, the text; else the text cut from the end until it fits with "...".
QString ShortenToWidth(const QString& S, const std::function<int(const QString&)>& TextWidth, int MaxWidth);
QString ShortenToWidth(const QString& S, const QFontMetrics& Canvas, int MaxWidth);

// --- Scaling for the monitor's resolution --------------------------------

// Qt scales icons, images and item heights to the monitor itself, so these
// do nothing; windows keep calling them where a resolution change would
// otherwise need handling.
inline void ScaleButtonGlyph(QWidget*, int /*OldPPI*/, int /*NewPPI*/) {}
inline void ScaleButtonGlyphs(QWidget*, int /*OldPPI*/, int /*NewPPI*/) {}
inline void ScaleImage(QWidget*, int /*OldPPI*/, int /*NewPPI*/) {}
inline void ScaleComboBoxes(QWidget*, int /*OldPPI*/, int /*NewPPI*/) {}

// --- Open-dialog filters --------------------------------------------------

// Filter holds pairs of description and mask, all separated by "|". The
// 1-based number of the first pair whose mask contains Ext (ignoring case);
// the number of pairs (the last, usually all files) when none does.
int GetFilterIndex(const QString& Filter, const QString& Ext);

// --- Positions next to controls (screen coordinates) ---------------------

QPoint GetCursorPoint();
QPoint GetCursorPointOffset(QPoint Offset);
QPoint TopLeftPos(const QWidget* Control);
QPoint TopLeftPosOffset(const QWidget* Control, QPoint Offset);
QPoint BottomLeftPos(const QWidget* Control);
QPoint BottomLeftPosOffset(const QWidget* Control, QPoint Offset);
QPoint BottomLeftPosXY(const QWidget* Control, int X, int Y);
QPoint TopRightPos(const QWidget* Control);
QPoint TopRightPosOffset(const QWidget* Control, QPoint Offset);
QPoint TopRightPosXY(const QWidget* Control, int X, int Y);
QPoint BottomRightPos(const QWidget* Control);
QPoint BottomRightPosOffset(const QWidget* Control, QPoint Offset);

// --- Form size -------------------------------------------------------------

// The form's client area ends Margin pixels right of and below the control
// (the control's position is taken in its parent).
void FitClientToControl(QWidget* Form, const QWidget* Control, int Margin);
void FitClientWidthToControl(QWidget* Form, const QWidget* Control, int Margin);

// --- Ending the session ----------------------------------------------------

// The flags of the end actions.
inline constexpr uint32_t EWX_LOGOFF = 0x00000000;
inline constexpr uint32_t EWX_SHUTDOWN = 0x00000001;
inline constexpr uint32_t EWX_REBOOT = 0x00000002;
inline constexpr uint32_t EWX_FORCE = 0x00000004;
inline constexpr uint32_t EWX_POWEROFF = 0x00000008;
inline constexpr uint32_t EWX_FORCEIFHUNG = 0x00000010;
inline constexpr uint32_t EWX_HYBRID_SHUTDOWN = 0x00400000;
// The reason given for a planned shutdown (kept for the callers; logind
// takes no reason).
inline constexpr uint32_t SHTDN_REASON_FLAG_PLANNED = 0x80000000;

// With a Prompt, asks it (Yes/No) first; No returns false and does nothing.
// Then logs off (EWX_REBOOT: restarts; EWX_SHUTDOWN, EWX_POWEROFF or
// EWX_HYBRID_SHUTDOWN: powers off; none of these: ends the user's session).
// True when logind accepted the request.
bool ShutdownOrLogOff(const QString& Prompt, uint32_t Flags, uint32_t Reason);
bool ShutdownOrLogOff(const QString& Prompt, uint32_t Flags, uint32_t Reason, const Logind& Session);
// The same question; then restarts (Reboot) or powers off at once.
bool InitiateShutdown(const QString& Prompt, bool Reboot, uint32_t Reason);
bool InitiateShutdown(const QString& Prompt, bool Reboot, uint32_t Reason, const Logind& Session);

// --- Code pages ---------------------------------------------------------------

// A text with a number, as lists of choices carry them.
struct TNumberedItem {
    QString Text;
    int Number = 0;
    friend bool operator==(const TNumberedItem&, const TNumberedItem&) = default;
};

// The code pages texts can be read in, sorted ignoring case: with First, the
// entry " " + First (number 0) that sorts before all; then "<description> -
// (<number>)" carrying the number. False, List untouched, when no code page
// is available.
bool GetCodePageList(QList<TNumberedItem>& List, const QString& First);

}  // namespace corvasta
