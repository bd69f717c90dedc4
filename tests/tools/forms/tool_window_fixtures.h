#pragma once
// What the verify and clean-up window tests share: the keys of a task file,
// prompts that record what a window asked, and small file trees.
#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "foundation/forms/progress_bar.h"
#include "foundation/unicode_ini_file.h"
#include "tools/forms/tool_window_prompts.h"
#include "tools/verify_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace corvasta::testing {

// "Section/Key" -> value of every key of an ini file but the program's header.
inline QMap<QString, QString> IniKeys(const QString& file)
{
    TMemIniFile ini(file);
    QMap<QString, QString> keys;
    for (const QString& section : ini.ReadSections()) {
        if (section == QLatin1String("Unicode")) continue;
        for (const QString& key : ini.ReadSection(section))
            keys[section + QLatin1Char('/') + key] = ini.ReadString(section, key, QString());
    }
    return keys;
}

// The keys whose values differ, or that only one of the two holds.
inline QStringList ChangedKeys(const QMap<QString, QString>& a, const QMap<QString, QString>& b)
{
    QStringList changed;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value()) changed << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key())) changed << it.key();
    return changed;
}

inline QByteArray FileBytes(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

inline void WriteAged(const QString& path, const QByteArray& data, int daysOld = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
    // Written out first: a write at closing would stamp the file anew.
    f.flush();
    if (daysOld > 0) {
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    }
    f.close();
}

// Serves the window's events until done() holds; false when it did not
// within the time-out (the caller fails the test).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Watches the progress window of a run started from a tool window: what
// its bar, first status line and time showed while the run worked, and
// its closing display, which it closes as the test says (an end action
// chosen, the log asked for).
class TProgressWatch {
public:
    int EndAction = 0;    // the item of "Subsequent action" chosen before closing
    bool AskLog = false;  // "Log" instead of "Done"
    QStringList Status1Seen;
    QStringList TimesSeen;  // the speed and time line
    QList<int> TotalsSeen;
    bool Ended = false;
    QString Heading, Line1, Line2;
    QString Title;  // the window's title
    QStringList FailureRows;  // the rows of the failures list at the end

    TProgressWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }

private:
    static QString Text(QWidget* w, const char* name)
    {
        auto* l = w->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    void Tick()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("ZeigFortschritt") || !w->isVisible()) continue;
            auto* button = w->findChild<QPushButton*>(QStringLiteral("Button"));
            if (!button) continue;
            Title = w->windowTitle();
            if (!button->text().startsWith(QStringLiteral("Done"))) {
                const QString s1 = Text(w, "StatusLabel1");
                if (!s1.isEmpty() && (Status1Seen.isEmpty() || Status1Seen.back() != s1)) Status1Seen << s1;
                const QString t = Text(w, "SpeedLabel");
                if (!t.isEmpty() && (TimesSeen.isEmpty() || TimesSeen.back() != t)) TimesSeen << t;
                if (auto* bar = w->findChild<TNewProgressBar*>(QStringLiteral("GesamtBalken"))) {
                    const int v = bar->Position();
                    if (TotalsSeen.isEmpty() || TotalsSeen.back() != v) TotalsSeen << v;
                }
                continue;
            }
            if (Ended) continue;
            Ended = true;
            Heading = Text(w, "ActionLabel");
            Line1 = Text(w, "StatusLabel1");
            Line2 = Text(w, "StatusLabel2");
            if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ErrorList")); list && list->isVisibleTo(w))
                for (int i = 0; i < list->count(); ++i) FailureRows << list->item(i)->text();
            if (EndAction > 0) {
                if (auto* r = w->findChild<QAbstractButton*>(QStringLiteral("rgAction%1").arg(EndAction))) r->click();
            }
            if (AskLog) {
                if (auto* log = w->findChild<QPushButton*>(QStringLiteral("ViewLog"))) log->click();
            } else {
                button->click();
            }
        }
    }
    QTimer timer_;
};

// Prompts that answer as a test says and remember what was said.
struct TRecordedPrompts {
    QStringList Errors;
    QStringList Infos;
    QStringList Questions;
    TSaveAnswer SaveAnswer = sqCancel;
    QString FileAnswer;
    int FileAsked = 0;
    QString FolderAnswer;
    bool YesNoAnswer = false;
    QString SchedulerProblem;  // empty: a scheduled task can be made
    // What the scheduled-task wizard was opened for: kind and task file.
    QList<QPair<int, QString>> Scheduled;
    QList<TSessionRequest> SessionRequests;
    // The security-copy dialog's answer: the settings it gives back.
    std::optional<std::pair<TSecSettings, TSecSettings>> SecAnswer;
    QStringList SecTitles;

    TToolPrompts Make()
    {
        TToolPrompts p = RefusingToolPrompts();
        p.Error = [this](QWidget*, const QString& t) { Errors << t; };
        p.Info = [this](QWidget*, const QString& t) { Infos << t; };
        p.SaveQuestion = [this](QWidget*, const QString& q) {
            Questions << q;
            return SaveAnswer;
        };
        p.File = [this](QWidget*, const QString&, const QString&, const QString&, bool) {
            ++FileAsked;
            return FileAnswer;
        };
        p.Folder = [this](QWidget*, const QString&, const QString&) { return FolderAnswer; };
        // The real confirmation list: a test answers it as a user would.
        p.Confirm = [](const TConfirmCall& call, TFileTransferList& list) { return ConfirmFileList(call, list); };
        p.YesNo = [this](QWidget*, const QString& q) {
            Questions << q;
            return YesNoAnswer;
        };
        p.SchedulerProblem = [this] { return SchedulerProblem; };
        p.Schedule = [this](QWidget*, TQxAction kind, const QString& file) {
            Scheduled << qMakePair(static_cast<int>(kind), file);
            return 1;
        };
        p.SessionAction = [this](TSessionRequest r, QString&) {
            SessionRequests << r;
            return TSessionReply::Done;
        };
        p.SecCopies = [this](QWidget*, TAction, const QString& title, TSecSettings& bak, TSecSettings& sync,
                             const QString&) {
            SecTitles << title;
            if (!SecAnswer) return false;
            bak = SecAnswer->first;
            sync = SecAnswer->second;
            return true;
        };
        return p;
    }
};

// A verify of backup against home (both filled alike) that stops for a
// password at its very end: one more file whose copy is encrypted with
// "pass", so every other file is handled before the run asks.
inline void VerifyAskingAtTheEnd(const QString& backup, const QString& home, TVerifyTask* task)
{
    WriteAged(home + QStringLiteral("/zz/last.txt"), "last");
    QDir().mkpath(backup + QStringLiteral("/zz"));
    TFileCopyWorker writer(home + QStringLiteral("/zz/last.txt"), backup + QStringLiteral("/zz/last.txt.enc"),
                          std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("pass")), 3, 0), TCopyOptions{}, 0);
    writer.Start();
    ASSERT_TRUE(writer.WaitUntilDone());
    ASSERT_EQ(writer.ErrorCode(), 0);
    *task = NewVerifyTask();
    task->Source = backup;
    task->Dest = home;
    task->Origin = false;
}

}  // namespace corvasta::testing
