// The update check and the download against a real HTTPS server on
// 127.0.0.1 whose certificate comes from a throw-away CA: what the server
// offers, what it does wrong, and what must never be believed.
#include "app/update_check.h"
#include "support/update_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Runs version checks and downloads against a local HTTPS server and compares status, messages and
// files. Check takes one TUpdateThread from its start to its handler and copies the outcome into a
// CheckResult, while the download tests call DownloadUpdate directly. Each test sets up its own
// server and publishes the files it needs before asking for them. The TLS settings come from here:
// without trust only Root stays empty, so both variants differ in nothing but the CA.
THttpSSLParams TrustTestCa(bool trust = true)
{
    const QFileInfo ca(UpdateCertificates::Get().ca);
    THttpSSLParams ssl;
    // The one CA file is given in two parts, its folder with a trailing slash and its bare name.
    ssl.Path = ca.path() + QLatin1Char('/');
    if (trust) ssl.Root = ca.fileName();
    return ssl;
}

struct CheckResult {
    TUpdateStatus status = usNoServer;
    QString version, error, note;
    // A count and not a flag, so that a second call of the handler shows as well as a missing one.
    int handled = 0;
    qint64 ms = 0;
};

// One check as the program starts it, waited for with the event loop
// running so that the termination handler gets its turn.
CheckResult Check(const QString& url, const QString& ownVersion, const THttpSSLParams& ssl = TrustTestCa(),
                  int timeoutMs = 10000)
{
    // Declared before the thread object and so destroyed after it: the handler writes into this
    // result through a reference.
    CheckResult r;
    QElapsedTimer timer;
    timer.start();
    TUpdateThread check(url, QString::fromLatin1(UpdateVersionFile), ownVersion, {}, ssl, 4, {},
                        [&r](TUpdateThread&) { ++r.handled; }, true, timeoutMs);
    check.Start();
    // Both conditions are needed. The thread can be finished while the call of its handler still
    // waits for the event loop, and leaving then would report handled as 0.
    while (!check.Finished() || r.handled == 0) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
        // Well above the default time-out of 10000 ms. It only ends the wait when the handler call
        // gets lost, so that the test run does not hang.
        if (timer.elapsed() > 30000) break;
    }
    r.ms = timer.elapsed();
    r.status = check.UpdateStatus();
    r.version = check.Version();
    r.error = check.ErrorMsg();
    r.note = check.Note();
    return r;
}

// toHex writes lower-case digits, 64 of them for SHA-256; the download test turns them into
// capitals on purpose.
QByteArray Sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

}  // namespace

TEST(UpdateCheckServer, FindsANewerVersionAndFollowsRedirects)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    // Only the first line is the version, and its line end must not stick to it: the result below
    // is exactly "6.2.39".
    server.Publish(QStringLiteral("quorvel/download/qx-setup-x64-6.ver"), "6.2.39\r\nrelease notes\r\n");

    const struct {
        const char* path;
        const char* own;
        TUpdateStatus status;
        const char* version;
    } cases[] = {
        {"quorvel/download/", "6.2.38.0", usAvail, "6.2.39"},
        {"moved/quorvel/download/", "6.2.38.0", usAvail, "6.2.39"},  // a redirect
        {"quorvel/download/", "6.2.39.0", usNotAvail, "6.2.39.0"},
        {"nothing/here/", "6.2.38.0", usNoServer, "6.2.38.0"},  // 404
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CheckResult r = Check(server.Url(QString::fromLatin1(c.path)), QString::fromLatin1(c.own));
        EXPECT_EQ(r.status, c.status) << c.path << " " << r.error.toStdString();
        EXPECT_EQ(r.version, QString::fromLatin1(c.version)) << c.path;
        // The handler runs exactly once for each outcome, the failed check included.
        EXPECT_EQ(r.handled, 1) << c.path;
        if (c.status == usNoServer) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    // Only a server that proves who it is: plain http is refused unasked.
    const qsizetype asked = server.Requests().size();
    QString plain = server.Url(QStringLiteral("quorvel/download/"));
    plain.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    const CheckResult r = Check(plain, QStringLiteral("6.0"));
    EXPECT_EQ(r.status, usNoServer);
    // The text matters here: plain http sent to a TLS port would fail as well and give the same
    // status, but not for the reason tested.
    EXPECT_TRUE(r.error.contains(QStringLiteral("no https address"))) << r.error.toStdString();
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST(UpdateCheckServer, AVersionFileWithGarbageOffersNothingAndSaysWhy)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    // The file itself is delivered, so this is usNotAvail and not usNoServer. The 99.99 inside the
    // markup must not pass for a version, and the offending line is quoted in the note.
    server.Publish(QStringLiteral("a/qx-setup-x64-6.ver"), "<html><body>99.99</body></html>\n");
    // The 6.9 on the second line is newer than the 6.0.0 asked with, so an offer here would mean
    // that the search went past the first line.
    server.Publish(QStringLiteral("b/qx-setup-x64-6.ver"), "\r\n6.9\r\n");  // first line empty
    const CheckResult garbage = Check(server.Url(QStringLiteral("a/")), QStringLiteral("6.0.0"));
    EXPECT_EQ(garbage.status, usNotAvail);
    EXPECT_TRUE(garbage.note.contains(QStringLiteral("<html>"))) << garbage.note.toStdString();
    const CheckResult empty = Check(server.Url(QStringLiteral("b/")), QStringLiteral("6.0.0"));
    EXPECT_EQ(empty.status, usNotAvail);
}

