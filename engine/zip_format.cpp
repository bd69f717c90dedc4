/*
 * Builds and parses the byte records of the zip format (local and central headers, extra records,
 * end records) and converts entry names, times and modes to and from their stored forms. The
 * builders append little-endian fields to a byte array that the caller writes. The parsers check
 * lengths before they step forward, and ReadZipEndRecords compares the counts and offsets it finds
 * with each other and the file size. Names take two steps: between a path and zip text with "/"
 * separators, and between that text and bytes, where the UTF-8 flag and the host decide the
 * reading.
 */
#include "engine/zip_format.h"

#include "engine/name_code.h"
#include "foundation/file_times.h"
#include "platform/posix_file.h"

#include <QStringList>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

namespace corvasta {

// Overwrites bytes in place, so b must already reach offset + 4. 0x01020304 is stored as 04 03 02
// 01.
void SetLE32(QByteArray& b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ESize is written as the field holds it and must count the bytes after the first four: version 2,
// vendor 2, mode 1, method 2, together 7.
QByteArray TPKExtraEncField::Bytes() const
{
    QByteArray b;
    PutLE16(b, Tag);
    PutLE16(b, ESize);
    PutLE16(b, Version);
    PutLE16(b, Vendor);
    b.append(static_cast<char>(Mode));
    PutLE16(b, Method);
    return b;
}

// The size field leaves out the 4-byte record header: two values give 16 in it and 20 bytes in
// all. The values carry no labels, so their order must be the one the format sets for the header
// fields they replace.
QByteArray Zip64Extra(std::initializer_list<uint64_t> values)
{
    QByteArray b;
    PutLE16(b, ZipTagZip64);
    PutLE16(b, static_cast<uint16_t>(8 * values.size()));
    for (uint64_t v : values) PutLE64(b, v);
    return b;
}

QByteArray EncryptedNameExtra(const QByteArray& encrypted)
{
    QByteArray b;
    PutLE16(b, ZipTagEncryptedName);
    // The size field has 16 bits, so encrypted must not be longer than 65535 bytes.
    PutLE16(b, static_cast<uint16_t>(encrypted.size()));
    return b + encrypted;
}

// Calls visit for each whole record. A record that claims more bytes than are left ends the walk,
// but those before it have been visited. A tail under 4 bytes is ignored: 12 bytes with one record
// of size 5 leave 3. The data pointer points into extra and is good only as long as that array is
// unchanged.
void WalkZipExtra(const QByteArray& extra, const std::function<void(uint16_t, const char*, int)>& visit)
{
    int pos = 0;
    while (extra.size() - pos >= 4) {
        const uint16_t tag = GetLE16(extra.constData() + pos);
        const int size = GetLE16(extra.constData() + pos + 2);
        pos += 4;
        if (size > extra.size() - pos) break;
        visit(tag, extra.constData() + pos, size);
        pos += size;
    }
}

namespace {
// File time of 1970-01-01 00:00 UTC.
constexpr int64_t UnixEpochFileTime = 116444736000000000;
}  // namespace

QByteArray ZipTimeExtra(int64_t fileTime)
{
    QByteArray b;
    if (fileTime == 0) return b;
    const int64_t since = fileTime - UnixEpochFileTime;
    // Rounds down, where C++ division rounds towards zero: half a second before 1970 gives 0 - 1 =
    // -1. Without the correction it would be stored as second 0.
    const int64_t seconds = since / FileTimePerSecond - (since % FileTimePerSecond < 0 ? 1 : 0);
    // The short record holds an unsigned 32-bit second count and loses the fraction. Times outside
    // that range take the longer record below, which keeps the full file time.
    if (seconds >= 0 && seconds <= ZipMax32) {
        PutLE16(b, ZipTagExtTime);
        PutLE16(b, 5);
        b.append(char(1));  // the last-write time alone
        PutLE32(b, static_cast<uint32_t>(seconds));
        return b;
    }
    PutLE16(b, ZipTagNtfs);
    // 32 = 4 reserved bytes + 4 for the attribute's tag and size + 24 for three times of 8 bytes.
    PutLE16(b, 32);
    PutLE32(b, 0);  // reserved
    PutLE16(b, 1);  // the attribute of the three times
    PutLE16(b, 24);
    // All three times (write, access, creation) get the one time that is known.
    for (int i = 0; i < 3; ++i) PutLE64(b, static_cast<uint64_t>(fileTime));
    return b;
}

// Collects both kinds of time and prefers the NTFS one, which is finer than a second. Of several
// records of one kind the last usable one wins.
int64_t ZipExtraTime(const QByteArray& extra)
{
    int64_t ntfs = 0;
    int64_t extended = 0;
    WalkZipExtra(extra, [&](uint16_t tag, const char* data, int size) {
        // Five bytes are the flags and one time; with bit 0 set the last-write time comes first.
        if (tag == ZipTagExtTime && size >= 5 && (data[0] & 1)) {
            extended = UnixEpochFileTime + static_cast<int64_t>(GetLE32(data + 1)) * FileTimePerSecond;
        } else if (tag == ZipTagNtfs) {
            // Starts behind the reserved 4 bytes; a record shorter than that makes size - pos
            // negative and the loop does not run. In a 32-byte record the attribute header is read
            // at 4 and its time at 8.
            for (int pos = 4; size - pos >= 4;) {
                const int tagOf = GetLE16(data + pos);
                const int length = GetLE16(data + pos + 2);
                pos += 4;
                if (length > size - pos) break;
                // A value past the signed range is no time: it stays none.
                if (tagOf == 1 && length >= 8 && GetLE64(data + pos) <= static_cast<uint64_t>(INT64_MAX))
                    ntfs = static_cast<int64_t>(GetLE64(data + pos));
                pos += length;
            }
        }
    });
    // The second 0 of an extended record still gives the epoch's file time, so 1970-01-01 is not
    // mistaken for no time.
    return ntfs != 0 ? ntfs : extended;
}

// The name and extra lengths are stored in 16 bits while the arrays are appended whole, so both
// must stay within 65535 bytes or the reader loses its place.
QByteArray ZipLocalHeaderBytes(const TZipHeaderFields& h, const QByteArray& name, const QByteArray& extra)
{
    QByteArray b;
    b.reserve(ZipLocalHeaderSize + name.size() + extra.size());
    PutLE32(b, ZipLocalHeaderSig);
    PutLE16(b, h.Version);
    PutLE16(b, h.Flags);
    PutLE16(b, h.Method);
    PutLE32(b, h.Time);
    PutLE32(b, h.Crc);
    PutLE32(b, h.CSize);
    PutLE32(b, h.USize);
    PutLE16(b, static_cast<uint16_t>(name.size()));
    PutLE16(b, static_cast<uint16_t>(extra.size()));
    return b + name + extra;
}

// Has the same 16-bit limit on name and extra. The host mark shares a field with the version:
// version 45 with a mode set is stored as 0x032D, and without a mode as 0x002D.
QByteArray ZipCentralHeaderBytes(const TZipHeaderFields& h, const QByteArray& name, const QByteArray& extra,
                                 uint16_t diskStart, uint32_t externalAttr, uint32_t offset)
{
    QByteArray b;
    b.reserve(ZipCentralHeaderSize + name.size() + extra.size());
    PutLE32(b, ZipCentralHeaderSig);
    // Made by: the same value; an entry that carries a Unix mode in the high
    // word of its external attributes is marked as made on Unix (host 3),
    // which is where readers look for the mode.
    PutLE16(b, static_cast<uint16_t>((externalAttr >> 16) != 0 ? (3u << 8) | (h.Version & 0xFFu) : h.Version));
    PutLE16(b, h.Version);
    PutLE16(b, h.Flags);
    PutLE16(b, h.Method);
    PutLE32(b, h.Time);
    PutLE32(b, h.Crc);
    PutLE32(b, h.CSize);
    PutLE32(b, h.USize);
    PutLE16(b, static_cast<uint16_t>(name.size()));
    PutLE16(b, static_cast<uint16_t>(extra.size()));
    PutLE16(b, 0);  // comment length
    PutLE16(b, diskStart);
    PutLE16(b, 0);  // internal attributes
    PutLE32(b, externalAttr);
    PutLE32(b, offset);
    return b + name + extra;
}

namespace {

// A short read counts as failure. Exceptions of the stream pass through to the caller.
bool ReadAt(TStream& s, int64_t pos, char* buffer, int64_t count)
{
    if (pos < 0) return false;
    if (s.Seek(pos, TSeekOrigin::soBeginning) != pos) return false;
    return s.Read(buffer, count) == count;
}

}  // namespace

// The end record is looked for only at its fixed distance from the end, so an archive with a
// comment behind it gives errZipSignature. info is untouched until that signature matches, but may
// be partly filled when a later check fails: use it only after a result of 0.
int ReadZipEndRecords(TStream& archive, TZipEndInfo& info)
{
    try {
        const int64_t size = archive.Size();
        if (size < ZipEndRecordSize) return errZipSignature;
        char end[ZipEndRecordSize];
        if (!ReadAt(archive, size - ZipEndRecordSize, end, ZipEndRecordSize)) return errRead;
        if (GetLE32(end) != ZipEndRecordSig) return errZipSignature;
        info = TZipEndInfo();
        info.ThisDisk = GetLE16(end + 4);
        info.DirDisk = GetLE16(end + 6);
        info.DiskEntries = GetLE16(end + 8);
        info.TotalEntries = GetLE16(end + 10);
        info.DirSize = GetLE32(end + 12);
        info.DirOffset = GetLE32(end + 16);
        int64_t dirEnd = size - ZipEndRecordSize;  // where the directory must end at the latest

        // A field at its maximum may mean that the true value stands in the Zip64 record, or be
        // the value itself; the locator decides.
        const bool wantsZip64 = info.DirOffset == ZipMax32 || info.DirSize == ZipMax32 || info.TotalEntries == 0xFFFF;
        if (wantsZip64 && size >= ZipEndRecordSize + Zip64LocatorSize) {
            char loc[Zip64LocatorSize];
            if (!ReadAt(archive, size - ZipEndRecordSize - Zip64LocatorSize, loc, Zip64LocatorSize)) return errRead;
            if (GetLE32(loc) == Zip64LocatorSig) {
                const uint64_t recOffset = GetLE64(loc + 8);
                // The last offset at which a whole record fits before the locator. The test is
                // made on unsigned values, so a huge offset cannot turn negative and pass.
                const int64_t limit = size - ZipEndRecordSize - Zip64LocatorSize - Zip64EndRecordSize;
                if (limit < 0 || recOffset > static_cast<uint64_t>(limit)) return errZipSignature;
                char rec[Zip64EndRecordSize];
                if (!ReadAt(archive, static_cast<int64_t>(recOffset), rec, Zip64EndRecordSize)) return errRead;
                if (GetLE32(rec) != Zip64EndRecordSig) return errZipSignature;
                const uint64_t diskEntries = GetLE64(rec + 24);
                const uint64_t total = GetLE64(rec + 32);
                const uint64_t dirSize = GetLE64(rec + 40);
                const uint64_t dirOffset = GetLE64(rec + 48);
                // Larger values would become negative in the signed fields of info.
                if (total > static_cast<uint64_t>(INT64_MAX) || dirSize > static_cast<uint64_t>(INT64_MAX)
                    || dirOffset > static_cast<uint64_t>(INT64_MAX) || diskEntries > total)
                    return errRead;
                info.ThisDisk = GetLE32(rec + 16);
                info.DirDisk = GetLE32(rec + 20);
                info.DiskEntries = static_cast<int64_t>(diskEntries);
                info.TotalEntries = static_cast<int64_t>(total);
                info.DirSize = static_cast<int64_t>(dirSize);
                info.DirOffset = static_cast<int64_t>(dirOffset);
                info.Zip64 = true;
                // The directory must now end before the Zip64 record, no longer just before the
                // end record.
                dirEnd = static_cast<int64_t>(recOffset);
            } else if (info.DirOffset == ZipMax32) {
                return errZipSignature;
            }
            // Without a locator the values stand as they are: an archive of
            // exactly 65,535 entries has 0xFFFF as a true count.
        } else if (wantsZip64 && info.DirOffset == ZipMax32) {
            return errZipSignature;
        }
        // Values no archive can have: more segments than can be named,
        // a directory that begins on a later disk than the last, more
        // entries than central headers fit into the directory.
        if (info.ThisDisk > static_cast<uint32_t>(ZipMaxSegments) || info.DirDisk > info.ThisDisk) return errRead;
        // Dividing avoids the overflow that multiplying a large count could cause. With 46-byte
        // headers, a directory of 100 bytes can hold at most 2 entries.
        if (info.TotalEntries > info.DirSize / ZipCentralHeaderSize) return errRead;
        // Only a directory that begins in this file can be measured against its size. The offset
        // is tested first, so the subtraction cannot go below 0.
        if (info.ThisDisk == info.DirDisk
            && (info.DirOffset > dirEnd || info.DirSize > dirEnd - info.DirOffset))
            return errRead;
        return 0;
    } catch (const std::exception&) {
        return errRead;
    }
}

// endPosition is where the returned bytes will be written: the Zip64 record begins there and the
// locator stores that offset, so writing them anywhere else breaks the link.
QByteArray ZipEndRecordBytes(uint32_t thisDisk, uint32_t dirDisk, int64_t diskEntries, int64_t totalEntries,
                             int64_t dirSize, int64_t dirOffset, int64_t endPosition)
{
    QByteArray b;
    const bool zip64 = endPosition > ZipMax32 || totalEntries > ZipMaxEntries16 || dirSize > ZipMax32;
    const bool manyEntries = totalEntries > ZipMaxEntries16;
    if (zip64) {
        PutLE32(b, Zip64EndRecordSig);
        // The size field does not count the signature (4) and itself (8), hence the 12.
        PutLE64(b, Zip64EndRecordSize - 12);
        PutLE16(b, ZipVersionZip64);
        PutLE16(b, ZipVersionZip64);
        PutLE32(b, thisDisk);
        PutLE32(b, dirDisk);
        PutLE64(b, static_cast<uint64_t>(diskEntries));
        PutLE64(b, static_cast<uint64_t>(totalEntries));
        PutLE64(b, static_cast<uint64_t>(dirSize));
        PutLE64(b, static_cast<uint64_t>(dirOffset));
        PutLE32(b, Zip64LocatorSig);
        PutLE32(b, thisDisk);
        PutLE64(b, static_cast<uint64_t>(endPosition));
        // The number of disks: they count from 0, so an unsplit archive stores 1.
        PutLE32(b, thisDisk + 1);
    }
    PutLE32(b, ZipEndRecordSig);
    PutLE16(b, zip64 ? 0xFFFF : static_cast<uint16_t>(thisDisk));
    PutLE16(b, zip64 ? 0xFFFF : static_cast<uint16_t>(dirDisk));
    // Both counts follow the total, so they are replaced together even if this disk holds few
    // entries.
    PutLE16(b, manyEntries ? 0xFFFF : static_cast<uint16_t>(diskEntries));
    PutLE16(b, manyEntries ? 0xFFFF : static_cast<uint16_t>(totalEntries));
    PutLE32(b, dirSize > ZipMax32 ? 0xFFFFFFFF : static_cast<uint32_t>(dirSize));
    // Set to the maximum whenever a Zip64 record is written, even for a small offset, because
    // ReadZipEndRecords looks for the locator only if a field is at its maximum.
    PutLE32(b, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dirOffset));
    PutLE16(b, 0);
    return b;
}

// Names ----------------------------------------------------------------------

namespace {

// A private-use character that stands for a backslash belonging to a file name, since readers take
// a plain backslash as a separator.
constexpr char16_t EscapedBackslash = 0xF05C;

}  // namespace

// Joins the parts anew, so leading, trailing and doubled slashes vanish: "/a//b" as a folder gives
// "a/b/". An empty path stays empty even for a folder. Parts such as ".." are kept; ZipNameToPath
// deals with them.
QString ZipEntryNameFromPath(const QString& relativePath, bool folder)
{
    QString name;
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!name.isEmpty()) name += QLatin1Char('/');
        QString p = part;
        p.replace(QLatin1Char('\\'), QChar(EscapedBackslash));
        name += p;
    }
    if (folder && !name.isEmpty()) name += QLatin1Char('/');
    return name;
}

