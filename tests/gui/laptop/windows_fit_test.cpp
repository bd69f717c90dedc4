// On a laptop's screen of 1366x768 every window opens whole on the screen,
// in English and in the longer German, with none of its controls cut off,
// and can be made no larger than the screen leaves beside a panel.
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "gui/all_windows.h"
#include "platform/translation.h"
#include "support/build_paths.h"

#include "support/program_catalogues.h"
#include "clipped_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace corvasta;

namespace {

// What a desktop's panel leaves of the screen's height, at the least.
constexpr int PanelAllowance = 48;

class LaptopScreen : public ::testing::TestWithParam<TRegisteredWindow> {
protected:
    static void SetUpTestSuite()
    {
        corvasta::testing::UseProgramCatalogues();
    }
    static void TearDownTestSuite() { SwitchWindowLanguage(QStringLiteral("en")); }
};

TEST_P(LaptopScreen, TheWindowFitsTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->geometry().size(), QSize(1366, 768)) << "the test runs on the laptop's screen";
    const QRect area = screen->availableGeometry();
    for (const char* code : {"en", "de"}) {
        SwitchWindowLanguage(QString::fromLatin1(code));
        std::unique_ptr<QWidget> w(GetParam().make(nullptr));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << code << ": " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height() << " is not inside " << area.width() << "x"
                                          << area.height();
        const QSize margins = frame.size() - w->size();
        const QSize smallest = w->minimumSize().expandedTo(w->minimumSizeHint()) + margins;
        EXPECT_LE(smallest.width(), area.width()) << code;
        EXPECT_LE(smallest.height(), area.height() - PanelAllowance) << code << ": at least " << smallest.height();
    }
    SwitchWindowLanguage(QStringLiteral("en"));
}

// Opened on the laptop's screen, no control is squeezed below the size its
// layout needs or cut off by what holds it, on every page of its tabs.
TEST_P(LaptopScreen, NothingInTheWindowIsCutOff)
{
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        SwitchWindowLanguage(QString::fromLatin1(code));
        std::unique_ptr<QWidget> w(GetParam().make(nullptr));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(corvasta::testing::ClippedControls(w.get(), w.get(), false).join(QLatin1String("; ")).toStdString(),
                  "");
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible()) continue;
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                EXPECT_EQ(
                    corvasta::testing::ClippedControls(w.get(), tabs, false).join(QLatin1String("; ")).toStdString(),
                    "")
                    << tabs->objectName().toStdString() << ": " << tabs->tabText(i).toStdString();
            }
        }
    }
    SwitchWindowLanguage(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Windows, LaptopScreen, ::testing::ValuesIn(corvasta::testing::AllWindows()),
                         [](const ::testing::TestParamInfo<TRegisteredWindow>& info) {
                             return info.param.name.toStdString();
                         });

}  // namespace