// The installer is run afterwards: a server that cannot prove who it is
// is never believed.
TEST(UpdateCheckServer, CertificatesThatDoNotVerifyAreRefused)
{
    UpdateServer other(true);
    REQUIRE_UPDATE_SERVER(other);
    // Newer than the 6.0.0 asked with, so a check that accepted the certificate would show as
    // usAvail.
    other.Publish(QStringLiteral("qx-setup-x64-6.ver"), "9.0\n");
    // The test CA is trusted in this check, so the refusal cannot come from an unknown issuer.
    const CheckResult wrongHost = Check(other.Url(), QStringLiteral("6.0.0"));
    EXPECT_EQ(wrongHost.status, usNoServer);
    EXPECT_FALSE(wrongHost.error.isEmpty());

    UpdateServer server;
    ASSERT_GT(server.Port(), 0);
    server.Publish(QStringLiteral("qx-setup-x64-6.ver"), "9.0\n");
    const CheckResult untrusted = Check(server.Url(), QStringLiteral("6.0.0"), TrustTestCa(false));
    EXPECT_EQ(untrusted.status, usNoServer) << "a certificate of an unknown CA was taken";
    // The same server with its CA trusted: it was only the trust.
    EXPECT_EQ(Check(server.Url(), QStringLiteral("6.0.0")).status, usAvail);
}

TEST(UpdateCheckServer, AStalledServerTimesOutAndACancelBreaksTheRequestOff)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    // The time-out is cut to one second here; the path stall/ never gets an answer.
    const CheckResult stalled = Check(server.Url(QStringLiteral("stall/")), QStringLiteral("6.0.0"), TrustTestCa(), 1000);
    EXPECT_EQ(stalled.status, usNoServer);
    EXPECT_TRUE(stalled.error.contains(QStringLiteral("did not answer"))) << stalled.error.toStdString();
    // Leaves slack above the one second, yet stays below the default of 10000 ms, so the time-out
    // passed in must have been the one at work.
    EXPECT_LT(stalled.ms, 8000);

    // The program's end does not wait for the server's time-out: the check
    // is broken off and its thread joined, and its handler never runs.
    QElapsedTimer timer;
    timer.start();
    // Lives outside the block, because the handler refers to it and it is read after the thread
    // object is gone.
    int handled = 0;
    {
        TUpdateThread check(server.Url(QStringLiteral("stall/")), QString::fromLatin1(UpdateVersionFile),
                            QStringLiteral("6.0.0"), {}, TrustTestCa(), 4, {}, [&handled](TUpdateThread&) { ++handled; },
                            false, 60000);
        check.Start();
        while (server.Requests().isEmpty() && timer.elapsed() < 10000) QThread::msleep(20);
        ASSERT_FALSE(server.Requests().isEmpty());
    }
    // Leaving the block destroyed the thread object. Its time-out was 60000 ms, so a destructor
    // that waited for it would overrun this limit by far.
    EXPECT_LT(timer.elapsed(), 5000);
    // Gives a handler call that was still queued the chance to arrive, so that the count below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

