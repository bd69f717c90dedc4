/*
 * Tests how server replies are put together from lines, how credentials are masked for the log,
 * and how TLineSession behaves on a real socket. The first two need no connection. For the others
 * a ScriptedServer plays the peer on its own thread while the test thread acts as the client, so
 * each script has to match the order of the client's sends and reads. The server is declared
 * before the session, so it is destroyed after it and waits for its script to end.
 */
#include "services/line_session.h"
#include "services/protocol_log.h"
#include "services/server_reply.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace corvasta;
using corvasta::testing::ScriptedServer;

namespace {

// Feeds the lines one by one and expects the reply to be complete at the last of them, neither
// before nor after. Both failures are recorded without ending the test, and a reply that never
// completes comes back empty.
TServerReply Assemble(const std::vector<std::string>& lines)
{
    TReplyAssembler a;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray raw = QByteArray::fromStdString(lines[i]);
        if (a.Add(raw, QString::fromUtf8(raw))) {
            EXPECT_EQ(i + 1, lines.size()) << "reply ended early";
            return a.Reply();
        }
    }
    ADD_FAILURE() << "reply not complete";
    return {};
}

// Turns the expected exception into a value that can be compared. Without an exception it returns
// Socket, but the recorded failure still fails a test that expects just that kind; exceptions of
// other types pass through.
ELineSession::Kind KindOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ELineSession& e) {
        return e.ErrorKind();
    }
    ADD_FAILURE() << "no ELineSession thrown";
    return ELineSession::Socket;
}

}  // namespace

TEST(ReplyAssembler, SingleAndMultiLineReplies)
{
    const TServerReply one = Assemble({"220 ready"});
    EXPECT_EQ(220, one.Code);
    EXPECT_EQ(QStringList{"ready"}, one.Lines);

    // Inner lines may repeat the code with "-", or carry anything at all,
    // even a line that looks like another reply's end.
    const TServerReply feat = Assemble({"211-Features:", " MDTM", "211-UTF8", "500 not the end", "211 End"});
    EXPECT_EQ(211, feat.Code);
    // Only "211 " with a blank ends this reply. "211-UTF8" loses its prefix, whereas " MDTM" and
    // the line with the foreign code are kept whole.
    EXPECT_EQ((QStringList{"Features:", " MDTM", "UTF8", "500 not the end", "End"}), feat.Lines);
    EXPECT_EQ("211 Features:", feat.CodeAndFirstLine());
}

TEST(ReplyAssembler, RefusesWhatIsNoReply)
{
    // A reply starts with exactly three digits and a blank or "-"; 099 and 600 have that form but
    // lie outside the accepted codes.
    for (const char* bad : {"", "hello", "22 short", "2200 no separator", "099 too low", "600 too high", "abc text"}) {
        TReplyAssembler a;
        EXPECT_EQ(ELineSession::BadReply, KindOf([&] { a.Add(bad, QString::fromLatin1(bad)); })) << bad;
    }
    // A multi-line reply that never ends is cut off, not collected forever.
    TReplyAssembler a;
    a.Add("211-start", "211-start");
    EXPECT_EQ(ELineSession::BadReply, KindOf([&] {
                  // Sends MaxLines + 1 lines after the first, so the limit has to strike within
                  // the loop, wherever exactly it counts from.
                  for (int i = 0; i <= TReplyAssembler::MaxLines; ++i) a.Add(" x", " x");
              }));
}

TEST(ProtocolLog, MasksCredentials)
{
    const struct {
        const char* line;
        // The command stays readable and only its argument is hidden. A bare "PASS" gets the stars
        // too, while AUTH is masked only when something follows the mechanism. "PASV" shows that
        // the whole word is compared.
        const char* shown;
    } cases[] = {
        {"PASS secret", "PASS ***"},
        {"pass secret with blanks", "PASS ***"},
        {"PASS", "PASS ***"},
        {"AUTH PLAIN AHVzZXIAcGFzcw==", "AUTH PLAIN ***"},
        {"AUTH TLS", "AUTH TLS"},
        {"AUTH LOGIN", "AUTH LOGIN"},
        {"PASV", "PASV"},
        {"USER anna", "USER anna"},
    };
    for (const auto& c : cases) EXPECT_EQ(QString::fromLatin1(c.shown), TProtocolLog::MaskSecrets(c.line)) << c.line;
}

