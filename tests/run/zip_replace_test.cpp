// Replacing a split archive: at every step one whole archive must stand
// under the real names, or be restored from what the step left.
#include "run/zip_replace.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ZipReplaceTest : public ::testing::Test {
protected:
    QString F(const QString& name) const { return dir.filePath(name); }

    // Writes a set: "<base>.z01" ... and "<base>.zip", each holding tag and
    // its own name, so the set it came from shows.
    void MakeSet(const QString& base, const QString& tag, int segments) const
    {
        for (int i = 1; i <= segments; ++i) {
            const QString name = base + QStringLiteral(".z%1").arg(i, 2, 10, QLatin1Char('0'));
            WriteBytes(F(name), (tag + QLatin1Char(':') + QString::number(i)).toUtf8());
        }
        WriteBytes(F(base + QStringLiteral(".zip")), (tag + QStringLiteral(":end")).toUtf8());
    }

    // The files of the folder with what they hold.
    std::map<QString, QByteArray> Files() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : FilesIn(dir.path())) files[name] = ReadBytes(F(name));
        return files;
    }

    std::map<QString, QByteArray> Set(const QString& tag, int segments) const
    {
        std::map<QString, QByteArray> files;
        for (int i = 1; i <= segments; ++i)
            files[QStringLiteral("Backup.z%1").arg(i, 2, 10, QLatin1Char('0'))] =
                (tag + QLatin1Char(':') + QString::number(i)).toUtf8();
        files[QStringLiteral("Backup.zip")] = (tag + QStringLiteral(":end")).toUtf8();
        return files;
    }

    void Rename(const QString& from, const QString& to) const { ASSERT_TRUE(QDir(dir.path()).rename(from, to)); }

    QTemporaryDir dir;
};

TEST_F(ZipReplaceTest, NewSetTakesThePlaceOfALongerOrShorterOneWholly)
{
    for (const auto& [before, after] : std::vector<std::pair<int, int>>{{3, 1}, {1, 3}, {0, 2}, {2, 0}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(before) + " -> " + std::to_string(after));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        MakeSet(QStringLiteral("Backup"), QStringLiteral("old"), before);
        MakeSet(QStringLiteral("Backup.tmp-1"), QStringLiteral("new"), after);
        // The new set carries the final names in its contents.
        const TZipReplaceResult r = ReplaceZipArchive(F(QStringLiteral("Backup.tmp-1.zip")), F(QStringLiteral("Backup.zip")), 0, {});
        EXPECT_EQ(r.Code, ERROR_SUCCESS);
        EXPECT_TRUE(r.InPlace);
        EXPECT_EQ(Files(), Set(QStringLiteral("new"), after));
    }
}

TEST_F(ZipReplaceTest, AFailedRenamePutsThePreviousSetBack)
{
    MakeSet(QStringLiteral("Backup"), QStringLiteral("old"), 1);
    MakeSet(QStringLiteral("Backup.tmp-1"), QStringLiteral("new"), 3);
    // The new set's second segment cannot take its name.
    QDir().mkpath(F(QStringLiteral("Backup.z02/x")));
    const TZipReplaceResult r = ReplaceZipArchive(F(QStringLiteral("Backup.tmp-1.zip")), F(QStringLiteral("Backup.zip")), 0, {});
    EXPECT_NE(r.Code, ERROR_SUCCESS);
    EXPECT_FALSE(r.InPlace);
    QDir(F(QStringLiteral("Backup.z02"))).removeRecursively();
    std::map<QString, QByteArray> expected = Set(QStringLiteral("old"), 1);
    // The new set stays whole under its temporary name.
    for (const char* name : {"Backup.tmp-1.z01", "Backup.tmp-1.z02", "Backup.tmp-1.z03"})
        expected[QLatin1String(name)] = ReadBytes(F(QLatin1String(name)));
    expected[QStringLiteral("Backup.tmp-1.zip")] = "new:end";
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(ReadBytes(F(QStringLiteral("Backup.tmp-1.z03"))), QByteArray("new:3"));
}

// A run killed between two renames leaves one of these states; the next
// run's repair must end with one whole set under the real names.
TEST_F(ZipReplaceTest, RepairFinishesOrUndoesAReplacementBrokenOff)
{
    struct Case {
        const char* name;
        std::function<void()> state;
        const char* survivor;  // "old" or "new"
    };
    const auto oldAside = [&](int segments) {
        for (int i = 1; i <= segments; ++i)
            Rename(QStringLiteral("Backup.z%1").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("Backup.replaced.z%1").arg(i, 2, 10, QLatin1Char('0')));
    };
    const auto newIn = [&](int segments) {
        for (int i = 1; i <= segments; ++i)
            Rename(QStringLiteral("Backup.tmp-1.z%1").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("Backup.z%1").arg(i, 2, 10, QLatin1Char('0')));
    };
    const std::vector<Case> cases{
        {"old segments partly set aside", [&] { oldAside(2); }, "old"},
        {"old set aside", [&] { oldAside(3); Rename("Backup.zip", "Backup.replaced.zip"); }, "old"},
        {"new segments partly in",
         [&] { oldAside(3); Rename("Backup.zip", "Backup.replaced.zip"); newIn(1); }, "old"},
        {"new segments all in",
         [&] { oldAside(3); Rename("Backup.zip", "Backup.replaced.zip"); newIn(2); }, "old"},
        {"new set in, old one not yet deleted",
         [&] { oldAside(3); Rename("Backup.zip", "Backup.replaced.zip"); newIn(2); Rename("Backup.tmp-1.zip", "Backup.zip"); },
         "new"},
        {"old set partly deleted",
         [&] {
             oldAside(3);
             Rename("Backup.zip", "Backup.replaced.zip");
             newIn(2);
             Rename("Backup.tmp-1.zip", "Backup.zip");
             QFile::remove(F(QStringLiteral("Backup.replaced.z01")));
         },
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        MakeSet(QStringLiteral("Backup"), QStringLiteral("old"), 3);
        MakeSet(QStringLiteral("Backup.tmp-1"), QStringLiteral("new"), 2);
        c.state();
        EXPECT_EQ(RepairZipReplace(F(QStringLiteral("Backup.zip"))), ERROR_SUCCESS);
        std::map<QString, QByteArray> files = Files();
        // The temporary set is no concern of the repair (stale temporaries
        // go separately).
        for (auto it = files.begin(); it != files.end();)
            it = it->first.startsWith(QLatin1String("Backup.tmp-")) ? files.erase(it) : std::next(it);
        if (QLatin1String(c.survivor) == QLatin1String("old")) EXPECT_EQ(files, Set(QStringLiteral("old"), 3));
        else EXPECT_EQ(files, Set(QStringLiteral("new"), 2));
    }
}

}  // namespace
