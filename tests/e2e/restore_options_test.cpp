// Restore options through the built program: linked folders, emptied
// destinations and their refusals, empty folders, and encrypted copies
// restored as they are stored.
#include "restore_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QString LinkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString();
}

TEST_F(RestoreE2E, LinkedFoldersComeBackAsLinksAndNothingIsWrittenThroughThem)
{
    Write(QStringLiteral("elsewhere/inside.txt"), "reached through the link");
    ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("elsewhere"))).constData(),
                        QFile::encodeName(Path(QStringLiteral("src/linked"))).constData()),
              0);
    // The backup records where the link points instead of copying through it.
    Backup([](TTaskSettings& t) { t.IgnoreJunctions = false; });
    const QString stored = bk + src + QStringLiteral("/linked.qxlink");
    ASSERT_TRUE(QFileInfo::exists(stored));

    // With links restored: a link to the same place, the files as before.
    ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nAllowJunctions=1\n").arg(bk, src, Path(QStringLiteral("out")))));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_EQ(LinkTarget(Path(QStringLiteral("out/linked"))), Path(QStringLiteral("elsewhere")));
    EXPECT_EQ(Read(QStringLiteral("out/a.txt")), QByteArray("alpha"));
    // Without: no link, and the link file is not restored as a file. A
    // folder of the backup that is itself a link is not entered.
    ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("elsewhere"))).constData(),
                        QFile::encodeName(bk + src + QStringLiteral("/through")).constData()),
              0);
    run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\n").arg(bk, src, Path(QStringLiteral("out2")))));
    ASSERT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("out2/linked"))).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out2/linked.qxlink"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out2/through"))));

    // A forged backup: a link file pointing at a victim folder, and a folder
    // of the same name whose file would land there if written through it.
    Write(QStringLiteral("victim/keep.txt"), "victim");
    QFile::remove(stored);
    Write(QStringLiteral("bk") + src + QStringLiteral("/linked.qxlink"),
          "\xEF\xBB\xBF# Junction\r\n" + QFile::encodeName(Path(QStringLiteral("victim"))) + "\r\n2\r\n");
    Write(QStringLiteral("bk") + src + QStringLiteral("/linked/planted.txt"), "planted");
    run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nAllowJunctions=1\n").arg(bk, src, Path(QStringLiteral("out3")))));
    EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
    EXPECT_EQ(QDir(Path(QStringLiteral("victim"))).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    EXPECT_EQ(Read(QStringLiteral("out3/linked/planted.txt")), QByteArray("planted"));
    // The link's own path is named in quotes and the cause after it.
    EXPECT_TRUE(RestoreLog().contains(
        QStringLiteral("Error creating symbolic link: \"%1\" (").arg(Path(QStringLiteral("out3/linked")))))
        << RestoreLog().toStdString();
}

TEST_F(RestoreE2E, AnEmptiedDestinationOnlyWhereItCannotTakeMoreWithIt)
{
    Backup([](TTaskSettings& t) { t.DestMode = dmDrives; });
    const QString backupFolder = bk + QStringLiteral("/DrvRoot") + src;
    Write(QStringLiteral("victim/keep.txt"), "victim");
    Write(QStringLiteral("out/old.txt"), "old");
    ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("victim"))).constData(),
                        QFile::encodeName(Path(QStringLiteral("out/link"))).constData()),
              0);
    ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1\nDestDir=%2\nClearDest=1\n").arg(backupFolder, Path(QStringLiteral("out")))));
    ASSERT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
    EXPECT_EQ(Tree(Path(QStringLiteral("out"))), Tree(src));
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("out/link"))).isSymLink());
    EXPECT_EQ(Read(QStringLiteral("victim/keep.txt")), QByteArray("victim"));

    Write(QStringLiteral("home/precious.txt"), "mine");
    Write(QStringLiteral("bk/DrvRoot") + src + QStringLiteral("/inner/precious.txt"), "mine");
    const struct {
        const char* what;
        QString options;
    } refused[] = {
        {"back to the source directory", QStringLiteral("Origin=1\nDriveId=Drv?\n")},
        {"the home folder", QStringLiteral("DestDir=%1\n").arg(Path(QStringLiteral("home")))},
        {"the folder holding the backup", QStringLiteral("DestDir=%1\n").arg(Path(QString()))},
        {"a folder inside the backup", QStringLiteral("DestDir=%1/inner\n").arg(backupFolder)},
    };
    const auto backupBefore = Tree(bk);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        run = Restore(RestoreTask(QStringLiteral("Source=%1\nClearDest=1\nOverwrite=2\n").arg(backupFolder) + c.options));
        EXPECT_EQ(run.ExitCode, 4) << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("The destination is not emptied"))) << RestoreLog().toStdString();
        EXPECT_EQ(Read(QStringLiteral("home/precious.txt")), QByteArray("mine"));
        EXPECT_EQ(Tree(bk), backupBefore);
        EXPECT_EQ(Read(QStringLiteral("src/a.txt")), QByteArray("alpha"));
    }
}

