#include "platform/account_start.h"

#include <QFile>

#include <crypt.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace corvasta {

namespace {

// su holds a wrong password for a few seconds before it answers; this is
// well beyond that, and still ends a su that waits for something else.
constexpr int PasswordCheckTimeoutMs = 60000;

bool AccountExists(const QByteArray& user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    return getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

// The superuser's check against the shadow database. A locked account
// ("!" or "*") never matches; an empty hash stands for no password.
bool ShadowPasswordMatches(const QByteArray& user, const QByteArray& password)
{
    static std::mutex shadowLock;  // getspnam keeps its answer in one static record
    QByteArray hash;
    {
        std::lock_guard guard(shadowLock);
        const struct spwd* entry = getspnam(user.constData());
        if (!entry || !entry->sp_pwdp) return false;
        hash = entry->sp_pwdp;
    }
    if (hash.isEmpty()) return password.isEmpty();
    if (hash.startsWith('!') || hash.startsWith('*')) return false;
    auto data = std::make_unique<crypt_data>();
    const char* computed = crypt_r(password.constData(), hash.constData(), data.get());
    return computed && computed[0] != '*' && hash == computed;
}

// An ordinary user's check: su runs "true" as the account with the
// password typed on its standard input; it ends with 0 only when the
// password was right and the account may log in.
SysError SuPasswordCheck(const QString& user, const QByteArray& password)
{
    SpawnRequest check;
    check.arguments = {QStringLiteral("su"), user, QStringLiteral("-c"), QStringLiteral("true")};
    check.standardInput = password + '\n';
    SysError error = ERROR_SUCCESS;
    auto child = ChildProcess::Start(check, error);
    if (!child) return error;
    if (child->Wait(PasswordCheckTimeoutMs) != ChildProcess::WaitResult::Exited) {
        child->Kill();
        child->Wait(-1);
        return ERROR_LOGON_FAILURE;
    }
    return child->ExitCode() == 0 && !child->Signalled() ? ERROR_SUCCESS : ERROR_LOGON_FAILURE;
}

}  // namespace

QString ShellCommandFor(const QStringList& arguments)
{
    QString command = QStringLiteral("exec");
    for (QString argument : arguments) {
        argument.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        command += QStringLiteral(" '") + argument + QLatin1Char('\'');
    }
    return command;
}

std::unique_ptr<ChildProcess> StartAsAccount(const QString& user, const QString& password, SpawnRequest request,
                                             SysError& error)
{
    const QByteArray account = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    // A line break would end the typed password early, and a name that
    // looks like an option would be one to su or runuser.
    if (account.isEmpty() || account.startsWith('-') || secret.contains('\n') || secret.contains('\0') ||
        !AccountExists(account)) {
        error = ERROR_LOGON_FAILURE;
        return nullptr;
    }
    if (request.arguments.isEmpty() || FindProgram(request.arguments.first()).isEmpty()) {
        // The account's tool would start and then fail; the caller is told now.
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (geteuid() == 0) {
        if (!ShadowPasswordMatches(account, secret)) {
            error = ERROR_LOGON_FAILURE;
            return nullptr;
        }
        request.arguments = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), user, QStringLiteral("--")} +
                            request.arguments;
    } else {
        error = SuPasswordCheck(user, secret);
        if (error != ERROR_SUCCESS) return nullptr;
        request.arguments = {QStringLiteral("su"), user, QStringLiteral("-c"), ShellCommandFor(request.arguments)};
        request.standardInput = secret + '\n';
    }
    return ChildProcess::Start(request, error);
}

}  // namespace corvasta