// Makes a relative path and returns false if a ".." or a part with a null character was dropped,
// or if nothing is left. path holds the remaining parts even then: "..\a\b" gives "a/b" and false,
// "C:\x\" gives "x/" and true.
bool ZipNameToPath(const QString& name, QString& path)
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool folder = text.endsWith(QLatin1Char('/'));
    // A share part "//server/share/" goes as a whole.
    if (text.startsWith(QLatin1String("//"))) {
        // For "//srv/share/dir/f" skip goes from 2 to 6 to 12, which leaves "dir/f". A name that
        // ends before the second slash is found becomes empty, and so false.
        int skip = 2;
        for (int i = 0; i < 2 && skip >= 0; ++i) {
            const int next = text.indexOf(QLatin1Char('/'), skip);
            skip = next < 0 ? -1 : next + 1;
        }
        text = skip < 0 ? QString() : text.mid(skip);
    }
    // A drive part "C:".
    if (text.size() >= 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter()) text = text.mid(2);

    bool ok = true;
    QStringList kept;
    for (QString part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..") || part.contains(QChar(0))) {
            ok = false;
            continue;
        }
        // Done after the split, so that the restored backslash stays part of the name and does not
        // separate folders.
        part.replace(QChar(EscapedBackslash), QLatin1Char('\\'));
        kept.append(part);
    }
    path = kept.join(QLatin1Char('/'));
    if (folder && !path.isEmpty()) path += QLatin1Char('/');
    if (path.isEmpty()) ok = false;
    return ok;
}

