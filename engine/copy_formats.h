#pragma once
// The three layouts a file saved as a single-file copy has in the
// destination, and the plain routines that read their headers back. All
// numbers are little-endian; "KW" is the two bytes 0x4B 0x57.
//
// Gzip copy (".gz" plain, ".gze" encrypted): one gzip member with two
// private extra sub-fields:
//   0  ID1 ID2 CM          1F 8B 08
//   3  FLG                 04 (extra) | 08 (name stored) | 20 (encrypted)
//   4  MTIME               last-write time of the source, Unix seconds
//   8  XFL OS              00, then 0 (name in Windows-1252) or 11 (UTF-8)
//  10  XLEN                20 plain, 26 encrypted
//  12  01 00, 16, compressed size (8), uncompressed size (8)
//  32  "KW", 2, key mode (2)                    encrypted copies only
//      name, zero byte                          when FLG has 08
//      data: raw deflate data of the source, or (encrypted) one AES stream
//            whose plain text is that deflate data
//      CRC-32 of the source (0 when encrypted), size modulo 2^32
// The two 64-bit sizes are written as zeros and filled in after the data.
//
// Encrypted single file (".enc"):
//   0  "KWE"
//   3  flags   0x42 | key mode << 3 | 0x01 (time and attributes follow)
//   4  time    last-write time of the source, Unix seconds
//   8  attributes of the source (16 bits)
//  10  one AES stream of the source's bytes, not compressed
// so the file is the source's size + salt length + 22 bytes.
//
// Single-file zip (".zip"): a zip archive with one entry in the usual
// records (local header, data, central header, end records), flag bit 7
// marking the single-file copy; see SingleZipEntryFor.
#include "engine/copy_file_info.h"
#include "engine/engine_codes.h"
#include "foundation/stream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvasta {

// ---- gzip copies ----------------------------------------------------------

inline constexpr uint8_t GzFlagExtra = 0x04;
inline constexpr uint8_t GzFlagName = 0x08;
inline constexpr uint8_t GzFlagEncrypted = 0x20;
inline constexpr int GzSizesOffset = 16;
inline constexpr uint16_t GzSizesId = 0x0001;
inline constexpr uint16_t GzKeyModeId = 0x574B;  // "KW"

// The header of a gzip copy with both sizes 0. AKeyMode -1: plain, else
// the key mode 1-3 of the encryption.
QByteArray GzHeaderBytes(const QString& AName, uint32_t AUnixTime, int32_t AKeyMode);

// What a gzip header says.
struct TGzHeader {
    QString Name;
    uint32_t UnixTime = 0;
    int32_t KeyMode = -1;     // -1 plain; else 0-3 (0: encrypted without key mode sub-field)
    int64_t CSize = 0;        // bytes of data between header and trailer
    int64_t USize = 0;        // size of the source
    bool SizesStored = false; // from the size sub-field; else taken from the file's end
};

// Reads the header at the stream's position and leaves the stream at the
// first data byte. 0, 8 (no gzip signature) or 4 (the header cannot be
// read: cut off, or sizes that cannot be). A member written by another
// program (no size sub-field) gets CSize from the file's size and USize
// from the trailer's ISIZE.
EngineError ReadGzHeaderEx(TStream& AStream, TGzHeader& Header);
EngineError ReadGzHeader(TStream& AStream, QString& Name, uint32_t& UnixTime, int32_t& KeyMode, int64_t& CSize,
                         int64_t& USize);

// Header data of an open gzip copy: Count 1, Attr 0xFFFF.
bool ReadGzFileInfo(TStream& AStream, TGzFileInfo& Info);
// The same for a file, with the file's attributes. A file that exists but
// cannot be opened raises EExtFileStreamError.
bool GetGzFileInfo(const QString& FileName, TGzFileInfo& Info);

// ---- encrypted single files -----------------------------------------------

inline constexpr int EncHeaderSize = 10;

