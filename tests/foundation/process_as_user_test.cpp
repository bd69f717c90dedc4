// A program started under another account with its password runs as that
// account (its name, groups, home) in the folder asked for, and its exit
// code comes back; a wrong password, an unknown account, a foreign domain
// or a missing program raise with the system's text and code. Both roads
// are taken: the superuser's, and an ordinary user's through su. The
// accounts are the test's own, written into an account database laid over
// /etc in a mount namespace of the test's thread: the machine's stay as
// they are.
#include "foundation/process_exec.h"
#include "support/own_mounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr char kPassword[] = "Wh1te 'Heron'";

// A free number for an account of the test's own, from first on.
uid_t FreeId(uid_t first)
{
    while (getpwuid(first) || getgrgid(first)) ++first;
    return first;
}

class ProcessAsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        const QString why = WhyNoOwnMounts();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        mounts_ = std::make_unique<OwnMounts>();
        ASSERT_TRUE(mounts_->Valid());
        ASSERT_EQ(chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        targetId_ = FreeId(61000);
        callerId_ = FreeId(targetId_ + 1);
        teamId_ = FreeId(callerId_ + 1);
        home_ = Path(QStringLiteral("home"));
        work_ = Path(QStringLiteral("work"));
        for (const QString& folder : {home_, work_}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(chown(QFile::encodeName(folder).constData(), targetId_, targetId_), 0);
        }
        QFile script(Path(QStringLiteral("report.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("id -un > who; id -Gn > groups; pwd > where; printf '%s\\n' \"$HOME\" > home; exit \"$1\"\n");
        script.close();
        LayAccountsOverEtc();
    }

    QString Path(const QString& name) const { return root_.filePath(name); }
    QString Read(const QString& name) const
    {
        QFile f(QDir(work_).filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QString Report(int exitCode) const
    {
        return QStringLiteral("/bin/sh %1 %2").arg(Path(QStringLiteral("report.sh"))).arg(exitCode);
    }

    // The machine's account files with the test's accounts added, seen
    // through an overlay on /etc by this thread and what it starts.
    void LayAccountsOverEtc()
    {
        const QString layer = Path(QStringLiteral("etc-layer"));
        ASSERT_TRUE(QDir().mkpath(layer));
        ASSERT_EQ(mount("layer", QFile::encodeName(layer).constData(), "tmpfs", 0, "size=4m"), 0);
        ASSERT_TRUE(QDir().mkpath(layer + QStringLiteral("/upper")));
        ASSERT_TRUE(QDir().mkpath(layer + QStringLiteral("/work")));
        crypt_data data{};
        const QByteArray hash = crypt_r(kPassword, "$6$corvastatest$", &data);
        const QByteArray t = QByteArray::number(targetId_), c = QByteArray::number(callerId_),
                         g = QByteArray::number(teamId_);
        const QByteArray home = QFile::encodeName(home_);
        const struct {
            const char* file;
            QByteArray lines;
        } files[] = {
            {"passwd", "cvtarget:x:" + t + ":" + t + "::" + home + ":/bin/sh\n" + "cvcaller:x:" + c + ":" + c +
                           "::/nonexistent:/bin/sh\n"},
            {"group", "cvtarget:x:" + t + ":\ncvcaller:x:" + c + ":\ncvteam:x:" + g + ":cvtarget\n"},
            {"shadow", "cvtarget:" + hash + ":19000:0:99999:7:::\ncvcaller:*:19000:0:99999:7:::\n"},
        };
        for (const auto& f : files) {
            QFile system(QStringLiteral("/etc/") + QLatin1String(f.file));
            ASSERT_TRUE(system.open(QIODevice::ReadOnly)) << f.file;
            QByteArray content = system.readAll();
            if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
            QFile copy(layer + QStringLiteral("/upper/") + QLatin1String(f.file));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(content + f.lines);
            copy.close();
            const bool secret = std::strcmp(f.file, "shadow") == 0;
            ASSERT_EQ(chmod(QFile::encodeName(copy.fileName()).constData(), secret ? 0640 : 0644), 0);
            // The password checker of an ordinary user's su reads it as its group.
            if (const struct group* shadow = getgrnam("shadow"); secret && shadow) {
                ASSERT_EQ(chown(QFile::encodeName(copy.fileName()).constData(), 0, shadow->gr_gid), 0);
            }
        }
        const QByteArray options = "lowerdir=/etc,upperdir=" + QFile::encodeName(layer) + "/upper,workdir=" +
                                   QFile::encodeName(layer) + "/work";
        ASSERT_EQ(mount("layer", "/etc", "overlay", 0, options.constData()), 0);
        ASSERT_NE(getpwnam("cvtarget"), nullptr);
    }

    void CheckRanAsTarget()
    {
        EXPECT_EQ(Read(QStringLiteral("who")), QStringLiteral("cvtarget"));
        EXPECT_TRUE(Read(QStringLiteral("groups")).split(QLatin1Char(' ')).contains(QStringLiteral("cvteam")))
            << Read(QStringLiteral("groups")).toStdString();
        EXPECT_EQ(Read(QStringLiteral("where")), work_);
        EXPECT_EQ(Read(QStringLiteral("home")), home_);
    }

    QTemporaryDir root_;
    std::unique_ptr<OwnMounts> mounts_;
    uid_t targetId_ = 0, callerId_ = 0, teamId_ = 0;
    QString home_, work_;
};

// The error text a failed start raises with, and its code.
QString FailureOf(const QString& user, const QString& domain, const QString& password, const QString& command,
                  const QString& dir)
{
    try {
        TProcessHandle handle = StartProcessAsUser(user, domain, password, command, dir);
        WaitForProcess(handle, 0, false);
        return QStringLiteral("started");
    } catch (const EProcessError& e) {
        return e.Message();
    }
}

TEST_F(ProcessAsUser, TheSuperuserStartsAProgramAsTheAccount)
{
    for (const QString& domain : {QString(), QStringLiteral("."), QSysInfo::machineHostName().toUpper()}) {
        SCOPED_TRACE(domain.toStdString());
        QDir(work_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(work_));
        ASSERT_EQ(chown(QFile::encodeName(work_).constData(), targetId_, targetId_), 0);
        TProcessHandle handle =
            StartProcessAsUser(QStringLiteral("cvtarget"), domain, QString::fromUtf8(kPassword), Report(0), work_);
        EXPECT_EQ(WaitForProcess(handle, 0, false), 0u);
        CheckRanAsTarget();
    }
    TProcessHandle failing =
        StartProcessAsUser(QStringLiteral("cvtarget"), QString(), QString::fromUtf8(kPassword), Report(3), work_);
    EXPECT_EQ(WaitForProcess(failing, 0, false), ProcessExitFlag | 3);
}

TEST_F(ProcessAsUser, WhatCannotStartRaisesWithTextAndCode)
{
    const QString password = QString::fromUtf8(kPassword);
    const struct {
        const char* what;
        QString user, domain, password, command, dir;
        const char* code;
    } cases[] = {
        {"wrong password", QStringLiteral("cvtarget"), QString(), QStringLiteral("Wh1te"), Report(0), work_, "(0x0000052e)"},
        {"empty password", QStringLiteral("cvtarget"), QString(), QString(), Report(0), work_, "(0x0000052e)"},
        {"password and more after a line break", QStringLiteral("cvtarget"), QString(), password + QStringLiteral("\nx"),
         Report(0), work_, "(0x0000052e)"},
        {"locked account", QStringLiteral("cvcaller"), QString(), QString(), Report(0), work_, "(0x0000052e)"},
        {"unknown account", QStringLiteral("cvnobody"), QString(), password, Report(0), work_, "(0x0000052e)"},
        {"an option for a name", QStringLiteral("-cvtarget"), QString(), password, Report(0), work_, "(0x0000052e)"},
        {"foreign domain", QStringLiteral("cvtarget"), QStringLiteral("ELSEWHERE"), password, Report(0), work_,
         "(0x0000052e)"},
        {"missing program", QStringLiteral("cvtarget"), QString(), password, QStringLiteral("no-such-program-anywhere"),
         work_, "(0x00000002)"},
        {"missing folder", QStringLiteral("cvtarget"), QString(), password, Report(0), Path(QStringLiteral("gone")),
         "(0x0000010b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString failure = FailureOf(c.user, c.domain, c.password, c.command, c.dir);
        EXPECT_TRUE(failure.endsWith(QLatin1String(c.code), Qt::CaseInsensitive)) << failure.toStdString();
        EXPECT_GT(failure.size(), int(std::strlen(c.code)) + 1) << "no system text: " << failure.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(work_).filePath(QStringLiteral("who")))) << "a refused start ran";
}

// An ordinary user's process (a child of the test that dropped to the
// caller's account) takes the road through su: the right password starts
// the program as the account, a wrong one raises. The child's exit code
// says which step failed.
TEST_F(ProcessAsUser, AnOrdinaryUserStartsAProgramAsTheAccount)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(callerId_) != 0 || setuid(callerId_) != 0) _exit(10);
        try {
            StartProcessAsUser(QStringLiteral("cvtarget"), QString(), QStringLiteral("Wh1te"), Report(0), work_);
            _exit(11);
        } catch (const EProcessError& e) {
            if (!e.Message().endsWith(QLatin1String("(0x0000052e)"), Qt::CaseInsensitive)) _exit(12);
        }
        try {
            TProcessHandle handle = StartProcessAsUser(QStringLiteral("cvtarget"), QString(),
                                                       QString::fromUtf8(kPassword), Report(5), work_);
            _exit(WaitForProcess(handle, 0, false) == (ProcessExitFlag | 5) ? 0 : 13);
        } catch (const EProcessError&) {
            _exit(14);
        }
    }
    // su holds a wrong password a few seconds; a child that outlasts this is stuck.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the start as another account did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become the caller, 11: a wrong password started, "
                                         "12: wrong error, 13: wrong exit code, 14: the right password failed";
    CheckRanAsTarget();
}

}  // namespace