// Entry record -------------------------------------------------------------

TPkHeader::TPkHeader(QByteArray Fn, QByteArray Eb, uint32_t Ec, uint16_t Al, uint32_t Ts, uint32_t Chk, uint16_t AA,
                     uint16_t AV, uint16_t AF, uint16_t AM, uint16_t EV, uint16_t ED, uint16_t EM, uint16_t SM,
                     int64_t Ofs, int64_t CSz, int64_t USz)
    : FName(std::move(Fn)),
      EBuffer(std::move(Eb)),
      ErrCode(Ec),
      TimeStamp(Ts),
      CRC(Chk),
      PkVersion(AV),
      GpFlag(AF),
      Attr(AA),
      CompMethod(AM),
      DirLength(Al),
      Segment(SM),
      EncMode(ED),
      EncVers(EV),
      EncMeth(EM),
      Offset(Ofs),
      CSize(CSz),
      USize(USz)
{
    // 0x10 is the DOS directory attribute; a closing slash counts too, for entries written without
    // it.
    IsDir = (Attr & 0x10) != 0 || FName.endsWith('/') || FName.endsWith('\\');
    Zip64 = Offset > ZipMax32 || CSize > ZipMax32 || USize > ZipMax32;
}

// Goes through the constructor so that Zip64 is worked out again for the new offset. EBuffer is
// left empty. UnixMode and ModTime are not constructor parameters and are copied by hand; another
// field of that kind has to be added here.
TPkHeader TPkHeader::Assign(const TPkHeader& APkHeader, int64_t Ofs)
{
    const TPkHeader& h = APkHeader;
    TPkHeader copy(h.FName, QByteArray(), h.ErrCode, h.DirLength, h.TimeStamp, h.CRC, h.Attr, h.PkVersion, h.GpFlag,
                   h.CompMethod, h.EncVers, h.EncMode, h.EncMeth, h.Segment, Ofs, h.CSize, h.USize);
    copy.UnixMode = h.UnixMode;
    copy.ModTime = h.ModTime;
    return copy;
}

