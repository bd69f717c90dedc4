#include "services/network_shares.h"

#include "foundation/drive_info.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "platform/posix_file.h"
#include "platform/process.h"
#include "platform/translation.h"
#include "platform/volume_info.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

namespace corvasta {

namespace {

// A mount asks for the password once more after a wrong one and then finds
// no more input; a server that does not answer must not hold the run.
constexpr int kMountTimeoutMs = 60000;
constexpr int kInfoTimeoutMs = 30000;

struct GioResult {
    SysError start = ERROR_SUCCESS;
    int exitCode = -1;
    bool timedOut = false;
    QString output;
};

GioResult RunGio(const QStringList& arguments, const QByteArray& input, int timeoutMs)
{
    GioResult result;
    // Without the tool (libglib2.0-bin) no share can be mounted.
    if (FindProgram(QStringLiteral("gio")).isEmpty()) {
        result.start = ERROR_FILE_NOT_FOUND;
        return result;
    }
    SpawnRequest request;
    // Its messages are read below: untranslated, whatever the user's language.
    request.arguments = QStringList{QStringLiteral("env"), QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("gio")} +
                        arguments;
    request.standardOutput = ChildOutput::Capture;
    request.standardError = ChildOutput::Capture;
    request.standardInput = input;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(request, result.start);
    if (!child) return result;
    if (child->Wait(timeoutMs) != ChildProcess::WaitResult::Exited) {
        child->Kill();
        child->Wait(5000);
        result.timedOut = true;
        return result;
    }
    result.exitCode = child->ExitCode();
    result.output = QString::fromUtf8(child->TakeOutput());
    return result;
}

// The system error a failed mount stands for, from the tool's exit and its
// own error line ("gio: <location>: <message>"); GVfs's warnings in the
// same output are no verdict.
int MountError(const GioResult& r)
{
    if (r.start != ERROR_SUCCESS) return static_cast<int>(r.start);
    if (r.timedOut) return ERROR_TIMEOUT;
    if (r.exitCode == 0) return 0;
    // Asked for the account a second time: the first one was refused (the
    // second question then finds no more input and the mount gives up).
    if (r.output.count(QLatin1String("Authentication Required")) >= 2) return ERROR_LOGON_FAILURE;
    QString message;
    for (const QString& line : r.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("gio: "))) message = line;
    auto has = [&message](const char* text) { return message.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("already mounted")) return 0;
    if (has("Permission denied") || has("Login failed") || has("LOGON_FAILURE")) return ERROR_LOGON_FAILURE;
    if (has("No such file or directory") || has("BAD_NETWORK_NAME")) return ERROR_BAD_NET_NAME;
    if (has("Connection refused") || has("No route to host") || has("not known") || has("unreachable") ||
        has("timed out"))
        return ERROR_BAD_NETPATH;
    if (has("not supported")) return ERROR_NOT_SUPPORTED;
    return ERROR_UNEXP_NET_ERR;
}

// "DOMAIN\user" names the domain of the account; the mount asks for it
// separately. An empty answer keeps the tool's default.
void SplitAccount(const QString& account, QString& user, QString& domain)
{
    const qsizetype slash = account.indexOf(QLatin1Char('\\'));
    if (slash > 0) {
        domain = account.left(slash);
        user = account.mid(slash + 1);
    } else {
        domain.clear();
        user = account;
    }
}

QString ShareOfUri(const QString& uri)
{
    QString share = uri.mid(4);  // "//server/share/"
    while (share.endsWith(QLatin1Char('/'))) share.chop(1);
    return share;
}

}  // namespace

QString ShareUri(const QString& Path, QString* Rest)
{
    if (Rest) Rest->clear();
    if (!IsNetworkPathText(Path)) return QString();
    QString text = Path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1String("smb:"), Qt::CaseInsensitive)) text = text.mid(4);
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return QString();
    if (Rest) *Rest = parts.mid(2).join(QLatin1Char('/'));
    return QStringLiteral("smb://") + parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/');
}