TEST(LineSession, TalksLinesAndWritesAMaskedLog)
{
    QTemporaryDir dir;
    TProtocolLog log;
    log.SetFileName(dir.filePath("proto.log"));
    log.SetActive(true);
    // Each ReadLine holds the script back until the client has sent its next line, so no reply
    // comes ahead of its command.
    ScriptedServer server([](const ScriptedServer::Io& io) {
        io.Send("220-Welcome\r\n220 ready\r\n");
        io.ReadLine();
        io.Send("331 password\r\n");
        io.ReadLine();
        io.Send("230 in\r\n");
        io.ReadLine();
        io.Send("334 go on\r\n");
        io.ReadLine();
        io.Send("235 ok\r\n");
    });
    TLineSession s(&log);
    s.SetReadTimeout(5000);
    s.Connect("127.0.0.1", server.Port(), false);
    const TServerReply greeting = s.ReadReply({});
    EXPECT_EQ(220, greeting.Code);
    EXPECT_EQ((QStringList{"Welcome", "ready"}), greeting.Lines);
    s.SendLine("USER anna", "USER anna");
    EXPECT_EQ(331, s.ReadReply({}).Code);
    // Both arguments hold the password in clear, so the stars found in the log cannot come from
    // the caller.
    s.SendLine("PASS Top$ecret", "PASS Top$ecret");
    EXPECT_EQ(230, s.ReadReply({}).Code);
    s.SendLine("AUTH PLAIN VG9wJGVjcmV0", "AUTH PLAIN VG9wJGVjcmV0");
    EXPECT_EQ(334, s.ReadReply({}).Code);
    // This line has no command word by which a mask could know it; the last argument marks it as
    // secret.
    s.SendLine("VG9wJGVjcmV0", "VG9wJGVjcmV0", true);
    EXPECT_EQ(235, s.ReadReply({}).Code);
    s.Close();

    // The script sent 235 only after the fourth line was recorded, so all four are here without
    // waiting for its thread.
    const auto received = server.Received();
    ASSERT_EQ(4u, received.size());
    EXPECT_EQ("PASS Top$ecret", received[1]);  // the wire gets the real thing
    QFile f(dir.filePath("proto.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("USER anna"));
    EXPECT_TRUE(text.contains("PASS ***"));
    EXPECT_FALSE(text.contains("Top$ecret"));
    EXPECT_FALSE(text.contains("VG9wJGVjcmV0"));
}

TEST(LineSession, HostilePeersEndWithAClearError)
{
    const struct {
        const char* name;
        // WaitClosed keeps the connection open after the bad data, so the error comes from what
        // was sent or left out and not from a close. The script that is to give Closed returns at
        // once instead.
        std::function<void(const ScriptedServer::Io&)> script;
        ELineSession::Kind kind;
    } cases[] = {
        {"garbage", [](const ScriptedServer::Io& io) { io.Send("HTTP/1.1 400 Bad\r\n"); io.WaitClosed(2000); },
         ELineSession::BadReply},
        {"line of 1 MiB",
         [](const ScriptedServer::Io& io) {
             // Starts like a proper reply, so its length is the only reason to refuse it.
             io.Send("220 " + std::string(1 << 20, 'x') + "\r\n");
             io.WaitClosed(2000);
         },
         ELineSession::BadReply},
        {"closed mid-reply", [](const ScriptedServer::Io& io) { io.Send("220-part one\r\n220-par"); },
         ELineSession::Closed},
        {"stall", [](const ScriptedServer::Io& io) { io.Send("220-part one\r\n"); io.WaitClosed(3000); },
         ELineSession::ReadTimeout},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.script);
        TLineSession s;
        // Well below the 3000 ms for which the stalling script holds the connection, so the client
        // gives up first.
        s.SetReadTimeout(500);
        s.Connect("127.0.0.1", server.Port(), false);
        EXPECT_EQ(c.kind, KindOf([&] { s.ReadReply({}); })) << c.name;
        // After a broken reply the place in the stream is unknown, so the session must not stay
        // open for another read.
        EXPECT_FALSE(s.IsOpen()) << c.name;
    }
}

TEST(LineSession, CancelFromAnotherThreadEndsAWaitSoon)
{
    ScriptedServer server([](const ScriptedServer::Io& io) { io.WaitClosed(5000); });
    TLineSession s;
    // Far longer than the 2000 ms allowed below, so only the cancel can end the wait in time.
    s.SetReadTimeout(60000);
    s.Connect("127.0.0.1", server.Port(), false);
    std::thread other([&] {
        // Gives the test thread time to be inside ReadReply when the cancel comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s.Cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ELineSession::Cancelled, KindOf([&] { s.ReadReply({}); }));
    EXPECT_LT(timer.elapsed(), 2000);
    // The thread refers to s and must have ended before s goes; a std::thread destroyed while
    // joinable would also terminate the program.
    other.join();
}

TEST(LineSession, ConnectFailuresSayWhy)
{
    // A port nobody listens on: refused at once, with the system's reason.
    int port = 0;
    {
        ScriptedServer probe([](const ScriptedServer::Io&) {});
        // The system chose this port for the probe. The connection gives the probe its one client,
        // and at the end of the block its listening socket is closed, which leaves the port
        // without a listener.
        port = probe.Port();
        TLineSession s;
        s.Connect("127.0.0.1", static_cast<quint16>(port), false);
    }
    TLineSession s;
    s.SetConnectTimeout(2000);
    try {
        s.Connect("127.0.0.1", static_cast<quint16>(port), false);
        FAIL() << "connected to a closed port";
    } catch (const ELineSession& e) {
        // A refusal has to be told as a socket error with a text, not as a time-out.
        EXPECT_EQ(ELineSession::Socket, e.ErrorKind());
        EXPECT_FALSE(e.Message().isEmpty());
    }
}
