// The end of a TLS connection we send on: everything written reaches the
// peer, even when the peer sent something we never read.
#include "services/line_session.h"
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <chrono>
#include <future>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A TLS peer that reads nothing until told: what we write stays partly in
// our own send queue. Then it sends a record of its own, as a server's
// late session ticket, and reads everything to the end.
class SlowReadingTlsPeer {
public:
    SlowReadingTlsPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small receive buffer keeps the bulk of a write on our side.
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SlowReadingTlsPeer()
    {
        Send();
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    quint16 Port() const { return port_; }
    // Lets the peer send its record; true once it is on its way to us.
    bool Send()
    {
        if (!told_) {
            told_ = true;
            go_.set_value();
        }
        return sent_.wait_for(std::chrono::seconds(20)) == std::future_status::ready && sent_.get();
    }
    // All the peer read before the connection ended.
    QByteArray Received()
    {
        return received_.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? received_.get()
                                                                                         : QByteArray("(no end)");
    }

private:
    void Serve()
    {
        QByteArray got;
        bool sent = false;
        bool told = false;
        const int fd = ::accept(listener_, nullptr, nullptr);
        QSslSocket s;
        if (fd >= 0 && s.setSocketDescriptor(fd)) {
            const auto& certs = TestCertificates::Get();
            s.setLocalCertificate(QSslCertificate::fromPath(certs.serverCert).value(0));
            QFile key(certs.serverKey);
            key.open(QIODevice::ReadOnly);
            s.setPrivateKey(QSslKey(&key, QSsl::Rsa));
            s.setPeerVerifyMode(QSslSocket::VerifyNone);
            s.startServerEncryption();
            if (s.waitForEncrypted(20000)) {
                go_.get_future().wait_for(std::chrono::seconds(20));
                s.write("late");
                // Not a wait for the bytes to leave, which would read what
                // came meanwhile: the record is handed to the kernel, which
                // on loopback puts it into our receive queue at once.
                s.flush();
                sent = s.bytesToWrite() == 0 && s.encryptedBytesToWrite() == 0;
                sentPromise_.set_value(sent);
                told = true;
                // Read only once our side let go of the connection: what it
                // had not sent by then must still arrive.
                if (sent) sent = WaitUntilClientLetGo(s.peerPort());
                for (;;) {
                    got += s.readAll();
                    if (s.state() != QAbstractSocket::ConnectedState || !s.waitForReadyRead(20000)) break;
                }
                got += s.readAll();
            }
        }
        if (!told) sentPromise_.set_value(false);
        receivedPromise_.set_value(got);
    }

    // Until the connection from the client's port is no longer one it
    // would still write on (closed or half-closed, or reset).
    bool WaitUntilClientLetGo(quint16 clientPort) const
    {
        const QString local = QStringLiteral(":%1 ").arg(clientPort, 4, 16, QLatin1Char('0')).toUpper();
        const QString remote = QStringLiteral(":%1 ").arg(port_, 4, 16, QLatin1Char('0')).toUpper();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            QFile table(QStringLiteral("/proc/net/tcp"));
            if (!table.open(QIODevice::ReadOnly)) return false;
            bool established = false;
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
                // sl local remote st ...
                if (f.size() > 3 && (f[1] + QLatin1Char(' ')).endsWith(local) &&
                    (f[2] + QLatin1Char(' ')).endsWith(remote) && f[3] == QLatin1String("01"))
                    established = true;
            }
            if (!established) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    bool told_ = false;
    std::promise<void> go_;
    std::promise<bool> sentPromise_;
    std::shared_future<bool> sent_ = sentPromise_.get_future().share();
    std::promise<QByteArray> receivedPromise_;
    std::shared_future<QByteArray> received_ = receivedPromise_.get_future().share();
};

}  // namespace

TEST(LineSessionClose, AllWrittenOverTlsArrivesThoughThePeerSentWhatWeNeverRead)
{
    ASSERT_TRUE(TestCertificates::Get().ok);
    SlowReadingTlsPeer peer;
    ASSERT_GT(peer.Port(), 0);
    TLineSession session;
    session.SetReadTimeout(20000);
    TTlsOptions tls;
    tls.CaFile = TestCertificates::Get().ca;
    session.SetTls(tls);
    session.Connect(QStringLiteral("127.0.0.1"), peer.Port(), true);
    QByteArray data(256 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    session.WriteAll(data.constData(), data.size());
    ASSERT_TRUE(peer.Send());
    session.Close();
    const QByteArray received = peer.Received();
    EXPECT_EQ(data.size(), received.size());
    EXPECT_TRUE(received == data);
}
