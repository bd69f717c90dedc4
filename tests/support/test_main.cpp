#include "support/build_paths.h"
#include "support/not_applicable.h"

#include <gtest/gtest.h>

#ifdef CORVASTA_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <cstring>

namespace {

// Under CI a skipped test fails, unless it was marked as one that cannot
// apply here (support/not_applicable.h).
class SkipFailsUnderCi : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult* result = info.result();
        if (!result->Skipped()) return;
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (!part.skipped()) continue;
            const char* message = part.message();
            if (std::strstr(message, corvasta::testing::kNotApplicable)) return;
            ADD_FAILURE() << "Skipped under CI, where every tool, server and device must be there: " << message;
            return;
        }
    }
};

}  // namespace

namespace corvasta::testing {

QString ProgramFile() { return QStringLiteral(CORVASTA_BINARY); }
QString SourceDir() { return QStringLiteral(CORVASTA_SOURCE_DIR); }
QString LocaleDir() { return QStringLiteral(CORVASTA_LOCALE_DIR); }

}  // namespace corvasta::testing

// Every test program gets a Qt application object, since timers, processes
// and events need one; the windows' test programs get one that can show
// widgets.
int main(int argc, char** argv)
{
    // Tests compare the English source texts whatever the caller's language;
    // tests of other languages switch explicitly.
    setenv("LANGUAGE", "en", 1);
    ::testing::InitGoogleTest(&argc, argv);
    const char* ci = std::getenv("CI");
    if (ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsUnderCi);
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
