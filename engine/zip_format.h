#pragma once
// The zip archive format as the program writes and reads it: the records
// and their fields, the private flag bits and extra records, the entry
// record of an archive's directory, the one exception of the zip classes,
// and the rules for entry names.
//
// Layout of an archive (or of the concatenation of its segments):
//   [split marker 0x08074B50, only when written with a maximum segment size]
//   per entry: local header, entry data
//   central directory: one central header per entry, in the order of adding
//   [Zip64 end record, Zip64 locator]
//   end record (always the last 22 bytes of the last file)
// Data descriptors, comments and traditional zip encryption are never
// written. All numbers are little-endian.
//
// Entry names are stored with "/" between folders, as the zip format
// demands (other programs would otherwise extract "sub\file.txt" as one
// flat file). Reading accepts "/" and "\" alike, so archives made on a
// system that writes "\" restore too. A "\" inside a name of this system is
// therefore stored as U+F05C (the private-use character other Unix
// environments use for it) and turned back into "\" on reading, so that it
// never becomes a folder.
#include "engine/engine_codes.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace corvasta {

// Signatures
inline constexpr uint32_t ZipLocalHeaderSig = 0x04034B50;
inline constexpr uint32_t ZipCentralHeaderSig = 0x02014B50;
inline constexpr uint32_t ZipEndRecordSig = 0x06054B50;
inline constexpr uint32_t Zip64EndRecordSig = 0x06064B50;
inline constexpr uint32_t Zip64LocatorSig = 0x07064B50;
inline constexpr uint32_t ZipSplitMarker = 0x08074B50;

// Record lengths without names and extra records.
inline constexpr int ZipLocalHeaderSize = 30;
inline constexpr int ZipCentralHeaderSize = 46;
inline constexpr int ZipEndRecordSize = 22;
inline constexpr int Zip64EndRecordSize = 56;
inline constexpr int Zip64LocatorSize = 20;
inline constexpr int ZipAesExtraSize = 11;

// Extra record tags
inline constexpr uint16_t ZipTagZip64 = 0x0001;
inline constexpr uint16_t ZipTagAes = 0x9901;
inline constexpr uint16_t ZipTagEncryptedName = 0x9909;
// Other programs keep the UTF-8 form of a name here when they do not set
// flag bit 11.
inline constexpr uint16_t ZipTagUnicodePath = 0x7075;
// Last-write times beside the DOS time: the extended time record (Unix
// seconds in 32 bits, read as unsigned as the common readers do) and the
// NTFS record (file times of 64 bits).
inline constexpr uint16_t ZipTagExtTime = 0x5455;
inline constexpr uint16_t ZipTagNtfs = 0x000A;

// General-purpose flags
inline constexpr uint16_t zfEncrypted = 0x0001;
inline constexpr uint16_t zfDeflated = 0x0002;
inline constexpr uint16_t zfDataDescriptor = 0x0008;
inline constexpr uint16_t zfStrongEncryption = 0x0040;
inline constexpr uint16_t zfSingleFile = 0x0080;
inline constexpr uint16_t zfEncryptedName = 0x0100;
inline constexpr uint16_t zfUtf8 = 0x0800;

// Methods
inline constexpr uint16_t zmStored = 0;
inline constexpr uint16_t zmDeflated = 8;
inline constexpr uint16_t zmAes = 99;

// Versions needed
inline constexpr uint16_t ZipVersionDefault = 20;
inline constexpr uint16_t ZipVersionZip64 = 45;
inline constexpr uint16_t ZipVersionAes = 51;

// A source larger than this gets the Zip64 record in its local header.
inline constexpr int64_t ZipLocalZip64Threshold = 0xFF000000;
inline constexpr int64_t ZipMax32 = 0xFFFFFFFF;
inline constexpr int ZipMaxEntries16 = 65535;
// Segment numbers beyond this are taken as damage, not as segment files.
inline constexpr int ZipMaxSegments = 65535;

