/*
 * Checks the helpers that size, place and measure windows and the ones that end the session. The
 * calculations run over tables of numbers with no window at all; placement, sizing and corner
 * positions are then tried on real widgets, mostly after they are shown, because frames and
 * layouts settle only then. The main form is state shared by the whole program, so the test that
 * sets it also clears it. For the session actions a recording logind answers on a private bus from
 * its own thread, and each dialog's answer is arranged before the call that opens the dialog.
 */
#include "foundation/forms/window_utils.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "platform/logind.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFontMetrics>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <climits>

using namespace corvasta;

TEST(WindowUtils, MulDivRoundsHalvesAwayFromZero)
{
    // The result is a * b / c: 50 * 149 / 100 = 74.5 gives 75, and 10 * 1 / -4 = -2.5 gives -3. A
    // zero divisor or a result beyond int gives -1, which is also a proper result, as for -1, 1,
    // 2. INT_MAX * 2 / 2 has to come out whole, so the product needs more than 32 bits.
    const struct {
        int a, b, c, expected;
    } cases[] = {
        {50, 149, 100, 75}, {1, 1, 2, 1},     {-1, 1, 2, -1},   {10, 1, -4, -3},  {20, 144, 96, 30},
        {30, 144, 96, 45},  {100, 114, 96, 119}, {100, 115, 96, 120}, {5, 5, 0, -1}, {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(WindowUtils, BoxesArePulledOntoTheWorkArea)
{
    const QRect fullHd(0, 0, 1920, 1040);
    const QRect second(1920, 0, 1280, 1024);
    // At 96 dpi a box that crosses an edge is set 20 from the left, right or top edge and 30 from
    // the bottom: 1920 - 300 - 20 = 1600 and 1040 - 200 - 30 = 810. The margins apply only to a
    // box that crosses an edge, so y = 10 in the last case stays. When the box is wider than the
    // area, the left edge wins: 1920 - 2000 - 20 = -100 is outside again and becomes 20.
    const struct {
        QPoint pos;
        QSize size;
        QRect area;
        int dpi;
        QPoint expected;
    } cases[] = {
        {{1900, 1000}, {300, 200}, fullHd, 96, {1600, 810}},
        {{1900, 1000}, {300, 200}, fullHd, 144, {1590, 795}},   // margins 30 and 45
        {{-5, 300}, {300, 200}, fullHd, 96, {20, 300}},
        {{300, -5}, {300, 200}, fullHd, 96, {300, 20}},
        {{100, 100}, {300, 200}, fullHd, 96, {100, 100}},
        {{100, 100}, {2000, 200}, fullHd, 96, {20, 100}},      // wider than the area
        {{3100, 1000}, {300, 200}, second, 96, {2880, 794}},
        {{1000, 10}, {300, 200}, second, 96, {1940, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdjustToArea(c.pos, c.size, c.area, c.dpi), c.expected) << c.pos.x() << "," << c.pos.y();
}

TEST(WindowUtils, NearestMonitor)
{
    // The second monitor is less tall, so a point can lie on neither. (2500, 1060) is about 36
    // below the second but some 580 to the right of the first. An empty list gives -1, which a
    // caller must check before using it as an index.
    const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(NearestRectIndex({100, 100}, monitors), 0);
    EXPECT_EQ(NearestRectIndex({2000, 100}, monitors), 1);
    EXPECT_EQ(NearestRectIndex({2500, 1060}, monitors), 1);  // below the second, beside the first
    EXPECT_EQ(NearestRectIndex({-50, 2000}, monitors), 0);
    EXPECT_EQ(NearestRectIndex({0, 0}, {}), -1);
}

TEST(WindowUtils, LinesAndWidthsOfTexts)
{
    // An empty text still counts as one line, a CR LF pair is one break, and a break at the end
    // opens another line.
    EXPECT_EQ(CountLines(QString()), 1);
    EXPECT_EQ(CountLines(QStringLiteral("abc")), 1);
    EXPECT_EQ(CountLines(QStringLiteral("abc\r\n")), 2);
    EXPECT_EQ(CountLines(QStringLiteral("a\r\nb\r\nc")), 3);
    EXPECT_EQ(CountLines(QStringLiteral("a\nb")), 2);

    // Widths are compared with the metrics of the same font instead of fixed numbers, because the
    // default font differs between machines.
    const QFont font;
    const QFontMetrics metrics(font);
    EXPECT_EQ(MaxTextWidth(QString(), metrics), 0);
    EXPECT_EQ(MaxTextWidth(QStringLiteral("abc\r\nWWWWWWWW"), metrics), metrics.horizontalAdvance(QStringLiteral("WWWWWWWW")));
    EXPECT_EQ(MaxTextWidth(QStringLiteral("WWWWWWWW\nabc"), metrics), metrics.horizontalAdvance(QStringLiteral("WWWWWWWW")));
    EXPECT_EQ(MaxTextWidthFont(QStringLiteral("i\r\nWW"), font), metrics.horizontalAdvance(QStringLiteral("WW")));
    EXPECT_EQ(MaxListWidth({QStringLiteral("i"), QStringLiteral("WWW"), QString()}, font),
              metrics.horizontalAdvance(QStringLiteral("WWW")));
    EXPECT_EQ(MaxListWidth({}, font), 0);
}

TEST(WindowUtils, TextsAreShortenedToAWidth)
{
    const auto tenPerChar = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
    // Here a text may take the full width, unlike a printed line: seven characters at 70 fit. At
    // 79 the result is still "abcd...", since one more character would make 80. Three characters
    // and the dots are the least, so at 40 the result measures 60 and a caller cannot count on it
    // staying within the width.
    const struct {
        const char* text;
        int maxWidth;
        const char* expected;
    } cases[] = {
        {"abcdefgh", 70, "abcd..."},   // only abcd and the dots fit
        {"abcdefgh", 60, "abc..."},    // abc and the dots take the whole width
        {"abcdefgh", 40, "abc..."},    // not even those fit
        {"abcdefgh", 80, "abcdefgh"},  // fits as it is
        {"abc", 10, "abc"},            // three characters stay
        {"abcdefgh", 79, "abcd..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenToWidth(QString::fromLatin1(c.text), tenPerChar, c.maxWidth), QString::fromLatin1(c.expected))
            << c.text << " " << c.maxWidth;
}

TEST(WindowUtils, FilterIndexOfAnExtension)
{
    // The filter is made of pairs, a description and its patterns, and the index counts pairs from
    // 1. Case is ignored, an extension without a pattern of its own falls to *.*, and 0 means that
    // nothing matched.
    const QString filter = QStringLiteral("Programs|*.exe;*.bat|All files|*.*");
    EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("bat")), 1);
    EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("EXE")), 1);
    EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("txt")), 2);
    EXPECT_EQ(GetFilterIndex(QStringLiteral("Logs|*.log|Texts|*.txt|All files|*.*"), QStringLiteral("txt")), 2);
    EXPECT_EQ(GetFilterIndex(QString(), QStringLiteral("txt")), 0);
}

TEST(WindowUtils, FormsArePlacedAtAPointOrCentredOnTheMainWindow)
{
    QWidget main;
    main.resize(400, 300);
    main.move(100, 100);
    main.show();
    SetMainForm(&main);

    // One negative coordinate is enough to ask for centring; the other one is then ignored.
    for (const QPoint pos : {QPoint(-1, -1), QPoint(-5, 300), QPoint(300, -5)}) {
        QWidget form;
        form.resize(200, 100);
        PlaceFormAt(&form, pos);
        form.show();
        // Compared only after show(), because the centring waits until the form is shown.
        EXPECT_EQ(form.pos(), CenteredIn(form.frameGeometry().size(), main.frameGeometry())) << pos.x() << "," << pos.y();
    }

    QWidget form;
    form.resize(200, 100);
    PlaceFormAt(&form, QPoint(300, 300));
    EXPECT_EQ(form.pos(), QPoint(300, 300));
    // Above: the bottom edge goes to the point.
    PlaceFormAt(&form, QPoint(300, 400), true);
    // 400 less the form's height of 100.
    EXPECT_EQ(form.pos(), QPoint(300, 300));
    // A later position replaces a pending centring.
    QWidget other;
    other.resize(200, 100);
    PlaceFormAt(&other, CenterPos);
    PlaceFormAt(&other, QPoint(10, 20));
    other.show();
    EXPECT_EQ(other.pos(), QPoint(10, 20));
    // main is a local widget, so it is withdrawn before it is destroyed and no later test finds it
    // registered.
    SetMainForm(nullptr);
}

namespace {

// Content that asks for a height but can be squeezed to a few lines.
class TTallContent : public QWidget {
public:
    explicit TTallContent(int height) : height_(height) {}
    QSize sizeHint() const override { return {300, height_}; }
    // The layout passes this on as the form's least height. Were it as large as the hint, the
    // layout alone would force the full height and the test could not tell what the helper does.
    QSize minimumSizeHint() const override { return {300, 40}; }

private:
    int height_;
};

class TSizedOnShow : public QDialog {
public:
    explicit TSizedOnShow(int contentHeight)
    {
        (new QVBoxLayout(this))->addWidget(new TTallContent(contentHeight));
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // By now Qt has given a form without a chosen size its first, limited one. The helper runs
        // before QDialog's handler, which positions a dialog that was never moved and needs the
        // final size for that.
        SizeToContentBeforeShow(this);
        QDialog::showEvent(event);
    }
};

}  // namespace

// The toolkit's first size stops at two thirds of the screen; the content
// gets what it asks where the work area has room, and no more than the work
// area beside a title bar. A size the program chose stays.
TEST(WindowUtils, AFormIsSizedToItsContentBeforeItShows)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int twoThirds = area.height() * 2 / 3;
    struct TCase {
        int Content;
        int Chosen;    // the program's own height before showing; 0 for none
        int Expected;  // the form's height; 0: the work area's less a title bar
    };
    // With a work area 900 high, two thirds are 600. Content of 640 passes that limit and must
    // still be shown in full, content of 1800 has to be cut to the area, a chosen 200 stays
    // although the content asks for 640, and content of 100 is not stretched.
    const TCase cases[] = {
        {twoThirds + 40, 0, twoThirds + 40},
        {area.height() * 2, 0, 0},
        {twoThirds + 40, 200, 200},
        {100, 0, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Content);
        TSizedOnShow form(c.Content);
        // The content's height is only the inner part; the layout's margins come on top of it.
        const QMargins m = form.layout()->contentsMargins();
        // An explicit resize before the first show is what marks the size as the program's own.
        if (c.Chosen > 0) form.resize(300, c.Chosen);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (c.Chosen > 0) {
            EXPECT_EQ(form.height(), c.Chosen);
        } else if (c.Expected > 0) {
            EXPECT_EQ(form.height(), c.Expected + m.top() + m.bottom());
        } else {
            EXPECT_GT(form.height(), twoThirds + 40);
            // 32 pixels are left for the title bar, which height() does not include.
            EXPECT_LE(form.height() + 32, area.height());
        }
        form.hide();
        // Shown again, it keeps the size it had.
        const QSize before = form.size();
        // showEvent runs the helper again here, so it must leave a size that is already settled
        // alone.
        form.show();
        EXPECT_EQ(form.size(), before);
    }
}

