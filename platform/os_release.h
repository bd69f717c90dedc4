#pragma once
// Stand-in for the Windows version query: the operating-system release file
// (/etc/os-release, else /usr/lib/os-release) and the kernel's uname data.
#include <QByteArray>
#include <QString>

#include <optional>

namespace corvasta {

struct OsRelease {
    QString name;        // NAME
    QString prettyName;  // PRETTY_NAME
    QString version;     // VERSION
    QString versionId;   // VERSION_ID
};

// Reads the KEY=value lines of an os-release text (values bare or in single
// or double quotes, with backslash escapes in double quotes; "#" lines are
// comments). Unknown keys and malformed lines are skipped.
OsRelease ParseOsRelease(const QByteArray& text);

// The release file's contents; nothing when neither file can be read.
std::optional<QByteArray> ReadOsReleaseFile();

struct KernelInfo {
    QString sysname;  // "Linux"
    QString release;  // "6.1.0-18-amd64"
    QString machine;  // "x86_64", "aarch64" ...
};

// The kernel's uname data; nothing when the call fails.
std::optional<KernelInfo> ReadKernelInfo();

// Whether a uname machine name is a 64-bit architecture.
bool IsMachine64Bit(const QString& machine);

}  // namespace corvasta
