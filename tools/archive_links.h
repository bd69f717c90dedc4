#pragma once
// Symbolic links that archives made on Unix hold (the entry's data is the
// target). A restore makes such a link only where it cannot lead out of
// the folder the archive is restored into: the restore must not become a
// way to plant a pointer to the user's other files (or, followed by a
// later entry or program, a way to write there).
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvasta {

// Whether the header's Unix mode is that of a symbolic link.
bool IsLinkMode(uint16_t unixMode);

// Why the link at entryPath (relative to the restore folder, "/" between
// folders) may not be made with target; empty when it may. Allowed are
// relative targets whose leading ".." parts climb no higher than the
// restore folder, followed by names only: "..", once a name was passed,
// could climb out through another link met on the way. Absolute targets,
// empty ones and ones holding a NUL byte are refused.
QString ArchiveLinkRefusal(const QString& entryPath, const QByteArray& target);

}  // namespace corvasta
