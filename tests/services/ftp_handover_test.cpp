// The control connection goes back and forth between the run's thread and
// a transfer worker once per file; that hand-over must cost the same for
// the last file of a large tree as for the first.
#include "ftp_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

TEST(FtpHandover, TheCostOfAHandOverDoesNotGrowWithTheFilesBefore)
{
    CORVASTA_REQUIRE(PyFtpdlibAvailable(), "python3-pyftpdlib");
    CORVASTA_REQUIRE(TestCertificates::Get().ok, "openssl for the test certificates");
    PyFtpServer server({"--cert", TestCertificates::Get().serverCert, "--key", TestCertificates::Get().serverKey});
    ASSERT_GT(server.Port(), 0);
    auto ftp = TestFtpClient(server.Port(), 2);
    ASSERT_TRUE(ftp->DoConnect(1)) << ftp->LastErrorText().toStdString();
    ASSERT_TRUE(ftp->IsTls());

    // As a file's upload does: a command here, the client to a worker that
    // sends its own, and back.
    const auto handOver = [&] {
        bool here = ftp->ChangeToDir(QStringLiteral("/"));
        ftp->ReleaseThread();
        bool there = false;
        std::thread worker([&] {
            there = ftp->ChangeToDir(QStringLiteral("/"));
            ftp->ReleaseThread();
        });
        worker.join();
        return here && there;
    };
    constexpr int Rounds = 1500, Measured = 300;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Measured; ++i) ASSERT_TRUE(handOver());
    const qint64 first = timer.restart();
    for (int i = Measured; i < Rounds - Measured; ++i) ASSERT_TRUE(handOver());
    timer.restart();
    for (int i = 0; i < Measured; ++i) ASSERT_TRUE(handOver());
    const qint64 last = timer.elapsed();
    // Alike within the noise of a shared machine; a cost that grows with
    // every hand-over before makes the last ones several times slower.
    EXPECT_LT(last, 3 * first + 200) << "first " << first << " ms, last " << last << " ms";
    ftp->Disconnect();
}
