#pragma once
// What the tests of the tools (restore, verify, clean-up) share: a backup by
// the built program, task files written by hand as a user writes them, a
// run of the program on one, and the log of that run.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace corvasta::testing {

class ToolTaskFixture : public ProgramFixture {
protected:
    // Backs the sources up into dest with the task as changed by edit.
    void BackupInto(const QString& dest, const QStringList& sources, const std::function<void(TTaskSettings&)>& edit)
    {
        QDir(dest).removeRecursively();
        TTaskSettings t = Task(dest, sources);
        edit(t);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }

    // A password as the program stores it.
    static QString Stored(const QString& password) { return TSecretMemo().ProtectPassword(password); }

    // A task file of the section, logging with logFile into logName.
    QString ToolTask(const QString& section, int logFile, const QString& logName, const QString& body,
                     const QString& name)
    {
        Write(name, (QStringLiteral("[%1]\nLogFile=%2\nLogName=").arg(section).arg(logFile) + Path(logName) +
                     QStringLiteral("\n") + body)
                        .toUtf8());
        return Path(name);
    }

    // The program run with option on the task file; the log holds this run
    // only.
    ProgramRun RunTool(const QString& option, const QString& taskFile, const QString& logName)
    {
        QFile::remove(Path(logName));
        return RunProgram({option, taskFile});
    }
};

}  // namespace corvasta::testing