SysError TestWriteAccess(const QString& Dir)
{
    QStringList created;
    QString dir = ExcludeTrailingPathDelimiter(Dir);
    while (!dir.isEmpty() && !IsRootDir(dir) && !XlDirectoryExists(dir)) {
        created.prepend(dir);
        dir = GetParentDir(dir);
    }
    for (const QString& d : created) {
        const SysError err = PosixMakeDir(d);
        if (err == ERROR_SUCCESS) continue;
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return err;
        // Another run into the same new folder made it meanwhile: taken, as
        // long as it is a real folder and not a link put there. A file of
        // that name is why nothing can be written below it.
        TPosixStat st;
        const SysError statErr = PosixStat(d, false, st);
        if (statErr != ERROR_SUCCESS) return statErr;
        if (!st.IsDirectory()) return ERROR_DIRECTORY;
    }
    const quint32 first = QRandomGenerator::global()->bounded(1000u);
    SysError err = ERROR_FILE_EXISTS;
    for (quint32 i = 0; i < 1000; ++i) {
        const QString name = JoinPath(Dir, QStringLiteral("test-%1.tmp").arg((first + i) % 1000, 3, 10, QLatin1Char('0')));
        int fd = -1;
        err = PosixCreateFile(name, true, 0600, fd);
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        if (err == ERROR_SUCCESS) {
            PosixClose(fd);
            err = PosixUnlink(name);
        }
        break;
    }
    // The folders made stay: the run writes into them next, and another run
    // may be using them already.
    return err;
}

namespace {

std::mutex installedPromptLock;
TLogonPrompt installedPrompt;

}  // namespace

void InstallLogonPrompt(TLogonPrompt Prompt)
{
    std::lock_guard guard(installedPromptLock);
    installedPrompt = std::move(Prompt);
}

TLogonPrompt InstalledLogonPrompt()
{
    std::lock_guard guard(installedPromptLock);
    return installedPrompt;
}

TGioShareService::TGioShareService(TLogonPrompt Prompt) : prompt_(std::move(Prompt)) {}

int TGioShareService::ConnectToShare(const QString& Path, const QString& UserName, bool NoWriteTest, bool Interactive)
{
    QString user, password;
    {
        std::lock_guard guard(lock_);
        user = defaultUser_;
        password = defaultPassword_;
    }
    return ConnectToShareEx(Path, UserName, user, password, NoWriteTest, Interactive);
}

QString TGioShareService::MountedFolder(const QString& Uri)
{
    const GioResult r = RunGio({QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), Uri},
                               QByteArray(), kInfoTimeoutMs);
    if (r.start != ERROR_SUCCESS || r.timedOut || r.exitCode != 0) return QString();
    for (const QString& line : r.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("local path: "))) return line.mid(12).trimmed();
    }
    return QString();
}

int TGioShareService::Mount(const QString& Uri, const QString& User, const QString& Password)
{
    QString user, domain;
    SplitAccount(User, user, domain);
    // The tool asks for user, domain and password in this order.
    const QByteArray input = user.toUtf8() + '\n' + domain.toUtf8() + '\n' + Password.toUtf8() + '\n';
    int err = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) QThread::msleep(1000);
        err = MountError(RunGio({QStringLiteral("mount"), Uri}, input, kMountTimeoutMs));
        if (err != ERROR_NETNAME_DELETED) break;
    }
    return err;
}

