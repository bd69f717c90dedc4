#pragma once
// What a tool window makes of its task after a test acted on it, as one
// text two ways of acting can be compared by; and the task files on a
// backup folder the windows open.
#include "foundation/forms/reader_actions.h"
#include "tools/cleanup_task.h"
#include "tools/forms/tool_dialog.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/restore_task.h"
#include "tools/verify_task.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace corvasta::testing {

// The keys it saves into a file beside taskFile, whether it counts as
// changed, what it asked through prompts, and its controls.
inline QString ToolWindowOutcome(TToolDialog& window, const QString& taskFile, const TRecordedPrompts& prompts)
{
    const QString states = NamedControlStates(&window);
    // Read before the save below, which marks the window saved.
    const bool changed = window.EditStatus() == esChanged;
    const QString saved = taskFile + QStringLiteral(".saved");
    QFile::remove(saved);
    EXPECT_TRUE(window.WriteTaskFile(saved));
    QStringList keys;
    const QMap<QString, QString> all = IniKeys(saved);
    for (auto it = all.cbegin(); it != all.cend(); ++it) keys << it.key() + QLatin1Char('=') + it.value();
    return keys.join(QLatin1Char(' ')) + QStringLiteral(" | changed: %1 | asked: %2 %3 %4 | ")
                                             .arg(changed)
                                             .arg(prompts.Questions.join(QLatin1Char(',')))
                                             .arg(prompts.Errors.join(QLatin1Char(',')))
                                             .arg(prompts.FileAsked) +
           states;
}

// A backup folder with a restore, a verify and a clean-up task on it.
struct TToolTaskFiles {
    QTemporaryDir Dir;
    QString Backup;
    QString RestoreFile;
    QString VerifyFile;
    QString CleanupFile;
    TCleanupTask Cleanup;

    // Writes them, each task as adapt makes it (called with each of them);
    // false, with the test failed, where one cannot be written.
    template <typename Adapt>
    bool MakeEach(const Adapt& adapt)
    {
        if (!Dir.isValid() || !QDir().mkpath(Dir.filePath(QStringLiteral("backup")))) {
            ADD_FAILURE() << "no backup folder in a temporary folder";
            return false;
        }
        Backup = Dir.filePath(QStringLiteral("backup"));
        TRestoreTask restore = NewRestoreTask();
        restore.Source = Backup;
        restore.Dest = Dir.filePath(QStringLiteral("out"));
        adapt(restore);
        RestoreFile = Dir.filePath(QStringLiteral("r.rsj"));
        TVerifyTask verify = NewVerifyTask();
        verify.Source = Backup;
        adapt(verify);
        VerifyFile = Dir.filePath(QStringLiteral("v.vfj"));
        Cleanup = NewCleanupTask();
        Cleanup.Directory = Backup;
        adapt(Cleanup);
        bool written = WriteRestoreTaskFile(RestoreFile, restore).Ok;
        written = WriteVerifyTaskFile(VerifyFile, verify).Ok && written;
        CleanupFile = WriteCleanup("c.cuj", Cleanup);
        EXPECT_TRUE(written) << "a restore or verify task file could not be written in " << Dir.path().toStdString();
        return written && !CleanupFile.isEmpty();
    }

    // The same, only the clean-up task adapted.
    bool Make(const std::function<void(TCleanupTask&)>& adaptCleanup = {})
    {
        struct {
            const std::function<void(TCleanupTask&)>& cleanup;
            void operator()(TRestoreTask&) const {}
            void operator()(TVerifyTask&) const {}
            void operator()(TCleanupTask& t) const
            {
                if (cleanup) cleanup(t);
            }
        } adapt{adaptCleanup};
        return MakeEach(adapt);
    }

    // Another clean-up task, as name in the folder; empty, with the test
    // failed, where it cannot be written.
    QString WriteCleanup(const char* name, const TCleanupTask& task)
    {
        const QString file = Dir.filePath(QString::fromLatin1(name));
        if (WriteCleanupTaskFile(file, task).Ok) return file;
        ADD_FAILURE() << "cannot write " << file.toStdString();
        return QString();
    }
};

}  // namespace corvasta::testing
