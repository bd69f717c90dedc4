// The control panel without a task service, offscreen: the scheduler's page
// stays in reach and says on the page itself, once, that scheduled tasks
// are not available and why, in the window's language, also after a switch
// of the language while the panel is open.
#include "app/forms/backup_page_fixture.h"
#include "app/forms/main_form.h"
#include "app/forms/scheduler_page.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "scheduler/scheduled_tasks.h"
#include "scheduler/task_runner.h"
#include "support/build_paths.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class SchedulerUnavailableTest : public BackupPageFixture {
protected:
    void SetUp() override
    {
        BackupPageFixture::SetUp();
        SetCatalogueFolder(LocaleDir());
        for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
        InstallGettextTranslator();
        SwitchTo("en");
    }
    void TearDown() override { SwitchTo("en"); }

    static void SwitchTo(const char* code)
    {
        SwitchWindowLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
    }
};

struct TUnavailableCase {
    const char* Language;    // of the panel when it opens
    const char* SwitchedTo;  // while it is open; null: no switch
    const char* Said;        // what the page then says
};

TEST_F(SchedulerUnavailableTest, ThePageSaysOnceAndInTheWindowsLanguageWhyItCannotAct)
{
    const QString english = QStringLiteral(
        "Scheduled tasks are not available on this computer!\n"
        "The user's service manager (systemd --user) cannot be reached:\r\n"
        "No service manager of the user is running.");
    const QString german = QStringLiteral(
        "Geplante Aufgaben sind auf diesem Computer nicht verfügbar!\n"
        "Der Dienstverwalter des Benutzers (systemd --user) ist nicht erreichbar:\r\n"
        "Es läuft kein Dienstverwalter des Benutzers.");
    const TUnavailableCase cases[] = {
        {"en", nullptr, "en"},
        {"de", nullptr, "de"},
        {"en", "de", "de"},
        {"de", "en", "en"},
    };
    for (const TUnavailableCase& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + " -> " + (c.SwitchedTo ? c.SwitchedTo : "-"));
        SwitchTo(c.Language);
        TMainWindowState state;
        TBuMainForm form(state);
        int asked = 0;
        TSchedulerPageServices services;
        services.FindService = [&asked](QString& reason) -> TTaskService* {
            ++asked;
            reason = GetTaskSchedulerErrorText(SCHED_E_SERVICE_NOT_RUNNING);
            return nullptr;
        };
        form.SchedulerPage()->SetServices(services);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(QTest::qWaitFor([&asked] { return asked > 0; }));
        if (c.SwitchedTo) SwitchTo(c.SwitchedTo);

        auto* page = Child<QPushButton>(&form, "sbScheduler");
        ASSERT_TRUE(page->isEnabled()) << "the page that says why is out of reach";
        EXPECT_TRUE(page->toolTip().isEmpty()) << page->toolTip().toStdString();
        QTest::mouseClick(page, Qt::LeftButton);
        ASSERT_EQ(form.CurrentPage(), TMainPage::mpScheduler);
        auto* said = Child<QLabel>(form.SchedulerPage(), "laNotAvailable");
        ASSERT_TRUE(QTest::qWaitFor([said] { return said->isVisible(); }));
        EXPECT_EQ(said->text(), QByteArray(c.Said) == "de" ? german : english);
        for (const char* b : {"btnCreateSched", "btnDelSched"})
            EXPECT_FALSE(Child<QPushButton>(form.SchedulerPage(), b)->isEnabled()) << b;
        // The buttons elsewhere that would make a scheduled task are greyed
        // with the same reason (once the switched pages have all said it).
        for (const char* b : {"bbBuScheduler", "bbRestSchedule"}) {
            auto* button = Child<QPushButton>(&form, b);
            EXPECT_FALSE(button->isEnabled()) << b;
            EXPECT_TRUE(QTest::qWaitFor([&] { return button->toolTip() == said->text(); }))
                << b << ": " << button->toolTip().toStdString();
        }
    }
}

}  // namespace
}  // namespace corvasta::testing
