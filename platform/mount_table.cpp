/*
 * Turns the text and links the system keeps about mounts into plain structures, and answers
 * questions on paths from them. Kernel mount lines become an ordered list whose order is itself
 * data: a later entry can hide an earlier one, so the lookups depend on it. Fields are split first
 * and their escapes decoded afterwards, so that an escaped blank or comma cannot be taken for a
 * separator. Separate string parsers pull server and share out of a mount source or a gvfs folder
 * name, and label links are resolved to device paths. Lines and entries that do not fit are
 * skipped, not reported.
 */
#include "platform/mount_table.h"

#include "platform/posix_file.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool ParseUnsigned(const QByteArray& text, unsigned& value)
{
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}

}  // namespace

// Works in one pass over bytes, so a backslash that comes out of an escape is never read again as
// the start of another. The conversion to text waits until all bytes are there, because one
// character may span several of them.
QString DecodeMountField(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // The bound guarantees three characters after the backslash; a shorter or non-octal
        // sequence is copied as it stands.
        if (c == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            // Each digit carries three bits: \040 gives 4 << 3 = 32, a blank, and \134 gives 64 +
            // 24 + 4 = 92, a backslash.
            bytes.append(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(c);
        }
    }
    QString name;
    DecodeFileName(bytes, name);
    return name;
}

bool IsPathAtOrBelow(const QString& path, const QString& dir)
{
    if (dir.isEmpty()) return false;
    // The root needs its own case: it already ends in the slash that the last test looks for
    // behind dir, so "/media" would fail there with 'm' at index 1.
    if (dir == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    if (!path.startsWith(dir)) return false;
    return path.size() == dir.size() || path[dir.size()] == QLatin1Char('/');
}

MountTable MountTable::Parse(const QByteArray& mountinfo)
{
    MountTable table;
    for (const QByteArray& line : mountinfo.split('\n')) {
        // Splitting at single blanks is sound because the kernel writes blanks inside a field as
        // \040. The empty piece after the final line break falls to the size test below.
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        if (f.size() < 10) continue;
        qsizetype dash = -1;
        // The number of optional fields varies, so the separator has to be searched for. It cannot
        // come before index 6; with no optional fields it is exactly there, with type, source and
        // super options at 7, 8 and 9.
        for (qsizetype i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // Type and source must both follow the separator; the super options are taken further down
        // only if present.
        if (dash < 0 || dash + 2 >= f.size()) continue;
        MountEntry e;
        bool okId = false, okParent = false;
        e.mountId = f[0].toInt(&okId);
        e.parentId = f[1].toInt(&okParent);
        const QList<QByteArray> dev = f[2].split(':');
        if (!okId || !okParent || dev.size() != 2 || !ParseUnsigned(dev[0], e.major) || !ParseUnsigned(dev[1], e.minor))
            continue;
        e.root = DecodeMountField(f[3]);
        e.mountPoint = DecodeMountField(f[4]);
        if (!e.mountPoint.startsWith(QLatin1Char('/'))) continue;
        e.mountOptions = QString::fromUtf8(f[5]);
        e.fsType = DecodeMountField(f[dash + 1]);
        e.source = DecodeMountField(f[dash + 2]);
        if (dash + 3 < f.size()) e.superOptions = QString::fromUtf8(f[dash + 3]);
        table.entries_.append(e);
    }
    return table;
}

MountTable MountTable::ReadCurrent()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A proc file reports no size; read until the end.
    return Parse(file.readAll());
}

// The result points into entries_, so it is valid only while this table lives unchanged. Null
// means that no mount point lies at or above the path. Example: with "/media/a" mounted first and
// "/media" after it, "/media/a/x" yields "/media", although the other mount point is longer.
const MountEntry* MountTable::MountOf(const QString& path, std::optional<std::pair<unsigned, unsigned>> device) const
{
    const MountEntry* last = nullptr;
    const MountEntry* lastOnDevice = nullptr;
    for (const MountEntry& e : entries_) {
        if (!IsPathAtOrBelow(path, e.mountPoint)) continue;
        // A later mount on a folder above hides this one and whatever is
        // below it, so "last" is not the same as "longest".
        last = &e;
        if (device && e.major == device->first && e.minor == device->second) lastOnDevice = &e;
    }
    // The device of the existing path is the truth; the order only decides
    // between bind mounts of one file system.
    return lastOnDevice ? lastOnDevice : last;
}

// "First" means first in table order, not nearest to the folder. The result is a copy and may
// outlive the table.
QString MountTable::FirstMountBelow(const QString& folder) const
{
    for (const MountEntry& e : entries_)
        if (e.mountPoint != folder && IsPathAtOrBelow(e.mountPoint, folder)) return e.mountPoint;
    return QString();
}

QString MountInsideFolder(const QString& folder)
{
    const QByteArray name = EncodeFileName(folder);
    if (name.isEmpty()) return QString();
    // O_PATH gives a handle on the folder without needing permission to read it, and O_DIRECTORY
    // makes the opening fail for anything else.
    const int fd = open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return QString();
    char buffer[PATH_MAX + 1];
    // The link of the open descriptor names the folder with symbolic links resolved, the form in
    // which the mount table lists its mount points. readlink adds no terminating zero, so the
    // length n must travel with the buffer.
    const ssize_t n = readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), buffer, PATH_MAX);
    close(fd);
    if (n <= 0 || buffer[0] != '/') return QString();
    QString real;
    if (!DecodeFileName(QByteArray(buffer, n), real)) return QString();
    return MountTable::ReadCurrent().FirstMountBelow(real);
}

