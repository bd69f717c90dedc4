#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// A folder of this user's that nobody else can enter, made when missing:
// what lies in it decides which runs may start. Empty when the name is
// taken by something else.
QString PrivateFolder(const QString& folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create && mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
    struct stat st{};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return QString();
    if ((st.st_mode & 07777) != 0700 && (!create || chmod(path.constData(), 0700) != 0)) return QString();
    return folder;
}

}  // namespace

QString PrivateRuntimeFolder()
{
    const QString runtime = PrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), false);
    if (!runtime.isEmpty()) return PrivateFolder(runtime + QStringLiteral("/corvasta"), true);
    return PrivateFolder(QDir::tempPath() + QStringLiteral("/corvasta-") + QString::number(geteuid()), true);
}

}  // namespace corvasta
