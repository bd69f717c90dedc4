/*
 * Merges two optional sources, the release file and the kernel's data, into one record and formats
 * that record as a line. The merge takes its sources as arguments, so it also works on supplied
 * data.
 */
#include "foundation/system_info.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

bool SysVersionInfoFrom(const std::optional<QByteArray>& osRelease, const std::optional<KernelInfo>& kernel,
                        TSysVersionInfo& Info)
{
    // Cleared before the test below, so a false result leaves an empty record, not the caller's
    // old values.
    Info = TSysVersionInfo{};
    if (!osRelease && !kernel) return false;
    if (osRelease) {
        const OsRelease release = ParseOsRelease(*osRelease);
        Info.Name = release.prettyName.trimmed();
        if (Info.Name.isEmpty()) {
            Info.Name = release.name.trimmed();
            const QString version = release.version.isEmpty() ? release.versionId : release.version;
            // Name "Debian" with version "12" gives "Debian 12"; an empty version leaves the name
            // alone.
            if (!Info.Name.isEmpty() && !version.trimmed().isEmpty()) Info.Name += QLatin1Char(' ') + version.trimmed();
        }
    }
    if (kernel) {
        Info.KernelRelease = kernel->release;
        Info.Machine = kernel->machine;
        Info.Is64Bit = IsMachine64Bit(kernel->machine);
        if (Info.Name.isEmpty()) Info.Name = kernel->sysname;
    }
    // Reached when neither source gave a name, so a true result comes with a non-empty Name.
    if (Info.Name.isEmpty()) Info.Name = QStringLiteral("Linux");
    return true;
}

bool GetSysVersionInfo(TSysVersionInfo& Info)
{
    return SysVersionInfoFrom(ReadOsReleaseFile(), ReadKernelInfo(), Info);
}

QString SysVersionText(const TSysVersionInfo& Info)
{
    // Without the kernel's data the processor's width is unknown too.
    if (Info.KernelRelease.isEmpty()) return Info.Name;
    const QString width = Info.Is64Bit ? Tr("64-bit Edition") : Tr("32-bit Edition");
    return SafeFormat(Tr("%s (Kernel %s, %s)"), Info.Name, Info.KernelRelease, width);
}

QString OsVersionText()
{
    TSysVersionInfo info;
    if (!GetSysVersionInfo(info)) return QString();
    return SysVersionText(info);
}

}  // namespace corvasta
