/*
 * Answers Windows-style service calls with what a Unix system offers: event entries go to the
 * system log, registry keys live in ini files, and alternate streams are user extended attributes.
 * The event sink is shared by the whole process and guarded by sinkLock. Registry calls open the
 * root's store anew each time, and a change is written back before the call returns. A stream
 * search keeps its list in the caller's record, so FindFirstAltStream must succeed before
 * FindNextAltStream can step through it.
 */
#include "foundation/system_services.h"

#include "corvasta_version.h"
#include "foundation/unicode_ini_file.h"
#include "platform/extended_attributes.h"
#include "platform/event_log.h"
#include "platform/known_folders.h"
#include "platform/os_release.h"
#include "platform/user_account.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <mutex>

namespace corvasta {

// --- Event log --------------------------------------------------------------

namespace {

std::mutex sinkLock;

// The category is dropped, and a type that is neither error nor warning is logged as information.
void WriteToSystemLog(const QString& source, uint16_t eventType, uint16_t, uint32_t eventId, const QStringList& strings)
{
    SystemLogLevel level = SystemLogLevel::Information;
    if (eventType == EVENTLOG_ERROR_TYPE) level = SystemLogLevel::Error;
    else if (eventType == EVENTLOG_WARNING_TYPE) level = SystemLogLevel::Warning;
    WriteSystemLog(source, level, EventLogMessage(eventId, strings));
}

// Returns the shared object itself, so callers hold sinkLock while they use the reference. The
// static inside is built on first use, with the system log as its start value.
EventLogSink& Sink()
{
    static EventLogSink sink = WriteToSystemLog;
    return sink;
}

}  // namespace

void SetEventLogSink(EventLogSink sink)
{
    std::lock_guard guard(sinkLock);
    // An empty function brings the default back, so the stored sink can be called without a test.
    Sink() = sink ? std::move(sink) : EventLogSink(WriteToSystemLog);
}

QString EventLogMessage(uint32_t EventID, const QStringList& Strings)
{
    // Eight digits with leading zeros: id 0x4000000A with "a" and "b" gives "[0x4000000A] a | b".
    QString message = QString::asprintf("[0x%08X]", EventID);
    if (!Strings.isEmpty()) message += QLatin1Char(' ') + Strings.join(QLatin1String(" | "));
    return message;
}

SysError WriteEventLog(const QString& Source, uint16_t EventType, uint16_t Category, uint32_t EventID,
                       const QStringList& Strings)
{
    // The sink is copied under the lock and called after its release. A sink may therefore write
    // an entry or install another sink without a deadlock, but a replaced sink can still be
    // running when SetEventLogSink returns.
    EventLogSink sink;
    {
        std::lock_guard guard(sinkLock);
        sink = Sink();
    }
    sink(Source, EventType, Category, EventID, Strings);
    return ERROR_SUCCESS;
}

bool IsEventSourceRegistered(const QString&)
{
    return SystemLogAvailable();
}

// --- Registry (the key store) -------------------------------------------------

namespace {

// A store that raises EIniFileError becomes nullopt, which the readers treat like a missing key.
std::optional<TMemIniFile> OpenStore(TKeyRoot root)
{
    try {
        return TMemIniFile(KeyStoreFileName(root));
    } catch (const EIniFileError&) {
        return std::nullopt;
    }
}

template <class Change>
SysError ChangeStore(TKeyRoot root, Change change)
{
    const QString file = KeyStoreFileName(root);
    // mkpath also succeeds when the folder is already there, so only a folder that cannot be made
    // ends here.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return ERROR_ACCESS_DENIED;
    try {
        TMemIniFile store(file);
        change(store);
        store.UpdateFile();
        return ERROR_SUCCESS;
    } catch (const ECodedError& e) {
        // An exception that carries code 0 would read as success, so it is turned into a write
        // fault.
        return e.ErrorCode() ? e.ErrorCode() : ERROR_WRITE_FAULT;
    }
}

}  // namespace

bool RegKeyExists(TKeyRoot Root, const QString& Key)
{
    const auto store = OpenStore(Root);
    return store && store->SectionExists(Key);
}

QString RegReadString(TKeyRoot Root, const QString& Key, const QString& Name, const QString& Default)
{
    const auto store = OpenStore(Root);
    return store ? store->ReadString(Key, Name, Default) : Default;
}

SysError RegWriteString(TKeyRoot Root, const QString& Key, const QString& Name, const QString& Value)
{
    return ChangeStore(Root, [&](TMemIniFile& store) { store.WriteString(Key, Name, Value); });
}

SysError RegDeleteValue(TKeyRoot Root, const QString& Key, const QString& Name)
{
    // Tested first, so a missing key neither creates the store's folder nor rewrites the store.
    // Only the key is tested, not the value.
    if (!RegKeyExists(Root, Key)) return ERROR_FILE_NOT_FOUND;
    return ChangeStore(Root, [&](TMemIniFile& store) { store.DeleteKey(Key, Name); });
}

// --- Account and token ------------------------------------------------------

bool IsAdminUser()
{
    return UserIsAdministrator();
}

bool IsProcessElevated()
{
    return ProcessRunsAsRoot();
}

bool SetTokenPrivilege(const QString&, bool)
{
    return true;
}

QString GetUserSidString()
{
    // User id 1000 gives "S-1-22-1-1000".
    return QStringLiteral("S-1-22-1-%1").arg(CurrentUserId());
}

QString GetCurrentUserName()
{
    return CurrentUserName();
}

QString GetUserAccountName()
{
    const QString user = CurrentUserName();
    const QString host = LocalHostName();
    // Without a host name the result is the bare user name, with no leading backslash.
    if (host.isEmpty()) return user;
    return host + QLatin1Char('\\') + user;
}

QString GetLocalComputerName()
{
    return LocalHostName();
}

// --- Folders ----------------------------------------------------------------

QString GetRootDir()
{
    return QStringLiteral("/");
}

QString GetSystemDir()
{
    return QStringLiteral("/usr/bin");
}

QString GetTempDir()
{
    QString dir = UserFolderPath(UserFolder::Temp);
    // Callers can append a file name directly; a separator already there is not doubled.
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString GetUserProfileDir()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? GetRootDir() : home;
}

QString GetAllUsersProfileDir()
{
    return QStringLiteral("/var/lib");
}

QString GetPublicDir()
{
    return UserFolderPath(UserFolder::PublicShare);
}

bool IsSystem64Bit()
{
    const auto kernel = ReadKernelInfo();
    // Without kernel data the pointer width of this process decides.
    return kernel ? IsMachine64Bit(kernel->machine) : sizeof(void*) == 8;
}

bool IsNative64Process()
{
    return IsSystem64Bit() && sizeof(void*) == 8;
}

// --- Version data -------------------------------------------------------------

bool ReadFileVersionInfo(const QString& FileName, TFileVersionInfo& Info)
{
    Info = TFileVersionInfo{};
    const QString own = ProgramFilePath();
    // Resolves links, so a link to the program matches too. The path is empty for a file that does
    // not exist, and the test of own keeps two empty paths from counting as equal.
    const QString file = QFileInfo(FileName).canonicalFilePath();
    if (own.isEmpty() || file != own) return false;
    Info.Description = QString::fromLatin1(ProgramName);
    Info.InternalName = QString::fromLatin1(ProgramName);
    // Version resources carry four parts; the last is the build number.
    Info.Version = QString::fromLatin1(VersionText) + QStringLiteral(".0");
    return true;
}

QString TrimLastVersionPart(const QString& Version)
{
    const qsizetype dot = Version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? Version : Version.left(dot);
}

QString GetFileVersion(const QString& FileName, const QString& Default)
{
    TFileVersionInfo info;
    if (!ReadFileVersionInfo(FileName, info) || info.Version.isEmpty()) return Default;
    return TrimLastVersionPart(info.Version);
}

// --- Alternate data streams -----------------------------------------------------

namespace {

struct AltStream {
    QString name;  // without the "user." prefix
    int64_t size = 0;
};

// The attributes as found when the search began; next is the index of the one FindNextAltStream
// reports next.
struct StreamSearch {
    std::vector<AltStream> streams;
    size_t next = 0;
};

}  // namespace

SysError FindFirstAltStream(const QString& FileName, TAltStreamSearch& F)
{
    F = TAltStreamSearch{};
    const QFileInfo info(FileName);
    // Tells a missing file in an existing folder from a missing folder. F has been reset by then,
    // so a failed start leaves no search open.
    if (!info.exists()) return info.dir().exists() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    auto search = std::make_shared<StreamSearch>();
    QList<QByteArray> names;
    if (const SysError error = ListUserStreams(FileName, names)) return error;
    for (const QByteArray& name : names) {
        QByteArray value;
        if (XattrGet(FileName, name, true, value) != ERROR_SUCCESS) continue;  // removed meanwhile
        // The five bytes cut off are "user.", so "user.note" is listed as "note". The value was
        // read only for its size.
        search->streams.push_back({QString::fromLocal8Bit(name.mid(5)), value.size()});
    }
    // The handle only marks the search as open; the position lies in Search. The file's own data
    // is reported from here and is not in the list, and a folder reports size 0 for it.
    F.FindHandle = 1;
    F.Size = info.isDir() ? 0 : info.size();
    F.Name = QStringLiteral("::$DATA");
    F.Search = search;
    return ERROR_SUCCESS;
}

SysError FindNextAltStream(TAltStreamSearch& F)
{
    // The cast relies on FindFirstAltStream, which stores a StreamSearch here. Copies of the
    // record share that object, so stepping one moves the other.
    auto* search = static_cast<StreamSearch*>(F.Search.get());
    if (!search || F.FindHandle == -1) return ERROR_INVALID_HANDLE;
    // At the end F keeps the last stream's name and size, so callers must go by the result.
    if (search->next >= search->streams.size()) return ERROR_HANDLE_EOF;
    const AltStream& stream = search->streams[search->next++];
    F.Size = stream.size;
    F.Name = QLatin1Char(':') + stream.name + QStringLiteral(":$DATA");
    return ERROR_SUCCESS;
}

void FindCloseAltStream(TAltStreamSearch& F)
{
    // Drops this record's share of the list; FindNextAltStream then returns ERROR_INVALID_HANDLE.
    // Closing twice does no harm.
    F = TAltStreamSearch{};
}

}  // namespace corvasta