// A wrapped text needs more lines the narrower its form: dragged down to
// its least height, the form keeps that text whole and the field below it
// at its size, at every width and after the text grew. A wider form may be
// lower.
TEST(WindowUtils, AFormsLeastHeightIsWhatItsWrappedContentNeeds)
{
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* hint = new QLabel(QStringLiteral("A hint that wraps onto several lines when its form is narrow, ").repeated(3));
    // Without word wrap a label's height does not depend on its width, and there would be nothing
    // to test.
    hint->setWordWrap(true);
    auto* field = new QLineEdit;
    layout->addWidget(hint);
    layout->addWidget(field);
    KeepMinimumHeightForContent(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Asks for a height of 1, so the form ends at whatever minimum it enforces. The events are
    // processed because layouts recalculate through posted events, and the heights would otherwise
    // be stale.
    const auto squeeze = [&form](int width) {
        form.resize(width, 1);
        QCoreApplication::processEvents();
    };
    const auto expectWhole = [&] {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(form.width()).arg(form.height()).toStdString());
        // The label is measured at the width it really got, which is less than the form's.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        EXPECT_GE(field->height(), field->sizeHint().height());
    };
    // A width of 1 is raised to the form's least width, which gives the narrowest form and so the
    // most lines.
    squeeze(1);
    expectWhole();
    const int narrowHeight = form.minimumHeight();
    squeeze(900);
    expectWhole();
    EXPECT_LT(form.minimumHeight(), narrowHeight) << "a wider form needs fewer lines";
    // The text doubles while the width stays the same, so the minimum has to follow a change of
    // content and not only a resize.
    hint->setText(hint->text().repeated(2));
    squeeze(900);
    expectWhole();
}

