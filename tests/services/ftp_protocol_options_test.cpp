// The connection options of an FTP server's settings as a server sees
// them: the UTF-8 options, HOST before the logon, the extended data-port
// commands, the six ways through an FTP proxy, and a server that closes
// the control connection with 421.
#include "foundation/stream.h"
#include "services/ext_ftp.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The commands the server received, in order.
QStringList Commands(const QString& file)
{
    return QString::fromUtf8(ReadAll(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The commands whose names are among names.
QStringList Only(const QStringList& commands, const QStringList& names)
{
    QStringList out;
    for (const QString& c : commands)
        if (names.contains(c.section(QLatin1Char(' '), 0, 0).toUpper())) out << c;
    return out;
}

std::unique_ptr<TExtFtp> ClientWith(int port, const std::function<void(TFtpParams&)>& edit)
{
    auto ftp = TestFtpClient(port);
    TFtpParams par;
    par.Host = QStringLiteral("127.0.0.1");
    par.Port = port;
    par.Username = QStringLiteral("anna");
    par.ConnTimeout = 5000;
    par.ResponseTimeOut = 5000;
    edit(par);
    ftp->SetParams(par);
    return ftp;
}

// A file goes up and comes back whole under a name beyond ASCII.
void RoundTrip(TExtFtp& ftp, const QString& root)
{
    const QString name = QStringLiteral("Grüße-%1.txt").arg(static_cast<int>(ftp.Encoding()));
    const QByteArray data = Contents(3, 20000);
    TMemoryStream up(data);
    ASSERT_EQ(0, ftp.Flush(up, name, false)) << ftp.IndyError().toStdString();
    TMemoryStream down;
    ASSERT_EQ(0, ftp.Fill(name, down)) << ftp.IndyError().toStdString();
    EXPECT_EQ(down.Data(), data);
    EXPECT_EQ(ReadAll(root + QLatin1Char('/') + name), data);
}

TEST(FtpProtocolOptions, Utf8Options)
{
    REQUIRE_SERVERS();
    const struct {
        const char* what;
        int serverReply;  // to "OPTS UTF8 ON"
        bool forceUtf8;
        bool useOpts;
        QStringList opts;  // what the client sends
    } cases[] = {
        // The server lists UTF8: one OPTS.
        {"offered", 200, false, true, {"OPTS UTF8 ON"}},
        // A server that only half agrees is asked the older way as well.
        {"forced, 202", 202, true, true, {"OPTS UTF8 ON", "OPTS UTF-8 NLST"}},
        {"forced, 200", 200, true, true, {"OPTS UTF8 ON"}},
        {"forced without OPTS", 200, true, false, {}},
        {"neither", 200, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("commands.txt"));
        PyFtpServer server({"--command-log", log, "--opts-utf8", QString::number(c.serverReply)});
        ASSERT_GT(server.Port(), 0);
        auto ftp = ClientWith(server.Port(), [&](TFtpParams& p) {
            p.ForceUtf8 = c.forceUtf8;
            p.UseOpts = c.useOpts;
        });
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        EXPECT_EQ(ftp->Encoding(), TFtpEncoding::feUtf8);
        RoundTrip(*ftp, server.Root());
        ftp->Disconnect();
        QStringList opts = Only(Commands(log), {"OPTS"});
        // The mode a listing offers but does not give unasked is asked for,
        // beside the facts given, whatever the names' code.
        EXPECT_EQ(opts.removeAll(QStringLiteral("OPTS MLST type;perm;size;modify;unique;unix.mode;")), 1)
            << opts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(opts, c.opts);
    }
}

// HOST goes before the logon; a server that does not know it still logs
// the user in.
TEST(FtpProtocolOptions, HostBeforeTheLogon)
{
    REQUIRE_SERVERS();
    for (const bool knows : {true, false}) {
        SCOPED_TRACE(knows ? "server takes HOST" : "server does not know HOST");
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("commands.txt"));
        QStringList options{"--command-log", log};
        if (knows) options << "--knows-host";
        PyFtpServer server(options);
        ASSERT_GT(server.Port(), 0);
        auto ftp = ClientWith(server.Port(), [](TFtpParams& p) { p.UseHost = true; });
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        RoundTrip(*ftp, server.Root());
        ftp->Disconnect();
        const QStringList logon = Only(Commands(log), {"HOST", "USER", "PASS"});
        ASSERT_EQ(logon.size(), 3) << logon.join(" | ").toStdString();
        EXPECT_EQ(logon[0], QStringLiteral("HOST 127.0.0.1"));
        EXPECT_EQ(logon[1], QStringLiteral("USER anna"));
    }
    // Without the option no HOST goes out.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("commands.txt"));
    PyFtpServer server({"--command-log", log});
    auto ftp = ClientWith(server.Port(), [](TFtpParams& p) { p.UseHost = false; });
    ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
    ftp->Disconnect();
    EXPECT_TRUE(Only(Commands(log), {"HOST"}).isEmpty());
}

// The extended data-port commands from the start, passive and active;
// without the option the classic ones.
TEST(FtpProtocolOptions, ExtendedDataPortCommands)
{
    REQUIRE_SERVERS();
    const struct {
        bool exts;
        bool passive;
        const char* expected;
    } cases[] = {
        {true, true, "EPSV"},
        {true, false, "EPRT"},
        {false, true, "PASV"},
        {false, false, "PORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("commands.txt"));
        PyFtpServer server({"--command-log", log});
        ASSERT_GT(server.Port(), 0);
        auto ftp = ClientWith(server.Port(), [&](TFtpParams& p) {
            p.UseExts = c.exts;
            p.Passive = c.passive;
        });
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        RoundTrip(*ftp, server.Root());
        ftp->Disconnect();
        const QStringList ports = Only(Commands(log), {"EPSV", "EPRT", "PASV", "PORT"});
        ASSERT_FALSE(ports.isEmpty());
        for (const QString& p : ports) EXPECT_TRUE(p.startsWith(QLatin1String(c.expected))) << p.toStdString();
    }
}

// Every kind of proxy logon gets through a proxy of that kind, and a wrong
// proxy password does not.
TEST(FtpProtocolOptions, ProxyLogons)
{
    REQUIRE_SERVERS();
    const struct {
        TFtpProxyType mode;
        const char* proxy;
    } cases[] = {
        {fpcmUserSite, "user-site"}, {fpcmSite, "site"},           {fpcmOpen, "open"},
        {fpcmUserPass, "user-pass"}, {fpcmTransparent, "transparent"}, {fpcmUserHostFireWallID, "user-host-fwid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        PyFtpServer server({"--proxy", c.proxy});
        ASSERT_GT(server.Port(), 0);
        TFtpProxyParams proxy;
        proxy.Mode = c.mode;
        proxy.Server = QStringLiteral("127.0.0.1");
        proxy.Port = server.Port();
        proxy.Username = QStringLiteral("fw");
        proxy.Password = QStringLiteral("fwpw");
        auto ftp = TestFtpClient(server.Port());
        ftp->SetProxy(proxy);
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        RoundTrip(*ftp, server.Root());
        ftp->Disconnect();

        proxy.Password = QStringLiteral("wrong");
        auto refused = TestFtpClient(server.Port());
        refused->SetProxy(proxy);
        EXPECT_FALSE(refused->DoConnect(1));
        EXPECT_TRUE(refused->IndyError().startsWith(QLatin1String("Reported error: 530")));
    }
}

// "421" after any command is the server closing the line: the operation
// is carried out over a new connection, in the folder it was in.
TEST(FtpProtocolOptions, A421ClosesTheLineAndTheWorkGoesOnOverANewOne)
{
    REQUIRE_SERVERS();
    for (const char* fault : {"421:STOR:1", "421:MLSD:1", "421:RETR:1", "421:DELE:1"}) {
        SCOPED_TRACE(fault);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("commands.txt"));
        PyFtpServer server({"--fault", fault, "--command-log", log});
        ASSERT_GT(server.Port(), 0);
        QDir(server.Root()).mkpath(QStringLiteral("sub"));
        auto ftp = TestFtpClient(server.Port());
        ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
        ASSERT_TRUE(ftp->ChangeToDir(QStringLiteral("sub")));
        const QByteArray data = Contents(1, 50000);
        TMemoryStream up(data);
        ASSERT_EQ(0, ftp->Flush(up, QStringLiteral("a.bin"), false)) << ftp->IndyError().toStdString();
        TFileList list;
        ASSERT_TRUE(ftp->GetFileList(&list));
        EXPECT_EQ(list.Names(), QStringList{"a.bin"});
        TMemoryStream down;
        ASSERT_EQ(0, ftp->Fill(QStringLiteral("a.bin"), down)) << ftp->IndyError().toStdString();
        EXPECT_EQ(down.Data(), data);
        EXPECT_TRUE(ftp->DeleteFile(QStringLiteral("a.bin"), true)) << ftp->IndyError().toStdString();
        EXPECT_FALSE(QFile::exists(server.Root() + QStringLiteral("/sub/a.bin")));
        EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/sub"));
        // A second logon happened.
        EXPECT_EQ(Only(Commands(log), {"USER"}).size(), 2);
    }
}

// The mode of an uploaded file goes with SITE CHMOD. A server that refuses
// it (550: the account may not change modes) is asked once per connection
// and the refusal logged once there; the uploads go on all the same. One
// that takes it is asked for every file.
TEST(FtpProtocolOptions, ARefusedSiteChmodIsAskedOncePerConnection)
{
    REQUIRE_SERVERS();
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("commands.txt"));
        QStringList options{"--command-log", log};
        if (refused) options << "--no-chmod";
        PyFtpServer server(options);
        ASSERT_GT(server.Port(), 0);
        auto ftp = TestFtpClient(server.Port());
        const QString protocol = dir.filePath(QStringLiteral("protocol.log"));
        ftp->Log().SetFileName(protocol);
        ftp->Log().SetActive(true);
        int sent = 0;
        for (const int files : {3, 2}) {
            ASSERT_TRUE(ftp->DoConnect(1)) << ftp->IndyError().toStdString();
            for (int i = 0; i < files; ++i, ++sent) {
                TMemoryStream up(Contents(sent, 1000));
                ftp->SetModeOfNextUpload(0600);
                ASSERT_EQ(0, ftp->Flush(up, QStringLiteral("f%1.txt").arg(sent), false))
                    << ftp->IndyError().toStdString();
                EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/f%1.txt").arg(sent)), Contents(sent, 1000));
            }
            ftp->Disconnect();
        }
        QStringList chmods;
        for (const QString& c : Only(Commands(log), {"SITE"}))
            if (c.startsWith(QLatin1String("SITE CHMOD "), Qt::CaseInsensitive)) chmods << c;
        EXPECT_EQ(chmods.size(), refused ? 2 : 5) << chmods.join(QLatin1String(" | ")).toStdString();
        const int refusals = QString::fromUtf8(ReadAll(protocol)).count(QStringLiteral("refuses SITE CHMOD"));
        EXPECT_EQ(refusals, refused ? 2 : 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(server.Root() + QStringLiteral("/f4.txt")).constData(), &st), 0);
        if (!refused) {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

}  // namespace
