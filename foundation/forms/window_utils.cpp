/*
 * Helpers for a program's windows: scaling, placing and sizing forms, measuring texts, finding
 * points beside controls, ending the session and listing code pages. Placement goes from a point
 * to the nearest monitor and then into that monitor's available area, with margins scaled by its
 * DPI. Work that depends on a form's size once shown is left to event filters, which are children
 * of the form and carry a fixed object name; later calls find them by that name to replace them or
 * to avoid a second one. The session functions ask first and then act through a Logind object.
 */
#include "foundation/forms/window_utils.h"

#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/code_pages.h"
#include "platform/logind.h"
#include "platform/user_account.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvasta {

// Computes Number * Numerator / Denominator, rounded to the nearest with halves away from zero: 3
// * 120 / 96 is 3.75 and gives 4, and -3 gives -4. A zero denominator or a result out of range
// gives -1, which a caller cannot tell from a true -1.
int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0) return -1;
    // In 64 bits neither the product nor the change of sign can overflow.
    int64_t a = Number;
    int64_t d = Denominator;
    if (d < 0) {
        a = -a;
        d = -d;
    }
    const int64_t product = a * Numerator;
    // Integer division cuts towards zero, so half the divisor is added in the direction of the
    // product's sign.
    const int64_t result = product < 0 ? (product - d / 2) / d : (product + d / 2) / d;
    if (result > std::numeric_limits<int>::max() || result < -std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(result);
}

// --- The program's main window ---------------------------------------------

namespace {

// The QPointer turns null when the window is destroyed, so MainForm() gives null then and not a
// dangling pointer.
QPointer<QWidget>& MainFormPointer()
{
    static QPointer<QWidget> form;
    return form;
}

}  // namespace

void SetMainForm(QWidget* Form)
{
    MainFormPointer() = Form;
}

QWidget* MainForm()
{
    return MainFormPointer().data();
}

// --- Monitors, work area and placement -----------------------------------

int MonitorDpi(const QScreen* Monitor)
{
    // 96 DPI is the unscaled size; it also stands in for a missing monitor or an unusable reading.
    if (!Monitor) return 96;
    const int dpi = static_cast<int>(std::lround(Monitor->logicalDotsPerInch()));
    return dpi > 0 ? dpi : 96;
}

int ScaleForMonitor(int Value, const QScreen* Monitor)
{
    // A value of 32 becomes 48 on a monitor of 144 DPI.
    return MulDiv(Value, MonitorDpi(Monitor), 96);
}

int ScaleForForm(int Value, const QWidget* Form)
{
    return ScaleForMonitor(Value, Form ? Form->screen() : QGuiApplication::primaryScreen());
}

