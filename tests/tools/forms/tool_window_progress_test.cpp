// A verify and a clean-up started from their windows show in the progress
// window how far they are while they work, read while the run waits for a
// question: the scan's count, the file at hand, the count so far, the bar
// as its share of the total and the time since the start, as a backup does.
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/verify_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "support/env_override.h"
#include "tools/forms/tool_window_fixtures.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvasta::testing {
namespace {

// Enough files that the window is drawn many times while they are handled.
constexpr int Files = 3000;

class ToolWindowProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        dataHome_.emplace("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        QDir().mkpath(dir_.filePath(QStringLiteral("data")));
    }
    // Files below folder in a few subfolders, daysOld days old.
    void Fill(const QString& folder, int daysOld)
    {
        const QByteArray body(2048, 'x');
        for (int i = 0; i < Files; ++i)
            WriteAged(folder + QStringLiteral("/d%1/f%2.txt").arg(i % 10).arg(i, 5, 10, QLatin1Char('0')),
                       body + QByteArray::number(i), daysOld);
    }

    QTemporaryDir dir_;
    TRecordedPrompts prompts_;
    std::optional<EnvOverride> dataHome_;
};

// The progress window's labels and total bar, read while the run waits.
struct TShown {
    QString Line1, Subject, Times;
    int Bar = -1;
};

TShown ProgressShown()
{
    TShown s;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("ZeigFortschritt")) continue;
        const auto text = [w](const char* name) {
            auto* l = w->findChild<QLabel*>(QLatin1String(name));
            return l ? l->text().trimmed() : QString();
        };
        s.Line1 = text("StatusLabel1");
        s.Subject = text("FileLabel");
        s.Times = text("SpeedLabel");
        if (auto* bar = w->findChild<TNewProgressBar*>(QStringLiteral("GesamtBalken"))) s.Bar = bar->Position();
    }
    return s;
}

int CountIn(const QString& text)
{
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toInt();
}

TEST_F(ToolWindowProgressTest, AVerifyShowsEachFileTheCountTheShareOfTheTotalAndTheTime)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    Fill(backup, 0);
    Fill(home, 0);
    // The run waits for the password with all the others before it handled
    // but the few still being compared.
    TVerifyTask t;
    ASSERT_NO_FATAL_FAILURE(VerifyAskingAtTheEnd(backup, home, &t));
    TVerifyDialog dialog;
    dialog.Prompts = prompts_.Make();
    dialog.ShowTask(t);
    TShown shown;
    bool asked = false;
    dialog.Prompts.RunPassword = [&](const QString&, const QString&) -> std::optional<QString> {
        asked = true;
        // The count so far, the file, the bar as its share of all files
        // counted first, and the time since the start.
        const bool read = WaitUntil([&] {
            shown = ProgressShown();
            const int n = CountIn(shown.Line1);
            const int share = std::min(99, static_cast<int>(std::lround(100.0 * n / (Files + 1))));
            return shown.Line1.endsWith(QStringLiteral(" files verified")) && n > 0 && shown.Bar == share &&
                   shown.Subject == QLatin1String("File") && shown.Times.contains(QLatin1Char(':'));
        });
        EXPECT_TRUE(read) << shown.Line1.toStdString() << " | " << shown.Subject.toStdString() << " | " << shown.Bar
                          << " | " << shown.Times.toStdString();
        return QStringLiteral("pass");
    };

    TProgressWatch watch;
    dialog.Start();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(watch.Ended);
    EXPECT_EQ(ExitStatus, 0) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(CountIn(watch.Line1), Files + 1) << watch.Line1.toStdString();
}

TEST_F(ToolWindowProgressTest, ACleanUpShowsItsFindsBeforeItsList)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    Fill(backup, 40);
    TCleanupTask t = NewCleanupTask();
    t.Directory = backup;
    t.AgeMode = 1;  // older than 10 days
    t.TimeCount = 10;
    TCleanUpDialog dialog;
    dialog.Prompts = prompts_.Make();
    dialog.ShowTask(t);
    // The list waits for its answer: the scan's count comes on show.
    TShown shown;
    bool read = false;
    WhenShown(QStringLiteral("ConfirmFiles"), [&shown, &read](QWidget* w) {
        read = WaitUntil([&] {
            shown = ProgressShown();
            return shown.Line1.startsWith(QStringLiteral("Found: ")) && CountIn(shown.Line1) == Files;
        });
        Child<QPushButton>(w, "btYes")->click();
    });

    TProgressWatch watch;
    dialog.Start();
    ASSERT_TRUE(watch.Ended);
    EXPECT_EQ(ExitStatus, 0) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(read) << shown.Line1.toStdString();
    EXPECT_TRUE(QDir(backup + QStringLiteral("/d0")).isEmpty(QDir::Files));
    EXPECT_EQ(CountIn(watch.Line1), Files) << watch.Line1.toStdString();
}

}  // namespace
}  // namespace corvasta::testing
