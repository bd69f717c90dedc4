#pragma once
// Small parts the walks of the tools over a backup share: restoring,
// verifying and cleaning up read the same layouts.
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// dir and name with one "/" between them; either may be empty.
QString JoinName(const QString& dir, const QString& name);

// A file system time (seconds since 1970) as local time.
TDateTime LocalOf(int64_t unixTime);

// A stored name is only a name: a header naming "../x" or "/etc/x" gives
// "x"; one that leaves nothing gives fallback, so that no name from an
// archive leads out of the folder it belongs to.
QString HeaderBaseName(const QString& stored, const QString& fallback);

// A link file the backup made in place of a link.
bool IsLinkFile(const QString& name);

// The copy buffer the program's settings ask for; 1 MiB when they name none.
int CopyBufferSize();

// The name a compressed copy (own: its name without the extension) comes
// back under: the one its header stores, as HeaderBaseName gives it, unless
// own holds bytes that were not UTF-8. A header holds such a name only as
// a reading in some code page, which names another file; the copy's own
// name is the original's byte for byte.
QString CopyHeaderName(const QString& stored, const QString& own);

}  // namespace corvasta
