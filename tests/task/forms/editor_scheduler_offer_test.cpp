// The task editor's scheduled-task commands where no service manager can
// keep a scheduled task: not offered, with the reason in their tips; offered
// again once one answers, as the menu opens.
#include "task/forms/backup_form.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(EditorSchedulerOffer, TheScheduledTaskCommandsActOnlyWhereAServiceManagerAnswers)
{
    QString missing = QStringLiteral("Scheduled tasks are not available on this computer!\nNo user service manager");
    TBackupForm form(std::vector<TEditorPage>{}, nullptr);
    TEditorServices services;
    services.SchedulerMissing = [&missing] { return missing; };
    form.SetServices(services);

    auto* actions = form.findChild<QMenu*>(QStringLiteral("Actions"));
    auto* scheduled = form.findChild<QMenu*>(QStringLiteral("itmScheduledTasks"));
    auto* button = form.findChild<QToolButton*>(QStringLiteral("sbScheduler"));
    ASSERT_TRUE(actions && scheduled && button);
    const auto check = [&](bool offered) {
        EXPECT_EQ(scheduled->menuAction()->isEnabled(), offered);
        EXPECT_EQ(button->isEnabled(), offered);
        if (offered) {
            EXPECT_TRUE(scheduled->menuAction()->toolTip().isEmpty() ||
                        scheduled->menuAction()->toolTip() == scheduled->menuAction()->text());
        } else {
            // The person learns why from the tips.
            EXPECT_TRUE(scheduled->menuAction()->toolTip().contains(QStringLiteral("No user service manager")));
            EXPECT_TRUE(button->toolTip().contains(QStringLiteral("No user service manager")));
            EXPECT_TRUE(actions->toolTipsVisible());
        }
    };
    {
        SCOPED_TRACE("no service manager");
        check(false);
    }
    // The manager may start after the window opened: asked as the menu opens.
    missing.clear();
    emit actions->aboutToShow();
    {
        SCOPED_TRACE("a service manager answers");
        check(true);
    }
    missing = QStringLiteral("No user service manager");
    emit actions->aboutToShow();
    {
        SCOPED_TRACE("the manager went away");
        check(false);
    }
}

}  // namespace
}  // namespace corvasta