TEST(WindowUtils, CornersOfAControlOnTheScreen)
{
    QWidget form;
    form.move(50, 60);
    form.resize(300, 200);
    QPushButton button(&form);
    button.setGeometry(10, 20, 30, 40);
    form.show();
    // Taken from the shown form, because a window manager may put it elsewhere than asked.
    const QPoint origin = form.mapToGlobal(QPoint(0, 0));

    EXPECT_EQ(TopLeftPos(&button), origin + QPoint(10, 20));
    EXPECT_EQ(TopLeftPosOffset(&button, {1, 2}), origin + QPoint(11, 22));
    // Right and bottom are the edges just past the control: 10 + 30 = 40 and 20 + 40 = 60.
    // QRect::right() and bottom() would give one less.
    EXPECT_EQ(BottomLeftPos(&button), origin + QPoint(10, 60));
    EXPECT_EQ(BottomLeftPosXY(&button, 1, 2), origin + QPoint(11, 62));
    EXPECT_EQ(TopRightPos(&button), origin + QPoint(40, 20));
    EXPECT_EQ(TopRightPosXY(&button, -1, 0), origin + QPoint(39, 20));
    EXPECT_EQ(BottomRightPos(&button), origin + QPoint(40, 60));
    EXPECT_EQ(BottomRightPosOffset(&button, {5, 5}), origin + QPoint(45, 65));
    // A window gives its own corner.
    EXPECT_EQ(TopLeftPos(&form), form.frameGeometry().topLeft());

    // The space goes to the right of and below the control: 10 + 30 + 8 = 48 and 20 + 40 + 8 = 68.
    // With the button 100 wide the width becomes 118.
    FitClientToControl(&form, &button, 8);
    EXPECT_EQ(form.size(), QSize(48, 68));
    button.setGeometry(10, 20, 100, 40);
    FitClientWidthToControl(&form, &button, 8);
    EXPECT_EQ(form.size(), QSize(118, 68));
}

