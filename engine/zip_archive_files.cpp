/*
 * Reads the main facts of a zip archive from its first local header and its end records, and
 * handles a split archive together with its segment files. GetZipSegmentCount supplies the count
 * and ZipSegmentName the names that the size, delete, copy and rename functions loop over. Delete,
 * copy and rename take the segments first and the main file last, because the count is read from
 * the main file and a failure on a segment leaves it in place.
 */
#include "engine/zip_archive_files.h"

#include "engine/zip_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <thread>

namespace corvasta {

// Reads from the current position and, on success, leaves the stream just behind the header, at
// the entry's data. A short read, a wrong signature or a standard exception gives false, and Info
// may then be partly overwritten.
bool ReadZipLocalHeader(TStream& AStream, TZipFileInfo& Info)
{
    try {
        char h[ZipLocalHeaderSize];
        if (AStream.Read(h, ZipLocalHeaderSize) != ZipLocalHeaderSize) return false;
        if (GetLE32(h) != ZipLocalHeaderSig) return false;
        Info.Flag = GetLE16(h + 6);
        Info.Method = GetLE16(h + 8);
        Info.TimeStamp = GetLE32(h + 10);
        Info.Crc = GetLE32(h + 14);
        const uint32_t csize = GetLE32(h + 18);
        const uint32_t usize = GetLE32(h + 22);
        Info.CSize = csize;
        Info.USize = usize;
        Info.KeyMode = 0;
        Info.AesVersion = 0;
        Info.AesMethod = 0;
        const int nameLength = GetLE16(h + 26);
        const int extraLength = GetLE16(h + 28);
        QByteArray name(nameLength, Qt::Uninitialized);
        if (AStream.Read(name.data(), nameLength) != nameLength) return false;
        QByteArray extra(extraLength, Qt::Uninitialized);
        if (AStream.Read(extra.data(), extraLength) != extraLength) return false;
        ZipNameToPath(DecodeZipName(name, (Info.Flag & zfUtf8) != 0, extra), Info.Filename);
        WalkZipExtra(extra, [&](uint16_t tag, const char* data, int size) {
            if (tag == ZipTagZip64) {
                int pos = 0;
                // The record holds only the sizes whose 32-bit field is all ones, the unpacked
                // size first. If just csize is 0xFFFFFFFF, its value is at offset 0; if both are,
                // at offset 8. The mask drops the top bit, so that no size turns negative.
                if (usize == 0xFFFFFFFF && size - pos >= 8) {
                    Info.USize = static_cast<int64_t>(GetLE64(data + pos) & INT64_MAX);
                    pos += 8;
                }
                if (csize == 0xFFFFFFFF && size - pos >= 8) Info.CSize = static_cast<int64_t>(GetLE64(data + pos) & INT64_MAX);
            } else if (tag == ZipTagAes && size >= 7) {
                // Bytes 2 and 3, the vendor id, are skipped. AesMethod is the real compression
                // method, since the header's own method field only marks the entry as AES
                // encrypted.
                Info.AesVersion = GetLE16(data);
                Info.KeyMode = static_cast<uint8_t>(data[4]);
                Info.AesMethod = GetLE16(data + 5);
            }
        });
        Info.ModTime = ZipExtraTime(extra);
        Info.HeaderLength = ZipLocalHeaderSize + nameLength + extraLength;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int64_t GetZipEntryCount(TStream& AStream)
{
    TZipEndInfo end;
    const int rc = ReadZipEndRecords(AStream, end);
    try {
        // Rewinds even when the end records could not be read, as GetZipFileInfo reads the first
        // local header next. A failed rewind gives -1 whatever the count was.
        AStream.Seek(0, TSeekOrigin::soBeginning);
    } catch (const std::exception&) {
        return -1;
    }
    return rc == 0 ? end.TotalEntries : -1;
}

// Returns 0 for an archive of one entry marked zfSingleFile, 1 for another whose first header is
// readable, and 2 for a missing file or one without such a header; with 2, Info is left untouched.
// A file that exists but cannot be opened raises the stream's exception instead.
int32_t GetZipFileInfo(const QString& FileName, TGzFileInfo& Info)
{
    if (!XlFileExists(FileName, true)) return 2;
    TExtFileStream stream(AddLongPathPrefix(FileName), fmOpenRead | fmShareDenyNone);
    int32_t result = 2;
    const int64_t count = GetZipEntryCount(stream);
    TZipFileInfo local;
    if (count > 0 && ReadZipLocalHeader(stream, local)) {
        Info.Count = count;
        Info.Filename = local.Filename;
        // The time of an extra record where the field can hold it.
        const int64_t modTime = local.ModTime != 0 ? FileTimeToUnixTime(local.ModTime) : -1;
        // Without an extra time modTime is -1 and, like a time before 1970 or beyond the field's
        // range, gives way to the header's DOS time.
        Info.UnixTime = modTime > 0 && modTime <= ZipMax32
                            ? static_cast<uint32_t>(modTime)
                            : static_cast<uint32_t>(FileDateToUnixTime(static_cast<int32_t>(local.TimeStamp)));
        Info.Encrypted = (local.Flag & zfEncrypted) != 0;
        Info.CSize = local.CSize;
        Info.USize = local.USize;
        Info.EncMode = local.KeyMode;
        result = (count == 1 && (local.Flag & zfSingleFile) != 0) ? 0 : 1;
    }
    if (result != 2) Info.Attr = static_cast<uint16_t>(XlFileGetAttr(FileName, false) & 0xFFFF);
    return result;
}

int32_t GetZipSegmentCount(const QString& FileName)
{
    // An archive that cannot be read says nothing of its segments: taken
    // for unsplit, a delete, rename or copy would leave them behind.
    TExtFileStream stream(AddLongPathPrefix(FileName), fmOpenRead | fmShareDenyNone);
    TZipEndInfo end;
    const int rc = ReadZipEndRecords(stream, end);
    if (rc == errZipSignature) return 0;  // no zip file: no segments
    if (rc != 0) throw EReadError(SafeFormat(Tr("Error reading from \"%s\""), FileName), ERROR_FILE_CORRUPT);
    // Disks are numbered from 0 and the main file is the last, so its number equals the count of
    // segments before it: two segments and the main file give 2.
    return static_cast<int32_t>(end.ThisDisk);
}

bool ZipHasEncryptedNames(const QString& FileName, int32_t& KeyMode)
{
    KeyMode = -1;
    const int32_t n = GetZipSegmentCount(FileName);
    TExtFileStream stream(AddLongPathPrefix(n > 0 ? ZipSegmentName(FileName, 0) : FileName),
                          fmOpenRead | fmShareDenyNone);
    char marker[4];
    // A split archive can begin with a 4-byte marker in front of the first header; without it
    // these bytes belong to the header and must be read again.
    if (stream.Read(marker, 4) != 4 || GetLE32(marker) != ZipSplitMarker) stream.Seek(0, TSeekOrigin::soBeginning);
    TZipFileInfo info;
    if (!ReadZipLocalHeader(stream, info)) return false;
    KeyMode = info.KeyMode;
    return (info.Flag & zfEncryptedName) != 0;
}

QString ZipSegmentName(const QString& FileName, int32_t N)
{
    // N counts from 0 but the extension from 1: 0 gives z01, 9 gives z10 and 99 gives z100.
    return AddLongPathPrefix(ChangeExt(FileName, SafeFormat(QStringLiteral("z%.2d"), N + 1)));
}

int64_t GetZipArchiveSize(const QString& FileName)
{
    if (!XlFileExists(FileName, true)) return 0;
    int64_t total = XlFileSize(FileName);
    const int32_t n = GetZipSegmentCount(FileName);
    for (int32_t i = 0; i < n; ++i) total += std::max<int64_t>(XlFileSize(ZipSegmentName(FileName, i)), 0);
    return total;
}

SysError DeleteZipArchive(const QString& FileName, int32_t Count)
{
    if (!XlFileExists(FileName, true)) return ERROR_SUCCESS;
    int32_t n = Count;
    try {
        // Only a negative Count is looked up in the archive; another value is taken as given, so 0
        // removes the main file alone.
        if (n < 0) n = GetZipSegmentCount(FileName);
    } catch (const EStreamError& e) {
        return e.ErrorCode();
    }
    for (int32_t i = 0; i < n; ++i) {
        if (const SysError code = XlDeleteFileIfExists(ZipSegmentName(FileName, i), false)) return code;
    }
    return XlDeleteFileIfExists(FileName, false);
}

SysError CopyZipArchive(const QString& Source, const QString& Dest)
{
    if (!XlFileExists(Source, true)) return ERROR_FILE_NOT_FOUND;
    try {
        const int32_t n = GetZipSegmentCount(Source);
        for (int32_t i = 0; i < n; ++i) CopyFileBuffered(ZipSegmentName(Source, i), ZipSegmentName(Dest, i), -1, 0x40000);
        CopyFileBuffered(AddLongPathPrefix(Source), AddLongPathPrefix(Dest), -1, 0x40000);
    } catch (const EStreamError& e) {
        // An exception without a code must not come out as 0, which would mean success.
        return e.ErrorCode() != 0 ? e.ErrorCode() : ERROR_INVALID_FUNCTION;
    }
    return ERROR_SUCCESS;
}

SysError RenameZipArchiveWith(const QString& Source, const QString& Dest, int Timeout, const TZipRenameFunc& rename,
                              const TZipSleepFunc& sleep)
{
    if (!XlFileExists(Source, true)) return ERROR_FILE_NOT_FOUND;
    // A Timeout of 5 gives pauses of 200 ms, at most 25 of them or 5 seconds for all files
    // together. Successful renames count as attempts too. With a Timeout of 0 or less each file
    // gets a single try.
    const int pause = Timeout > 0 ? Timeout * 1000 / 25 : 0;
    int attempts = 0;  // one counter for the whole archive
    const auto move = [&](const QString& from, const QString& to) {
        for (;;) {
            const SysError code = rename(from, to);
            ++attempts;
            if (code == ERROR_SUCCESS || pause == 0 || attempts > 25) return code;
            sleep(std::chrono::milliseconds(pause));
        }
    };
    int32_t n = 0;
    try {
        n = GetZipSegmentCount(Source);
    } catch (const EStreamError& e) {
        return e.ErrorCode();
    }
    for (int32_t i = 0; i < n; ++i) {
        if (const SysError code = move(ZipSegmentName(Source, i), ZipSegmentName(Dest, i))) return code;
    }
    return move(AddLongPathPrefix(Source), AddLongPathPrefix(Dest));
}

SysError RenameZipArchive(const QString& Source, const QString& Dest, int Timeout)
{
    return RenameZipArchiveWith(Source, Dest, Timeout, XlMoveFile,
                                [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
}

}  // namespace corvasta
