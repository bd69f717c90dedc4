// Names that are not UTF-8, names with a backslash, names like the
// program's temporaries, a private file and a link come back from every
// restore: each layout and each kind of single-file copy the program
// writes is backed up, restored and verified, and the restored tree is
// compared with the source by its names' bytes, contents and modes. Archives other programs write with such
// names restore every entry under a name of its own.
#include "tool_task_support.h"

#include "support/external_tool.h"
#include "support/raw_files.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <sys/stat.h>

#include <functional>
#include <optional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray NameBytes(const QString& path) { return QFile::encodeName(path); }

// The tool fixture's own RunTool starts the program.
ToolResult ExternalTool(const QString& program, const QStringList& args, const QString& workDir = QString(),
                        const QProcessEnvironment& env = QProcessEnvironment())
{
    return corvasta::testing::RunTool(program, args, workDir, 120000, env);
}

// Where below root a file whose name begins with prefix lies (its folder,
// as text the program reads back to the same bytes), or nothing.
std::optional<QByteArray> FolderHolding(const QByteArray& root, const QByteArray& prefix)
{
    for (const auto& [rel, entry] : RawTree(root))
        if (entry.data != "<folder>" && rel.mid(rel.lastIndexOf('/') + 1).startsWith(prefix))
            return root + rel.left(rel.lastIndexOf('/'));
    return std::nullopt;
}

// Text for a task file naming a path by its bytes: the program reads the
// file as UTF-8 and each byte outside valid UTF-8 would be lost, so the
// tests keep the folders around those names plain.
QString TaskText(const QByteArray& path) { return QString::fromUtf8(path); }

// The files of the fixture's source.
constexpr int kFiles = 10;

class RawNameRestoreE2E : public ::testing::Test, public ToolTaskFixture {
protected:
    void TearDown() override { ExternalTool(QStringLiteral("rm"), {QStringLiteral("-rf"), Path(QString())}); }

    void SetUp() override
    {
        src = Path(QStringLiteral("src"));
        bk = Path(QStringLiteral("bk"));
        QDir().mkpath(src);
        const QByteArray s = NameBytes(src);
        // Latin-1 bytes as an old program would have written them, beside
        // the same name in UTF-8: two files that must stay two.
        ASSERT_EQ(::mkdir((s + "/caf\xe9-\xff").constData(), 0750), 0);
        WriteRaw(s + "/caf\xe9-\xff/inner.txt", "inside the odd folder");
        WriteRaw(s + "/caf\xe9-\xff/l\xe4ngd.bin", QByteArray(90000, 'x') + "end");
        WriteRaw(s + "/caf\xe9.txt", "latin-1 name");
        WriteRaw(s + "/caf\xc3\xa9.txt", "utf-8 name");
        WriteRaw(s + "/plain.txt", "plain");
        // A backslash is a character of a name, and names of the forms the
        // program gives its own temporaries are a user's like any other.
        WriteRaw(s + "/a\\notes.txt", "a's notes");
        WriteRaw(s + "/b\\notes.txt", "b's notes, longer");
        WriteRaw(s + "/report.txt.0123456789abcdef.part", "looks like an upload");
        WriteRaw(s + "/.report.txt.0123456789abcdef.tmp", "looks like a copy");
        // A link's file is kept by its contents.
        ASSERT_EQ(::symlink("plain.txt", (s + "/link-to-plain").constData()), 0);
        ASSERT_EQ(::chmod((s + "/caf\xe9.txt").constData(), 0600), 0);
        ASSERT_EQ(::chmod((s + "/caf\xe9-\xff/inner.txt").constData(), 0640), 0);
        ASSERT_EQ(::chmod(s.constData(), 0755), 0);
    }

