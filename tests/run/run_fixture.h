/*
 * Builds everything a run needs afresh for each test and keeps what the run reports for checking
 * afterwards. A test fills the source with MakeFile(), takes a task from NewTask() and hands it to
 * Run(), which wraps it in a Request(), opens the log, calls RunBackup() with the pointers from
 * Services() and closes the log. The recorders belong to the fixture and are not emptied between
 * runs, so a test with several runs has to tell the newer entries from the older ones. A derived
 * fixture can take Services() and replace a single entry before it starts the run itself.
 */
#pragma once
// A backup run on temporary folders: a source tree, a destination, a log
// folder and a settings folder, a task builder, and the run through the
// headless engine with a recording observer and a scripted interaction.
#include "run/backup_job.h"
#include "run/backup_run.h"
#include "foundation/date_format.h"
#include "run/log_service.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <mutex>

namespace corvasta::testing {

// One mutex guards what is recorded, and the readers return copies, so a test may look while a run
// is still reporting.
class RecordingObserver : public TRunObserver {
public:
    void Begin(const QString& heading, int, bool) override { Add(QStringLiteral("begin ") + heading); }
    void Prompt(TSourceSelection kind, const QString&, const QString& path, int64_t) override
    {
        // Prompts of another kind than a file are dropped.
        if (kind == ssFile) Add(QStringLiteral("file ") + path);
    }
    void SourceAvailability(int index, bool available) override
    {
        Add(QStringLiteral("source %1 %2").arg(index).arg(available ? "ok" : "missing"));
    }
    void CopyStarting(const QString& source, const QString& dest) override
    {
        Add(QStringLiteral("copy ") + source);
        // Called after Add() has released the mutex, so the callback may read Events() or
        // Copies(). The run waits in here until it returns, which lets a test change files just
        // before the copy goes on.
        if (OnCopy) OnCopy(source, dest);
    }
    void StepProgress(int) override
    {
        std::lock_guard lock(mutex_);
        ++progressCalls_;
    }
    void StatusLine(int index, const QString& text) override
    {
        std::lock_guard lock(mutex_);
        statusLines_[index] = text;
    }
    // The last text shown on a status line.
    QString LastStatus(int index) const
    {
        std::lock_guard lock(mutex_);
        // A line that was never set gives a null string.
        return statusLines_.value(index);
    }

    QStringList Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The source files a copy was started for, in order.
    QStringList Copies() const
    {
        QStringList r;
        // Events() does the locking; taking the mutex here as well would deadlock, as it is not
        // recursive. mid(5) cuts off "copy ", so "copy /src/a.txt" becomes "/src/a.txt". A copy
        // that failed later is listed too.
        for (const QString& e : Events())
            if (e.startsWith(QLatin1String("copy "))) r << e.mid(5);
        return r;
    }
    std::function<void(const QString& source, const QString& dest)> OnCopy;

private:
    void Add(const QString& e)
    {
        std::lock_guard lock(mutex_);
        events_ << e;
    }
    mutable std::mutex mutex_;
    QStringList events_;
    QHash<int, QString> statusLines_;
    int progressCalls_ = 0;
};

// Answers from a script; records what it was asked.
class ScriptedInteraction : public TRunInteraction {
public:
    std::optional<QString> Password;
    // Unless a test sets other answers, each question is declined: no password, no confirmation,
    // no volume.
    bool ConfirmAnswer = false;
    TVolumeAnswer VolumeAnswer = TVolumeAnswer::Cancel;
    QStringList Asked;

