/*
 * Builds and parses the headers of the three single-file copy layouts: gzip, ".enc" and one-entry
 * zip. The builders return bytes and touch no stream, so the caller writes them in the right place
 * and order. The readers go through ReadExactly, which raises on a short read, and the header
 * readers turn any such failure into an error code or false. The two routines that take a file
 * name open the file outside that protection, so a failed open reaches their caller. A zip entry
 * is set up once by SingleZipEntryFor, and its local and central headers are then made from the
 * same record.
 */
#include "engine/copy_formats.h"

#include "engine/aes_stream.h"
#include "engine/name_code.h"
#include "engine/zip_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/system_errors.h"
#include "platform/posix_file.h"

#include <algorithm>

namespace corvasta {

namespace {

// Low byte first, and only the low 16 bits of v are stored; Put32 relies on this when it hands
// over its upper half.
void Put16(QByteArray& b, uint32_t v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Put64(QByteArray& b, uint64_t v)
{
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}

uint16_t Get16(const uint8_t* p)
{
    // Putting the value together byte by byte makes it independent of the host's byte order and of
    // the alignment of p.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    // The cast comes before the shift because a 16-bit value is promoted to int, and shifting one
    // with its top bit set by 16 would overflow it.
    return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

uint64_t Get64(const uint8_t* p)
{
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Reads exactly count bytes or raises (a header cut off by the end).
void ReadExactly(TStream& s, void* buffer, int64_t count)
{
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // A read may deliver less than asked for without being at the end, so the loop goes on
        // until count is reached. A count of 0 reads nothing and succeeds.
        const int64_t got = s.Read(p + done, count - done);
        if (got <= 0) throw EReadError(QStringLiteral("header cut off"), ERROR_HANDLE_EOF);
        done += got;
    }
}

// Bytes up to a zero byte; a run longer than limit is not a header field.
QByteArray ReadZeroTerminated(TStream& s, int limit)
{
    QByteArray bytes;
    for (;;) {
        char c = 0;
        ReadExactly(s, &c, 1);
        if (c == 0) return bytes;
        // Tested after the zero byte, so a field of exactly limit bytes plus its zero is accepted
        // and one byte more raises.
        if (bytes.size() >= limit) throw EReadError(QStringLiteral("header field too long"), ERROR_FILE_CORRUPT);
        bytes.append(c);
    }
}

constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t AesExtraId = 0x9901;
constexpr uint32_t Max32 = 0xFFFFFFFF;

// The length 7 counts what follows it: version (2), "AE" (2), strength (1) and method (2).
// ReadSingleZipLocalHeader therefore finds the strength at offset 4 and the method at offset 5.
QByteArray AesExtra(const TSingleZipEntry& e)
{
    QByteArray b;
    Put16(b, AesExtraId);
    Put16(b, 7);
    Put16(b, e.AesVersion);
    b.append("AE", 2);
    b.append(static_cast<char>(e.AesStrength));
    Put16(b, e.AesMethod);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------

QByteArray GzHeaderBytes(const QString& AName, uint32_t AUnixTime, int32_t AKeyMode)
{
    // Names the ANSI code can hold go in it (OS 0), others in UTF-8 (OS 11);
    // bytes of a file name that were not UTF-8 are stored as they are.
    const bool ansi = IsAnsiName(AName);
    QByteArray name = ansi ? NameToAnsi(AName) : EncodeFileName(AName);
    if (name.isEmpty()) name = AName.toUtf8();
    uint8_t flags = GzFlagExtra;
    if (!AName.isEmpty()) flags |= GzFlagName;
    if (AKeyMode >= 0) flags |= GzFlagEncrypted;

    QByteArray b;
    b.append('\x1F').append('\x8B').append('\x08').append(static_cast<char>(flags));
    Put32(b, AUnixTime);
    b.append('\0').append(static_cast<char>(ansi ? 0 : 11));
    // Each sub-field costs 4 bytes for id and length: 4 + 16 = 20 for the sizes, and 4 + 2 = 6
    // more for the key mode. The number must match what is appended below, or readers would look
    // for the name in the wrong place.
    Put16(b, AKeyMode >= 0 ? 26 : 20);
    Put16(b, GzSizesId);
    Put16(b, 16);
    // The placeholders start at offset 16 (10 fixed bytes, 2 for the length, 4 for id and length),
    // which is GzSizesOffset. Left at zero, they make ReadGzHeaderEx work the sizes out from the
    // file.
    Put64(b, 0);
    Put64(b, 0);
    if (AKeyMode >= 0) {
        Put16(b, GzKeyModeId);
        Put16(b, 2);
        Put16(b, static_cast<uint32_t>(AKeyMode));
    }
    if (!AName.isEmpty()) b.append(name).append('\0');
    return b;
}

EngineError ReadGzHeaderEx(TStream& AStream, TGzHeader& Header)
{
    Header = TGzHeader();
    Header.KeyMode = -1;
    try {
        uint8_t h[10];
        // The signature is read without ReadExactly so that an empty or one-byte stream counts as
        // "no gzip signature" instead of a read error. After a mismatch the stream is not moved
        // back.
        const int64_t got = std::max<int64_t>(AStream.Read(h, 2), 0);
        if (got < 2 || h[0] != 0x1F || h[1] != 0x8B) return errHeader;
        ReadExactly(AStream, h + 2, 8);
        const uint8_t flags = h[3];
        const uint8_t os = h[9];
        Header.UnixTime = Get32(h + 4);
        int32_t keyMode = 0;
        if (flags & GzFlagExtra) {
            uint8_t x[16];
            ReadExactly(AStream, x, 2);
            int64_t remaining = Get16(x);
            // For an encrypted copy of ours remaining runs 26, 22, 6, 2, 0. One to three bytes
            // left over cannot hold another sub-field head and are skipped after the loop.
            while (remaining >= 4) {
                ReadExactly(AStream, x, 4);
                const uint16_t id = Get16(x);
                const int64_t length = Get16(x + 2);
                remaining -= 4;
                if (length > remaining) return errRead;  // a sub-field beyond the extra field
                // Id and length must both fit; a foreign sub-field that shares the id but has
                // another length is skipped like an unknown one.
                if (id == GzSizesId && length == 16) {
                    ReadExactly(AStream, x, 16);
                    // A stored value of 2^63 or more turns negative here and is refused by the
                    // size check at the end.
                    Header.CSize = static_cast<int64_t>(Get64(x));
                    Header.USize = static_cast<int64_t>(Get64(x + 8));
                    Header.SizesStored = true;
                } else if (id == GzKeyModeId && length == 2) {
                    ReadExactly(AStream, x, 2);
                    keyMode = Get16(x);
                } else {
                    AStream.Seek(length, TSeekOrigin::soCurrent);
                }
                remaining -= length;
            }
            if (remaining > 0) AStream.Seek(remaining, TSeekOrigin::soCurrent);
        }
        QByteArray name;
        // Name, comment and header CRC follow the extra field in this fixed order, so each one
        // present must be consumed to arrive at the data.
        if (flags & GzFlagName) name = ReadZeroTerminated(AStream, 0x10000);
        if (flags & 0x10) ReadZeroTerminated(AStream, 0x100000);  // comment
        if (flags & 0x02) AStream.Seek(2, TSeekOrigin::soCurrent);  // header CRC
        // The flag decides, not the sub-field: a key mode stored without the encrypted flag is
        // ignored.
        Header.KeyMode = (flags & GzFlagEncrypted) ? keyMode : -1;
        // Bytes of a name that are not UTF-8 are kept (see GzHeaderBytes).
        if (os != 0) DecodeFileName(name, Header.Name);
        else Header.Name = AnsiToName(name);

        const int64_t position = AStream.Position();
        const int64_t size = AStream.Size();
        if (position + 8 > size) return errRead;  // no room for the trailer
        // What lies between header and the 8-byte trailer. A plain copy named "a.txt" has a header
        // of 32 + 6 = 38 bytes, so a file of 1000 bytes gives 1000 - 38 - 8 = 954.
        if (Header.CSize == 0) Header.CSize = size - position - 8;
        // An empty source also arrives here and reads 0 again. The trailer holds the size modulo
        // 2^32 only, so a 5 GiB source without stored sizes shows as 1 GiB.
        if (Header.USize == 0) {
            uint8_t isize[4];
            AStream.SetPosition(size - 4);
            ReadExactly(AStream, isize, 4);
            Header.USize = Get32(isize);
            // Back to the first data byte, where callers expect the stream.
            AStream.SetPosition(position);
        }
        // Sizes a copy cannot have are damage, not data.
        if (Header.CSize < 0 || Header.USize < 0 || Header.CSize > size - position) return errRead;
    } catch (const std::exception&) {
        // Fields read before the failure stay in Header, so its contents count only when the
        // result is 0.
        return errRead;
    }
    return 0;
}

// The outputs are assigned on failure too, so the caller's earlier values do not survive.
EngineError ReadGzHeader(TStream& AStream, QString& Name, uint32_t& UnixTime, int32_t& KeyMode, int64_t& CSize,
                         int64_t& USize)
{
    TGzHeader h;
    const EngineError code = ReadGzHeaderEx(AStream, h);
    Name = h.Name;
    UnixTime = h.UnixTime;
    KeyMode = h.KeyMode;
    CSize = h.CSize;
    USize = h.USize;
    return code;
}

bool ReadGzFileInfo(TStream& AStream, TGzFileInfo& Info)
{
    Info.Count = 1;
    Info.Attr = 0xFFFF;
    Info.UnixTime = static_cast<uint32_t>(std::clamp<int64_t>(FileTimeToUnixTime(CurrentFileTime()), 0, 0xFFFFFFFF));
    if (ReadGzHeader(AStream, Info.Filename, Info.UnixTime, Info.EncMode, Info.CSize, Info.USize) != 0) return false;
    // Key mode 0, the encrypted flag without a key mode sub-field, counts as encrypted as well.
    Info.Encrypted = Info.EncMode >= 0;
    return true;
}

bool GetGzFileInfo(const QString& FileName, TGzFileInfo& Info)
{
    TExtFileStream stream(AddLongPathPrefix(FileName), fmOpenRead | fmShareDenyNone);
    if (!ReadGzFileInfo(stream, Info)) return false;
    const int attr = FileGetAttr(AddLongPathPrefix(FileName), false);
    // A negative result means the attributes could not be had; that does not fail the call, since
    // the header was read.
    Info.Attr = attr < 0 ? 0xFFFF : static_cast<uint16_t>(attr & 0xFFFF);
    return true;
}

// ---------------------------------------------------------------------------

QByteArray EncHeaderBytes(int32_t AKeyMode, uint32_t AUnixTime, uint16_t AAttr)
{
    QByteArray b("KWE", 3);
    // Key mode 1 gives 0x4B and key mode 3 gives 0x5B. ReadEncFileHeader masks with 0xE6, which
    // drops the two key mode bits and the 0x01 bit, so each of these compares as 0x42.
    b.append(static_cast<char>(0x42 | ((AKeyMode & 3) << 3) | 0x01));
    Put32(b, AUnixTime);
    Put16(b, AAttr);
    return b;
}

bool ReadEncFileHeader(TStream& AStream, uint8_t& KeyMode, TEncFileHeader& Header)
{
    Header = TEncFileHeader();
    try {
        uint8_t h[EncHeaderSize];
        AStream.SetPosition(0);
        // Only 4 bytes at first, because the flags in the fourth tell whether time and attributes
        // follow. A file shorter than that gives false, not a bare stream.
        ReadExactly(AStream, h, 4);
        KeyMode = static_cast<uint8_t>((h[3] >> 3) & 3);
        if (h[0] != 'K' || h[1] != 'W' || h[2] != 'E' || (h[3] & 0xE6) != 0x42) {
            // No header: the file is a bare AES stream.
            KeyMode = 0;
            AStream.SetPosition(0);
            return true;
        }
        std::copy(h, h + 3, Header.Magic);
        Header.Flags = h[3];
        if (h[3] & 0x01) {
            ReadExactly(AStream, h + 4, 6);
            Header.Time = Get32(h + 4);
            Header.Attr = Get16(h + 8);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool GetEncFileInfo(const QString& FileName, TGzFileInfo& Info)
{
    TExtFileStream stream(AddLongPathPrefix(FileName), fmOpenRead | fmShareDenyNone);
    uint8_t keyMode = 0;
    TEncFileHeader header;
    // Key mode 0 stands for a bare AES stream, whose salt length is not known from the file, so no
    // size can be worked out.
    if (!ReadEncFileHeader(stream, keyMode, header) || keyMode == 0) return false;
    // After the header (4 or 10 bytes): salt, verifier, data, code. A file
    // too short for them is damaged and has no size to give.
    const int64_t size = stream.Size() - stream.Position() - TEncryption::SaltLength(keyMode) -
                         TEncryption::VerifierSize - TEncryption::CodeSize;
    if (size < 0) return false;
    Info.UnixTime = header.Time;
    Info.Attr = header.Attr;
    Info.USize = size;
    return true;
}

// ---------------------------------------------------------------------------

TSingleZipEntry SingleZipEntryFor(const QString& fileName, int64_t size, uint32_t dosTime, uint32_t attr,
                                  int32_t keyMode, bool compress, uint16_t unixMode, int64_t modTime)
{
    TSingleZipEntry e;
    bool utf8 = false;
    e.Name = EncodeZipName(ZipEntryNameFromPath(fileName, false), utf8);
    // Must follow the EncodeZipName call, which sets utf8.
    e.Flags = 0x80 | (utf8 ? zfUtf8 : 0);
    // Decided from the source's size, since the compressed size is not known yet. The 16 MiB below
    // 4 GiB leave room for data that grows when it is packed or encrypted.
    e.Zip64 = size > SingleZip64Threshold;
    e.DosTime = dosTime;
    // A regular file with mode 0644 (0x81A4) and attributes 0x20 gives 0x81A40020.
    e.ExternalAttr = (attr & 0xFFFF) | (static_cast<uint32_t>(unixMode) << 16);
    e.ModTime = modTime;
    if (keyMode >= 0) {
        e.Version = 51;
        e.Flags |= 0x01;
        // 99 only says that the data is AES encrypted; the method used before encryption goes into
        // the AES extra record.
        e.Method = 99;
        e.Aes = true;
        // 19 bytes give AE-2, 20 bytes AE-1. The CRC of so short a source would give away too much
        // of its content.
        e.AesVersion = size < AesCrcThreshold ? 2 : 1;
        e.AesStrength = static_cast<uint8_t>(keyMode);
        // The compress argument has no effect on an encrypted entry.
        e.AesMethod = size > 0 ? 8 : 0;
    } else {
        e.Version = e.Zip64 ? 45 : 20;
        if (size > 0 && compress) {
            e.Method = 8;
            e.Flags |= 0x02;
        }
    }
    return e;
}

QByteArray ZipLocalHeaderBytes(const TSingleZipEntry& e)
{
    QByteArray extra;
    // Both sizes are written whatever their values, so the header's length does not depend on
    // them. It can be built again with the final sizes and CRC and still cover the same bytes.
    if (e.Zip64) {
        Put16(extra, Zip64ExtraId);
        Put16(extra, 16);
        // The Zip64 record holds the uncompressed size first, the reverse of the order in the
        // fixed header below.
        Put64(extra, static_cast<uint64_t>(e.USize));
        Put64(extra, static_cast<uint64_t>(e.CSize));
    }
    if (e.Aes) extra += AesExtra(e);
    extra += ZipTimeExtra(e.ModTime);

    QByteArray b;
    Put32(b, LocalHeaderSignature);
    Put16(b, e.Version);
    Put16(b, e.Flags);
    Put16(b, e.Method);
    Put32(b, e.DosTime);
    Put32(b, e.Crc);
    Put32(b, e.Zip64 ? Max32 : static_cast<uint32_t>(e.CSize));
    Put32(b, e.Zip64 ? Max32 : static_cast<uint32_t>(e.USize));
    Put16(b, static_cast<uint32_t>(e.Name.size()));
    Put16(b, static_cast<uint32_t>(extra.size()));
    return b + e.Name + extra;
}

QByteArray ZipCentralHeaderBytes(const TSingleZipEntry& e)
{
    // A size that does not fit moves into the Zip64 record; 0xFFFFFFFF
    // itself is the mark readers look for, so it moves too.
    const bool bigU = e.USize >= static_cast<int64_t>(Max32);
    const bool bigC = e.CSize >= static_cast<int64_t>(Max32);
    QByteArray extra;
    if (e.Zip64) {
        Put16(extra, Zip64ExtraId);
        // Unlike the local header, only the sizes marked 0xFFFFFFFF below go in. A 5 GiB source
        // packed to 1 GiB gives length 8 with the uncompressed size alone.
        Put16(extra, 8 * ((bigU ? 1 : 0) + (bigC ? 1 : 0)));
        if (bigU) Put64(extra, static_cast<uint64_t>(e.USize));
        if (bigC) Put64(extra, static_cast<uint64_t>(e.CSize));
    }
    if (e.Aes) extra += AesExtra(e);
    extra += ZipTimeExtra(e.ModTime);

    QByteArray b;
    Put32(b, CentralHeaderSignature);
    // The high byte 3 names Unix as the host, which lets tools take the high word of the external
    // attributes as a Unix mode. Version 20 gives 0x0314.
    Put16(b, static_cast<uint16_t>((3u << 8) | (e.Version & 0xFFu)));  // made on Unix
    Put16(b, e.Version);
    Put16(b, e.Flags);
    Put16(b, e.Method);
    Put32(b, e.DosTime);
    Put32(b, e.Crc);
    Put32(b, bigC ? Max32 : static_cast<uint32_t>(e.CSize));
    Put32(b, bigU ? Max32 : static_cast<uint32_t>(e.USize));
    Put16(b, static_cast<uint32_t>(e.Name.size()));
    Put16(b, static_cast<uint32_t>(extra.size()));
    Put16(b, 0);  // comment
    Put16(b, 0);  // disk
    Put16(b, 0);  // internal attributes
    Put32(b, e.ExternalAttr);
    // The single entry's local header opens the file.
    Put32(b, 0);  // local header offset
    return b + e.Name + extra;
}

QByteArray ZipEndRecordsBytes(int64_t DirOffset, int64_t DirSize)
{
    QByteArray b;
    const int64_t dirEnd = DirOffset + DirSize;
    const bool zip64 = dirEnd > static_cast<int64_t>(Max32);
    if (zip64) {
        Put32(b, Zip64EndSignature);
        // The bytes of this record after the length field itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        Put64(b, 44);
        Put16(b, 45);
        Put16(b, 45);
        Put32(b, 0);
        Put32(b, 0);
        Put64(b, 1);
        Put64(b, 1);
        Put64(b, static_cast<uint64_t>(DirSize));
        Put64(b, static_cast<uint64_t>(DirOffset));
        Put32(b, Zip64LocatorSignature);
        Put32(b, 0);
        // The Zip64 end record is the first thing in these bytes, so they must be written directly
        // behind the central directory for this offset to be right.
        Put64(b, static_cast<uint64_t>(dirEnd));
        Put32(b, 1);
    }
    Put32(b, EndSignature);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, DirSize >= static_cast<int64_t>(Max32) ? Max32 : static_cast<uint32_t>(DirSize));
    // 0xFFFFFFFF sends readers to the Zip64 record for the real offset.
    Put32(b, zip64 ? Max32 : static_cast<uint32_t>(DirOffset));
    Put16(b, 0);
    return b;
}

bool ReadSingleZipLocalHeader(TStream& AStream, TZipLocalHeader& Info)
{
    Info = TZipLocalHeader();
    try {
        uint8_t h[30];
        ReadExactly(AStream, h, 30);
        if (Get32(h) != LocalHeaderSignature) return false;
        Info.Flag = Get16(h + 6);
        Info.Method = Get16(h + 8);
        Info.TimeStamp = Get32(h + 10);
        Info.Crc = Get32(h + 14);
        // The raw 32-bit values are kept apart because the Zip64 step below has to test them for
        // the 0xFFFFFFFF mark.
        const uint32_t csize = Get32(h + 18);
        const uint32_t usize = Get32(h + 22);
        Info.CSize = csize;
        Info.USize = usize;
        const uint16_t nameLength = Get16(h + 26);
        const uint16_t extraLength = Get16(h + 28);

        QByteArray name(nameLength, Qt::Uninitialized);
        ReadExactly(AStream, name.data(), nameLength);
        QByteArray extra(extraLength, Qt::Uninitialized);
        // Leaves the stream at the entry's first data byte; everything after this works on the
        // bytes in memory.
        ReadExactly(AStream, extra.data(), extraLength);
        // The entry's name by the same rules as every zip read: a backslash
        // that one of our names holds comes back as that character.
        ZipNameToPath(DecodeZipName(name, (Info.Flag & 0x0800) != 0, extra), Info.Filename);

        const auto* p = reinterpret_cast<const uint8_t*>(extra.constData());
        int pos = 0;
        while (extraLength - pos >= 4) {
            const uint16_t id = Get16(p + pos);
            const int size = Get16(p + pos + 2);
            pos += 4;
            // A record that claims more than is left ends the walk, but the header is still
            // accepted with what was found before it.
            if (size > extraLength - pos) break;
            const uint8_t* data = p + pos;
            if (id == Zip64ExtraId) {
                // The record holds only marked sizes, the uncompressed one first. With both marked
                // the compressed size is at offset 8, with it alone at offset 0.
                int used = 0;
                if (usize == Max32 && size - used >= 8) {
                    Info.USize = static_cast<int64_t>(Get64(data + used));
                    used += 8;
                }
                if (csize == Max32 && size - used >= 8) Info.CSize = static_cast<int64_t>(Get64(data + used));
            } else if (id == AesExtraId && size >= 7) {
                Info.KeyMode = data[4];
                Info.AesMethod = Get16(data + 5);
            }
            pos += size;
        }
        Info.ModTime = ZipExtraTime(extra);
        // A 64-bit size of 2^63 or more has turned negative by now and cannot be real.
        if (Info.CSize < 0 || Info.USize < 0) return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace corvasta