    ProgramRun Tool(const QString& option, const QString& section, const QString& body)
    {
        const QString log = section.toLower() + QStringLiteral(".log");
        const QString file = option == QStringLiteral("/restore") ? QStringLiteral("r.rsj") : QStringLiteral("v.vfj");
        return ToolTaskFixture::RunTool(option, ToolTask(section, 2, log, body, file), log);
    }
    QString RestoreLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("restore.log")))); }
    QString VerifyLog() const { return QString::fromUtf8(ReadFile(Path(QStringLiteral("verify.log")))); }

    // The restored tree below out, from the folder holding plain.txt on:
    // the same names in bytes, the same contents and modes as the source.
    void ExpectSameTree(const QString& out)
    {
        const std::optional<QByteArray> top = FolderHolding(NameBytes(out), "plain.txt");
        ASSERT_TRUE(top) << "nothing restored into " << out.toStdString();
        const auto got = RawTree(*top);
        auto want = RawTree(NameBytes(src));
        // The link comes back as the file it leads to.
        want["/link-to-plain"] = want.at("/plain.txt");
        ExpectSameRawTree(got, want);
    }

    // A backup of src into a bk of its own: Qt's removal in the backup step
    // cannot name what an earlier backup left there.
    void FreshBackup(const std::function<void(TTaskSettings&)>& edit)
    {
        ExternalTool(QStringLiteral("rm"), {QStringLiteral("-rf"), bk});
        BackupInto(bk, {src}, edit);
    }

    // Where RestoreAndVerify restores to.
    QString Out() const { return Path(QStringLiteral("out")); }

    // A restore into Out() and a verification against src, each of its task
    // body: every file comes back and passes.
    void RestoreAndVerify(const QString& restoreBody, const QString& verifyBody)
    {
        const QString out = Out();
        ExternalTool(QStringLiteral("rm"), {QStringLiteral("-rf"), out});
        const ProgramRun restore = Tool(QStringLiteral("/restore"), QStringLiteral("Restore"), restoreBody);
        ASSERT_EQ(restore.ExitCode, 0) << restore.Output.toStdString() << RestoreLog().toStdString();
        EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (%1 files restored)").arg(kFiles)))
            << RestoreLog().toStdString();
        ExpectSameTree(out);

        const ProgramRun verify = Tool(QStringLiteral("/verify"), QStringLiteral("Verify"), verifyBody);
        EXPECT_EQ(verify.ExitCode, 0) << verify.Output.toStdString() << VerifyLog().toStdString();
        EXPECT_TRUE(VerifyLog().contains(QStringLiteral("Status: OK (%1 files verified)").arg(kFiles)))
            << VerifyLog().toStdString();
    }

    QString src, bk;
};

TEST_F(RawNameRestoreE2E, EverySeparateLayoutAndCopyKindRestoresAndVerifiesTheNamesBytes)
{
    const struct {
        const char* what;
        int layout;
        bool compress;
        bool asZip;
        int encrypt;
    } kinds[] = {{"drive folders", dmDrives, false, false, 0},
                 {"full path", dmOrigin, false, false, 0},
                 {"one folder", dmOneDir, false, false, 0},
                 {"by root", dmRoot, false, false, 0},
                 {"gzip", dmOrigin, true, false, 0},
                 {"gzip encrypted", dmOrigin, true, false, 3},
                 {"encrypted", dmOrigin, false, false, 2},
                 {"zip per file", dmOrigin, true, true, 0},
                 {"zip per file encrypted", dmDrives, true, true, 3}};
    const QString password = Stored(QStringLiteral("correct horse"));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        FreshBackup([&](TTaskSettings& t) {
            t.DestMode = static_cast<TDestMode>(k.layout);
            t.Compress = k.compress;
            t.CompressAsZip = k.asZip;
            t.Encrypt = k.encrypt;
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        const std::optional<QByteArray> copies = FolderHolding(NameBytes(bk), "plain.txt");
        ASSERT_TRUE(copies) << Log().toStdString();
        const QString pwd = k.encrypt ? password : QString();
        const QString from = TaskText(*copies);
        RestoreAndVerify(QStringLiteral("Source=%1\nDestDir=%2\nUnCompress=3\nPassword=%3\n").arg(from, Out(), pwd),
                         QStringLiteral("Source=%1\nOrigin=0\nDestDir=%2\nPassword=%3\n").arg(from, src, pwd));
    }
}

TEST_F(RawNameRestoreE2E, EveryZipLayoutRestoresAndVerifiesTheNamesBytes)
{
    const struct {
        const char* what;
        int layout;
        int encrypt;
        bool names;
    } kinds[] = {{"one zip", dmOneZip, 0, false},
                 {"one zip aes with encrypted names", dmOneZip, 3, true},
                 {"zip per source", dmZipRoot, 0, false},
                 {"zip per folder below the drive folder", dmZipDir, 0, false},
                 {"zip per folder below the full path", dmZipOrg, 3, false}};
    const QString password = Stored(QStringLiteral("correct horse"));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        FreshBackup([&](TTaskSettings& t) {
            t.DestMode = static_cast<TDestMode>(k.layout);
            t.ZipName = QStringLiteral("qx.zip");
            t.Encrypt = k.encrypt;
            t.EncryptFilenames = k.names;
            t.FixPassword = k.encrypt != 0;
            t.Password = QStringLiteral("correct horse");
        });
        const bool perFolder = k.layout == dmZipDir || k.layout == dmZipOrg;
        QString archive;
        if (k.layout == dmOneZip) archive = bk + QStringLiteral("/qx.zip");
        else if (k.layout == dmZipRoot) archive = bk + QStringLiteral("/src.zip");
        else if (k.layout == dmZipDir) archive = bk + QStringLiteral("/DrvRoot") + src + QStringLiteral("/qx.zip");
        else archive = bk + src + QStringLiteral("/qx.zip");
        ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
        const QString pwd = k.encrypt ? password : QString();
        // The one archive of the whole backup holds the sources' full paths.
        const QString against = k.layout == dmOneZip ? QStringLiteral("/") : src;
        RestoreAndVerify(QStringLiteral("Source=%1\nRestoreMode=%2\nDestDir=%3\nPassword=%4\n")
                             .arg(archive, QString::number(perFolder ? 1 : 2), Out(), pwd),
                         QStringLiteral("Source=%1\nVerifyMode=%2\nOrigin=0\nDestDir=%3\nPassword=%4\n")
                             .arg(archive, QString::number(perFolder ? 1 : 2), against, pwd));
    }
}