    std::optional<QString> EncryptionPassword(const QString&, const QString&, int) override
    {
        Asked << QStringLiteral("password");
        return Password;
    }
    bool Confirm(TRunQuestion, const QString& text) override
    {
        Asked << text;
        return ConfirmAnswer;
    }
    TVolumeAnswer InsertVolume(const QString& text) override
    {
        Asked << text;
        return VolumeAnswer;
    }
    void ShowError(const QString& text) override { Asked << QStringLiteral("error ") + text; }
    // Answers with no period and, unlike the other questions, leaves no entry in Asked.
    std::optional<TTimePeriod> TimeSlot(const TTimePeriod&) override { return std::nullopt; }
};

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        src = root + QLatin1String("/src");
        dst = root + QLatin1String("/dest");
        // The destination gets its path but is not created, so a first run meets a missing folder
        // unless the test makes it.
        QDir().mkpath(src);
        QDir().mkpath(root + QLatin1String("/logs"));
        QDir().mkpath(root + QLatin1String("/settings"));
        QDir().mkpath(root + QLatin1String("/temp"));
        TLogEnvironment env;
        env.LogDir = root + QLatin1String("/logs/");
        env.TempDir = root + QLatin1String("/temp/");
        env.DefaultLogName = root + QLatin1String("/logs/Default.log");
        // Read at each call, so the log service sees the value of that moment and not the one from
        // SetUp().
        env.ExitStatus = [] { return ExitStatus; };
        env.ReportEvent = [](uint32_t) {};
        env.Now = [] { return Now(); };
        log = std::make_unique<TLogService>(env);
        // Not a member of the fixture: the value outlives a test, and one left by an earlier test
        // would otherwise carry over.
        ExitStatus = 0;
    }

    // A file with content and a last-write time (seconds since 1970 UTC).
    QString MakeFile(const QString& rel, const QByteArray& data, int64_t mtime = 1700000000)
    {
        const QString path = src + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(WriteBytes(path, data));
        // Set last, because writing the data changes the time. Files made with the default share
        // one time; a test that changes a file passes a later one, such as 1700000500.
        SetMtime(path, mtime);
        return path;
    }

    TTaskSettings NewTask(int destMode = dmOrigin) const
    {
        TTaskSettings t;
        t.Destination = dst;
        t.DestMode = static_cast<TDestMode>(destMode);
        t.DriveId = QStringLiteral("Drv?");
        t.LogFile = 3;
        TExtensionList s;
        s.SPath = src;
        s.VPath = src;
        s.Selected = true;
        s.InclMode = buExclude;
        t.Sources.push_back(s);
        return t;
    }

    TRunRequest Request(const TTaskSettings& task) const
    {
        TRunRequest r;
        r.Task = task;
        r.TaskPath = root + QLatin1String("/task.buj");
        r.Nr = 0;
        r.Interaction = iaNone;
        r.Ctx.SettingsDir = root + QLatin1String("/settings/");
        r.Ctx.TempDir = root + QLatin1String("/temp/");
        r.Ctx.Settings.OtherSettings.MaxWaitTime = 0;
        return r;
    }

    // The pointers lead to members of this fixture, so the result must not be used after the test
    // has ended.
    TRunServices Services()
    {
        TRunServices s;
        s.Log = log.get();
        s.Observer = &observer;
        s.Interaction = &interaction;
        s.Control = &control;
        s.ReportEvent = [this](uint32_t id, const QStringList& strings) {
            // The id is padded to eight lower-case hex digits and the strings are joined: id 26
            // with "a" and "b" gives "0x0000001a a|b".
            events << QStringLiteral("0x%1 %2").arg(id, 8, 16, QLatin1Char('0')).arg(strings.join(QLatin1Char('|')));
        };
        // Returns at once, so waits that go through this hook cost the tests no time.
        s.Sleep = [](int) {};
        return s;
    }

    TRunOutcome Run(const TRunRequest& request)
    {
        // The same control serves each run of a test, so what an earlier run left in it is cleared
        // first.
        control.Reset();
        const QString logName = root + QLatin1String("/logs/run.log");
        log->OpenLogFile(request.Task.LogFile, logName, false);
        TRunOutcome o = RunBackup(request, Services());
        log->CloseLogFile(o.ExitCode != 0);
        return o;
    }
    TRunOutcome Run(const TTaskSettings& task) { return Run(Request(task)); }

    QString LogText() const
    {
        // Reads the file on disk, so it is meant for after Run(), which has closed the log by
        // then.
        return QString::fromUtf8(ReadBytes(root + QLatin1String("/logs/run.log")));
    }
    // Clears the log between runs of one test.
    void ClearLog() const { QFile::remove(root + QLatin1String("/logs/run.log")); }

    // Declared before the log service and so destroyed after it: the folders are still there while
    // the service is taken down.
    QTemporaryDir tmp;
    QString root, src, dst;
    std::unique_ptr<TLogService> log;
    RecordingObserver observer;
    ScriptedInteraction interaction;
    TRunControl control;
    QStringList events;
};

}  // namespace corvasta::testing
