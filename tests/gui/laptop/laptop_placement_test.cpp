// On a laptop's screen of 1366x768: the clean-up window shows its
// synchronisation group whole, in English and in the longer German, and a
// dialog placed at a point low on the screen opens whole on it.
#include "app/forms/select_date_dialog.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/forms/window_utils.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/tool_window_prompts.h"

#include "support/program_catalogues.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace corvasta;

namespace {

class LaptopPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { corvasta::testing::UseProgramCatalogues(); }
    static void TearDownTestSuite() { SwitchWindowLanguage(QStringLiteral("en")); }
};

// The group's options, laid out for the screen, are all in sight: none
// hides in a scroll box of a few lines.
TEST_F(LaptopPlacement, TheCleanUpWindowShowsItsSynchronizeGroupWhole)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->geometry().size(), QSize(1366, 768)) << "the test runs on the laptop's screen";
    // What a desktop's panel leaves of the screen's height, at the least.
    const int room = screen->availableGeometry().height() - 48;
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        SwitchWindowLanguage(QString::fromLatin1(code));
        TCleanUpDialog w;
        w.Prompts = RefusingToolPrompts();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // As a window manager makes a window no taller than the screen.
        const QSize margins = w.frameGeometry().size() - w.size();
        if (w.frameGeometry().height() > room) w.resize(w.width(), room - margins.height());
        QCoreApplication::processEvents();
        auto* group = w.findChild<QGroupBox*>(QStringLiteral("gbOptions"));
        auto* pages = w.findChild<QStackedWidget*>(QStringLiteral("pgOptions"));
        ASSERT_NE(group, nullptr);
        ASSERT_NE(pages, nullptr);
        ASSERT_TRUE(group->isVisible());
        EXPECT_EQ(group->title(), QString::fromUtf8(QByteArray(code) == "en" ? "Synchronize" : "Synchronisieren"));
        // The part of the pages in sight: their scroll box's, where they have one.
        const auto* box = qobject_cast<const QScrollArea*>(pages->parentWidget()->parentWidget());
        const int shown = box ? box->viewport()->height() : pages->height();
        EXPECT_GE(shown, pages->sizeHint().height()) << "window " << w.height() << " high";
        EXPECT_GE(group->height(), group->sizeHint().height()) << "window " << w.height() << " high";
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
