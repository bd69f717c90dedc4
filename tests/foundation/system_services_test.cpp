/*
 * Covers the replacements for system services that are used on Linux: the event log, version data,
 * account names, alternate streams and a registry-like key store. Results follow Windows
 * conventions, with 0 for success and ERROR_ values for failures. Tests that need files work in
 * temporary folders. Two of them change state shared by the process, the event sink and
 * XDG_CONFIG_HOME, and must put it back before they end.
 */
#include "foundation/system_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/xattr.h>

using namespace corvasta;

TEST(EventLog, EntriesGoToTheSinkWithIdentifierAndStrings)
{
    struct Entry {
        QString source;
        uint16_t type;
        uint16_t category;
        uint32_t id;
        QStringList strings;
    };
    std::vector<Entry> entries;
    // The sink stores each entry in a local vector that it captures by reference, so it must not
    // stay installed after this test returns.
    SetEventLogSink([&](const QString& source, uint16_t type, uint16_t category, uint32_t id, const QStringList& strings) {
        entries.push_back({source, type, category, id, strings});
    });
    EXPECT_EQ(WriteEventLog(QString::fromLatin1(EventSource), EVENTLOG_INFORMATION_TYPE, EventCategory, EventBatchStart,
                            {QStringLiteral("a.buj"), QStringLiteral("b.buj")}),
              0u);
    EXPECT_EQ(WriteEventLog(QString::fromLatin1(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, EventLogNotOpened, {}),
              0u);
    // Removed before the first ASSERT, which may leave the function early and would otherwise
    // leave a sink behind that refers to a destroyed vector.
    SetEventLogSink(nullptr);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].source, QStringLiteral("Corvasta"));
    EXPECT_EQ(entries[0].type, 4);
    EXPECT_EQ(entries[0].category, 1);
    EXPECT_EQ(entries[0].id, 0x4000000Au);
    EXPECT_EQ(entries[1].type, 1);

    // The message is the identifier as eight hexadecimal digits in brackets, followed by the
    // strings joined with " | ". Without strings nothing follows the bracket, not even a blank.
    EXPECT_EQ(EventLogMessage(0x4000000A, {QStringLiteral("a.buj"), QStringLiteral("b.buj")}),
              QStringLiteral("[0x4000000A] a.buj | b.buj"));
    EXPECT_EQ(EventLogMessage(0xC000000D, {}), QStringLiteral("[0xC000000D]"));
}

TEST(VersionData, OnlyTheProgramsOwnFileHasIt)
{
    EXPECT_EQ(TrimLastVersionPart(QStringLiteral("6.2.37.0")), QStringLiteral("6.2.37"));
    EXPECT_EQ(TrimLastVersionPart(QStringLiteral("6")), QStringLiteral("6"));
    TFileVersionInfo info;
    // Filled beforehand to show that a failed read clears the structure and does not leave old
    // data in it.
    info.Company = QStringLiteral("stale");
    EXPECT_FALSE(ReadFileVersionInfo(QStringLiteral("/bin/sh"), info));
    EXPECT_TRUE(info.Company.isEmpty());
    // A file without version data yields the fallback text passed as second argument.
    EXPECT_EQ(GetFileVersion(QStringLiteral("/bin/sh"), QStringLiteral("1.2.3")), QStringLiteral("1.2.3"));
}

TEST(Account, NamesAndIdentifier)
{
    // The last number depends on the account running the test, so just its form is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^S-1-22-1-\\d+$")).match(GetUserSidString()).hasMatch());
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
    EXPECT_TRUE(GetUserAccountName().endsWith(QLatin1Char('\\') + GetCurrentUserName()));
    EXPECT_TRUE(SetTokenPrivilege(QStringLiteral("SeBackupPrivilege"), true));
    // Callers can append a file name directly because the folder ends with a separator.
    EXPECT_TRUE(GetTempDir().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(DestroyShutdownBlockReason(12345));
}

TEST(AltStreamSearch, ReportsTheDataThenEachUserAttribute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345678");
    file.close();
    // Some file systems, including certain temporary ones, do not support user attributes, and the
    // test is skipped there. errno is read only after the call has failed; another error lets the
    // test go on and fail below.
    if (setxattr(QFile::encodeName(path).constData(), "user.note", "abc", 3, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "no user attributes on this file system";

    TAltStreamSearch f;
    ASSERT_EQ(FindFirstAltStream(path, f), 0u);
    // The file's own content is reported first, as the unnamed stream, with its 8 bytes.
    EXPECT_EQ(f.Name, QStringLiteral("::$DATA"));
    EXPECT_EQ(f.Size, 8);
    ASSERT_EQ(FindNextAltStream(f), 0u);
    // The attribute "user.note" appears without its "user." prefix and in the notation of a named
    // stream; its size is that of the value "abc".
    EXPECT_EQ(f.Name, QStringLiteral(":note:$DATA"));
    EXPECT_EQ(f.Size, 3);
    EXPECT_EQ(FindNextAltStream(f), ERROR_HANDLE_EOF);
    FindCloseAltStream(f);
    EXPECT_EQ(f.FindHandle, -1);
    // Closing sets the handle to -1, so a later call is answered with an invalid handle error and
    // not with the end of the list.
    EXPECT_EQ(FindNextAltStream(f), ERROR_INVALID_HANDLE);

    // A missing file in an existing folder and a missing folder are told apart by different codes.
    EXPECT_EQ(FindFirstAltStream(dir.filePath(QStringLiteral("missing")), f), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstAltStream(dir.filePath(QStringLiteral("no/missing")), f), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(f.FindHandle, -1);
}

TEST(KeyStore, ValuesRoundTripAndOtherKeysSurvive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString key = QStringLiteral("Software\\Corvasta6");

    // From here on the checks are EXPECTs, which do not return early, so the variable is restored
    // even when one fails.
    EXPECT_FALSE(RegKeyExists(TKeyRoot::CurrentUser, key));
    EXPECT_EQ(RegReadString(TKeyRoot::CurrentUser, key, QStringLiteral("IniPath"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(RegWriteString(TKeyRoot::CurrentUser, key, QStringLiteral("IniPath"), QStringLiteral("/data/corvasta/")), 0u);
    EXPECT_EQ(RegWriteString(TKeyRoot::CurrentUser, QStringLiteral("Software\\Other"), QStringLiteral("x"), QStringLiteral("1")), 0u);
    // The folder "config" did not exist before, so the first write had to create it along with the
    // file.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("config/Corvasta6/keys.ini"))));
    // Keys are found regardless of case, and so are value names, as the "inipath" read below
    // shows.
    EXPECT_TRUE(RegKeyExists(TKeyRoot::CurrentUser, QStringLiteral("software\\corvasta6")));
    EXPECT_EQ(RegReadString(TKeyRoot::CurrentUser, key, QStringLiteral("inipath"), QString()), QStringLiteral("/data/corvasta/"));
    EXPECT_EQ(RegDeleteValue(TKeyRoot::CurrentUser, key, QStringLiteral("IniPath")), 0u);
    EXPECT_EQ(RegReadString(TKeyRoot::CurrentUser, key, QStringLiteral("IniPath"), QStringLiteral("gone")), QStringLiteral("gone"));
    // Deleting a value must leave the other key in the same file untouched.
    EXPECT_EQ(RegReadString(TKeyRoot::CurrentUser, QStringLiteral("Software\\Other"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    EXPECT_EQ(RegDeleteValue(TKeyRoot::CurrentUser, QStringLiteral("Software\\None"), QStringLiteral("x")), ERROR_FILE_NOT_FOUND);

    if (saved.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", saved);
}
