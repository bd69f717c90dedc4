// Who may read a backup: the built program keeps the permission bits of
// files and folders in every kind of copy, so a private folder stays
// private and an executable stays executable, also after a restore.
#include "e2e_support.h"

#include "engine/aes_stream.h"
#include "engine/restore_threads.h"
#include "engine/zip_read.h"
#include "support/external_tool.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// -1 when the path is missing.
int Mode(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class FileModesE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/priv/secret.txt"), "only mine");
        Write(QStringLiteral("src/priv/tool.sh"), "#!/bin/sh\necho hi\n");
        Write(QStringLiteral("src/open.txt"), "for all");
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/priv/secret.txt"))).constData(), 0600);
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/priv/tool.sh"))).constData(), 0755);
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/open.txt"))).constData(), 0644);
        ::chmod(QFile::encodeName(Path(QStringLiteral("src/priv"))).constData(), 0700);
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    // Runs a backup of src into dst with the task as changed by edit.
    void Backup(const std::function<void(TTaskSettings&)>& edit)
    {
        QDir(dst).removeRecursively();
        TTaskSettings t = Task(dst, {src});
        edit(t);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }

    // The modes of the three files and the private folder under root, with
    // the suffix a copy's name gets.
    void ExpectModes(const QString& root, const QString& suffix, const char* what) const
    {
        EXPECT_EQ(Mode(root + QStringLiteral("/priv")), 0700) << what;
        EXPECT_EQ(Mode(root + QStringLiteral("/priv/secret.txt") + suffix), 0600) << what;
        EXPECT_EQ(Mode(root + QStringLiteral("/priv/tool.sh") + suffix), 0755) << what;
        EXPECT_EQ(Mode(root + QStringLiteral("/open.txt") + suffix), 0644) << what;
    }

    QString src, dst;
};

TEST_F(FileModesE2E, PlainCompressedAndEncryptedCopiesKeepTheModesAndRestoreThem)
{
    const struct {
        const char* what;
        bool compress;
        int encrypt;
        const char* suffix;
    } cases[] = {{"plain", false, 0, ""}, {"gzip", true, 0, ".gz"}, {"encrypted", false, 3, ".enc"}};
    for (const auto& c : cases) {
        Backup([&](TTaskSettings& t) {
            t.Compress = c.compress;
            t.Encrypt = c.encrypt;
            t.FixPassword = c.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        const QString copy = dst + src;
        ExpectModes(copy, QString::fromLatin1(c.suffix), c.what);
        if (c.compress || c.encrypt) {
            // The restored files get the modes back.
            auto key = c.encrypt ? std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("correct horse")), 0, 65536)
                                 : nullptr;
            for (const char* name : {"secret.txt", "tool.sh"}) {
                const QString from = copy + QStringLiteral("/priv/") + QLatin1String(name) + QLatin1String(c.suffix);
                const QString to = Path(QStringLiteral("restored-") + QLatin1String(name));
                QFile::remove(to);
                std::unique_ptr<TCopyThread> restore;
                if (c.compress) restore = std::make_unique<TGUnZipThread>(from, to, key, 65536);
                else restore = std::make_unique<TDecryptThread>(from, to, key, 65536);
                restore->Start();
                restore->WaitUntilDone();
                ASSERT_EQ(restore->ErrorCode(), 0) << c.what << " " << name;
                EXPECT_EQ(ReadFile(to), Read(QStringLiteral("src/priv/") + QLatin1String(name)));
            }
            EXPECT_EQ(Mode(Path(QStringLiteral("restored-secret.txt"))), 0600) << c.what;
            EXPECT_EQ(Mode(Path(QStringLiteral("restored-tool.sh"))), 0755) << c.what;
        }
    }
}

TEST_F(FileModesE2E, AnUpdateRunMendsCopiesMadeLooserOrWithoutTheirExecBitAndTheUmaskTakesNothing)
{
    Backup([](TTaskSettings&) {});
    const QString copy = dst + src;
    // As an older run left them: the folder open to all, the script not
    // executable.
    ::chmod(QFile::encodeName(copy + QStringLiteral("/priv")).constData(), 0755);
    ::chmod(QFile::encodeName(copy + QStringLiteral("/priv/tool.sh")).constData(), 0644);
    QFile tool(Path(QStringLiteral("src/priv/tool.sh")));
    ASSERT_TRUE(tool.open(QIODevice::ReadWrite));
    tool.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    tool.close();
    QFile::remove(copy + QStringLiteral("/open.txt"));

    const mode_t before = ::umask(077);
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(Task(dst, {src}))});
    ::umask(before);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    ExpectModes(copy, QString(), "update under umask 077");
}

