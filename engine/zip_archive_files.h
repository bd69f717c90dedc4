#pragma once
// Zip files looked at from outside: the first local header, the number of
// entries, what a single-file zip copy holds, whether names are encrypted;
// and the files of a split archive as a whole (segment names and count,
// size, delete, copy, rename).
//
// A split archive is a row of files: segments 0 .. n-1 named after the
// archive with the extension "z01", "z02" ... ("z100" from the hundredth
// on), and the last one under the archive's own name.
#include "engine/copy_file_info.h"
#include "foundation/stream.h"
#include "platform/sys_errors.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvasta {

// One local header.
struct TZipFileInfo {
    QString Filename;  // entry name as a relative path of this system ("/" between folders)
    uint16_t Flag = 0;
    uint16_t Method = 0;  // as stored (99 for AES entries)
    uint32_t TimeStamp = 0;  // DOS date and time, local
    int64_t ModTime = 0;  // last-write time of an extra record (a file time, UTC); 0 none
    uint32_t Crc = 0;
    int64_t CSize = 0;
    int64_t USize = 0;  // from the Zip64 record where the header holds 0xFFFFFFFF
    int32_t KeyMode = 0;  // AES strength from the AES record; 0 without one
    uint16_t AesVersion = 0;  // AES record: 1 = AE-1 (CRC kept), 2 = AE-2
    uint16_t AesMethod = 0;  // AES record: method of the data inside the AES stream
    // Where the entry data begin, counted from the local header's start.
    int64_t HeaderLength = 0;
};

// Reads the local header at the stream's position; true leaves the stream
// at the first data byte. Damaged data give false, never an exception. A
// data descriptor is not looked at.
bool ReadZipLocalHeader(TStream& AStream, TZipFileInfo& Info);

// The total entry count from the end records (at size - 22, and the Zip64
// records); -1 when there are none. The stream is left at 0.
int64_t GetZipEntryCount(TStream& AStream);

// 0 single-file copy (one entry, flag bit 7), 1 other zip, 2 missing or
// unreadable (Info untouched). Raises the file layer's error when the file
// exists but cannot be opened.
int32_t GetZipFileInfo(const QString& FileName, TGzFileInfo& Info);

// Flag bit 8 of the first entry; KeyMode its AES strength (-1 when no
// header could be read).
bool ZipHasEncryptedNames(const QString& FileName, int32_t& KeyMode);

// Sum of the sizes of all segments and of the archive file; 0 when the
// archive file is missing. Raises as GetZipSegmentCount does.
int64_t GetZipArchiveSize(const QString& FileName);
// The number of segment files before the archive file; 0 when unsplit or
// not a zip file. Raises the file layer's error when the file cannot be
// opened, and EReadError when its end records cannot be read or hold values
// no archive has.
int32_t GetZipSegmentCount(const QString& FileName);
// Segment N (0-based) of the archive: extension "z" + N + 1 in two digits
// at least.
QString ZipSegmentName(const QString& FileName, int32_t N);

// Deletes the segments (Count < 0: as many as the archive says) and then
// the archive file; stops at the first failure and returns its code. 0 when
// the archive file does not exist. An archive whose segments cannot be
// counted is left whole, with the error that stopped the count.
SysError DeleteZipArchive(const QString& FileName, int32_t Count = -1);
// Copies every segment and then the archive file (each under a temporary
// name until complete); 2 when Source is missing.
SysError CopyZipArchive(const QString& Source, const QString& Dest);
// Renames every segment and then the archive file, never replacing an
// existing file. With Timeout > 0 a failed rename is tried again after
// Timeout * 1000 / 25 ms, as long as no more than 25 attempts were made in
// this call. 2 when Source is missing.
SysError RenameZipArchive(const QString& Source, const QString& Dest, int Timeout);

// The same with the rename and the pause supplied (tests).
using TZipRenameFunc = std::function<SysError(const QString& from, const QString& to)>;
using TZipSleepFunc = std::function<void(std::chrono::milliseconds)>;
SysError RenameZipArchiveWith(const QString& Source, const QString& Dest, int Timeout, const TZipRenameFunc& rename,
                              const TZipSleepFunc& sleep);

}  // namespace corvasta
