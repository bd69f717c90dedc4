#pragma once
// What the restore tests share: a fixture tree with known times and modes,
// its backup by the built program, hand-written restore task files and an
// independent walk of a restored tree.
#include "tool_task_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include <map>
#include <string>

#include <sys/stat.h>
#include <utime.h>

namespace corvasta::testing {

inline int Mode(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

inline void SetMTime(const QString& path, int64_t secs)
{
    const struct utimbuf t{static_cast<time_t>(secs), static_cast<time_t>(secs)};
    ::utime(QFile::encodeName(path).constData(), &t);
}

inline int64_t MTime(const QString& path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

// Every file below root: relative name -> (content, mtime, mode).
struct FileState {
    QByteArray data;
    int64_t mtime;
    int mode;
    bool operator==(const FileState&) const = default;
};
inline std::map<QString, FileState> Tree(const QString& root)
{
    std::map<QString, FileState> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files[QDir(root).relativeFilePath(f)] = {ProgramFixture::ReadFile(f), MTime(f), Mode(f)};
    }
    return files;
}

// The rights of every folder below root, by relative name.
inline std::map<QString, int> FolderModes(const QString& root)
{
    std::map<QString, int> folders;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        folders[QDir(root).relativeFilePath(f)] = Mode(f);
    }
    return folders;
}

// A tree given back from a server: every file of want with its content and
// time (a server keeps no modes); context is told where the counts differ.
inline void ExpectContentsAndTimes(const std::map<QString, FileState>& got, const std::map<QString, FileState>& want,
                                   const std::string& context = std::string())
{
    ASSERT_EQ(got.size(), want.size()) << context;
    for (const auto& [rel, state] : want) {
        ASSERT_TRUE(got.count(rel)) << rel.toStdString();
        EXPECT_EQ(got.at(rel).data, state.data) << rel.toStdString();
        EXPECT_EQ(got.at(rel).mtime, state.mtime) << rel.toStdString();
    }
}

class RestoreE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), QByteArray(70000, 'b'));
        Write(QStringLiteral("src/sub/deep/tool.sh"), "#!/bin/sh\n");
        Write(QStringLiteral("src/.hidden"), "h");
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/sub/deep/tool.sh"))).constData(), 0750);
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/a.txt"))).constData(), 0600);
        int64_t t = 1'600'000'000;
        for (const char* f : {"src/a.txt", "src/sub/b.txt", "src/sub/deep/tool.sh", "src/.hidden"})
            SetMTime(Path(QString::fromLatin1(f)), t += 1000);
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
    }

    void Backup(const std::function<void(TTaskSettings&)>& edit) { BackupInto(bk, {src}, edit); }

    QString RestoreTask(const QString& body, const QString& name = QStringLiteral("r.rsj"))
    {
        return ToolTask(QStringLiteral("Restore"), 131, QStringLiteral("restore.log"), body, name);
    }

    ProgramRun Restore(const QString& taskFile)
    {
        return RunTool(QStringLiteral("/restore"), taskFile, QStringLiteral("restore.log"));
    }

    QString RestoreLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("restore.log")))); }

    QString src, bk;
};

}  // namespace corvasta::testing