TEST_F(FileModesE2E, ZipEntriesCarryTheModesForUnzipAndForOurOwnExtraction)
{
    Backup([&](TTaskSettings& t) {
        t.DestMode = dmOneZip;
        t.ZipName = QStringLiteral("Backup");
        t.Compress = true;
    });
    const QString zip = dst + QStringLiteral("/Backup.zip");
    const QString rel = src.mid(1);

    const ToolResult info = RunTool(QStringLiteral("zipinfo"), {zip});
    ASSERT_EQ(info.ExitCode, 0) << info.Output.toStdString();
    // zipinfo's first column: the mode of each entry.
    const auto modeOf = [&](const QString& name) {
        for (const QString& line : info.Output.split(QLatin1Char('\n')))
            if (line.endsWith(name)) return line.section(QLatin1Char(' '), 0, 0);
        return QString();
    };
    EXPECT_EQ(modeOf(QStringLiteral("/priv/secret.txt")), QStringLiteral("-rw-------")) << info.Output.toStdString();
    EXPECT_EQ(modeOf(QStringLiteral("/priv/tool.sh")), QStringLiteral("-rwxr-xr-x"));
    EXPECT_EQ(modeOf(QStringLiteral("/priv/")), QStringLiteral("drwx------"));

    const QString out = Path(QStringLiteral("unzipped"));
    const ToolResult unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Output.toStdString();
    ExpectModes(out + QLatin1Char('/') + rel, QString(), "unzip");

    // Our own extraction gives the files their modes back.
    TZipRead read(zip);
    read.ReadDirectory();
    const QString own = Path(QStringLiteral("own"));
    QDir().mkpath(own);
    int extracted = 0;
    for (int i = 0; i < read.Count(); ++i) {
        const QString name = read.EntryName(i);
        if (read.Entry(i).IsDir || !name.contains(QStringLiteral("/priv/"))) continue;
        const QString to = own + QLatin1Char('/') + name.section(QLatin1Char('/'), -1);
        read.ExtractToFile(i, to, false);
        ++extracted;
    }
    EXPECT_EQ(extracted, 2);
    EXPECT_EQ(Mode(own + QStringLiteral("/secret.txt")), 0600);
    EXPECT_EQ(Mode(own + QStringLiteral("/tool.sh")), 0755);
}

// An archive is never more readable than the files it holds: a private
// file in it keeps the whole archive (each segment too) to its owner, while
// one of open files gets what any new file gets.
TEST_F(FileModesE2E, AnArchiveIsNoMoreReadableThanItsFiles)
{
    for (const char* folder : {"src", "pub"}) {
        Write(QString::fromLatin1(folder) + QStringLiteral("/big.bin"), RandomBytes(200000));
        ::chmod(QFile::encodeName(Path(QString::fromLatin1(folder) + QStringLiteral("/big.bin"))).constData(), 0644);
    }
    const struct {
        const char* what;
        QString source;
        int mode;
    } cases[] = {
        {"with a private file", src, 0600},
        {"open files only", Path(QStringLiteral("pub")), 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst).removeRecursively();
        TTaskSettings task = Task(dst, {c.source});
        task.DestMode = dmOneZip;
        task.ZipName = QStringLiteral("Backup");
        task.ZipSize = 65536;  // split: every segment counts
        task.Compress = false;
        const mode_t before = ::umask(022);
        const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(task)});
        ::umask(before);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
        int files = 0;
        for (const QFileInfo& f : QDir(dst).entryInfoList(QDir::Files)) {
            EXPECT_EQ(Mode(f.filePath()), c.mode) << f.fileName().toStdString();
            ++files;
        }
        EXPECT_GE(files, 2) << "not split";
    }
}

// The program's own files: the settings file a first start makes is its
// user's alone, and a run that writes its task file back keeps the mode the
// user gave it, unless the file holds a stored password, which others then
// can no longer read.
TEST_F(FileModesE2E, TheProgramsOwnFilesAreNotForOthers)
{
    const QString settings = Path(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    TTaskSettings plain = Task(dst, {src});
    const QString plainFile = Save(plain, QStringLiteral("plain.buj"));
    TTaskSettings stored = Task(Path(QStringLiteral("dst2")), {src});
    stored.FixPassword = true;
    stored.Password = QStringLiteral("zip-secret");
    stored.Compress = true;
    const QString storedFile = Save(stored, QStringLiteral("stored.buj"));
    ::chmod(QFile::encodeName(plainFile).constData(), 0644);
    ::chmod(QFile::encodeName(storedFile).constData(), 0644);
    const QByteArray plainBefore = ReadFile(plainFile);
    const QByteArray storedBefore = ReadFile(storedFile);

    for (const QString& file : {plainFile, storedFile}) {
        const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }
    EXPECT_EQ(Mode(settings), 0600);
    ASSERT_NE(ReadFile(plainFile), plainBefore) << "the run wrote nothing back into the task file";
    ASSERT_NE(ReadFile(storedFile), storedBefore) << "the run wrote nothing back into the task file";
    EXPECT_EQ(Mode(plainFile), 0644);
    EXPECT_EQ(Mode(storedFile), 0600);
}

}  // namespace