TEST(WindowUtils, CodePageListStartsWithTheFirstEntry)
{
    QList<TNumberedItem> list;
    ASSERT_TRUE(GetCodePageList(list, QStringLiteral("Automatic")));
    ASSERT_GT(list.size(), 2);
    // The blank put before the text keeps this entry ahead of the others in the sorted list, so
    // the loop below can include it.
    EXPECT_EQ(list.front(), (TNumberedItem{QStringLiteral(" Automatic"), 0}));
    EXPECT_TRUE(list.contains(TNumberedItem{QStringLiteral("ANSI - Latin I - (1252)"), 1252}));
    EXPECT_TRUE(list.contains(TNumberedItem{QStringLiteral("UTF-8 - (65001)"), 65001}));
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].Text.compare(list[i].Text, Qt::CaseInsensitive), 0) << list[i].Text.toStdString();

    QList<TNumberedItem> plain;
    ASSERT_TRUE(GetCodePageList(plain, QString()));
    // An empty text adds no first entry, so the list is one shorter and begins with a real code
    // page.
    EXPECT_EQ(plain.size(), list.size() - 1);
    EXPECT_NE(plain.front().Number, 0);
}

// --- Ending the session ----------------------------------------------------

namespace {

// A logind on a private bus that records the end actions asked of it.
class RecordingLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    // Lookups get fixed answers and are not recorded; whatever else arrives is noted as the method
    // name and its first argument, as in "PowerOff false". The reply matters even for an action,
    // since a caller may be waiting for it.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("GetSessionByPID")) {
            reply = message.createReply(
                QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_37"))));
        } else if (member == QLatin1String("GetAll")) {
            QVariantMap properties;
            properties[QStringLiteral("Id")] = QStringLiteral("7");
            reply = message.createReply(QVariant::fromValue(properties));
        } else {
            // Messages are handled in the service's thread while the test reads the list from its
            // own.
            QMutexLocker lock(&mutex);
            calls.append(member + QLatin1Char(' ') + message.arguments().value(0).toString());
            reply = message.createReply();
        }
        connection.send(reply);
        // True tells Qt that the message was answered; otherwise it would send an error reply
        // itself.
        return true;
    }

    QStringList Calls()
    {
        QMutexLocker lock(&mutex);
        // Emptied on reading, so each check sees only the calls made since the last one.
        return std::exchange(calls, {});
    }

