// Restores of many files where one copy in the middle is damaged: the files
// are restored several at a time, yet the log must name them in the order
// of the backup, with the failure in its place, and the counts must be
// those of a run that took one file after the other.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

constexpr int FileCount = 40;
constexpr int Damaged = 17;

QString Name(int i)
{
    return QStringLiteral("f%1.dat").arg(i, 2, 10, QLatin1Char('0'));
}

class RestoreOrderE2E : public RestoreE2E {
protected:
    void SetUp() override
    {
        src = Path(QStringLiteral("many"));
        bk = Path(QStringLiteral("bk"));
        QRandomGenerator random(7);
        for (int i = 0; i < FileCount; ++i) {
            // Random data stays as it is in a zip: the damaged entry's bytes
            // can be found there.
            QByteArray data(3000 + 997 * i, '\0');
            for (char& c : data) c = static_cast<char>(random.bounded(256));
            Write(QStringLiteral("many/") + Name(i), data);
            files_.push_back(data);
        }
    }

    // Every announced file (its action line and the line of its attributes
    // and time) is followed at once by its own result: "Restored" or the
    // error line naming it; exactly one error, for the damaged one.
    // The files are announced in the order given (that of the backup).
    static void ExpectEachResultAfterItsAnnouncement(const QString& log, const QStringList& order)
    {
        QStringList seen;
        const QStringList lines = log.split(QLatin1Char('\n'));
        const QRegularExpression announced(QStringLiteral("^[A-Z][a-z ]+ of \"(.*)\" \\(.*\\) to \"(.*)\"$"));
        int announcements = 0;
        int errors = 0;
        for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
            const QRegularExpressionMatch m = announced.match(lines[i].trimmed());
            if (!m.hasMatch()) continue;
            ++announcements;
            seen << QFileInfo(m.captured(2)).fileName();
            EXPECT_TRUE(lines[i + 1].trimmed().contains(QStringLiteral(" -> "))) << lines[i + 1].toStdString();
            const QString next = lines[i + 2].trimmed();
            if (next == QStringLiteral("Restored: ") + m.captured(2)) continue;
            ++errors;
            EXPECT_TRUE(next.startsWith(QStringLiteral("***")) &&
                        next.endsWith(QStringLiteral("Restoring %1 to %2").arg(m.captured(1), m.captured(2))))
                << "after " << lines[i].toStdString() << ": " << next.toStdString();
            EXPECT_TRUE(m.captured(2).endsWith(Name(Damaged))) << next.toStdString();
        }
        EXPECT_EQ(announcements, FileCount) << log.toStdString();
        EXPECT_EQ(errors, 1) << log.toStdString();
        EXPECT_EQ(seen, order);
    }

    // The names a folder lists, in the order the folder gives them.
    static QStringList FolderOrder(const QString& dir)
    {
        QStringList names;
        for (QString n : QDir(dir).entryList(QDir::Files, QDir::Unsorted)) names << n.chopped(3);  // ".gz"
        return names;
    }

    // The entries' names in the order of the archive's central directory.
    static QStringList ArchiveOrder(const QByteArray& zip)
    {
        QStringList names;
        for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= zip.size();
             at = zip.indexOf("PK\x01\x02", at + 46)) {
            const int length = static_cast<uint8_t>(zip[at + 28]) | (static_cast<uint8_t>(zip[at + 29]) << 8);
            const QString name = QString::fromUtf8(zip.mid(at + 46, length));
            if (!name.endsWith(QLatin1Char('/'))) names << QFileInfo(name).fileName();
        }
        return names;
    }

    std::vector<QByteArray> files_;
};

TEST_F(RestoreOrderE2E, ADamagedGzipCopyInTheMiddleIsLoggedInItsPlaceAndCountedOnce)
{
    Backup([](TTaskSettings& t) { t.Compress = true; });
    // A wrong checksum in the trailer: the header reads, the copy fails.
    const QString copy = bk + src + QStringLiteral("/") + Name(Damaged) + QStringLiteral(".gz");
    QByteArray gz = ReadFile(copy);
    gz[gz.size() - 7] = static_cast<char>(gz[gz.size() - 7] ^ 0x5A);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(gz) == gz.size());
    f.close();
    const QString out = Path(QStringLiteral("out"));
    const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\n").arg(bk, src, out)));
    EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
    const QString log = RestoreLog();
    EXPECT_EQ(log.count(QStringLiteral("Restored: ")), FileCount - 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: 1 error(s) during restore (%1 files restored)").arg(FileCount - 1)))
        << log.toStdString();
    ExpectEachResultAfterItsAnnouncement(log, FolderOrder(bk + src));
    for (int i = 0; i < FileCount; ++i) {
        if (i == Damaged) EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/") + Name(i)));
        else EXPECT_EQ(ReadFile(out + QStringLiteral("/") + Name(i)), files_[i]) << Name(i).toStdString();
    }
}

TEST_F(RestoreOrderE2E, ADamagedEntryInTheMiddleOfAZipIsLoggedInItsPlaceAndLeavesNoFile)
{
    Backup([](TTaskSettings& t) {
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("all.zip");
    });
    const QString archive = bk + QStringLiteral("/all.zip");
    QByteArray zip = ReadFile(archive);
    const qsizetype at = zip.indexOf(files_[Damaged].mid(1000, 64));
    ASSERT_GE(at, 0);
    zip[at + 10] = static_cast<char>(zip[at + 10] ^ 0x5A);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size());
    f.close();
    const QString out = Path(QStringLiteral("out"));
    const ProgramRun run =
        Restore(RestoreTask(QStringLiteral("Source=%1\nRestoreMode=2\nDestDir=%2\n").arg(archive, out)));
    EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
    const QString log = RestoreLog();
    EXPECT_EQ(log.count(QStringLiteral("Restored: ")), FileCount - 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: 1 error(s) during restore (%1 files restored)").arg(FileCount - 1)))
        << log.toStdString();
    ExpectEachResultAfterItsAnnouncement(log, ArchiveOrder(zip));
    int restoredFiles = 0;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const int i = QFileInfo(f).completeBaseName().mid(1).toInt();
        EXPECT_NE(i, Damaged) << f.toStdString();
        EXPECT_EQ(ReadFile(f), files_[i]) << f.toStdString();
        ++restoredFiles;
    }
    EXPECT_EQ(restoredFiles, FileCount - 1);
}

}  // namespace
