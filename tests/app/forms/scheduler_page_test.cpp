// The scheduled-tasks page of the main window reaches the task service:
// its buttons open the wizard, or say why scheduled tasks cannot be had.
#include "app/forms/later_pages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

TEST(SchedulerPage, ButtonsOpenTheWizardOrSayWhyNot)
{
    for (const char* button : {"bbNewSchedTask", "btnEditSched"}) {
        SCOPED_TRACE(button);
        TSchedulerPage page;
        page.show();
        QStringList seen;
        // Whatever comes first (the name prompt, the list, the wizard, or
        // the box saying the service cannot be reached) is recorded and
        // closed, and so is anything after it.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&seen] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m) return;
            QString text = m->objectName();
            if (auto* message = m->findChild<QLabel*>(QStringLiteral("Message"))) text += QLatin1Char(':') + message->text();
            seen << text;
            m->close();
        });
        answer.start();
        page.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        answer.stop();
        ASSERT_FALSE(seen.isEmpty());
        // Without a user service manager the box gives the reason below
        // its first line.
        if (seen.first().startsWith(QStringLiteral("MessageForm:"))) {
            EXPECT_TRUE(seen.first().contains(QStringLiteral("not available on this computer")));
            EXPECT_GE(seen.first().split(QLatin1Char('\n')).size(), 2) << seen.first().toStdString();
        }
        for (const QString& s : seen) EXPECT_FALSE(s.contains(QStringLiteral("not available yet"))) << s.toStdString();
    }
}

}  // namespace
}  // namespace corvasta::testing
