// The status window of short operations on the offscreen platform.
#include "run/forms/status_window.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <thread>

using namespace corvasta;

namespace {

QLabel* Label(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(QString::fromLatin1(name));
}

QPushButton* Cancel(QWidget* w)
{
    return w->findChild<QPushButton*>(QStringLiteral("btnCancel"));
}

TEST(StatusWindow, FirstShowSetsTheBarASecondOnlyTheTexts)
{
    TStatusWindow w;
    // When the window was hidden, the last argument chooses the bar: 50 gives a moving continuous
    // one here, -1 a normal one at position 0 and 0 none.
    w.ShowStatus({100, 100}, QStringLiteral("Counting files"), QStringLiteral("/home/me"), true, 50);
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Counting files"));
    EXPECT_EQ(w.Bar()->Style(), npsContinuous);
    EXPECT_TRUE(w.Bar()->Moving());
    EXPECT_TRUE(Cancel(&w)->isVisible());
    // Fills the information line first, so that finding it empty after the next call proves
    // something.
    w.SetInfo(QStringLiteral("12 files"));

    // While visible: the caption stays for an empty title, the status line
    // is replaced, the information line emptied, the bar left alone.
    w.ShowStatus({-1, -1}, QString(), QStringLiteral("/home/me/music"), true, -1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Counting files"));
    EXPECT_EQ(Label(&w, "StatusLabel")->text(), QStringLiteral("/home/me/music"));
    EXPECT_EQ(Label(&w, "ProgLabel")->text(), QString());
    // The -1 would have given npsNormal on a hidden window, so the unchanged style shows the
    // argument was ignored.
    EXPECT_EQ(w.Bar()->Style(), npsContinuous);
    EXPECT_TRUE(w.Bar()->isVisible());

    // Hiding makes the next ShowStatus count as a first show, which sets the bar up anew.
    w.hide();
    w.ShowStatus({-1, -1}, QStringLiteral("Connecting"), QStringLiteral("server"), false, -1);
    EXPECT_EQ(w.Bar()->Style(), npsNormal);
    EXPECT_EQ(w.Bar()->Position(), 0);
    // Positions are held within 0 to 100: 150 ends at 100 and -4 at 0.
    w.SetProgress(150);
    EXPECT_EQ(w.Bar()->Position(), 100);
    w.SetProgress(-4);
    EXPECT_EQ(w.Bar()->Position(), 0);

    w.hide();
    w.ShowStatus({-1, -1}, QStringLiteral("Scanning"), QString(), false, 0);
    EXPECT_FALSE(w.Bar()->isVisible());
}

TEST(StatusWindow, CancelSetsStoppedOnlyWhereItIsOffered)
{
    TStatusWindow w;
    w.ShowStatus({-1, -1}, QStringLiteral("Scanning"), QString(), false, 0);
    EXPECT_FALSE(Cancel(&w)->isVisible());
    // Escape must not stop an operation that was shown without a cancel button.
    PressKey(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.Stopped());

    w.hide();
    w.ShowStatus({-1, -1}, QStringLiteral("Scanning"), QString(), true, 0);
    // A worker polls the flag from its own thread.
    std::atomic<bool> seen{false};
    // The loop gives up after 2000 polls of at least 1 ms each, so join() returns even if the flag
    // never arrives, and seen then stays false.
    std::thread worker([&] {
        for (int i = 0; i < 2000 && !w.Stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen = w.Stopped();
    });
    Cancel(&w)->click();
    worker.join();
    EXPECT_TRUE(seen);
    // The next operation starts afresh.
    w.ShowStatus({-1, -1}, QString(), QStringLiteral("next"), true, 0);
    EXPECT_FALSE(w.Stopped());
}

TEST(StatusWindow, LongLinesAreShortenedByFolders)
{
    TStatusWindow w;
    w.ShowStatus({-1, -1}, QStringLiteral("Scanning"), QString(), false, -1);
    // The path has 9 + 60 + 1 + 60 + 9 = 139 characters, too long for the label, while its file
    // name is short enough to be kept whole.
    const QString deep = QStringLiteral("/home/me/") + QString(60, QLatin1Char('a')) + QLatin1Char('/') +
                         QString(60, QLatin1Char('b')) + QStringLiteral("/name.txt");
    w.SetStatus(deep);
    const QString shown = Label(&w, "StatusLabel")->text();
    EXPECT_NE(shown, deep);
    EXPECT_TRUE(shown.contains(QLatin1String("..."))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QLatin1String("/name.txt"))) << shown.toStdString();
    w.SetInfo(QStringLiteral("short"));
    EXPECT_EQ(Label(&w, "ProgLabel")->text(), QStringLiteral("short"));
}

}  // namespace
