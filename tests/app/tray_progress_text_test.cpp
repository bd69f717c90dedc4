#include "app/main_window_rules.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(TrayProgressText, NamesTheActionThenTheItemAndItsPercentage)
{
    struct Case {
        int Percent;
        const char* Expected;
    };
    // Reports outside 0..100 (a total that grew during the run) are held
    // at the ends rather than shown as they come.
    for (const Case& c : {Case{0, "Corvasta 9 - Backup\nDocs - 0%"}, Case{57, "Corvasta 9 - Backup\nDocs - 57%"},
                          Case{100, "Corvasta 9 - Backup\nDocs - 100%"}, Case{130, "Corvasta 9 - Backup\nDocs - 100%"},
                          Case{-3, "Corvasta 9 - Backup\nDocs - 0%"}})
        EXPECT_EQ(TrayProgressText(QStringLiteral("Corvasta 9"), QStringLiteral("Backup"), QStringLiteral("Docs"),
                                   c.Percent),
                  QString::fromUtf8(c.Expected))
            << c.Percent;
}

}  // namespace
}  // namespace corvasta
