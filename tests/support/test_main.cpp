#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

// Every test program gets a Qt application object, since timers, processes
// and events need one; the windows' tests create their own instead.
int main(int argc, char** argv)
{
    // Tests compare the English source texts whatever the caller's language;
    // tests of other languages switch explicitly.
    setenv("LANGUAGE", "en", 1);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef CORVASTA_GUI_TESTS
    return RUN_ALL_TESTS();
#else
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
#endif
}