TEST_F(RestoreE2E, EmptyFoldersComeBackOnlyWhenAskedFor)
{
    QDir().mkpath(Path(QStringLiteral("src/empty/inner")));
    Backup([](TTaskSettings&) {});
    ASSERT_TRUE(QFileInfo(bk + src + QStringLiteral("/empty/inner")).isDir());
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        const QString out = Path(wanted ? QStringLiteral("with") : QStringLiteral("without"));
        const ProgramRun run = Restore(RestoreTask(
            QStringLiteral("Source=%1%2\nDestDir=%3\nEmptyDirs=%4\n").arg(bk, src, out).arg(wanted ? 1 : 0)));
        ASSERT_EQ(run.ExitCode, 0) << RestoreLog().toStdString();
        EXPECT_EQ(QFileInfo(out + QStringLiteral("/empty/inner")).isDir(), wanted);
        EXPECT_EQ(QFileInfo(out + QStringLiteral("/empty")).isDir(), wanted);
        EXPECT_EQ(Tree(out), Tree(src));
    }
}

TEST_F(RestoreE2E, EncryptedCopiesKeptEncryptedWhenDecryptionIsOff)
{
    Backup([](TTaskSettings& t) {
        t.Encrypt = 2;
        t.FixPassword = true;
        t.Password = QStringLiteral("correct horse");
    });
    // Neither a password nor a prompt is needed: the copy comes back as stored.
    const ProgramRun run = Restore(RestoreTask(
        QStringLiteral("Source=%1%2\nDestDir=%3\nNoDecrypt=1\n").arg(bk, src, Path(QStringLiteral("out")))));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    const auto restored = Tree(Path(QStringLiteral("out")));
    ASSERT_EQ(restored.size(), 4u);
    for (const auto& [name, state] : restored) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".enc"))) << name.toStdString();
        EXPECT_EQ(state.data, ReadFile(bk + src + QLatin1Char('/') + name)) << name.toStdString();
    }
}


// What the destination's file system cannot keep of the chosen options is
// said in the log before the files come back; what it keeps is not.
TEST_F(RestoreE2E, OptionsTheDestinationCannotKeepAreNamedInTheLog)
{
    Backup([](TTaskSettings&) {});
    const ProgramRun run = Restore(RestoreTask(QStringLiteral("Source=%1%2\nDestDir=%3\nCopySummary=1\n"
                                                              "CopyPermissions=1\n")
                                                   .arg(bk, src, Path(QStringLiteral("out")))));
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(
        QStringLiteral("*** The file system at the destination does not support document summaries!")))
        << RestoreLog().toStdString();
    EXPECT_FALSE(RestoreLog().contains(QStringLiteral("does not support file permissions")))
        << RestoreLog().toStdString();
    EXPECT_EQ(Read(QStringLiteral("out/a.txt")), QByteArray("alpha"));
}

}  // namespace
