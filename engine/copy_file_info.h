#pragma once
// What restore, verify, clean-up and the backup run's change test learn
// about one backup copy (a gzip copy, an encrypted single file or a zip)
// without unpacking it. The header readers of the copy formats and the zip
// inspection routines fill it; fields a reader does not know keep the
// caller's values.
#include <QString>

#include <cstdint>

namespace corvasta {

struct TGzFileInfo {
    QString Filename;       // name stored in the copy
    uint32_t UnixTime = 0;  // time stored in the copy, seconds since 1970 UTC
    uint16_t Attr = 0xFFFF; // attributes of the copy file or stored in it; 0xFFFF = none
    int64_t Count = 0;      // entries (1 for gzip and ".enc" copies)
    int64_t CSize = 0;      // compressed size
    int64_t USize = 0;      // uncompressed size
    bool Encrypted = false;
    int32_t EncMode = -1;   // key mode 1-3; -1 when not encrypted
};

}  // namespace corvasta