private:
    QMutex mutex;
    QStringList calls;
};

// The service needs a thread of its own: a caller that blocks until its reply arrives could not
// answer itself. service points to a local object of run(), so it may be used only after ready was
// acquired and before the thread is told to quit.
class LogindThread : public QThread {
public:
    explicit LogindThread(QString address) : address_(std::move(address)) {}
    RecordingLogind* service = nullptr;
    QSemaphore ready;

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("recording-logind"));
        RecordingLogind fake;
        service = &fake;
        bus.registerService(QStringLiteral("org.freedesktop.login1"));
        // SubPath brings calls to the session's path, which lies below this one, to the same
        // object.
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &fake, QDBusConnection::SubPath);
        // Released only when the name and the object are registered, so that no call finds the bus
        // without a logind.
        ready.release();
        exec();
        // Withdrawn while fake still exists, as it is destroyed when run() returns.
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recording-logind"));
    }

private:
    QString address_;
};

}  // namespace

TEST(WindowUtils, EndActionsReachLogindOnlyWhenConfirmed)
{
    corvasta::testing::PrivateBus bus;
    if (!bus.Start()) GTEST_SKIP() << bus.Error().toStdString();
    const QString address = bus.Address();
    LogindThread thread(address);
    thread.start();
    thread.ready.acquire();

    {
        // The inner block ends the life of this object before its connection is closed by name.
        const Logind logind(QDBusConnection::connectToBus(address, QStringLiteral("program")));
        const QString form = QStringLiteral("MessageForm");
        const QString prompt = QStringLiteral("Shut the computer down?");

        // Arranged first, because the next call shows the dialog and returns only with its answer.
        WhenShown(form, [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("No"))->click(); });
        EXPECT_FALSE(ShutdownOrLogOff(prompt, EWX_POWEROFF | EWX_FORCE, SHTDN_REASON_FLAG_PLANNED, logind));
        WhenShown(form, [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
        EXPECT_FALSE(InitiateShutdown(prompt, true, SHTDN_REASON_FLAG_PLANNED, logind));
        // Neither No nor Escape may send anything to logind.
        EXPECT_TRUE(thread.service->Calls().isEmpty());

        WhenShown(form, [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("Yes"))->click(); });
        EXPECT_TRUE(ShutdownOrLogOff(prompt, EWX_POWEROFF | EWX_FORCE, SHTDN_REASON_FLAG_PLANNED, logind));
        // An empty prompt asks nothing, so no answer is arranged from here on.
        EXPECT_TRUE(ShutdownOrLogOff(QString(), EWX_HYBRID_SHUTDOWN | EWX_FORCE, 0, logind));
        EXPECT_TRUE(ShutdownOrLogOff(QString(), EWX_LOGOFF | EWX_FORCE, 0, logind));
        EXPECT_TRUE(ShutdownOrLogOff(QString(), EWX_REBOOT, 0, logind));
        EXPECT_TRUE(InitiateShutdown(QString(), true, 0, logind));
        EXPECT_TRUE(InitiateShutdown(QString(), false, 0, logind));
        // One call for each action since the Yes, in order. Hybrid shutdown becomes a plain
        // PowerOff, logging off ends session 7, the Id the service reports, and the bool of
        // InitiateShutdown chooses Reboot or PowerOff.
        EXPECT_EQ(thread.service->Calls(),
                  (QStringList{QStringLiteral("PowerOff false"), QStringLiteral("PowerOff false"),
                               QStringLiteral("TerminateSession 7"), QStringLiteral("Reboot false"),
                               QStringLiteral("Reboot false"), QStringLiteral("PowerOff false")}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    thread.quit();
    // A QThread must not be destroyed while it is still running.
    thread.wait();
}
