#pragma once
// The kernel's table of mounts (/proc/self/mountinfo), the mount points the
// administrator expects (/etc/fstab), the udev label folder
// (/dev/disk/by-label) and the server and share behind a network mount.
// Every reader has a twin that takes the text or folder as a parameter, so
// the rules can be exercised on fixtures without root.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvasta {

// One line of mountinfo, with the octal escapes (\040 for a blank, \011,
// \012, \134) decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;  // st_dev of the files on this mount
    unsigned minor = 0;
    QString root;        // the folder of the file system that is mounted here
    QString mountPoint;
    QString mountOptions;
    QString fsType;      // "ext4", "cifs", "fuse.sshfs" ...
    QString source;      // "/dev/sdb1", "//server/share", "server:/export" ...
    QString superOptions;
};

// Decodes the octal escapes the kernel writes for blanks, tabs, line breaks
// and backslashes in mount points and sources; the bytes are a file name in
// the system's encoding.
QString DecodeMountField(const QByteArray& field);

// True when path is dir or lies below it (whole components only: "/media/a"
// is not below "/media/ab"). Both are absolute and clean.
bool IsPathAtOrBelow(const QString& path, const QString& dir);

class MountTable {
public:
    // Malformed lines are skipped.
    static MountTable Parse(const QByteArray& mountinfo);
    // The calling process's view; an empty table when it cannot be read.
    static MountTable ReadCurrent();

    bool IsEmpty() const { return entries_.isEmpty(); }
    const QList<MountEntry>& Entries() const { return entries_; }

    // The mount that holds an absolute, clean path: of the mounts whose
    // mount point is the path or one of its parents, the one mounted last
    // (a later mount on the same or a higher folder hides the earlier one).
    // With a device number (st_dev of the existing path) the last of those
    // candidates on that device wins, so that a moved mount the kernel
    // lists out of order is not taken for the wrong one.
    const MountEntry* MountOf(const QString& path, std::optional<std::pair<unsigned, unsigned>> device = {}) const;

    // The visible mount at exactly this mount point, if any.
    const MountEntry* AtMountPoint(const QString& mountPoint) const;

    // The first mount point strictly below an absolute, clean folder (the
    // folder itself does not count); empty when there is none.
    QString FirstMountBelow(const QString& folder) const;

private:
    QList<MountEntry> entries_;
};

// The first mount point strictly below folder in the calling process's
// view, the folder taken where it really is (its links resolved through an
// opening of it): a folder that holds one cannot go as a whole, since the
// files of the other mount would go with it. Empty when there is none or
// the folder cannot be opened.
QString MountInsideFolder(const QString& folder);

// The mount points of /etc/fstab (second field, escapes decoded); swap,
// "none" and other non-folder entries are left out.
QStringList ParseFstabMountPoints(const QByteArray& fstab);
QStringList ReadFstabMountPoints(const QString& fileName = QStringLiteral("/etc/fstab"));

// udev writes labels into the link names of /dev/disk/by-label with
// "\xNN" for every byte outside its safe set ("Backup\x20disk").
QString DecodeLabelLinkName(const QString& linkName);

struct LabelLink {
    QString label;
    QString device;  // the link target, absolute and clean, canonical when it exists
};

// The entries of a label folder; a missing folder gives none.
QList<LabelLink> ReadLabelFolder(const QString& folder = QStringLiteral("/dev/disk/by-label"));

// File-system types whose files live on another computer.
bool IsNetworkFsType(const QString& fsType);

struct NetworkShare {
    QString server;
    QString share;  // may hold several folders ("export/home"); no leading or trailing "/"
};

// The server and share of a network mount from its source: cifs
// "//srv/share", nfs "srv:/export", sshfs "user@host:/path".
std::optional<NetworkShare> ParseNetworkSource(const QString& fsType, const QString& source);

// The server and share of a gvfs folder name ("smb-share:server=nas,share=data",
// "sftp:host=h,user=u").
std::optional<NetworkShare> ParseGvfsFolderName(const QString& name);

}  // namespace corvasta
