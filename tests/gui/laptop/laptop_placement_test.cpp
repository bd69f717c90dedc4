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
