/*
 * Builds the path of the key file for a root from the XDG configuration folders, without checking
 * that it exists.
 */
#include "platform/key_store.h"

#include <QStandardPaths>

namespace corvasta {

QString KeyStoreFileName(TKeyRoot root)
{
    static const QString relative = QStringLiteral("/Corvasta6/keys.ini");
    if (root == TKeyRoot::CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + relative;
    // Of "/a:/b" only "/a" counts.
    QString systemDir = qEnvironmentVariable("XDG_CONFIG_DIRS").section(QLatin1Char(':'), 0, 0);
    if (systemDir.isEmpty()) systemDir = QStringLiteral("/etc/xdg");
    return systemDir + relative;
}

}  // namespace corvasta
