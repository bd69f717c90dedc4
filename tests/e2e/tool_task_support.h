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

// The kinds of separate copy the program writes, one file for each source
// file, and the name the copy of "a.txt" has in each.
struct SeparateCopyKind {
    const char* what;
    bool compress;
    bool asZip;
    int encrypt;
    const char* copyOfA;
};
inline constexpr SeparateCopyKind kSeparateCopyKinds[] = {{"plain", false, false, 0, "/a.txt"},
                                                          {"gzip", true, false, 0, "/a.txt.gz"},
                                                          {"gzip encrypted", true, false, 3, "/a.txt.gze"},
                                                          {"encrypted", false, false, 2, "/a.txt.enc"},
                                                          {"single-file zip", true, true, 0, "/a.txt.zip"},
                                                          {"single-file zip encrypted", true, true, 3, "/a.txt.zip"}};
inline constexpr const char* kCopyPassword = "correct horse";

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

    // Backs the sources up into dest in the kind of copy, keyed with
    // kCopyPassword where it is encrypted.
    void BackupAs(const SeparateCopyKind& kind, const QString& dest, const QStringList& sources)
    {
        BackupInto(dest, sources, [&](TTaskSettings& t) {
            t.Compress = kind.compress;
            t.CompressAsZip = kind.asZip;
            t.Encrypt = kind.encrypt;
            t.FixPassword = kind.encrypt != 0;
            t.Password = QString::fromLatin1(kCopyPassword);
        });
    }
    // The password a tool's task file names for the kind of copy.
    static QString PasswordFor(const SeparateCopyKind& kind)
    {
        return kind.encrypt ? Stored(QString::fromLatin1(kCopyPassword)) : QString();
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
