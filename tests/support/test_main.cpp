#include <gtest/gtest.h>

#ifdef CORVASTA_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>

// Every test program gets a Qt application object, since timers, processes
// and events need one; the windows' test programs get one that can show
// widgets.
int main(int argc, char** argv)
{
    // Tests compare the English source texts whatever the caller's language;
    // tests of other languages switch explicitly.
    setenv("LANGUAGE", "en", 1);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef CORVASTA_GUI_TESTS
    // The windows are tested on the offscreen platform, also when ctest
    // lists the tests and when a program is started by hand; an explicit
    // choice of platform stays.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