// Little-endian fields
inline void PutLE16(QByteArray& b, uint16_t v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}
inline void PutLE32(QByteArray& b, uint32_t v)
{
    PutLE16(b, static_cast<uint16_t>(v & 0xFFFF));
    PutLE16(b, static_cast<uint16_t>(v >> 16));
}
inline void PutLE64(QByteArray& b, uint64_t v)
{
    PutLE32(b, static_cast<uint32_t>(v & 0xFFFFFFFF));
    PutLE32(b, static_cast<uint32_t>(v >> 32));
}
inline uint16_t GetLE16(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t GetLE32(const char* p)
{
    return GetLE16(p) | (static_cast<uint32_t>(GetLE16(p + 2)) << 16);
}
inline uint64_t GetLE64(const char* p)
{
    return GetLE32(p) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32);
}
void SetLE32(QByteArray& b, int offset, uint32_t v);

// The AES extra record (0x9901), 11 bytes as stored.
struct TPKExtraEncField {
    uint16_t Tag = ZipTagAes;
    uint16_t ESize = 7;
    uint16_t Version = 2;  // 1 = AE-1, 2 = AE-2
    uint16_t Vendor = 0x4541;  // "AE"
    uint8_t Mode = 1;  // key strength 1-3
    uint16_t Method = zmDeflated;

    QByteArray Bytes() const;
};

// The Zip64 extra record holding the given values (each 8 bytes, in the
// order given).
QByteArray Zip64Extra(std::initializer_list<uint64_t> values);
// The encrypted-name extra record around an AES stream.
QByteArray EncryptedNameExtra(const QByteArray& encrypted);

// The record of an entry's last-write time (a file time, UTC), the same in
// its local and central header, which keeps the time the DOS field cannot:
// years before 1980 or after 2107, time zones, odd seconds. The extended
// time record where it holds the time (1970 to 2106), the NTFS record with
// that time in all three of its fields beyond; empty for no time (0).
QByteArray ZipTimeExtra(int64_t fileTime);
// The last-write time in the extra records of a header (a file time, UTC):
// the NTFS record's, else the extended time record's; 0 when there is none.
int64_t ZipExtraTime(const QByteArray& extra);

// Walks the extra records of a header. Stops at the end, or when fewer than
// 4 bytes remain or a record claims more bytes than remain; a record never
// reaches beyond the field.
void WalkZipExtra(const QByteArray& extra, const std::function<void(uint16_t tag, const char* data, int size)>& visit);

// A local header and a central header as built for writing.
struct TZipHeaderFields {
    uint16_t Version = ZipVersionDefault;
    uint16_t Flags = 0;
    uint16_t Method = zmStored;
    uint32_t Time = 0;
    uint32_t Crc = 0;
    uint32_t CSize = 0;
    uint32_t USize = 0;
};
QByteArray ZipLocalHeaderBytes(const TZipHeaderFields& h, const QByteArray& name, const QByteArray& extra);
QByteArray ZipCentralHeaderBytes(const TZipHeaderFields& h, const QByteArray& name, const QByteArray& extra,
                                 uint16_t diskStart, uint32_t externalAttr, uint32_t offset);

// What the end records say. Counts and offsets are those of the Zip64 end
// record where one is used.
struct TZipEndInfo {
    uint32_t ThisDisk = 0;
    uint32_t DirDisk = 0;
    int64_t DiskEntries = 0;
    int64_t TotalEntries = 0;
    int64_t DirSize = 0;
    int64_t DirOffset = 0;
    bool Zip64 = false;
};
// Reads the end records at the end of the archive's last file: the end
// record must be the last 22 bytes (an archive comment is not supported).
// 0, or the engine number: 32 (signature), 4 (read failure, or values that
// cannot be: a count or offset beyond what the file can hold). Never
// raises.
int ReadZipEndRecords(TStream& archive, TZipEndInfo& info);

// The end records as written after a central directory that starts at
// dirOffset on disk dirDisk and ends at endPosition on disk thisDisk.
QByteArray ZipEndRecordBytes(uint32_t thisDisk, uint32_t dirDisk, int64_t diskEntries, int64_t totalEntries,
                             int64_t dirSize, int64_t dirOffset, int64_t endPosition);

// Entry names ----------------------------------------------------------------

// The stored form of a relative path of this system: "/" between folders,
// no leading separator, "\" inside a name kept as U+F05C. A folder gets a
// trailing "/".
QString ZipEntryNameFromPath(const QString& relativePath, bool folder);