// A rectangle holding the point wins at once; otherwise the least squared distance to an edge
// does, and the earlier one on a tie. For two 1920 pixel wide screens side by side with their tops
// at 0, the point (1925, -10) is 136 from the first and 100 from the second, so the result is 1.
// An empty list gives -1.
int NearestRectIndex(QPoint Point, const QList<QRect>& Rects)
{
    int best = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < Rects.size(); ++i) {
        const QRect& r = Rects[i];
        if (r.contains(Point)) return i;
        const int64_t dx = Point.x() < r.left() ? r.left() - Point.x() : (Point.x() > r.right() ? Point.x() - r.right() : 0);
        const int64_t dy = Point.y() < r.top() ? r.top() - Point.y() : (Point.y() > r.bottom() ? Point.y() - r.bottom() : 0);
        const int64_t distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QScreen* MonitorAt(QPoint Point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> rects;
    // Filled in the order of screens, because the index found in rects is used on screens.
    for (const QScreen* s : screens) rects.append(s->geometry());
    const int index = NearestRectIndex(Point, rects);
    return index < 0 ? nullptr : screens[index];
}

// Moves a form that crosses an edge back inside, with a margin; one that just touches the edge
// stays. On an area of 1920 x 1040 at 96 DPI, a form of 400 x 300 at (1800, 900) goes to (1500,
// 710).
QPoint AdjustToArea(QPoint Pos, QSize Size, const QRect& WorkArea, int Dpi)
{
    // Edges as Windows has them: right and bottom lie just outside the area.
    const int left = WorkArea.x();
    const int top = WorkArea.y();
    const int right = WorkArea.x() + WorkArea.width();
    const int bottom = WorkArea.y() + WorkArea.height();
    const int margin20 = MulDiv(20, Dpi, 96);
    const int margin30 = MulDiv(30, Dpi, 96);
    int x = Pos.x();
    int y = Pos.y();
    if (x + Size.width() > right) x = right - Size.width() - margin20;
    // Left is tested after right, and top after bottom, so that a form larger than the area keeps
    // its top left corner in view and runs over at the far side.
    if (x < left) x = left + margin20;
    if (y + Size.height() > bottom) y = bottom - Size.height() - margin30;
    if (y < top) y = top + margin20;
    return {x, y};
}

void AdjustToWorkArea(int& X, int& Y, int Width, int Height)
{
    // The top left corner alone decides the monitor. Without a monitor X and Y stay as they are.
    const QScreen* monitor = MonitorAt({X, Y});
    if (!monitor) return;
    const QPoint p = AdjustToArea({X, Y}, {Width, Height}, monitor->availableGeometry(), MonitorDpi(monitor));
    X = p.x();
    Y = p.y();
}

void FitFormToWorkArea(QWidget* Form)
{
    if (!Form) return;
    // The frame is used because move() places a window by its frame, title bar included.
    const QRect frame = Form->frameGeometry();
    int x = frame.x();
    int y = frame.y();
    AdjustToWorkArea(x, y, frame.width(), frame.height());
    Form->move(x, y);
}

QPoint CenteredIn(QSize Size, const QRect& Area)
{
    return {Area.x() + (Area.width() - Size.width()) / 2, Area.y() + (Area.height() - Size.height()) / 2};
}

void SizeToContentBeforeShow(QWidget* Form)
{
    // Qt sets WA_Resized once a size was given explicitly, and such a size is respected. The
    // resize() below sets it too, so a form grown here is not grown again by a later call.
    if (!Form || !Form->isWindow() || Form->testAttribute(Qt::WA_Resized)) return;
    if (Form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QLayout* layout = Form->layout();
    const QScreen* screen = Form->screen();
    if (!layout || !screen) return;
    const int wanted =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(Form->width()) : layout->totalSizeHint().height();
    // The frame is unknown until the window is mapped: a title bar's worth
    // is kept for it.
    const int frame = std::max(Form->frameGeometry().height() - Form->height(), ScaleForMonitor(32, screen));
    const int height = std::min(wanted, screen->availableGeometry().height() - frame);
    // The height is only ever increased; a form already tall enough keeps its size.
    if (height > Form->height()) Form->resize(Form->width(), height);
}

namespace {

// The least height of KeepMinimumHeightForContent, set anew after the form's
// layout took a change of width or content.
class MinimumHeightForContent : public QObject {
public:
    // The form owns the filter as its parent. Apply runs at once, so the least height holds before
    // the first event arrives.
    explicit MinimumHeightForContent(QWidget* form) : QObject(form)
    {
        setObjectName(Name());
        form->installEventFilter(this);
        Apply(form);
    }

    static QString Name() { return QStringLiteral("corvasta-minimum-height-for-content"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The layout has taken the event before a filter sees it.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            Apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void Apply(QWidget* form)
    {
        QLayout* layout = form->layout();
        const QScreen* screen = form->screen();
        if (!layout || !screen || !layout->hasHeightForWidth()) return;
        // A form can still be narrower than its layout allows; the height is then worked out for
        // the width it will get.
        const int width = std::max(form->width(), layout->totalMinimumSize().width());
        const int frame = std::max(form->frameGeometry().height() - form->height(), ScaleForMonitor(32, screen));
        const int needed =
            std::min(layout->totalMinimumHeightForWidth(width), screen->availableGeometry().height() - frame);
        // Setting the minimum can resize the form and bring the filter back here; the comparison
        // ends that round.
        if (needed != form->minimumHeight()) form->setMinimumHeight(needed);
    }
};

// The rectangle a form without a position is centred on: the main window,
// or the primary screen's work area when there is none (or it is the form).
QRect MainFormCentreArea(const QWidget* form)
{
    const QWidget* main = MainForm();
    // A hidden main window counts as none, and a form is not centred on itself.
    if (main && main != form && main->isVisible()) return main->frameGeometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Centres its form on the main window when the form is shown, once: the
// form's final size is known only then.
class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget* form) : QObject(form)
    {
        setObjectName(Name());
        form->installEventFilter(this);
    }

    // Found by its name: the class has no meta-object of its own to find it by.
    static QString Name() { return QStringLiteral("corvasta-centre-on-show"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* form = static_cast<QWidget*>(watched);
            // Removed before the move, so that later showings leave the form where the user put
            // it. The object is still inside its own handler, hence deleteLater() and not delete.
            form->removeEventFilter(this);
            form->move(CenteredIn(form->frameGeometry().size(), MainFormCentreArea(form)));
            deleteLater();
        }
        return false;
    }
};

// Keeps a form placed at a point on the work area once it is shown: only
// then are its final size and the window manager's frame known (the title
// bar, a layout that grew as it was shown), and a form placed low on the
// screen would end below its edge. A move the user makes with the mouse is
// left alone.
class KeepOnWorkArea : public QObject {
public:
    explicit KeepOnWorkArea(QWidget* form) : QObject(form)
    {
        setObjectName(Name());
        form->installEventFilter(this);
    }

    static QString Name() { return QStringLiteral("corvasta-keep-on-work-area"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter stays for the form's life, and its own correction raises a Move event again.
        // That comes to rest, because AdjustToArea leaves a position it has corrected unchanged.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move: {
            auto* form = static_cast<QWidget*>(watched);
            // A pressed button is taken as the user dragging or resizing. The timer below has the
            // form as its context, so nothing runs if the form is destroyed before it fires.
            if (!form->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton) break;
            // After the event: the frame the window system reports comes with it.
            QTimer::singleShot(0, form, [form] { FitFormToWorkArea(form); });
            break;
        }
        default: break;
        }
        return false;
    }
};

}  // namespace

void KeepMinimumHeightForContent(QWidget* Form)
{
    // A second call finds the first filter by name and adds none. Only direct children are
    // searched, so the filter of a window nested in Form is not mistaken for it.
    if (Form && !Form->findChild<QObject*>(MinimumHeightForContent::Name(), Qt::FindDirectChildrenOnly))
        new MinimumHeightForContent(Form);
}

void PlaceFormAt(QWidget* Form, QPoint Pos, bool Above)
{
    if (!Form) return;
    // A placement still waiting from an earlier call would move the form again after this one, so
    // both kinds of filter go first.
    for (const QString& name : {CentreOnShow::Name(), KeepOnWorkArea::Name()})
        for (QObject* pending : Form->findChildren<QObject*>(name, Qt::FindDirectChildrenOnly)) {
            Form->removeEventFilter(pending);
            delete pending;
        }
    // A coordinate below 0 means that no position was given, and the form is centred. A visible
    // form has its size and moves now; a hidden one waits for its Show event.
    if (Pos.x() < 0 || Pos.y() < 0) {
        if (Form->isVisible())
            Form->move(CenteredIn(Form->frameGeometry().size(), MainFormCentreArea(Form)));
        else
            new CentreOnShow(Form);
        return;
    }
    const QSize size = Form->frameGeometry().size();
    int x = Pos.x();
    // With Above, Pos is where the form's lower edge goes: y 500 and a height of 200 give a top of
    // 300.
    int y = Above ? Pos.y() - size.height() : Pos.y();
    AdjustToWorkArea(x, y, size.width(), size.height());
    Form->move(x, y);
    // The size used above may change when the form is shown, so the fit is repeated by the filter.
    KeepFormOnWorkArea(Form);
}

void KeepFormOnWorkArea(QWidget* Form)
{
    if (!Form) return;
    // The old filter is replaced, so that one event does not start several corrections.
    for (QObject* pending : Form->findChildren<QObject*>(KeepOnWorkArea::Name(), Qt::FindDirectChildrenOnly)) {
        Form->removeEventFilter(pending);
        delete pending;
    }
    new KeepOnWorkArea(Form);
}

// --- Texts ---------------------------------------------------------------

void RestoreCallerTexts(QWidget* Window, const QString& Title, QLabel* Label, const QString& Text)
{
    // An empty text stands for "none given" and leaves what is shown, here and for the label.
    if (Window && !Title.isEmpty()) Window->setWindowTitle(Title);
    if (Label && !Text.isEmpty()) Label->setText(Text);
}

// Takes both line ends: "a\r\nb\n" gives "a", "b" and an empty last line. One "\r" is cut per
// line, and the result has at least one entry, even for an empty text.
QStringList SplitLines(const QString& Text)
{
    QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

int MaxTextWidth(const QString& Text, const QFontMetrics& Canvas)
{
    if (Text.isEmpty()) return 0;
    int widest = 0;
    for (const QString& line : SplitLines(Text)) widest = std::max(widest, Canvas.horizontalAdvance(line));
    return widest;
}

int MaxTextWidthFont(const QString& Text, const QFont& Font)
{
    return MaxTextWidth(Text, QFontMetrics(Font));
}

int TextWidthFont(const QString& Text, const QFont& Font)
{
    // Measures the text as one run; MaxTextWidthFont is the one that splits it into lines.
    return QFontMetrics(Font).horizontalAdvance(Text);
}

int MaxListWidth(const QStringList& Strings, const QFont& Font)
{
    const QFontMetrics metrics(Font);
    int widest = 0;
    for (const QString& s : Strings) widest = std::max(widest, metrics.horizontalAdvance(s));
    return widest;
}

int CountLines(const QString& Text)
{
    // Agrees with SplitLines: an empty text is one line, and a line end at the close adds another.
    return 1 + static_cast<int>(Text.count(QLatin1Char('\n')));
}

// Cuts from the end until the rest and the dots fit. With one unit per character and MaxWidth 8,
// "abcdefghij" becomes "abcde...". At least three characters are kept, so the result can be wider
// than MaxWidth.
QString ShortenToWidth(const QString& S, const std::function<int(const QString&)>& TextWidth, int MaxWidth)
{
    if (S.size() <= 3) return S;
    const QString dots = QStringLiteral("...");
    const QString shortest = S.left(3) + dots;
    if (TextWidth(shortest) >= MaxWidth) return shortest;
    if (TextWidth(S) <= MaxWidth) return S;
    QString cut = S;
    do cut.chop(1);
    while (cut.size() > 3 && TextWidth(cut + dots) > MaxWidth);
    return cut + dots;
}

QString ShortenToWidth(const QString& S, const QFontMetrics& Canvas, int MaxWidth)
{
    return ShortenToWidth(S, [&Canvas](const QString& t) { return Canvas.horizontalAdvance(t); }, MaxWidth);
}

// --- Open-dialog filters --------------------------------------------------

int GetFilterIndex(const QString& Filter, const QString& Ext)
{
    // Filter holds pairs of description and mask, counted from 1. For "Text|*.txt|All|*.*", ".txt"
    // gives 1 and ".doc", found nowhere, gives the last pair, 2. An empty filter gives 0.
    QString rest = Filter;
    int pairs = 0;
    while (!rest.isEmpty()) {
        ReadNextToken(rest, QLatin1Char('|'));  // the description
        const QString mask = ReadNextToken(rest, QLatin1Char('|'));
        ++pairs;
        // Finds Ext anywhere in the mask, so ".htm" also matches "*.html".
        if (mask.contains(Ext, Qt::CaseInsensitive)) return pairs;
    }
    return pairs;
}

// --- Positions next to controls -------------------------------------------

QPoint GetCursorPoint()
{
    return QCursor::pos();
}

QPoint GetCursorPointOffset(QPoint Offset)
{
    return QCursor::pos() + Offset;
}

namespace {

// The control's rectangle in screen coordinates: through its parent, or its
// own frame for a window.
QRect ScreenRect(const QWidget* control)
{
    // An empty rectangle puts all four corners at (0, 0), so the position functions return just
    // their offset for a null control.
    if (!control) return {};
    if (control->isWindow() || !control->parentWidget()) return control->frameGeometry();
    return {control->parentWidget()->mapToGlobal(control->pos()), control->size()};
}

}  // namespace

QPoint TopLeftPos(const QWidget* Control)
{
    return ScreenRect(Control).topLeft();
}

QPoint TopLeftPosOffset(const QWidget* Control, QPoint Offset)
{
    return TopLeftPos(Control) + Offset;
}

QPoint BottomLeftPos(const QWidget* Control)
{
    const QRect r = ScreenRect(Control);
    // Adds the height because QRect::bottom() is one pixel less: a control at y 100 with height 25
    // gives 125, the first row below it. The right-hand corners are worked out likewise.
    return {r.x(), r.y() + r.height()};
}

QPoint BottomLeftPosOffset(const QWidget* Control, QPoint Offset)
{
    return BottomLeftPos(Control) + Offset;
}

QPoint BottomLeftPosXY(const QWidget* Control, int X, int Y)
{
    return BottomLeftPos(Control) + QPoint(X, Y);
}

QPoint TopRightPos(const QWidget* Control)
{
    const QRect r = ScreenRect(Control);
    return {r.x() + r.width(), r.y()};
}

QPoint TopRightPosOffset(const QWidget* Control, QPoint Offset)
{
    return TopRightPos(Control) + Offset;
}

QPoint TopRightPosXY(const QWidget* Control, int X, int Y)
{
    return TopRightPos(Control) + QPoint(X, Y);
}

QPoint BottomRightPos(const QWidget* Control)
{
    const QRect r = ScreenRect(Control);
    return {r.x() + r.width(), r.y() + r.height()};
}

QPoint BottomRightPosOffset(const QWidget* Control, QPoint Offset)
{
    return BottomRightPos(Control) + Offset;
}

// --- Form size -------------------------------------------------------------

void FitClientToControl(QWidget* Form, const QWidget* Control, int Margin)
{
    if (!Form || !Control) return;
    // The geometry is relative to Control's parent, so the sum fits when Control lies directly in
    // Form. At (10, 20) with size 200 x 30 and Margin 10, the client area becomes 220 x 60.
    const QRect r = Control->geometry();
    Form->resize(r.x() + r.width() + Margin, r.y() + r.height() + Margin);
}

void FitClientWidthToControl(QWidget* Form, const QWidget* Control, int Margin)
{
    if (!Form || !Control) return;
    const QRect r = Control->geometry();
    Form->resize(r.x() + r.width() + Margin, Form->height());
}

// --- Ending the session ----------------------------------------------------

namespace {

bool Confirmed(const QString& prompt)
{
    // An empty prompt counts as a yes without asking; the overloads below rely on this to ask
    // once.
    return prompt.isEmpty() || ConfirmDialog(prompt, mbYes);
}

bool LogOff(const Logind& session)
{
    // The session this process runs in comes first; a process outside one falls back to the user's
    // display session. With neither, the result is false.
    auto own = session.SessionOfProcess(static_cast<pid_t>(QCoreApplication::applicationPid()));
    if (!own) own = session.DisplaySessionOfUser(CurrentUserId());
    return own && session.TerminateSession(own->id);
}

}  // namespace

bool ShutdownOrLogOff(const QString& Prompt, uint32_t Flags, uint32_t Reason)
{
    // Asked before the Logind object is made; the empty prompt passed on keeps the other overload
    // from asking again.
    if (!Confirmed(Prompt)) return false;
    return ShutdownOrLogOff(QString(), Flags, Reason, Logind());
}

bool ShutdownOrLogOff(const QString& Prompt, uint32_t Flags, uint32_t, const Logind& Session)
{
    if (!Confirmed(Prompt)) return false;
    // The order decides when several flags are set: a reboot wins over a shutdown, and with none
    // of these flags the session is logged off. The reason is not used.
    if (Flags & EWX_REBOOT) return Session.Reboot();
    if (Flags & (EWX_SHUTDOWN | EWX_POWEROFF | EWX_HYBRID_SHUTDOWN)) return Session.PowerOff();
    return LogOff(Session);
}

bool InitiateShutdown(const QString& Prompt, bool Reboot, uint32_t Reason)
{
    if (!Confirmed(Prompt)) return false;
    return InitiateShutdown(QString(), Reboot, Reason, Logind());
}

bool InitiateShutdown(const QString& Prompt, bool Reboot, uint32_t, const Logind& Session)
{
    if (!Confirmed(Prompt)) return false;
    return Reboot ? Session.Reboot() : Session.PowerOff();
}

// --- Code pages ---------------------------------------------------------------

bool GetCodePageList(QList<TNumberedItem>& List, const QString& First)
{
    const std::vector<CodePage> pages = SupportedCodePages();
    if (pages.empty()) return false;
    // Built aside, so that List keeps its content when the function returns false.
    QList<TNumberedItem> entries;
    // The leading blank sorts before letters and digits, which keeps this entry ahead of the code
    // pages after the sort; its number is 0.
    if (!First.isEmpty()) entries.append({QLatin1Char(' ') + First, 0});
    for (const CodePage& page : pages)
        entries.append({SafeFormat(QStringLiteral("%s - (%u)"), page.description, page.number),
                        static_cast<int>(page.number)});
    std::stable_sort(entries.begin(), entries.end(), [](const TNumberedItem& a, const TNumberedItem& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    List = entries;
    return true;
}

}  // namespace corvasta
