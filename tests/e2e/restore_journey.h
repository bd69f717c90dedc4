#pragma once
// What the restore window's journeys share: a restore task file as a user
// writes it, the program opened on it under X with its windows published
// on the desktop, and the window's list of the backup's files.
#include "journey_support.h"
#include "slot_support.h"

#include <gtest/gtest.h>

namespace corvasta::testing {

class RestoreJourneyFixture : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    // The task file name.rsj restoring source into dest, logged to name.log.
    QString WriteRestoreTask(const QString& name, const QString& source, const QString& dest)
    {
        const QString file = name + QStringLiteral(".rsj");
        Write(file, QStringLiteral("[Restore]\nSource=%1\nDestDir=%2\nOverwrite=0\nCreationTime=0\nLogFile=1\nLogName=%3\n")
                        .arg(source, dest, Path(name + QStringLiteral(".log")))
                        .toUtf8());
        return Path(file);
    }

    // Starts the session, the desktop and the program on the task file of
    // that name; window is the restore window it opens.
    void OpenRestoreWindow(TXSession& x, TAccessibleDesktop& desktop, QProcess& program, const QString& name,
                           QString& window) const
    {
        ASSERT_NO_FATAL_FAILURE(StartWithDesktop(x, desktop, program, {Path(name + QStringLiteral(".rsj"))}));
        window = x.WaitForWindow(QStringLiteral("Restore files from backup \\[%1\\]").arg(name));
        ASSERT_FALSE(window.isEmpty()) << program.readAll().toStdString();
    }

    // "Show selected files and start restore" in the restore window: list
    // is the list of files it shows.
    void ShowRestoreList(const TXSession& x, QProcess& program, const QString& window, QString& list) const
    {
        ASSERT_TRUE(x.Keys(window, {QStringLiteral("alt+r")}));
        list = x.WaitForWindow(QStringLiteral("^Restore files \\["), 60000);
        ASSERT_FALSE(list.isEmpty()) << program.readAll().toStdString() << Log().toStdString();
    }
};

}  // namespace corvasta::testing
