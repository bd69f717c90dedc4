// What the program does with a found update, from its configuration file,
// against a real HTTPS server on 127.0.0.1: the download settings
// (verification, earlier installers, folder), the portable installation's
// pointer, and the hand-over of the installer to the desktop.
#include "app/update_service.h"
#include "foundation/system_errors.h"
#include "support/own_mounts.h"
#include "support/update_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<UpdateServer>();
        // A machine that cannot make certificates skips these tests. Once there are certificates,
        // a server without a port is a failure.
        if (!UpdateCertificates::Get().ok) GTEST_SKIP() << "openssl could not make the test certificates";
        ASSERT_GT(server->Port(), 0);
        server->Publish(QStringLiteral("qx-setup-x64-6.ver"), "6.1.0.0\n");
        server->Publish(QStringLiteral("qx-setup-x64-6.1.exe"), installer);
        server->Publish(QStringLiteral("qx-setup-x64-6.1.sha256"),
                        QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "\n");
        // The MD5 file does not fit: only a check by MD5 notices.
        server->Publish(QStringLiteral("qx-setup-x64-6.1.md5"), QByteArray(32, '0') + "\n");
    }

    TUpdateServiceEnv Env(const QString& cfgText, bool portable = false)
    {
        const QString cfg = dir.filePath(QStringLiteral("corvasta.cfg"));
        QFile f(cfg);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cfgText.toUtf8());
        // Closed here so that buffered text has reached the file before a service reads it.
        f.close();
        const QFileInfo ca(UpdateCertificates::Get().ca);
        TUpdateServiceEnv env;
        env.CfgFile = cfg;
        // A fixed day makes the stored LastCheck predictable: the check on request has to write
        // 46000.
        env.Today = [] { return 46000; };
        // The callback writes into the fixture's list, so a service must not outlive the fixture.
        env.Log = [this](const QString& line) { log << line; };
        env.IsPortable = portable;
        env.ProgramVersion = QStringLiteral("6.0.0");
        env.Ssl.Path = ca.path() + QLatin1Char('/');
        env.Ssl.Root = ca.fileName();
        return env;
    }

    // Read from disk at each call, so it shows what the service has stored so far. A file that
    // cannot be opened gives an empty text, on which the checks for a key fail.
    QString Cfg() const
    {
        QFile f(dir.filePath(QStringLiteral("corvasta.cfg")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A failed assertion ends only this helper and not the test that called it, though the test
    // still counts as failed.
    static void Touch(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    // A pointer because the server is made in SetUp and not together with the fixture.
    std::unique_ptr<UpdateServer> server;
    QTemporaryDir dir;
    QStringList log;
    const QByteArray installer = QByteArray(50000, 's');
};

}  // namespace

TEST_F(UpdateServiceTest, DownloadSettingsOfTheConfigurationFileAct)
{
    // A value of 1 meets the MD5 file that does not fit, while 2 and 0 let the download through.
    // The last two rows leave DeleteOlderVersion out and still lose the older installer, so
    // deleting is the default. The third row shows that this happens even when the download fails.
    const struct {
        const char* keys;
        bool downloaded;
        const char* error;
        bool olderKept;
    } cases[] = {
        {"UseHashCheck=2\r\nDeleteOlderVersion=1\r\n", true, "", false},
        {"UseHashCheck=1\r\nDeleteOlderVersion=0\r\n", false, "MD5 verification failed!", true},
        {"UseMd5Checksum=1\r\n", false, "MD5 verification failed!", false},  // the older name of the key
        {"UseHashCheck=0\r\n", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Separate from dir, which holds the configuration file, so that the target contains only
        // what the row puts there.
        QTemporaryDir target;
        const QString older = target.filePath(QStringLiteral("qx-setup-x64-6.0.exe"));
        const QString other = target.filePath(QStringLiteral("notes.txt"));
        Touch(older);
        Touch(other);
        // Env writes the file anew for each row, so a version or folder stored by the row before
        // cannot satisfy the checks below.
        TUpdateService service(Env(QStringLiteral("[Updates]\r\nServerUrl=") + server->Url() +
                                   QStringLiteral("\r\n") + QString::fromLatin1(c.keys)));
        service.LoadUpdateSettings();
        const QString file = target.filePath(QStringLiteral("qx-setup-x64-6.1.exe"));
        QString error;
        EXPECT_EQ(service.DownloadInstaller(server->Url(QStringLiteral("qx-setup-x64-6.1.exe")), file,
                                            QStringLiteral("6.1.0.0"), error),
                  c.downloaded)
            << error.toStdString();
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(QFileInfo::exists(file), c.downloaded);
        EXPECT_EQ(QFileInfo::exists(older), c.olderKept);
        EXPECT_TRUE(QFileInfo::exists(other)) << "a file that is no installer was deleted";
        // The folder of the saved file becomes the setting, with a trailing slash, whether the
        // download succeeds or not.
        EXPECT_EQ(service.Settings().DownloadDir, target.path() + QLatin1Char('/'));
        if (!c.downloaded) {
            // A failed download stores the folder and the version offered.
            EXPECT_TRUE(Cfg().contains(QStringLiteral("LastCheckedVersion=6.1.0.0"))) << Cfg().toStdString();
            // Compared without the trailing slash that the setting carries; contains accepts the
            // text with or without it.
            EXPECT_TRUE(Cfg().contains(QStringLiteral("DownloadDir=") + target.path())) << Cfg().toStdString();
        }
    }
}

// The update saved here is whatever the location file names, in whatever
// kind the save chooser took: its earlier downloads go, named after the
// version file or like it with another version, and nothing else does.
TEST_F(UpdateServiceTest, DeletePreviousDownloadsTakesTheEarlierDownloadsOfTheKindSaved)
{
    server->Publish(QStringLiteral("corvasta-6.1.0-x86_64.AppImage"), installer);
    QTemporaryDir target;
    const auto path = [&](const char* name) { return target.filePath(QString::fromUtf8(name)); };
    // Two of these must go: the 6.0.2 AppImage, which is like the saved name with another version,
    // and qx-setup-x64-6.0.AppImage, named after the version file. The .exe is of another kind,
    // the notes carry no version, and the .txt has the kind only in the middle of its name.
    for (const char* name : {"corvasta-6.0.2-x86_64.AppImage", "qx-setup-x64-6.0.AppImage", "qx-setup-x64-6.0.exe",
                             "corvasta-notes.AppImage", "corvasta-6.0.2-x86_64.AppImage.txt"})
        Touch(path(name));
    // This folder and the link below bear names that fit an earlier download, but neither is a
    // regular file, so both must stay.
    ASSERT_TRUE(QDir(target.path()).mkdir(QStringLiteral("corvasta-5.8-x86_64.AppImage")));
    ASSERT_TRUE(QFile::link(path("corvasta-notes.AppImage"), path("corvasta-5.9-x86_64.AppImage")));
    // A download that cannot be deleted (here: a mount point) is said, named.
    OwnMounts mounts;
    ASSERT_TRUE(mounts.Valid()) << WhyNoOwnMounts().toStdString();
    Touch(path("corvasta-5.7-x86_64.AppImage"));
    // Linux refuses to unlink a mount point, whatever rights the process has. That makes the
    // deletion of a fitting name fail reliably.
    ASSERT_TRUE(OwnMounts::Bind(path("corvasta-notes.AppImage"), path("corvasta-5.7-x86_64.AppImage")));
    TUpdateService service(Env(QStringLiteral("[Updates]\r\nServerUrl=") + server->Url() +
                               QStringLiteral("\r\nUseHashCheck=0\r\nDeleteOlderVersion=1\r\n")));
    service.LoadUpdateSettings();
    QString error;
    // An earlier download that cannot be deleted does not make the new one fail; it is told
    // through LeftDownloads instead.
    ASSERT_TRUE(service.DownloadInstaller(server->Url(QStringLiteral("corvasta-6.1.0-x86_64.AppImage")),
                                          path("corvasta-6.1.0-x86_64.AppImage"), QStringLiteral("6.1.0.0"), error))
        << error.toStdString();
    // Listed while the mount still stands, so the file that could not be deleted is among the
    // names.
    QStringList left = QDir(target.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(service.LeftDownloads(),
              QStringList{QStringLiteral("Cannot delete the earlier download \"%1\": ")
                              .arg(path("corvasta-5.7-x86_64.AppImage")) +
                          SystemErrorMessage(ERROR_SHARING_VIOLATION)});
    // Undone before target is destroyed, because a temporary folder with a mount point inside
    // cannot be removed.
    EXPECT_TRUE(OwnMounts::Unmount(path("corvasta-5.7-x86_64.AppImage")));
    EXPECT_EQ(left, (QStringList{QStringLiteral("corvasta-5.7-x86_64.AppImage"), QStringLiteral("corvasta-5.8-x86_64.AppImage"),
                                 QStringLiteral("corvasta-5.9-x86_64.AppImage"),
                                 QStringLiteral("corvasta-6.0.2-x86_64.AppImage.txt"),
                                 QStringLiteral("corvasta-6.1.0-x86_64.AppImage"), QStringLiteral("corvasta-notes.AppImage"),
                                 QStringLiteral("qx-setup-x64-6.0.exe")}));
}

// A portable installation is pointed to the download page; any other gets
// the announcement alone. Nothing is downloaded without being asked.
TEST_F(UpdateServiceTest, AFoundUpdateIsAnnouncedInTheLog)
{
    for (const bool portable : {false, true}) {
        // Both rounds write to the fixture's one list, and the lines are counted below.
        log.clear();
        // LastCheck lies 1000 days before the 46000 that Env gives as today, so the automatic
        // check is due.
        const QString cfg = QStringLiteral("[Updates]\r\nServerUrl=") + server->Url() +
                            QStringLiteral("\r\nWeekDay=2\r\nLastCheck=45000\r\n");
        TUpdateService service(Env(cfg, portable));
        service.LoadUpdateSettings();
        service.AutoCheckForUpdate();
        // The call returns while the check is still running; the loop below keeps the event loop
        // turning until it has ended.
        EXPECT_TRUE(service.IsUpdating());
        const QDeadlineTimer deadline(15000);
        while (service.IsUpdating() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_FALSE(service.IsUpdating());
        ASSERT_FALSE(log.isEmpty()) << portable;
        EXPECT_EQ(log.value(0), QStringLiteral("There is an update available to Corvasta Version 6.1.0.0"));
        // The portable installation gets one line more, the address to download from.
        EXPECT_EQ(log.size(), portable ? 2 : 1) << log.join(QLatin1Char('\n')).toStdString();
        if (portable) {
            EXPECT_EQ(log.value(1), QStringLiteral("Download the updated portable version from ") + server->Url());
        }
        EXPECT_EQ(server->Requests().filter(QStringLiteral(".exe")).size(), 0);
        QCoreApplication::processEvents();  // the finished check is released
    }
}

// The installer goes to the desktop's opener (through the process layer,
// with a recording stand-in on PATH: a test machine has no desktop).
TEST_F(UpdateServiceTest, TheInstallerIsHandedToTheDesktop)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Written beside and renamed: the test waits for the name, which
        // then stands for the whole text.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
        // Closed before it is run: the text must be written out, and Linux does not execute a file
        // that is open for writing.
        script.close();
        // Without the execute bit the search along PATH would not take the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    TUpdateService service(Env(QStringLiteral("[Updates]\r\n")));
    service.LoadUpdateSettings();
    const QString file = dir.filePath(QStringLiteral("qx-setup-x64-6.1.exe"));
    Touch(file);
    const bool started = service.StartUpdateInstaller(file, QStringLiteral("6.1.0.0"));
    // Put back before the assertion on the result. A fatal failure leaves the test at once, and
    // the changed PATH would stay for the whole process.
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    // A true result tells only that the opener was started. It writes its record on its own time,
    // so the test waits for the file.
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(record) && !deadline.hasExpired()) QThread::msleep(20);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), file);
    EXPECT_TRUE(Cfg().contains(QStringLiteral("LastCheckedVersion=6.1.0.0"))) << Cfg().toStdString();

    // The only folder on PATH does not exist, so no opener can be found and the call has to say
    // so.
    qputenv("PATH", bin.path().toUtf8() + "/none");
    EXPECT_FALSE(service.StartUpdateInstaller(file, QStringLiteral("6.2")));
    qputenv("PATH", path);
}

// The check on request compares the program's own version, so a version
// the user declined is offered again; without an address it says so.
TEST_F(UpdateServiceTest, TheCheckOnRequestOffersADeclinedVersion)
{
    TUpdateService service(Env(QStringLiteral("[Updates]\r\nServerUrl=") + server->Url() +
                               QStringLiteral("\r\nLastCheckedVersion=6.1.0.0\r\nLastCheck=45000\r\n")));
    service.LoadUpdateSettings();
    // Unlike the automatic check, this one returns only when it is done and hands the finished
    // thread object to the caller. The service is therefore not updating afterwards.
    const std::unique_ptr<TUpdateThread> check = service.CheckForUpdate();
    EXPECT_EQ(check->UpdateStatus(), usAvail) << check->ErrorMsg().toStdString();
    EXPECT_EQ(check->Version(), QStringLiteral("6.1.0.0"));
    EXPECT_FALSE(service.IsUpdating());
    // The day is the one Env gives as today; what follows the semicolon is not compared.
    EXPECT_TRUE(Cfg().contains(QStringLiteral("LastCheck=46000 ; "))) << Cfg().toStdString();

    const qsizetype asked = server->Requests().size();
    // This Env call overwrites the configuration file of the first service, so its stored keys had
    // to be checked before.
    TUpdateService unconfigured(Env(QStringLiteral("[Updates]\r\n")));
    unconfigured.LoadUpdateSettings();
    const std::unique_ptr<TUpdateThread> none = unconfigured.CheckForUpdate();
    EXPECT_EQ(none->UpdateStatus(), usNoServer);
    EXPECT_EQ(none->ErrorMsg(), QStringLiteral("Invalid IP Address"));
    EXPECT_EQ(server->Requests().size(), asked);

    // A cancel breaks a stalled request off at once.
    TUpdateService stalled(Env(QStringLiteral("[Updates]\r\nServerUrl=") + server->Url(QStringLiteral("stall/"))));
    stalled.LoadUpdateSettings();
    QElapsedTimer timer;
    timer.start();
    // The condition is asked while the check waits. It turns true once the server has logged a
    // request beyond the count taken above, so the cancel meets a request that is already under
    // way and not one still to be sent.
    const std::unique_ptr<TUpdateThread> cancelled =
        stalled.CheckForUpdate([&] { return server->Requests().size() > asked; });
    EXPECT_EQ(cancelled->UpdateStatus(), usCancel);
    EXPECT_LT(timer.elapsed(), 5000);
}
