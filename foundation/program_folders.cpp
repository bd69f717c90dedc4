/*
 * Finds or makes a folder that only the user can enter, trying one place after another until one
 * passes. GetProgramTempDir chooses the parent, and below it PrivateTempDir tries a fixed name
 * first, then a random one. Both ways end in CheckFolder, so no path is returned before its type,
 * owner and mode were read from disk. Failure travels up as an empty string, which sends the
 * search on to the next parent.
 */
#include "foundation/program_folders.h"

#include "foundation/system_services.h"
#include "platform/posix_file.h"

#include <QRandomGenerator>
#include <QStandardPaths>

#include <mutex>

namespace corvasta {

namespace {

constexpr uint32_t PrivateMode = 0700;

enum class FolderState { Usable, Missing, Foreign };

// An unexpected error counts as Foreign, so doubt never passes as Usable, nor as Missing, which
// would make MakePrivate create the folder.
FolderState CheckFolder(const QString& path)
{
    TPosixStat st;
    const SysError err = PosixStat(path, false, st);
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return FolderState::Missing;
    if (err != ERROR_SUCCESS || st.IsSymlink() || !st.IsDirectory() || st.Uid != PosixEffectiveUid())
        return FolderState::Foreign;
    // The mask includes the set-id and sticky bits, so 02700 is tightened too. The second look
    // repeats every test because the name may stand for something else by then.
    if ((st.Mode & 07777) != PrivateMode) {
        // Our own folder with a looser mode (made by an older version, or
        // by hand): make it private again, then look once more.
        if (PosixChmod(path, PrivateMode) != ERROR_SUCCESS) return FolderState::Foreign;
        if (PosixStat(path, false, st) != ERROR_SUCCESS || st.IsSymlink() || !st.IsDirectory() ||
            st.Uid != PosixEffectiveUid() || (st.Mode & 07777) != PrivateMode)
            return FolderState::Foreign;
    }
    return FolderState::Usable;
}

// Makes path and checks it; false when it exists as something not ours.
bool MakePrivate(const QString& path)
{
    // Creation alone is never success: the next round checks the result. If another process made
    // the folder first, "already exists" leads to the same check.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (CheckFolder(path)) {
        case FolderState::Usable: return true;
        case FolderState::Foreign: return false;
        case FolderState::Missing: break;
        }
        const SysError err = PosixMakeDir(path);
        if (err != ERROR_SUCCESS && err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

QString UniqueFallback(const QString& base, const QString& prefix)
{
    static std::mutex mutex;
    static QString cached;
    std::lock_guard lock(mutex);
    // The added slash keeps a cached folder below /tmp2 from matching the base /tmp.
    if (!cached.isEmpty() && cached.startsWith(base + QLatin1Char('/')) && CheckFolder(cached) == FolderState::Usable)
        return cached;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString candidate =
            prefix + QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate64(), 36);
        if (PosixMakeDir(candidate) != ERROR_SUCCESS) continue;  // taken: another name
        if (CheckFolder(candidate) == FolderState::Usable) {
            cached = candidate;
            return cached;
        }
    }
    return QString();
}

}  // namespace

QString PrivateTempDir(const QString& base)
{
    QString folder = base;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    if (folder.isEmpty()) return QString();
    // With user id 1000, "/tmp//" gives "/tmp/Qx-1000"; "/" counts as empty here, giving
    // "/Qx-1000" without a doubled slash.
    const QString prefix = (folder == QStringLiteral("/") ? QString() : folder) + QStringLiteral("/Qx-") +
                           QString::number(PosixEffectiveUid());
    if (MakePrivate(prefix)) return prefix + QLatin1Char('/');
    const QString fallback = UniqueFallback(folder, prefix);
    return fallback.isEmpty() ? QString() : fallback + QLatin1Char('/');
}

QString GetProgramTempDir()
{
    const QString base = GetTempDir();
    if (base.startsWith(QLatin1Char('/'))) {
        const QString dir = PrivateTempDir(base);
        if (!dir.isEmpty()) return dir;
    }
    if (base != QStringLiteral("/tmp/")) {
        const QString dir = PrivateTempDir(QStringLiteral("/tmp"));
        if (!dir.isEmpty()) return dir;
    }
    // No private folder in a shared temporary folder: one in the user's own
    // cache folder, never a folder others can write to.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The cache folder may not exist yet for a new account, and PrivateTempDir makes only its own
    // level below it.
    if (cache.isEmpty() || PosixMakeDirs(cache) != ERROR_SUCCESS) return QString();
    return PrivateTempDir(cache);
}

}  // namespace corvasta