// Another program's archive with Latin-1 names under the flag that says
// UTF-8: read as UTF-8 all three would be one name.
TEST_F(RawNameRestoreE2E, ForeignArchiveWithLatin1NamesRestoresEveryEntry)
{
    CORVASTA_REQUIRE_TOOL("bsdtar");
    const QByteArray made = NameBytes(Path(QStringLiteral("made")));
    ASSERT_EQ(::mkdir(made.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((made + "/t").constData(), 0755), 0);
    WriteRaw(made + "/t/caf\xe9.txt", "e acute");
    WriteRaw(made + "/t/caf\xe8.txt", "e grave");
    WriteRaw(made + "/t/caf\xea.txt", "e circumflex");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString archive = Path(QStringLiteral("foreign.zip"));
    const ToolResult made_ = ExternalTool(QStringLiteral("bsdtar"),
                                     {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), archive,
                                      QStringLiteral("t")},
                                     TaskText(made), env);
    ASSERT_EQ(made_.ExitCode, 0) << made_.Output.toStdString();
    // The archive really holds what the test is about: the bytes under the
    // UTF-8 flag (bit 11 of a central header's flags).
    const QByteArray zip = ReadFile(archive);
    bool flagged = false;
    for (qsizetype at = zip.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0 && at + 46 <= zip.size();
         at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 4)) {
        const int nameLength = static_cast<uint8_t>(zip[at + 28]) | static_cast<uint8_t>(zip[at + 29]) << 8;
        if (zip.mid(at + 46, nameLength) == "t/caf\xe9.txt") flagged = static_cast<uint8_t>(zip[at + 9]) & 0x08;
    }
    EXPECT_TRUE(flagged);
    EXPECT_TRUE(zip.contains("t/caf\xe9.txt"));

    const QString out = Path(QStringLiteral("out"));
    const ProgramRun restore = Tool(QStringLiteral("/restore"), QStringLiteral("Restore"),
                                    QStringLiteral("Source=%1\nRestoreMode=2\nDestDir=%2\n").arg(archive, out));
    ASSERT_EQ(restore.ExitCode, 0) << restore.Output.toStdString() << RestoreLog().toStdString();
    EXPECT_TRUE(RestoreLog().contains(QStringLiteral("Status: OK (3 files restored)")))
        << RestoreLog().toStdString();
    const QByteArray o = NameBytes(out);
    EXPECT_EQ(ReadRaw(o + "/t/caf\xe9.txt"), QByteArray("e acute"));
    EXPECT_EQ(ReadRaw(o + "/t/caf\xe8.txt"), QByteArray("e grave"));
    EXPECT_EQ(ReadRaw(o + "/t/caf\xea.txt"), QByteArray("e circumflex"));
    EXPECT_EQ(RawTree(NameBytes(out)).size(), 4u);
}

// Two entries whose stored names differ but lead to one file would be
// written one over the other while the count says both came back: the
// second is an error that names it, and the first stays as it was.
TEST_F(RawNameRestoreE2E, TwoStoredNamesLeadingToOneFileAreAnErrorNotAnOverwrite)
{
    const QString archive = Path(QStringLiteral("twice.zip"));
    const ToolResult made = ExternalTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('d/same.txt', 'first')\n"
                        "    z.writestr('d/./same.txt', 'second')\n"
                        "    z.writestr('d/other.txt', 'other')\n"),
         archive});
    ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();

    const QString out = Path(QStringLiteral("out"));
    const ProgramRun restore = Tool(QStringLiteral("/restore"), QStringLiteral("Restore"),
                                    QStringLiteral("Source=%1\nRestoreMode=2\nDestDir=%2\n").arg(archive, out));
    EXPECT_EQ(restore.ExitCode, 4) << restore.Output.toStdString() << RestoreLog().toStdString();
    const QString log = RestoreLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Another entry has the same name: \"d/same.txt\" (%1)").arg(archive)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: 1 error(s) during restore (2 files restored)")))
        << log.toStdString();
    EXPECT_EQ(ReadFile(out + QStringLiteral("/d/same.txt")), QByteArray("first"));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/d/other.txt")), QByteArray("other"));
}

}  // namespace
