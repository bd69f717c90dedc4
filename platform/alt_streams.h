#pragma once
// Stand-in for the alternate data streams of a file: its user.* extended
// attributes, except the program's own (user.corvasta.*), which hold state
// of this program and are never treated as data of the file.
#include "platform/sys_errors.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace corvasta {

struct AltStream {
    QString name;  // without the "user." prefix
    int64_t size = 0;
};

// The streams of a file (links followed). A file system without user
// attributes has none; that is no error.
SysError ListAltStreams(const QString& path, std::vector<AltStream>& streams);

}  // namespace corvasta
