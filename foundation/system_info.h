#pragma once
// The line naming the system a backup ran on, for the header of every task
// log: the distribution's name from its release file, the kernel and the
// width of the processor, e.g.
// "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64, 64-bit Edition)".
#include "platform/os_release.h"

#include <QString>

#include <optional>

namespace corvasta {

struct TSysVersionInfo {
    QString Name;           // the release's pretty name, else name and version, else the kernel's name
    QString KernelRelease;  // uname release
    QString Machine;        // uname machine
    bool Is64Bit = false;   // any 64-bit processor, not only x86-64
};

// Fills the record from a release file's text (nothing: none could be read)
// and the kernel data (nothing: uname failed). False when neither is there.
bool SysVersionInfoFrom(const std::optional<QByteArray>& osRelease, const std::optional<KernelInfo>& kernel,
                        TSysVersionInfo& Info);

// The same for the running system.
bool GetSysVersionInfo(TSysVersionInfo& Info);

// The line for a filled record.
QString SysVersionText(const TSysVersionInfo& Info);

// The line of the running system; empty when nothing can be read.
QString OsVersionText();

}  // namespace corvasta