int TGioShareService::ConnectToShareEx(const QString& Path, const QString& UserName, const QString& User,
                                       const QString& Password, bool NoWriteTest, bool Interactive)
{
    // The lock guards the service's records only: mounting waits for a
    // server and the logon dialog for the user, and other threads' share
    // operations must go on meanwhile.
    {
        std::lock_guard guard(lock_);
        connectedShare_.clear();
    }

    QString rest;
    const QString uri = ShareUri(Path, &rest);
    if (uri.isEmpty()) {
        // A folder that is already a mount: nothing to connect.
        if (IsNetworkPathText(Path) || !IsPathVolumeMounted(Path)) return ERROR_BAD_NETPATH;
        if (!NoWriteTest && TestWriteAccess(Path) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
        return 0;
    }

    int r = 0;
    bool mountedHere = false;
    QString folder = MountedFolder(uri);
    QString account = User;
    if (folder.isEmpty()) {
        if (!account.isEmpty()) {
            r = Mount(uri, account, Password);
            mountedHere = r == 0;
        } else if (!UserName.isEmpty()) {
            // As the current user: a mount nobody asked to undo, left in place.
            r = Mount(uri, UserName, QString());
        } else {
            r = ERROR_LOGON_FAILURE;
        }
        const TLogonPrompt prompt = prompt_ ? prompt_ : InstalledLogonPrompt();
        if (r != 0 && r != ERROR_BAD_NETPATH && Interactive && prompt) {
            const QString hint = ShareOfUri(uri);
            for (;;) {
                QString user = account.isEmpty() ? UserName : account, password;
                if (prompt(Tr("Connect to"), hint, false, user, password) != 1) {
                    r = ERROR_CANCELLED;
                    break;
                }
                r = Mount(uri, user, password);
                if (r == 0) {
                    account = user;
                    mountedHere = true;
                    break;
                }
            }
        }
        if (r == 0) folder = MountedFolder(uri);
        // Mounted, but GVfs shows no folder for it (its FUSE part is
        // missing): the files cannot be reached.
        if (r == 0 && folder.isEmpty()) {
            if (mountedHere) RunGio({QStringLiteral("mount"), QStringLiteral("-u"), uri}, QByteArray(), kMountTimeoutMs);
            return ERROR_NOT_SUPPORTED;
        }
        if (r != 0) return r;
    }

    const QString share = ShareOfUri(uri);
    {
        std::lock_guard guard(lock_);
        connectedShare_ = share;
        folders_[share] = folder;
        if (mountedHere) own_.push_back({share, uri, account});
    }
    if (!NoWriteTest && TestWriteAccess(rest.isEmpty() ? folder : JoinPath(folder, rest)) != ERROR_SUCCESS)
        return ERROR_ACCESS_DENIED;
    return 0;
}

bool TGioShareService::CanReconnectPath(const QString&)
{
    // Share texts are connected by ConnectToShareEx; a mounted folder has
    // nothing to reconnect.
    return false;
}

void TGioShareService::SetDefaultAccount(const QString& User, const QString& Password)
{
    std::lock_guard guard(lock_);
    defaultUser_ = User;
    defaultPassword_ = Password;
}

QString TGioShareService::LocalPath(const QString& Path)
{
    QString rest;
    const QString uri = ShareUri(Path, &rest);
    std::lock_guard guard(lock_);
    const auto found = uri.isEmpty() ? folders_.end() : folders_.find(ShareOfUri(uri));
    if (found == folders_.end()) return Path;
    return rest.isEmpty() ? found->second : JoinPath(found->second, rest);
}

QString TGioShareService::GetConnectedShare()
{
    std::lock_guard guard(lock_);
    return connectedShare_;
}

bool TGioShareService::GetConnectedUser(QString& User)
{
    std::lock_guard guard(lock_);
    User.clear();
    if (!own_.empty() && own_.back().share == connectedShare_) User = own_.back().user;
    return !User.isEmpty();
}

int TGioShareService::DisconnectShareEx(QString& Share, QString& User)
{
    OwnMount m;
    {
        std::lock_guard guard(lock_);
        if (own_.empty()) {
            Share = connectedShare_;
            User.clear();
            connectedShare_.clear();
            return -1;
        }
        m = own_.back();
        own_.pop_back();
        Share = m.share;
        User = m.user;
        folders_.erase(m.share);
        if (connectedShare_ == m.share) connectedShare_.clear();
        // The account served the connections of this run only.
        defaultUser_.clear();
        defaultPassword_.clear();
    }
    const GioResult g = RunGio({QStringLiteral("mount"), QStringLiteral("-u"), m.uri}, QByteArray(), kMountTimeoutMs);
    if (g.start != ERROR_SUCCESS) return static_cast<int>(g.start);
    if (g.timedOut) return ERROR_TIMEOUT;
    if (g.exitCode == 0) return 0;
    if (g.output.contains(QLatin1String("busy"), Qt::CaseInsensitive)) return ERROR_SHARING_VIOLATION;
    return ERROR_UNEXP_NET_ERR;
}

}  // namespace corvasta
