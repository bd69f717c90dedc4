#pragma once
// The final target of a link: what the file layer follows when it reads or
// sets the times and attributes of what a link points to, and what the
// backup run records for a link. Links here are symlinks; the whole chain
// is followed, so the answer is never an intermediate link.
#include <QString>

namespace corvasta {

// True when path is a symlink whose final target exists; target is then its
// absolute path with every link resolved. A broken link, a link loop, a
// path that is not a symlink (mount points included: they stand for
// themselves) or a target that cannot be named give false and an empty
// target; true never comes with an empty target.
bool GetLinkTargetPath(const QString& path, QString& target);

// GetLinkTargetPath's target, or an empty string.
QString GetLinkTarget(const QString& path);

// The absolute path of an open file descriptor's file.
bool GetHandlePath(int fd, QString& path);

}  // namespace corvasta