// Asks for the mount that governs the path and then compares, instead of searching for an equal
// mount point. A mount hidden by a later one on a parent folder therefore yields null, though its
// line is still in the table.
const MountEntry* MountTable::AtMountPoint(const QString& mountPoint) const
{
    const MountEntry* e = MountOf(mountPoint);
    return e && e->mountPoint == mountPoint ? e : nullptr;
}

QStringList ParseFstabMountPoints(const QByteArray& fstab)
{
    QStringList result;
    for (QByteArray line : fstab.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // fstab columns may be separated by runs of tabs and blanks; simplified() reduces each run
        // to one blank, so the split gives no empty fields. Escaped blanks are still \040 at this
        // point and survive.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2) continue;
        const QString mountPoint = QDir::cleanPath(DecodeMountField(f[1]));
        if (!mountPoint.startsWith(QLatin1Char('/'))) continue;  // "none", "swap"
        // Catches a swap entry whose second field is nevertheless an absolute path.
        if (f.size() >= 3 && f[2] == "swap") continue;
        result.append(mountPoint);
    }
    return result;
}

QStringList ReadFstabMountPoints(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseFstabMountPoints(file.readAll());
}

// Collects bytes first and reads them as UTF-8 at the end, since a letter may be spread over
// several escapes: \xc3\xa4 is a single "ä". A sequence without valid hex digits stays literal.
QString DecodeLabelLinkName(const QString& linkName)
{
    const QByteArray in = QFile::encodeName(linkName);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(value));
                // Together with the loop's own step this passes the four characters of "\x20".
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

QList<LabelLink> ReadLabelFolder(const QString& folder)
{
    // Read with the system's own calls: every start reads this folder, and
    // Qt's folder listing would be loaded for it alone.
    std::vector<std::pair<QString, LabelLink>> links;  // by the link's name
    const QByteArray dirName = QFile::encodeName(folder);
    DIR* dir = opendir(dirName.constData());
    if (!dir) return {};
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int fd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        // The link itself is examined, not its target, so a label whose device is gone still
        // counts.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) continue;
        // One byte more than the reported length: if readlinkat fills the whole buffer, the target
        // may have been cut off, and the entry is skipped below. Where the size is reported as 0,
        // PATH_MAX is assumed.
        QByteArray target(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t n = readlinkat(fd, e->d_name, target.data(), static_cast<size_t>(target.size()));
        if (n <= 0 || n >= target.size()) continue;
        target.truncate(n);
        // A relative target is relative to the link's folder.
        const QString device = QDir::cleanPath(target.startsWith('/') ? QFile::decodeName(target)
                                                                      : folder + QLatin1Char('/') + QFile::decodeName(target));
        LabelLink entry;
        const QString name = QFile::decodeName(e->d_name);
        entry.label = DecodeLabelLinkName(name);
        char canonical[PATH_MAX];
        // A target that cannot be resolved keeps its cleaned path: "../../sdb1" in
        // "/dev/disk/by-label" becomes "/dev/sdb1".
        entry.device = realpath(QFile::encodeName(device).constData(), canonical) ? QFile::decodeName(canonical) : device;
        links.emplace_back(name, entry);
    }
    closedir(dir);
    // readdir promises no order; sorting by the undecoded link name makes the result repeatable.
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<LabelLink> result;
    result.reserve(static_cast<qsizetype>(links.size()));
    for (auto& link : links) result.append(std::move(link.second));
    return result;
}

