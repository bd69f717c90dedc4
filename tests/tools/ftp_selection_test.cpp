// What a restore or verify from a server reads of each file before its list
// or walk: what the names and times the selection judges by come from, and
// nothing of the data the selection may leave on the server. A stand-in
// left in place of a header the scan reads would name the file wrongly.
#include "tools/ftp_selection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

QFileInfo StandIn(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return QFileInfo(path);
}

}  // namespace

TEST(FtpFetchSelection, ReadsBeforeTheListOnlyWhatNamesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        bool unpack;
        TFtpNeed restore, verify;
    } cases[] = {
        // Plain copies: the listing names them; their data waits.
        {"a.dat", true, TFtpNeed::Later, TFtpNeed::Later},
        // Name and time in the header, the size in the trailer.
        {"a.dat.gz", true, TFtpNeed::Ends, TFtpNeed::Ends},
        {"a.dat.gze", true, TFtpNeed::Ends, TFtpNeed::Ends},
        {"a.dat.gz", false, TFtpNeed::Later, TFtpNeed::Later},
        // A zip copy's names are in its directory at its end.
        {"a.dat.zip", true, TFtpNeed::Directory, TFtpNeed::Directory},
        // A restore takes an encrypted copy's time from its header; a
        // verify names it by its listing.
        {"a.dat.enc", true, TFtpNeed::Start, TFtpNeed::Later},
        {"a.dat.qxlink", true, TFtpNeed::All, TFtpNeed::All},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.unpack ? " unpacked" : " kept packed"));
        TRestoreTask restore;
        restore.GzUnpack = restore.ZipUnpack = c.unpack;
        TVerifyTask verify;
        verify.UnCompress = c.unpack;
        const QFileInfo fi = StandIn(dir, QString::fromLatin1(c.name));
        EXPECT_EQ(RestoreFetchSelection(restore)(fi), c.restore);
        EXPECT_EQ(VerifyFetchSelection(verify)(fi), c.verify);
    }
}
