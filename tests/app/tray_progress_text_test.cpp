#include "app/main_window_rules.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(TrayProgressText, NamesTheActionThenTheItemAndItsPercentage)
{
    struct Case {
        const char* Name;
        int Percent;
        const char* Expected;
    };
    // Reports outside 0..100 (a total that grew during the run) are held
    // at the ends rather than shown as they come. A run of a task never
    // saved has no name: no empty line stands for it.
    for (const Case& c : {Case{"Docs", 0, "Corvasta 9 - Backup\nDocs - 0%"},
                          Case{"Docs", 57, "Corvasta 9 - Backup\nDocs - 57%"},
                          Case{"Docs", 100, "Corvasta 9 - Backup\nDocs - 100%"},
                          Case{"Docs", 130, "Corvasta 9 - Backup\nDocs - 100%"},
                          Case{"Docs", -3, "Corvasta 9 - Backup\nDocs - 0%"},
                          Case{"", 40, "Corvasta 9 - Backup - 40%"}})
        EXPECT_EQ(TrayProgressText(QStringLiteral("Corvasta 9"), QStringLiteral("Backup"), QString::fromUtf8(c.Name),
                                   c.Percent),
                  QString::fromUtf8(c.Expected))
            << c.Name << " " << c.Percent;
}

}  // namespace
}  // namespace corvasta
