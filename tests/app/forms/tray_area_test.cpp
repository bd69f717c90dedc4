// The notification-area icon when the desktop has no notification area yet
// (a start at logon before the desktop's panel): the icon asked for comes as
// soon as an area does, with the tip and picture it has by then; one no
// longer wanted by then does not come.
#include "app/forms/main_tray.h"

#include <QImage>
#include <QSystemTrayIcon>
#include <QTest>

namespace corvasta::testing {
namespace {

QImage AreaImage(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

struct TLateArea {
    bool Present = false;
    TMainTray::TActions Actions()
    {
        TMainTray::TActions actions;
        actions.AreaAvailable = [this] { return Present; };
        return actions;
    }
};

TEST(TrayArea, AnIconAskedForBeforeTheAreaComesWithItWithItsTipAndPicture)
{
    TLateArea area;
    TMainTray tray(area.Actions());
    tray.Show(QStringLiteral("Corvasta"));
    tray.StartAnimation(QStringLiteral("Corvasta - Restore"), RunFramesRestore);
    EXPECT_FALSE(tray.Shown());
    EXPECT_EQ(tray.findChild<QSystemTrayIcon*>(), nullptr);

    area.Present = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.Shown(); }, 10000));
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Corvasta - Restore"));
    EXPECT_EQ(AreaImage(icon->icon()), AreaImage(tray.Icon()));

    // From then on the icon follows the run as one made at the start does.
    tray.StopAnimation();
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Corvasta"));
    EXPECT_EQ(AreaImage(icon->icon()), AreaImage(TrayIcon(-1, tray.Style())));
}

TEST(TrayArea, AnIconHiddenBeforeTheAreaComesStaysAwayUntilAskedForAgain)
{
    TLateArea area;
    TMainTray hidden(area.Actions());
    hidden.Show(QStringLiteral("Corvasta"));
    hidden.Hide();
    // A second icon, asked for after the first: by the time it comes, the
    // first would have come as well.
    TMainTray wanted(area.Actions());
    wanted.Show(QStringLiteral("Corvasta"));
    area.Present = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.Shown(); }, 10000));
    EXPECT_FALSE(hidden.Shown());

    hidden.Show(QStringLiteral("Corvasta"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden.Shown(); }, 10000));
}

}  // namespace
}  // namespace corvasta::testing
