/*
 * Gets system facts from two sources: the os-release text, read whole by ReadOsReleaseFile and
 * taken apart by ParseOsRelease, and the kernel's uname answer. The parser touches no file, so it
 * works on any bytes given to it.
 */
#include "platform/os_release.h"

#include <QFile>

#include <sys/utsname.h>

namespace corvasta {

namespace {

QString Unquote(const QString& raw)
{
    const QString value = raw.trimmed();
    // The size test keeps a lone quote from counting as both its opening and its closing one.
    // Single-quoted text is taken as it stands, backslashes included.
    if (value.size() >= 2 && value.front() == QLatin1Char('\'') && value.back() == QLatin1Char('\''))
        return value.mid(1, value.size() - 2);
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"')) {
        QString out;
        const QString inner = value.mid(1, value.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // Skips the backslash and keeps what follows: a\"b becomes a"b. A backslash at the
            // very end stays.
            if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
            out += inner[i];
        }
        return out;
    }
    return value;
}

}  // namespace

OsRelease ParseOsRelease(const QByteArray& text)
{
    OsRelease info;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // No "=" gives -1 and an empty key gives 0; both lines are dropped.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = Unquote(line.mid(eq + 1));
        // A key given twice keeps its last value.
        if (key == QLatin1String("NAME")) info.name = value;
        else if (key == QLatin1String("PRETTY_NAME")) info.prettyName = value;
        else if (key == QLatin1String("VERSION")) info.version = value;
        else if (key == QLatin1String("VERSION_ID")) info.versionId = value;
    }
    return info;
}

std::optional<QByteArray> ReadOsReleaseFile()
{
    for (const char* name : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    return std::nullopt;
}

std::optional<KernelInfo> ReadKernelInfo()
{
    utsname data{};
    if (uname(&data) != 0) return std::nullopt;
    return KernelInfo{QString::fromLocal8Bit(data.sysname), QString::fromLocal8Bit(data.release),
                      QString::fromLocal8Bit(data.machine)};
}

bool IsMachine64Bit(const QString& machine)
{
    static const char* const wide[] = {"x86_64", "amd64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x",
                                       "riscv64", "mips64", "loongarch64", "sparc64", "alpha", "ia64"};
    // Only an exact match in lower case counts, so "i686" gives false.
    for (const char* m : wide)
        if (machine == QLatin1String(m)) return true;
    return false;
}

}  // namespace corvasta