TEST(UpdateCheckServer, LocationFileAndVerifiedDownload)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    const QByteArray installer(300000, 'i');
    server.Publish(QStringLiteral("dl/qx-setup-x64-6.ver"), "6.3\n");
    // The location file holds only a file name with a line end. The address expected below is this
    // name in the server folder that was asked.
    server.Publish(QStringLiteral("dl/qx-setup-x64-6.loc"), "qx-setup-6.3.exe\r\n");
    server.Publish(QStringLiteral("dl/qx-setup-6.3.exe"), installer);
    // In capitals with a line end: still the digest.
    server.Publish(QStringLiteral("dl/qx-setup-6.3.sha256"), Sha256Hex(installer).toUpper() + "\r\n");
    server.Publish(QStringLiteral("dl/qx-setup-6.3.md5"),
                   QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex() + "\n");

    // This object is never started: GetDownloadInfo is called on it directly, so it needs no
    // handler.
    TUpdateThread check(server.Url(QStringLiteral("dl/")), QString::fromLatin1(UpdateVersionFile),
                        QStringLiteral("6.0"), {}, TrustTestCa(), 4, {}, {}, true);
    QString url, name;
    ASSERT_TRUE(check.GetDownloadInfo(url, name, QString())) << check.ErrorMsg().toStdString();
    EXPECT_EQ(url, server.Url(QStringLiteral("dl/qx-setup-6.3.exe")));
    EXPECT_EQ(name, QStringLiteral("qx-setup-6.3.exe"));

    QTemporaryDir dir;
    // The hash value goes into the file name, so each round saves a file of its own and all three
    // are still there at the end.
    for (int hash : {hcNone, hcMD5, hcSHA256}) {
        const QString file = dir.filePath(QStringLiteral("setup-%1.exe").arg(hash));
        QString error;
        // No percentage is -1, so reaching 100 proves that the callback ran and that its last call
        // told the end.
        int lastPercent = -1;
        EXPECT_TRUE(DownloadUpdate(url, file, {}, TrustTestCa(), hash, error, [&](int p) { lastPercent = p; }))
            << hash << " " << error.toStdString();
        EXPECT_EQ(lastPercent, 100);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), installer);
    }
    // Through a redirect as well.
    QString error;
    // Asked with SHA-256, so the digest has to be found as well when the installer's address is a
    // redirected one.
    EXPECT_TRUE(DownloadUpdate(server.Url(QStringLiteral("moved/dl/qx-setup-6.3.exe")), dir.filePath("moved.exe"), {},
                               TrustTestCa(), hcSHA256, error))
        << error.toStdString();
    // Three files from the loop and moved.exe make four. Hidden files are counted too, so a
    // partial download left under a hidden name would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "something was left beside";
}

// A download that is not what was published never keeps the real name,
// and an earlier file of that name stays as it was.
TEST(UpdateCheckServer, ADownloadThatDoesNotVerifyIsDeleted)
{
    UpdateServer server;
    REQUIRE_UPDATE_SERVER(server);
    const QByteArray installer(100000, 'x');
    server.Publish(QStringLiteral("bad/setup.exe"), installer);
    // The installer arrives whole and only its digest belongs to other data, so the failure can
    // come from the verification alone.
    server.Publish(QStringLiteral("bad/setup.sha256"), Sha256Hex("something else") + "\n");
    server.Publish(QStringLiteral("nohash/setup.exe"), installer);

    const struct {
        const char* path;
        int hash;
        const char* error;
        int timeoutMs;
    } cases[] = {
        {"bad/setup.exe", hcSHA256, "SHA256 verification failed!", 10000},
        {"nohash/setup.exe", hcMD5, "MD5 hash file not found!", 10000},
        {"stall/setup.exe", hcNone, "did not answer", 1000},
        {"missing/setup.exe", hcNone, "", 10000},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // The same failing download is aimed at two names. One does not exist yet and must not
        // appear; the other holds an earlier file that must stay.
        const QString fresh = dir.filePath(QStringLiteral("fresh.exe"));
        const QString earlier = dir.filePath(QStringLiteral("earlier.exe"));
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the earlier installer");
        }
        QString error;
        EXPECT_FALSE(DownloadUpdate(server.Url(QString::fromLatin1(c.path)), fresh, {}, TrustTestCa(), c.hash, error, {},
                                    c.timeoutMs))
            << c.path;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << c.path << ": " << error.toStdString();
        // The row for missing/setup.exe expects an empty text, which every string contains. For
        // that row this line is the real test.
        EXPECT_FALSE(error.isEmpty()) << c.path;
        EXPECT_FALSE(DownloadUpdate(server.Url(QString::fromLatin1(c.path)), earlier, {}, TrustTestCa(), c.hash, error,
                                    {}, c.timeoutMs));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.exe")})
            << c.path << ": the download was kept";
        // The listing shows only names, so an overwritten file would pass it; the content has to
        // be compared as well.
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("the earlier installer")) << c.path;
    }
}