int64_t TPkHeader::LastWriteUnixTime() const
{
    // A ModTime of 0 means none was recorded; the DOS time then serves, which is local and has
    // steps of two seconds.
    return ModTime != 0 ? FileTimeToUnixTime(ModTime) : FileDateToUnixTime(static_cast<int32_t>(TimeStamp));
}

EZipError::EZipError(const QString& ErrString, int32_t ErrCode, const QString& ASysErrMsg)
    : Exception(ErrString), ZipError(ErrCode | errActZip), SysErrorMsg(ASysErrMsg)
{
}

}  // namespace corvasta

namespace corvasta {

// Gives the file type and the twelve permission bits, together 16 bits: a regular file with 0644
// gives octal 100644. The result 0 means no mode, for a path that cannot be examined or is neither
// a file nor a folder.
uint16_t ZipUnixModeOf(const QString& path)
{
    TPosixStat st;
    if (PosixStat(path, true, st) != ERROR_SUCCESS || !(st.IsRegular() || st.IsDirectory())) return 0;
    return static_cast<uint16_t>(st.Mode & (S_IFMT | 07777));
}

QByteArray EncodeZipName(const QString& name, bool& utf8)
{
    // Entries are written as made on Unix (so that they can carry their
    // modes), and there a name without flag bit 11 is read as the bytes the
    // file system had: the OEM code would give other names. A name that was
    // not UTF-8 on disk is stored as the very bytes it had.
    utf8 = false;
    bool ascii = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            // These code units can stand for single bytes that were not valid UTF-8. If no raw
            // bytes come back, the scan goes on and the name is stored as UTF-8 with the flag.
            const QByteArray raw = EncodeFileName(name);
            if (!raw.isEmpty()) return raw;
        }
        if (c.unicode() >= 0x80) ascii = false;
    }
    // Plain ASCII has the same bytes in either reading, so the flag stays off.
    if (ascii) return name.toLatin1();
    utf8 = true;
    return name.toUtf8();
}