struct TEncFileHeader {
    char Magic[3] = {0, 0, 0};  // "KWE", or zeros for a bare AES stream
    uint8_t Flags = 0;
    uint32_t Time = 0;          // Unix seconds; 0 = none
    uint16_t Attr = 0xFFFF;     // 0xFFFF = none
};

QByteArray EncHeaderBytes(int32_t AKeyMode, uint32_t AUnixTime, uint16_t AAttr);

// Reads the header at position 0 of the stream. A file without the magic
// is a bare AES stream: key mode 0, stream back at 0. With the magic the
// stream is left at the AES stream (offset 10, or 4 without time and
// attributes). False only when the header cannot be read.
bool ReadEncFileHeader(TStream& AStream, uint8_t& KeyMode, TEncFileHeader& Header);
// Time, attributes and the source's size of an ".enc" copy; false for a
// file without the magic. Fields it does not know keep the caller's values.
bool GetEncFileInfo(const QString& FileName, TGzFileInfo& Info);

// ---- single-file zips -----------------------------------------------------

// Above this size the local header carries a Zip64 record (16 MiB below 4 GiB).
inline constexpr int64_t SingleZip64Threshold = 0xFF000000;
// Encrypted sources below this size are AE-2: no CRC in the headers.
inline constexpr int64_t AesCrcThreshold = 20;

// The one entry of a single-file zip.
struct TSingleZipEntry {
    QByteArray Name;            // stored bytes as the zip archives store them (UTF-8 with flag bit 11)
    uint16_t Version = 20;      // version needed and made by (on Unix, host 3)
    uint16_t Flags = 0x80;
    uint16_t Method = 0;        // 0 stored, 8 deflated, 99 AES
    uint32_t DosTime = 0;       // local DOS date and time; 0xFFFFFFFF when none
    uint32_t Crc = 0;
    int64_t CSize = 0;
    int64_t USize = 0;
    bool Zip64 = false;         // the local header carries the Zip64 record
    bool Aes = false;
    uint16_t AesVersion = 1;    // 1 AE-1, 2 AE-2
    uint8_t AesStrength = 1;    // key mode
    uint16_t AesMethod = 8;     // method of the encrypted data
    uint32_t ExternalAttr = 0;  // attributes in the low word, the Unix mode in the high word
    int64_t ModTime = 0;        // last-write time (a file time, UTC) for its extra record; 0 none
};

// The entry for a source of size bytes named fileName (without folder).
// keyMode -1: not encrypted. An encrypted entry is always deflated (an
// empty one stored); sizes and CRC are filled in after the data. The name
// is stored as the zip archives store theirs, made on Unix: the tools that
// read a name of an MS-DOS archive in the DOS code page would otherwise
// garble every name that is not ASCII. unixMode: the source's, 0 unknown.
TSingleZipEntry SingleZipEntryFor(const QString& fileName, int64_t size, uint32_t dosTime, uint32_t attr,
                                  int32_t keyMode, bool compress, uint16_t unixMode = 0, int64_t modTime = 0);

QByteArray ZipLocalHeaderBytes(const TSingleZipEntry& Entry);
QByteArray ZipCentralHeaderBytes(const TSingleZipEntry& Entry);
// End record (with Zip64 end record and locator first when the end of the
// central directory lies beyond 4 GiB).
QByteArray ZipEndRecordsBytes(int64_t DirOffset, int64_t DirSize);

// The local header of a zip entry as read back: the stream is left at the
// entry's first data byte.
struct TZipLocalHeader {
    QString Filename;       // "/" read as "\"
    uint16_t Flag = 0;
    uint16_t Method = 0;
    uint32_t TimeStamp = 0;
    uint32_t Crc = 0;
    int64_t CSize = 0;
    int64_t USize = 0;
    int32_t KeyMode = 0;    // AES strength, 0 without AES record
    uint16_t AesMethod = 0; // method of the AES-encrypted data
    int64_t ModTime = 0;    // last-write time of an extra record (a file time, UTC); 0 none
};

// False when the stream holds no local header at its position or it
// cannot be read; never raises.
bool ReadSingleZipLocalHeader(TStream& AStream, TZipLocalHeader& Info);

}  // namespace corvasta
