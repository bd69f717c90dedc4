#pragma once
// Stand-in for the registry: one small ini file per root, holding the key
// paths as sections ("Software\Corvasta6") and the values as keys. The
// user's keys lie under the XDG configuration folder, the machine's under the
// first XDG system configuration folder (/etc/xdg), which only an
// administrator can write.
#include <QString>

namespace corvasta {

enum class TKeyRoot { CurrentUser, LocalMachine };

// The file of a root: <config>/Corvasta6/keys.ini.
QString KeyStoreFileName(TKeyRoot root);

}  // namespace corvasta