QString DecodeZipName(const QByteArray& bytes, bool utf8)
{
    // Some programs set the UTF-8 flag over whatever bytes the file system
    // gave them. Read as UTF-8 every byte that is not would become one and
    // the same replacement character, and different entries one name: those
    // bytes are kept as they are, so each entry keeps a name of its own.
    if (!utf8) return OemToName(bytes);
    QString text;
    DecodeFileName(bytes, text);
    return text;
}

// Tries the sources in order: a matching Unicode path record, then the host's file name bytes,
// then the plain decoding. With the UTF-8 flag set, the first two are skipped.
QString DecodeZipName(const QByteArray& bytes, bool utf8, const QByteArray& extra, int madeByHost)
{
    QString unicode;
    if (!utf8) {
        WalkZipExtra(extra, [&](uint16_t tag, const char* data, int size) {
            // Five bytes are the version, which must be 1, and a checksum. A record of just that
            // size gives an empty name, and the next source is tried.
            if (tag != ZipTagUnicodePath || size < 5 || data[0] != 1) return;
            const auto crc = static_cast<uint32_t>(
                crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<z_size_t>(bytes.size())));
            // The checksum is that of the header's name, so a record left behind after the entry
            // was renamed no longer matches and is ignored.
            if (GetLE32(data + 1) == crc) unicode = QString::fromUtf8(data + 5, size - 5);
        });
    }
    if (!unicode.isEmpty()) return unicode;
    // Host 3 is Unix and 19 is macOS.
    if (!utf8 && (madeByHost == 3 || madeByHost == 19)) {
        // The bytes of a Unix file name: valid UTF-8 is read as its text,
        // other bytes are kept so that the file gets its name back.
        QString text;
        DecodeFileName(bytes, text);
        return text;
    }
    return DecodeZipName(bytes, utf8);
}

}  // namespace corvasta
