// The walk reads folders ahead of itself on helper threads, the
// destination folder of a folder without subfolders included: the copies
// it decides on must be the ones a look at each file at its turn gives.
#include "run/run_fixture.h"

#include <QDirIterator>
#include <QMap>

namespace corvasta::testing {
namespace {

using ReadAheadTest = RunFixture;

// Every file of the tree below root with its contents, by relative name.
QMap<QString, QByteArray> TreeContents(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), ReadBytes(path));
    }
    return out;
}

TEST_F(ReadAheadTest, CopiesWhatChangedOnEitherSideAtEveryDepth)
{
    // Folders with and without subfolders, at several depths, many of
    // them, so that the reader is well ahead of the walk.
    QStringList files;
    for (int a = 0; a < 3; ++a) {
        files << QStringLiteral("a%1/top.txt").arg(a);
        for (int b = 0; b < 12; ++b)
            for (int f = 0; f < 3; ++f) files << QStringLiteral("a%1/b%2/f%3.txt").arg(a).arg(b).arg(f);
        files << QStringLiteral("a%1/b0/c/deep.txt").arg(a);
    }
    files << QStringLiteral("root.txt");

    for (const int logMode : {1, 3}) {
        SCOPED_TRACE(logMode);
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        for (const QString& f : files) MakeFile(f, f.toUtf8());
        TTaskSettings task = NewTask(dmOneDir);
        task.LogFile = logMode;
        ClearLog();
        ASSERT_EQ(Run(task).Counters.CopiedFiles, files.size()) << LogText().toStdString();

        // Changed at the source, removed or changed in the destination, in
        // folders with subfolders (read at their turn) and without.
        const QStringList srcChanged{QStringLiteral("a0/b3/f1.txt"), QStringLiteral("a1/top.txt"),
                                     QStringLiteral("a2/b0/c/deep.txt")};
        const QStringList dstRemoved{QStringLiteral("a0/b7/f0.txt"), QStringLiteral("a2/top.txt"),
                                     QStringLiteral("a1/b0/f2.txt")};
        const QStringList dstChanged{QStringLiteral("a1/b11/f2.txt"), QStringLiteral("root.txt")};
        for (const QString& f : srcChanged) MakeFile(f, "new " + f.toUtf8(), 1700000500);
        for (const QString& f : dstRemoved) ASSERT_TRUE(QFile::remove(dst + QLatin1Char('/') + f));
        for (const QString& f : dstChanged) {
            const QString path = dst + QLatin1Char('/') + f;
            ASSERT_TRUE(WriteBytes(path, "damaged"));
            SetMtime(path, 1600000000);
        }

        observer.OnCopy = nullptr;
        const int before = static_cast<int>(observer.Copies().size());
        ClearLog();
        const TRunOutcome second = Run(task);
        ASSERT_EQ(second.ExitCode, 0) << LogText().toStdString();
        QStringList copied = observer.Copies().mid(before);
        for (QString& c : copied) c = QDir(src).relativeFilePath(c);
        copied.sort();
        QStringList wanted = srcChanged + dstRemoved + dstChanged;
        wanted.sort();
        EXPECT_EQ(copied.join(QLatin1Char(' ')).toStdString(), wanted.join(QLatin1Char(' ')).toStdString());
        EXPECT_TRUE(TreeContents(dst) == TreeContents(src));
    }
}

TEST_F(ReadAheadTest, ACopyOfTheSameFolderRemovesANameListedAhead)
{
    // The copy of "f" is written under "f.~tmp" (as "f.tmp" is taken),
    // which removes the copy of the source file "f.~tmp" first: that file
    // must then be copied again, whatever the listing read ahead said.
    for (const int logMode : {1, 3}) {
        SCOPED_TRACE(logMode);
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        MakeFile(QStringLiteral("sub/f"), "f");
        MakeFile(QStringLiteral("sub/f.tmp"), "f.tmp");
        MakeFile(QStringLiteral("sub/f.~tmp"), "f.~tmp");
        TTaskSettings task = NewTask(dmOneDir);
        task.LogFile = logMode;
        ClearLog();
        ASSERT_EQ(Run(task).Counters.CopiedFiles, 3) << LogText().toStdString();

        MakeFile(QStringLiteral("sub/f"), "f changed", 1700000500);
        ClearLog();
        const TRunOutcome second = Run(task);
        ASSERT_EQ(second.ExitCode, 0) << LogText().toStdString();
        EXPECT_TRUE(TreeContents(dst) == TreeContents(src)) << LogText().toStdString();
    }
}

TEST_F(ReadAheadTest, FoldersMeetingInOneDestinationFolderKeepEveryCopy)
{
    // With names made lower case "Docs" and "docs" are one destination
    // folder: the listing of "docs" read ahead knows nothing of the copy
    // "Docs" put there, and must not be believed.
    for (const bool copyThere : {false, true}) {
        SCOPED_TRACE(copyThere);
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        MakeFile(QStringLiteral("Docs/x.txt"), QByteArray(200000, 'A'), 1700000000);
        MakeFile(QStringLiteral("Music/m.txt"), "m");
        MakeFile(QStringLiteral("docs/x.txt"), "b", 1700000100);
        TTaskSettings task = NewTask(dmOneDir);
        task.ChangeNames = TTextChange::tcLower;
        task.LogFile = 1;
        if (copyThere) {
            ASSERT_TRUE(QDir().mkpath(dst + QLatin1String("/docs")));
            ASSERT_TRUE(WriteBytes(dst + QLatin1String("/docs/x.txt"), "b"));
            SetMtime(dst + QLatin1String("/docs/x.txt"), 1700000100);
        }
        ClearLog();
        const TRunOutcome o = Run(task);
        EXPECT_EQ(o.ExitCode, 0) << LogText().toStdString();
        // The later folder's file is newer and takes the place of the
        // earlier one's copy.
        EXPECT_EQ(ReadBytes(dst + QLatin1String("/docs/x.txt")), QByteArray("b")) << LogText().toStdString();
    }
}

TEST_F(ReadAheadTest, AFileMadeUnderTheCopysNameMeanwhileIsNotRemoved)
{
    // The run found no copy of "new.txt"; by the time its copy is put in
    // place another file stands there. The copy fails, and that file stays.
    MakeFile(QStringLiteral("sub/old.txt"), "old");
    TTaskSettings task = NewTask(dmOneDir);
    task.LogFile = 1;
    ASSERT_EQ(Run(task).ExitCode, 0) << LogText().toStdString();
    MakeFile(QStringLiteral("sub/new.txt"), "new");
    const QString other = dst + QLatin1String("/sub/new.txt");
    observer.OnCopy = [&](const QString&, const QString&) { WriteBytes(other, "somebody else's"); };
    ClearLog();
    const TRunOutcome o = Run(task);
    observer.OnCopy = nullptr;
    EXPECT_NE(o.ExitCode, 0);
    EXPECT_EQ(o.Counters.ErrorCount, 1);
    EXPECT_EQ(ReadBytes(other), QByteArray("somebody else's")) << LogText().toStdString();
}

}  // namespace
}  // namespace corvasta::testing
