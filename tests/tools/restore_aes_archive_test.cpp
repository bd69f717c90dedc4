// A restore of an AES archive run in this process: every entry comes back,
// and the keys of the entries are derived ahead on one set of threads for
// the whole archive. Starting the derivation over for every file (a new
// password object per entry) restored the same files, only many times
// slower, with a new set of threads per file. And an archive of another
// program in the traditional zip encryption, told once as such.
#include "engine/aes_stream.h"
#include "engine/zip_write.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "support/external_tool.h"
#include "tools/local_restore.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace corvasta;
using corvasta::testing::RunTool;

namespace {

QSet<QString> Threads()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// Notes the threads of the process each time a file is about to be restored,
// and the status line last shown.
class ThreadWatch : public TRunObserver {
public:
    void Prompt(TSourceSelection kind, const QString&, const QString&, int64_t) override
    {
        if (kind != ssFile) return;
        ++files;
        seen.unite(Threads().subtract(before));
    }

    void StatusLine(int, const QString& text) override { statusLine = text; }

    QSet<QString> before = Threads();
    QString statusLine;  // the last one shown
    QSet<QString> seen;  // threads started during the run
    int files = 0;
};

TEST(RestoreAesArchive, EveryEntryComesBackWithTheKeysDerivedAheadOnceForTheArchive)
{
    constexpr int Entries = 48;
    const QString password = QStringLiteral("correct horse");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    std::map<QString, QByteArray> contents;
    for (int i = 0; i < Entries; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        contents[name] = QByteArray("entry ").repeated(i + 1) + QByteArray::number(i);
        QFile f(src + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[name]);
    }
    const QString archive = dir.filePath(QStringLiteral("Backup.zip"));
    {
        TZipWrite zip(archive, src, PasswordBytes(password), 3);
        for (const auto& [name, data] : contents) zip.AddFile(src + QLatin1Char('/') + name, true);
        zip.WriteDirectory();
    }

    const QString out = dir.filePath(QStringLiteral("out"));
    const QString taskFile = dir.filePath(QStringLiteral("r.rsj"));
    {
        QFile f(taskFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Restore]\nLogFile=1\nLogName=%1\nSource=%2\nRestoreMode=2\nDestDir=%3\nPassword=%4\n")
                    .arg(dir.filePath(QStringLiteral("restore.log")), archive, out,
                         TSecretMemo().ProtectPassword(password))
                    .toUtf8());
    }
    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("restore.log");
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);
    ThreadWatch watch;
    TRestoreServices services;
    services.Log = &log;
    services.Observer = &watch;
    services.ReportEvent = [](uint32_t, const QStringList&) {};

    ASSERT_EQ(StartRestore(taskFile, 0, iaDelay, services), brOK)
        << corvasta::testing::ReadBytes(dir.filePath(QStringLiteral("restore.log"))).toStdString();
    std::map<QString, QByteArray> restored;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        restored[QFileInfo(f).fileName()] = corvasta::testing::ReadBytes(f);
    }
    EXPECT_EQ(restored, contents);
    EXPECT_EQ(watch.files, Entries);
    // The derivation threads (at most eight) and the extraction's worker:
    // far fewer than one new set of threads per file.
    EXPECT_LT(watch.seen.size(), Entries / 2) << "threads started during the restore";
}

// An archive of another program with entries in the traditional zip
// encryption: told once, as what it is, and its other entries restored;
// never one "Decryption failed" per entry although the password is right.
TEST(RestoreForeignArchive, TraditionalEncryptionIsToldOnceForTheArchive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "plain.txt"}) {
        QFile f(src + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    const QString archive = dir.filePath(QStringLiteral("Backup.zip"));
    const auto zip = [&](const QStringList& args) { return RunTool(QStringLiteral("zip"), args, src).ExitCode == 0; };
    ASSERT_TRUE(zip({QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), archive, QStringLiteral("a.txt"),
                     QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    ASSERT_TRUE(zip({QStringLiteral("-q"), archive, QStringLiteral("plain.txt")}));

    const QString out = dir.filePath(QStringLiteral("out"));
    const QString logName = dir.filePath(QStringLiteral("restore.log"));
    const QString taskFile = dir.filePath(QStringLiteral("r.rsj"));
    {
        QFile f(taskFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Restore]\nLogFile=1\nLogName=%1\nSource=%2\nRestoreMode=2\nDestDir=%3\nPassword=%4\n")
                    .arg(logName, archive, out, TSecretMemo().ProtectPassword(QStringLiteral("pw")))
                    .toUtf8());
    }
    TLogEnvironment env;
    env.LogDir = dir.filePath(QStringLiteral("logs/"));
    env.TempDir = dir.filePath(QStringLiteral("temp/"));
    env.DefaultLogName = env.LogDir + QStringLiteral("restore.log");
    env.ReportEvent = [](uint32_t) {};
    TLogService log(env);
    ThreadWatch watch;
    TRestoreServices services;
    services.Log = &log;
    services.Observer = &watch;
    services.ReportEvent = [](uint32_t, const QStringList&) {};

    EXPECT_NE(StartRestore(taskFile, 0, iaDelay, services), brOK);
    const QString text = QString::fromUtf8(corvasta::testing::ReadBytes(logName));
    EXPECT_EQ(text.count(QStringLiteral("ZipCrypto")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3 entries"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Decryption failed"))) << text.toStdString();
    // Each entry not restored counts as an error of its own.
    EXPECT_EQ(watch.statusLine, QStringLiteral("1 file restored"));
    QStringList restored;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) restored << QFileInfo(it.next()).fileName();
    EXPECT_EQ(restored, QStringList{QStringLiteral("plain.txt")});
}

}  // namespace
