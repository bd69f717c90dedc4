// On a laptop's screen of 1366x768: the clean-up window shows its
// synchronisation group whole, in English and in the longer German, and a
// dialog placed at a point low on the screen opens whole on it.
#include "app/forms/select_date_dialog.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/forms/window_utils.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/tool_window_prompts.h"

#include "support/program_catalogues.h"
#include "clipped_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace corvasta;
using corvasta::testing::ClippedControls;

namespace {

class LaptopPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { corvasta::testing::UseProgramCatalogues(); }
    static void TearDownTestSuite() { SwitchWindowLanguage(QStringLiteral("en")); }
};

// The options group, in each of its two pages, opens whole: none of its
// controls hides in a scroll box of a few lines or is cut off, and the
// window, every group in it whole, leaves room for a desktop's panel.
TEST_F(LaptopPlacement, TheCleanUpWindowShowsItsOptionsGroupWhole)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->geometry().size(), QSize(1366, 768)) << "the test runs on the laptop's screen";
    const QRect area = screen->availableGeometry();
    // The height a desktop's panel takes (jwm's tray in the journeys).
    const int panel = 28;
    struct TCase {
        const char* Subject;  // the radio button chosen before the window shows
        const char* En;
        const char* De;
    };
    const TCase cases[] = {
        {"rbFiles", "Synchronize", "Synchronisieren"},
        {"rbBakFiles", "Option for deleting security copies", "Option zum Löschen von Sicherheitskopien"},
    };
    for (const char* code : {"en", "de"})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(code) + " " + c.Subject);
            SwitchWindowLanguage(QString::fromLatin1(code));
            TCleanUpDialog w;
            w.Prompts = RefusingToolPrompts();
            auto* subject = w.findChild<QRadioButton*>(QLatin1String(c.Subject));
            ASSERT_NE(subject, nullptr);
            subject->setChecked(true);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            QCoreApplication::processEvents();

            auto* group = w.findChild<QGroupBox*>(QStringLiteral("gbOptions"));
            ASSERT_NE(group, nullptr);
            ASSERT_TRUE(group->isVisible());
            EXPECT_EQ(group->title(), QString::fromUtf8(QByteArray(code) == "en" ? c.En : c.De));
            for (const QScrollBar* bar : group->findChildren<QScrollBar*>()) {
                EXPECT_FALSE(bar->isVisible()) << "a scroll bar in the group";
            }
            EXPECT_EQ(ClippedControls(&w, group, true).join(QLatin1String("; ")).toStdString(), "");

            for (const QGroupBox* g : w.findChildren<QGroupBox*>()) {
                if (!g->isVisible()) continue;
                EXPECT_EQ(ClippedControls(&w, g, false).join(QLatin1String("; ")).toStdString(), "")
                    << g->objectName().toStdString();
            }
            const QRect frame = w.frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                              << frame.height();
            EXPECT_LE(frame.height(), area.height() - panel) << "no room for a panel";
        }
    SwitchWindowLanguage(QStringLiteral("en"));
}

// A dialog placed at a point at the screen's lower edge lies whole on the
// work area once shown, its frame counted.
TEST_F(LaptopPlacement, ADialogPlacedAtTheLowerEdgeOpensWholeOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint at : {QPoint(300, area.bottom() - 2), QPoint(area.right() - 5, area.bottom() + 40)}) {
        QRect frame;
        // Read and closed once it is shown.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&frame] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible()) return;
            frame = dialog->frameGeometry();
            dialog->close();
        });
        watch.start(10);
        TDateSelection selection;
        SelectDate(at, QStringLiteral("Delete log files older than"), selection);
        watch.stop();
        EXPECT_TRUE(area.contains(frame)) << at.x() << "," << at.y() << ": frame " << frame.x() << "," << frame.y()
                                          << " " << frame.width() << "x" << frame.height();
    }
}

}  // namespace