// Compares exactly and with case; a FUSE type needs its subtype, so plain "fuse" is not counted as
// a network type.
bool IsNetworkFsType(const QString& fsType)
{
    static const char* const types[] = {
        "cifs", "smb3", "smbfs", "nfs", "nfs4", "ceph", "afs", "glusterfs", "lustre", "ncpfs", "davfs", "coda", "gfs2", "ocfs2",
        "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.glusterfs", "fuse.smbnetfs",
        "fuse.curlftpfs", "fuse.cephfs", "fuse.ceph-fuse",
    };
    for (const char* t : types)
        if (fsType == QLatin1String(t)) return true;
    return false;
}

namespace {

QString TrimSlashes(QString text)
{
    while (text.startsWith(QLatin1Char('/'))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

// "host:path" with an optional "user@" and an IPv6 address in brackets.
std::optional<NetworkShare> SplitHostPath(QString source)
{
    // Searches backwards from the first colon, so an "@" within the path is left alone:
    // "host:/a@b" keeps its path, while "user@host:/path" loses "user@".
    const qsizetype at = source.lastIndexOf(QLatin1Char('@'), source.indexOf(QLatin1Char(':')));
    if (at >= 0) source.remove(0, at + 1);
    qsizetype colon;
    NetworkShare share;
    if (source.startsWith(QLatin1Char('['))) {
        const qsizetype close = source.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= source.size() || source[close + 1] != QLatin1Char(':')) return std::nullopt;
        // For "[fe80::1]:/data" the bracket closes at 8, the server is the 7 characters "fe80::1",
        // and the separating colon is at 9.
        share.server = source.mid(1, close - 1);
        colon = close + 1;
    } else {
        colon = source.indexOf(QLatin1Char(':'));
        // Rejects sources without a host, such as "/dev/sdb1" or ":/export".
        if (colon <= 0) return std::nullopt;
        share.server = source.left(colon);
    }
    share.share = TrimSlashes(source.mid(colon + 1));
    return share;
}

}  // namespace

std::optional<NetworkShare> ParseNetworkSource(const QString& fsType, const QString& source)
{
    if (source.startsWith(QLatin1String("//")) || source.startsWith(QLatin1String("\\\\"))) {
        QString rest = source.mid(2);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        NetworkShare share;
        share.server = slash < 0 ? rest : rest.left(slash);
        share.share = slash < 0 ? QString() : TrimSlashes(rest.mid(slash + 1));
        if (share.server.isEmpty()) return std::nullopt;
        return share;
    }
    if (source.contains(QLatin1String("://"))) {
        // davfs and rclone-like sources are URLs.
        const QUrl url(source);
        if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
        return NetworkShare{url.host(), TrimSlashes(url.path())};
    }
    if (fsType == QLatin1String("fuse.gvfsd-fuse")) return std::nullopt;  // one mount for all shares
    return SplitHostPath(source);
}

std::optional<NetworkShare> ParseGvfsFolderName(const QString& name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    NetworkShare share;
    QString prefix;
    // Items are split before their values are decoded, so an escaped comma stays inside its value.
    for (const QString& item : name.mid(colon + 1).split(QLatin1Char(','))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = item.left(eq);
        // gvfs escapes its values like URL parts ("prefix=%2Fdav").
        const QString value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        if (key == QLatin1String("server") || key == QLatin1String("host"))
            share.server = value;
        else if (key == QLatin1String("share"))
            share.share = TrimSlashes(value);
        else if (key == QLatin1String("prefix"))
            prefix = TrimSlashes(value);
    }
    if (share.server.isEmpty()) return std::nullopt;
    // The prefix stands in only when no share was given, whatever order the items came in:
    // "dav:host=h,prefix=%2Fdav" yields server "h" and share "dav".
    if (share.share.isEmpty()) share.share = prefix;
    return share;
}

}  // namespace corvasta
