// Restores of zip archives made by other programs that hold symbolic links
// (Info-ZIP's zip -y, bsdtar): a link comes back as a link where it stays
// inside the restored folder, and is refused by name and cause where it
// could lead out of it; it never comes back as a small file holding its
// target's path.
#include "restore_support.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Each test builds a small tree in "made" with Write and Link, then for each Maker packs it with
// Pack, restores it with RestoreArchive into an output folder of that maker's own, and inspects
// the result on disk and in the log. The source tree is shared by both rounds and is not changed
// after the packing starts. The archive name is shared too, so every round has to pack before it
// restores.
class ArchiveLinksE2E : public RestoreE2E {
protected:
    struct Maker {
        const char* what;
        QString program;
        QStringList args;  // the archive's name and the entries follow
    };

    // Without -y zip would follow the links and store what they lead to; bsdtar stores links as
    // links by default. The -cf has to stay last, as it takes the archive's name as its value.
    static std::vector<Maker> Makers()
    {
        return {{"zip -y", QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-r")}},
                {"bsdtar", QStringLiteral("bsdtar"), {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf")}}};
    }

    // The archive of the entries of folder made by the tool, in a fixed
    // locale so that the names are stored the same on every machine.
    QString Pack(const Maker& m, const QString& folder, const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const QString archive = Path(name);
        // zip adds to an archive that already exists, and both makers write to the same name, so a
        // leftover would mix the entries of two rounds.
        QFile::remove(archive);
        // QDir leaves out links whose target does not exist unless System is given, and "dangling"
        // is such a link. Only the top level is listed; the tools descend into "sub" themselves.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        const ToolResult r = corvasta::testing::RunTool(m.program, m.args + QStringList{archive} + entries, folder, 60000, env);
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return archive;
    }

    ProgramRun RestoreArchive(const QString& archive, const QString& out)
    {
        return Restore(RestoreTask(QStringLiteral("Source=%1\nRestoreMode=2\nDestDir=%2\nOverwrite=0\n").arg(archive, out)));
    }

    static QString LinkTarget(const QString& path)
    {
        // readlink writes no terminating null, so the text is cut by the returned length. Anything
        // that is not a link gives -1 and so an empty string, which matches no expected target.
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
        return n < 0 ? QString() : QString::fromUtf8(buffer, static_cast<int>(n));
    }

    static void Link(const QString& target, const QString& path)
    {
        // The target is stored as given and need not exist, but the folder of path must. A failed
        // ASSERT here leaves only this helper; the test itself goes on.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0) << path.toStdString();
    }
};

TEST_F(ArchiveLinksE2E, LinksThatStayInsideTheRestoredFolderComeBackAsLinks)
{
    CORVASTA_REQUIRE_TOOL("zip");
    CORVASTA_REQUIRE_TOOL("bsdtar");
    const QString made = Path(QStringLiteral("made"));
    Write(QStringLiteral("made/real.txt"), "real data");
    Write(QStringLiteral("made/sub/inner.txt"), "inner data");
    // A target counts from the folder of the link, not from the top: "../real.txt" in "sub/up"
    // leads to real.txt at the top of the tree and so stays inside.
    const struct {
        const char* name;
        const char* target;
    } links[] = {{"here", "real.txt"}, {"sub/up", "../real.txt"}, {"folder", "sub"}, {"sub/deep", "./inner.txt"},
                 {"dangling", "sub/not-there"}};
    for (const auto& l : links) Link(QString::fromUtf8(l.target), made + QLatin1Char('/') + QString::fromUtf8(l.name));
    for (const Maker& m : Makers()) {
        SCOPED_TRACE(m.what);
        const QString archive = Pack(m, made, QStringLiteral("links.zip"));
        const QString rel = QStringLiteral("out-") + QString::fromLatin1(m.what).replace(' ', '_');
        const QString out = Path(rel);
        // A file of the link's name already there is replaced by the link.
        Write(rel + QStringLiteral("/here"), "old file");
        // Taken as Unix seconds this is September 2001, so the file in the way is older than the
        // link just packed.
        SetMTime(out + QStringLiteral("/here"), 1'000'000'000);
        const ProgramRun run = RestoreArchive(archive, out);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        // Two plain files and five links make the 7; the link to a folder counts as one, and "sub"
        // itself is not counted.
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (7 files restored)"))) << RestoreLog().toStdString();
        for (const auto& l : links) {
            const QString at = out + QLatin1Char('/') + QString::fromUtf8(l.name);
            EXPECT_TRUE(QFileInfo(at).isSymLink()) << l.name;
            EXPECT_EQ(LinkTarget(at), QString::fromUtf8(l.target)) << l.name;
        }
        EXPECT_EQ(ReadFile(out + QStringLiteral("/real.txt")), "real data");
        EXPECT_EQ(ReadFile(out + QStringLiteral("/sub/inner.txt")), "inner data");
        // Read through the links made: they lead where they led.
        EXPECT_EQ(ReadFile(out + QStringLiteral("/here")), "real data");
        EXPECT_EQ(ReadFile(out + QStringLiteral("/sub/up")), "real data");
        EXPECT_EQ(ReadFile(out + QStringLiteral("/folder/inner.txt")), "inner data");
        // Hidden is needed because the names sought begin with a dot, System because a leftover
        // could be a link that leads nowhere.
        QStringList leftovers = QDir(out).entryList({QStringLiteral(".*.tmp")}, QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
    }
}

TEST_F(ArchiveLinksE2E, LinksThatCouldLeadOutOfTheRestoredFolderAreRefusedOneByOne)
{
    CORVASTA_REQUIRE_TOOL("zip");
    CORVASTA_REQUIRE_TOOL("bsdtar");
    const QString made = Path(QStringLiteral("made"));
    Write(QStringLiteral("made/real.txt"), "real data");
    Write(QStringLiteral("made/sub/inner.txt"), "inner data");
    Link(QStringLiteral("real.txt"), made + QStringLiteral("/fine"));
    // "sub/far" needs two steps up, the first only reaching the top of the restored folder.
    // "sub/around" would end outside as well, but the cause expected for it is the step up after a
    // name.
    const struct {
        const char* name;
        const char* target;
        const char* cause;
    } refused[] = {
        {"absolute", "/etc/passwd", "absolute path"},
        {"above", "../outside.txt", "outside the restored folder"},
        {"sub/far", "../../outside.txt", "outside the restored folder"},
        {"sub/around", "inner.txt/../../../outside.txt", "back up after a name"},
    };
    for (const auto& l : refused) Link(QString::fromUtf8(l.target), made + QLatin1Char('/') + QString::fromUtf8(l.name));
    for (const Maker& m : Makers()) {
        SCOPED_TRACE(m.what);
        const QString archive = Pack(m, made, QStringLiteral("links.zip"));
        const QString out = Path(QStringLiteral("out-") + QString::fromLatin1(m.what).replace(' ', '_'));
        const ProgramRun run = RestoreArchive(archive, out);
        EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
        const QString log = RestoreLog();
        EXPECT_FALSE(log.contains(QStringLiteral("OK ("))) << log.toStdString();
        // One error for each refused link; "fine" and the two plain files add none.
        EXPECT_TRUE(log.contains(QStringLiteral("4 error(s)"))) << log.toStdString();
        for (const auto& l : refused) {
            const QString at = out + QLatin1Char('/') + QString::fromUtf8(l.name);
            // exists() follows a link, so one with a missing target would pass for absent;
            // isSymLink() catches that case.
            EXPECT_FALSE(QFileInfo(at).exists() || QFileInfo(at).isSymLink()) << l.name;
            const QString line = QStringLiteral("Symbolic link not restored: \"%1\"").arg(at);
            for (const QString& text : {log, run.Output}) {
                const qsizetype where = text.indexOf(line);
                ASSERT_GE(where, 0) << l.name << "\n" << text.toStdString();
                // The cause has to follow within 80 characters of the message's end, so one given
                // much further on for another link does not count.
                EXPECT_TRUE(text.mid(where, line.size() + 80).contains(QString::fromUtf8(l.cause)))
                    << l.name << "\n" << text.toStdString();
            }
        }
        // The others are restored all the same.
        EXPECT_EQ(LinkTarget(out + QStringLiteral("/fine")), QStringLiteral("real.txt"));
        EXPECT_EQ(ReadFile(out + QStringLiteral("/real.txt")), "real data");
        EXPECT_EQ(ReadFile(out + QStringLiteral("/sub/inner.txt")), "inner data");
    }
}

}  // namespace