// The Unix mode an entry of the file or folder at path carries (file type
// and permission bits, as TPkHeader::UnixMode holds it); 0 for anything
// else or when it cannot be read.
uint16_t ZipUnixModeOf(const QString& path);

// The bytes of an entry name of an entry made on Unix, and whether they are
// UTF-8 (flag bit 11): ASCII names as they are, names holding bytes that
// were not UTF-8 on disk (U+DC80-U+DCFF) as those bytes, all others in
// UTF-8.
QByteArray EncodeZipName(const QString& name, bool& utf8);
// The text of stored name bytes.
QString DecodeZipName(const QByteArray& bytes, bool utf8);
// The same for a central header: the UTF-8 name of a Unicode path record
// in extra that belongs to these name bytes (its CRC-32 matches them) comes
// first; names written on a Unix system (host byte of "version made by" 3
// or 19) are file-system bytes, read as the file names of this system are.
QString DecodeZipName(const QByteArray& bytes, bool utf8, const QByteArray& extra, int madeByHost = 0);

// The relative path an entry name stands for on this system: "/" and "\"
// both separate folders; a drive ("C:") or share part ("\\server\share")
// and leading separators are removed; empty and "." parts are dropped;
// U+F05C becomes "\" again. A folder name keeps one trailing "/". False
// (and the path without the refused parts) when a part is ".." or holds a
// character no file name can hold: such an entry must never be written.
bool ZipNameToPath(const QString& name, QString& path);

// The entry record ---------------------------------------------------------

class TPkHeader {
public:
    TPkHeader(QByteArray Fn, QByteArray Eb, uint32_t Ec, uint16_t Al, uint32_t Ts, uint32_t Chk, uint16_t AA,
              uint16_t AV, uint16_t AF, uint16_t AM, uint16_t EV, uint16_t ED, uint16_t EM, uint16_t SM, int64_t Ofs,
              int64_t CSz, int64_t USz);
    // A copy of another entry with a new offset; the encrypted-name data is
    // not copied.
    static TPkHeader Assign(const TPkHeader& APkHeader, int64_t Ofs);

    QByteArray FName;
    QByteArray EBuffer;
    uint32_t ErrCode = 0;
    uint32_t TimeStamp = 0;
    uint32_t CRC = 0;
    uint16_t PkVersion = 0;
    uint16_t GpFlag = 0;
    uint16_t Attr = 0;
    // The high word of the external attributes of an entry made on Unix:
    // file type and permission bits; 0 when the entry carries none.
    uint16_t UnixMode = 0;
    uint16_t CompMethod = 0;
    uint16_t DirLength = 0;
    uint16_t Segment = 0;
    // The last-write time of an extra record (a file time, UTC), which a
    // reader takes before TimeStamp; 0 when the entry carries none.
    int64_t ModTime = 0;
    uint16_t EncMode = 0;
    uint16_t EncVers = 0;
    uint16_t EncMeth = 0;
    int64_t Offset = 0;
    int64_t CSize = 0;
    int64_t USize = 0;
    // A folder: the name ends with a separator or the folder attribute is
    // set. An empty file (both sizes 0) is not a folder.
    bool IsDir = false;
    // Offset or a size exceeds 0xFFFFFFFF.
    bool Zip64 = false;
    // Reader: the name leads outside the target folder or cannot be a file
    // name; the entry is listed but never extracted.
    bool NameRefused = false;

    bool IsEncrypted() const { return (GpFlag & zfEncrypted) != 0; }
    // Encrypted otherwise than with AES: with the traditional zip
    // encryption (ZipCrypto) or the strong encryption, which no password
    // of this reader opens.
    bool HasForeignEncryption() const
    {
        return IsEncrypted() && ((GpFlag & zfStrongEncryption) != 0 || CompMethod != zmAes);
    }
    // The entry's last-write time in Unix seconds: ModTime where it has
    // one, else TimeStamp's (0 when that is no valid DOS time).
    int64_t LastWriteUnixTime() const;
};

// The one exception of the zip classes. ZipError is the engine code with
// the zip action (0x4000) added.
class EZipError : public Exception {
public:
    EZipError(const QString& ErrString, int32_t ErrCode, const QString& ASysErrMsg = QString());
    int32_t ZipError;
    QString SysErrorMsg;
};

}  // namespace corvasta
