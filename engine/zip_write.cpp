/*
 * Builds a zip archive entry by entry, in one file or split into segments, and closes it with the
 * central directory. A file's local header goes out first, before CRC-32 and sizes are known; a
 * worker then writes the data, and the header is filled in afterwards. Each finished entry is
 * recorded in FileList, which WriteDirectory turns into directory records and Verify uses to read
 * the data back. The names_ set mirrors that list for the duplicate test, while FStream and
 * FCurSeg tell which segment is open. Methods that depend on the list or the write position call
 * DrainAhead first, and WriteDirectory has to follow the last entry.
 */
#include "engine/zip_write.h"
#include "engine/zip_write_parts.h"

#include "engine/copy_error_msg.h"
#include "engine/deflate_pool.h"
#include "engine/name_code.h"
#include "engine/zip_archive_files.h"
#include "engine/zip_threads.h"
#include "foundation/drive_info.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_search.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/program_folders.h"
#include "foundation/safe_format.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace corvasta {

namespace zip_write_parts {

// The program's own exceptions keep their text as a QString, which is taken unchanged; others
// offer only what(), read here in the local 8-bit encoding.
QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return QString::fromLocal8Bit(e.what());
}

uint32_t DosTime(FILETIME utc)
{
    // A time that DOS format cannot hold comes back as -1 and is stored as 0xFFFFFFFF, the value
    // the extraction treats as no valid time.
    const int32_t date = FileTimeToLocalFileDate(utc);
    return date == -1 ? 0xFFFFFFFF : static_cast<uint32_t>(date);
}

QString DuplicateText(const QString& name)
{
    return SafeFormat(Tr("The archive already holds an entry \"%s\""), name);
}

QString EntryNumber(size_t count)
{
    // The name shown in place of an encrypted one: one more than the given count, as eight hex
    // digits. A count of 0 gives 00000001 and 255 gives 00000100.
    return SafeFormat(QStringLiteral("%.8x"), static_cast<uint32_t>(count + 1));
}

}  // namespace zip_write_parts

using namespace zip_write_parts;

namespace {

// Reads through to another stream (held with it) and keeps the CRC-32 of
// what passed.
class TCrcReadStream : public TStream {
public:
    // The members are initialised in the order of their declaration, so held_ already owns the
    // stream when inner_ is bound to it. The pointer must not be null.
    explicit TCrcReadStream(std::shared_ptr<TStream> inner) : held_(std::move(inner)), inner_(*held_) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t got = inner_.Read(buffer, count);
        if (got > 0) {
            // Covers the bytes that really arrived, which can be fewer than asked for.
            crc_ = static_cast<uint32_t>(crc32_z(crc_, static_cast<const Bytef*>(buffer), static_cast<z_size_t>(got)));
            total_ += got;
        }
        return got;
    }
    int64_t Write(const void*, int64_t) override { throw EWriteError(QStringLiteral("read-only"), ERROR_ACCESS_DENIED); }
    // Goes straight through and leaves crc_ and total_ alone, so they describe the file only if it
    // is read once from front to back. PlaceStagedEntry rewinds before its first read.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
    int64_t Size() override { return inner_.Size(); }
    uint32_t Crc() const { return crc_; }
    int64_t Total() const { return total_; }

private:
    std::shared_ptr<TStream> held_;
    TStream& inner_;
    uint32_t crc_ = 0;
    int64_t total_ = 0;
};

// A staging file with a name of its own that is gone once it is closed.
std::unique_ptr<TStream> CreateStagingFile(const QString& dir, QString& message)
{
    int fd = -1;
    QString path;
    SysError err = PosixCreateTempFile(dir.isEmpty() ? GetProgramTempDir() : dir, QStringLiteral("zip"), fd, path);
    // A null result comes with its reason in message, which the caller passes on as the entry's
    // error text.
    if (err != ERROR_SUCCESS) {
        message = FormatSysError(err);
        return nullptr;
    }
    // The descriptor made with the name is the file: the name opened again
    // could be a file put in its place meanwhile. Readable by nobody else.
    PosixChmodFd(fd, 0600);
    // On POSIX the file lives on without a name until its last descriptor is closed, so nothing is
    // left behind even when the program dies.
    PosixUnlink(path);
    return std::make_unique<TExtFileStream>(path, TExtFileStream::TOpenHandle{fd});
}

// An archive being written is the owner's alone: what it will hold may be
// private, and whether it is is known only at its end.
void MakePrivate(TExtFileStream& stream)
{
    PosixChmodFd(stream.Handle(), 0600);
}

// Acts on each finished segment of the archive, then on the archive itself
// (segment -1), until one fails: the first error, with the name it was
// for in failed.
SysError ForEachZipPart(const QString& zipName, int segments,
                        const std::function<SysError(const QString& part, int segment)>& act, QString& failed)
{
    SysError err = ERROR_SUCCESS;
    // The name is put into failed before the action runs, so it fits the error that ends the loop.
    // With two segments the order is 0, 1, then the archive; after a failed segment the archive's
    // own file is still untouched.
    for (int i = 0; i < segments && err == ERROR_SUCCESS; ++i) {
        failed = ZipSegmentName(zipName, i);
        err = act(failed, i);
    }
    if (err == ERROR_SUCCESS) {
        failed = zipName;
        // The action gets the path with the long-path prefix, while failed keeps the plain name
        // for messages.
        err = act(AddLongPathPrefix(zipName), -1);
    }
    return err;
}

}  // namespace

TZipWrite::TZipWrite(const QString& ZipName, const QString& BasicDirectory, int64_t AMaxSize,
                     const QByteArray& Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, Password, AKeyMode, ABufSize)
{
    FBaseDir = AddPathDelimiter(BasicDirectory);
    CreateArchive(AMaxSize);
}

// A maximum size of 0 means an undivided archive: CheckSegment then answers false and NewSegment
// does nothing.
TZipWrite::TZipWrite(const QString& ZipName, const QString& BasicDirectory, const QByteArray& Password, int AKeyMode,
                     int ABufSize)
    : TZipWrite(ZipName, BasicDirectory, 0, Password, AKeyMode, ABufSize)
{
}

TZipWrite::~TZipWrite()
{
    // The deflate workers own their chunks too: nothing to wait for.
    for (auto& e : ahead_) e->Drop();
}

void TZipWrite::CreateArchive(int64_t AMaxSize)
{
    // Held as a function so that it can be replaced; NewSegment takes an empty one as an unknown
    // amount.
    FreeSpace = [](const QString& path) { return GetDiskFreeBytes(path); };
    fMaxSize = AMaxSize;
    try {
        FStream = std::make_unique<TZipStream>(AddLongPathPrefix(ZName), fmCreate);
        TPosixStat st;
        // Read before MakePrivate narrows the file to 0600. ArchiveMode starts from these bits, so
        // reading them later would lose what the file was created with.
        if (PosixStatFd(FStream->Handle(), st) == ERROR_SUCCESS) createdMode_ = st.Mode & 0777;
        MakePrivate(*FStream);
        if (fMaxSize >= 1) {
            QByteArray marker;
            // A split archive starts with this four-byte marker, so its first entry begins at
            // offset 4. NewSegment does not write it again.
            PutLE32(marker, ZipSplitMarker);
            FStream->WriteBuffer(marker.constData(), marker.size());
        }
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        throw EZipError(SafeFormat(Tr("Error creating \"%s\""), ZName), EngineCode(errError, errCreate),
                        own ? own->Message() : QString::fromLocal8Bit(e.what()));
    }
}

void TZipWrite::SetTempDir(const QString& dir)
{
    // A folder that is empty or does not exist is not an error; the program's temporary folder
    // takes its place.
    if (!dir.isEmpty() && XlDirectoryExists(dir)) fZipTmpDir = AddPathDelimiter(dir);
    else fZipTmpDir = GetProgramTempDir();
}

QString TZipWrite::RelativeName(const QString& path) const
{
    return MakeRelativePath(FBaseDir, path);
}

bool TZipWrite::CheckSegment(int64_t ASpace)
{
    // A block that ends exactly at the limit still fits: with a maximum of 1000 and position 900,
    // 100 bytes stay in this segment and 101 ask for a new one.
    return fMaxSize > 0 && FStream && FStream->Position() + ASpace > fMaxSize;
}

// The file being written carries the archive's own name. When full, it is renamed to its segment
// name and a new file is started under the archive's name, so the last segment ends up with that
// name. Returns 0 or an error number, and callers must fetch Archive() again afterwards, since the
// stream is a new one.
int TZipWrite::NewSegment()
{
    if (fMaxSize <= 0) return 0;
    if (FStream) {
        // The full segment has to be closed before its file is renamed and the name used again.
        FStream->Close();
        FStream.reset();
    }
    // The free space is checked on every volume, whatever kind of path.
    if (OnFullDisk) {
        // An unknown amount (-1) also counts as too little and asks OnFullDisk. A true answer ends
        // with errDiskFull, a false one goes on.
        const int64_t free = FreeSpace ? FreeSpace(ZName) : -1;
        if (free <= fMaxSize && OnFullDisk()) return errDiskFull;
    }
    const QString segment = ZipSegmentName(ZName, FCurSeg);
    // A file already standing under the segment's name is removed to make room for the rename.
    if (XlDeleteFileIfExists(segment, false) != ERROR_SUCCESS) return errNewSegment;
    if (XlMoveFile(AddLongPathPrefix(ZName), segment) != ERROR_SUCCESS) return errNewSegment;
    try {
        FStream = std::make_unique<TZipStream>(AddLongPathPrefix(ZName), fmCreate);
        MakePrivate(*FStream);
    } catch (const std::exception&) {
        return errNewSegment;
    }
    // Raised only once the new file is open. FCurSeg counts from 0, so it is both the index of the
    // segment being written and the number of finished ones.
    ++FCurSeg;
    FNumSeg = FCurSeg;
    return 0;
}

bool TZipWrite::EncryptName(const QByteArray& name, QByteArray& encrypted)
{
    // False makes the caller keep the readable name in the header and leave zfEncryptedName unset.
    if (name.isEmpty() || !FEncryption) return false;
    QByteArray plain;
    // The plain text is a two-byte length, the name, and random printable characters up to 31 name
    // bytes, so short names all give the same size. A 5-byte name gets 26 fill characters, 33
    // bytes in all; a 40-byte name gets none and gives 42. The length tells a reader where the
    // name ends.
    PutLE16(plain, static_cast<uint16_t>(name.size()));
    plain += name;
    for (int i = static_cast<int>(name.size()); i < 31; ++i)
        plain.append(static_cast<char>(33 + QRandomGenerator::global()->bounded(64)));
    TMemoryStream source(plain);
    TMemoryStream dest;
    if (!FEncryption->EncryptStream(source, dest, false)) return false;
    encrypted = dest.Data();
    return true;
}

bool TZipWrite::HasEntry(const QString& FileName, bool folder) const
{
    // Compares in the form names have inside the archive, the same one AddName stores, so
    // different spellings of one path meet.
    const QString key = ZipEntryNameFromPath(FileName, folder);
    if (names_.contains(key)) return true;
    // Only files are looked up among the entries prepared ahead. One that failed does not block
    // its name.
    if (folder) return false;
    for (const auto& e : ahead_)
        if (e->Code == 0 && e->Key == key) return true;
    return false;
}

void TZipWrite::AddName(const QString& name, bool folder)
{
    const QString key = ZipEntryNameFromPath(name, folder);
    // Most names are their own key: the list's copy is shared then.
    names_.insert(key == name ? name : key);
}

void TZipWrite::RaiseDuplicate(const char* pattern, const QString& name)
{
    // The duplicate test comes before any byte of the entry is written, so this is not a write
    // failure in the sense of RaiseAdd.
    FErrorFlag = false;
    throw EZipError(SafeFormat(Tr(pattern), ZName), EngineCode(errError, errExists), DuplicateText(name));
}

void TZipWrite::RaiseAdd(const char* pattern, int number, const QString& message)
{
    // Set only when the archive itself could not be written. A source that cannot be read or a
    // cancel clears it.
    FErrorFlag = number == errWrite || number == errDiskFull;
    // This method does not return. Callers rely on that and go on after it as if the failure could
    // not get past.
    throw EZipError(SafeFormat(Tr(pattern), ZName), errError | number, message);
}

// ---------------------------------------------------------------------------

void TZipWrite::AddDir(const QString& DirName)
{
    if (!XlDirectoryExists(DirName, false)) return;
    const QString relative = RelativeName(ExcludeTrailingPathDelimiter(DirName));
    // A folder whose relative name is empty or still a full path gets no entry, and no error
    // either.
    if (relative.isEmpty() || IsFullPath(relative)) return;
    AddDir(DirName, relative);
}

void TZipWrite::AddDir(const QString& DirName, const QString& EntryName)
{
    // Comes before the duplicate test and the offset, so both take the entries prepared ahead into
    // account.
    DrainAhead();
    const QString relative = ExcludeTrailingPathDelimiter(EntryName);
    if (relative.isEmpty() || IsFullPath(relative) || !XlDirectoryExists(DirName, false)) return;
    // A folder entry holds no data: one of the same name is all it takes.
    if (HasEntry(relative, true)) return;
    bool utf8 = false;
    QByteArray name = EncodeZipName(ZipEntryNameFromPath(relative, true), utf8);
    uint16_t flags = utf8 ? zfUtf8 : 0;
    QByteArray encName;
    if (FEncNames && EncryptName(name, encName)) {
        // The header shows only the number; the real name travels encrypted in the extra field.
        // EncryptName has already taken the encoded bytes, so the replacement loses nothing.
        name = EntryNumber(FileList.size()).toLatin1();
        flags |= zfEncryptedName;
    }
    TZipHeaderFields h;
    h.Version = FEncrypt ? ZipVersionAes : ZipVersionDefault;
    h.Flags = flags;
    h.Method = zmStored;
    const FILETIME modTime = XlGetFileLastWriteTime(DirName);
    h.Time = DosTime(modTime);
    QByteArray extra;
    // Stays 0 unless the name is encrypted. WriteDirectory adds the AES field only for a mode
    // other than 0, so local header and directory agree.
    uint16_t encMode = 0;
    if (flags & zfEncryptedName) {
        PkExtraCrypt.Version = 2;
        PkExtraCrypt.Method = zmStored;
        extra = PkExtraCrypt.Bytes() + EncryptedNameExtra(encName);
        encMode = PkExtraCrypt.Mode;
    }
    extra += ZipTimeExtra(modTime);
    const QByteArray header = ZipLocalHeaderBytes(h, name, extra);
    // Done before the offset is taken, because NewSegment switches to another file. The check
    // covers the whole header, which is therefore not divided between segments.
    if (CheckSegment(header.size())) {
        if (const int rc = NewSegment()) RaiseAdd(N_("Error adding directory to \"%s\""), rc, FormatLastSysError());
    }
    int64_t offset = 0;
    try {
        offset = Archive().Position();
        Archive().WriteBuffer(header.constData(), header.size());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& e) {
        RaiseAdd(N_("Error adding directory to \"%s\""), errWrite, e.Message());
    }
    const int attr = XlFileGetAttr(DirName, true);
    // The folder bit 0x10 is forced, so the entry counts as a folder even when its attributes
    // cannot be read and the rest is 0.
    const uint16_t attributes = static_cast<uint16_t>((attr < 0 ? 0 : attr) | 0x10);
    // The name and the list entry are added only after the header was written, so a failure above
    // leaves both unchanged.
    AddName(relative, true);
    FileList.push_back({AddPathDelimiter(relative),
                        std::make_unique<TPkHeader>(name, encName, 0, 0, h.Time, 0, attributes, h.Version, flags,
                                                    zmStored, PkExtraCrypt.Version, encMode, PkExtraCrypt.Method,
                                                    static_cast<uint16_t>(FCurSeg), offset, 0, 0)});
    FileList.back().Header->UnixMode = ZipUnixModeOf(DirName);
    FileList.back().Header->ModTime = modTime;
}

QString TZipWrite::RemLastDir()
{
    DrainAhead();
    // Only a folder at the very end can be taken back. An empty result means that nothing was
    // removed.
    if (FileList.empty() || !FileList.back().Header->IsDir) return QString();
    const QString name = FileList.back().Name;
    const TPkHeader& h = *FileList.back().Header;
    // Builds the key exactly as AddName did; with a leftover key HasEntry would still find the
    // folder and it could not be added again.
    names_.remove(ZipEntryNameFromPath(ExcludeTrailingPathDelimiter(name), true));
    // The header can be cut off only while its segment is open: one at offset 5000 leaves a file
    // of 5000 bytes. In a finished segment the bytes stay and the entry is just no longer listed.
    if (h.Segment == FCurSeg && FStream) {
        FStream->SetSize(h.Offset);
        FStream->Seek(0, TSeekOrigin::soEnd);
    }
    // Comes last because h refers into this element; name is a copy and outlives it.
    FileList.pop_back();
    return name;
}

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, const TFindData& FileData,
                        int32_t& ARatio, bool ACompress)
{
    AddFileCore(SourceName, FileName, FileData, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, int32_t& ARatio, bool ACompress)
{
    // Tested separately from reading the attributes, so a missing source gives errNotFound and an
    // unreadable one errRead.
    if (!XlFileExists(SourceName, true)) {
        FErrorFlag = false;
        throw EZipError(SafeFormat(Tr("Error adding file to \"%s\""), ZName), EngineCode(errError, errNotFound));
    }
    TFileAttributeData data;
    if (const SysError err = GetFileAttributesData(AddLongPathPrefix(SourceName), data, true)) {
        FErrorFlag = false;
        throw EZipError(SafeFormat(Tr("Error adding file to \"%s\""), ZName), EngineCode(errError, errRead),
                        FormatSysError(err));
    }
    TFindData find;
    // Fills the attribute part that the find record inherits. The name is not among those data and
    // is set on its own.
    static_cast<TFileAttributeData&>(find) = data;
    find.FileName = ExtractFileName(SourceName);
    AddFileCore(SourceName, FileName, find, ARatio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, const QString& FileName, bool ACompress)
{
    int32_t ratio = 0;
    AddFile(SourceName, FileName, ratio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, int32_t& ARatio, bool ACompress)
{
    AddFile(SourceName, RelativeName(SourceName), ARatio, ACompress);
}

void TZipWrite::AddFile(const QString& SourceName, bool ACompress)
{
    int32_t ratio = 0;
    AddFile(SourceName, RelativeName(SourceName), ratio, ACompress);
}

// The data are read from SourceName, but the entry is named after FilePath, so a file can be added
// from another place than its name shows.
void TZipWrite::AddFileFrom(const QString& SourceName, const QString& FilePath, const TFindData& FileData,
                            int32_t& ARatio, bool ACompress)
{
    AddFileCore(SourceName, RelativeName(FilePath), FileData, ARatio, ACompress);
}

// What the write of one entry's data came to, from the worker to the
// staged data placed into the segments.
struct TZipWrite::TEntryWrite {
    TWorkResult Work;
    QString Message;
    int Number = 0;  // 0, or the error that ends the entry
    std::shared_ptr<TStream> Staged;
    // Set only for an entry stored into a split archive, where the source file itself serves as
    // Staged.
    std::shared_ptr<TCrcReadStream> CrcReader;
};

// The entry's local header, in a new segment where the current one has no
// room for it; its offset, and in segment the segment it is in.
int64_t TZipWrite::WriteLocalHeader(const QByteArray& header, const char* pattern, int& segment)
{
    if (CheckSegment(header.size())) {
        if (const int rc = NewSegment()) RaiseAdd(pattern, rc, FormatLastSysError());
    }
    int64_t offset = 0;
    // Taken after a possible change of segment, so it names the file that holds the header. The
    // data may run on into later segments, but the directory records this one.
    segment = FCurSeg;
    try {
        offset = Archive().Position();
        Archive().WriteBuffer(header.constData(), header.size());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& e) {
        // The system code carried by the exception tells a full disk from other write errors, and
        // it gets its own number.
        const auto* coded = dynamic_cast<const ECodedError*>(&e);
        const int number = coded && coded->ErrorCode() == ERROR_DISK_FULL ? errDiskFull : errWrite;
        if (number != errDiskFull) {
            try {
                Archive().SetSize(offset);
            } catch (...) {
            }
        }
        RaiseAdd(pattern, number, e.Message());
    }
    return offset;
}

// The entry's data: written behind its header, or, into a split archive,
// staged first (w.Staged) to be placed into the segments after.
void TZipWrite::WriteEntryData(const QString& SourceName, bool compress, int64_t size, TEntryWrite& w)
{
    // A worker sees the archive and the staging stream only through gates:
    // given up on, it can no longer reach them, so the entry is cut back
    // and the next one written as if it had never run.
    const auto encryption = FEncrypt ? FEncryption : nullptr;
    const auto runWrite = [&](TStream* dest, bool speedLimit) {
        // Without a destination there is no gate, and the worker only reads the source for its
        // CRC-32 and length.
        auto gate = dest ? std::make_shared<TWorkerGate>(*dest) : nullptr;
        auto worker = std::make_unique<TZipWriteThread>(SourceName, encryption, gate.get(), compress, size,
                                                        speedLimit, FBufferSize, FPriority);
        worker->SetTempDir(fZipTmpDir);
        // Must come before the worker starts. When no key set can be had, the entry ends here
        // without having written any data.
        if (!worker->TakeOwnKeys()) {
            w.Number = errEncrypt;
            w.Message = worker->SysErrorMsg();
            return;
        }
        std::vector<std::shared_ptr<TWorkerGate>> gates;
        if (gate) gates.push_back(gate);
        w.Work = RunWorker(std::move(worker), gates);
    };
    // Three routes: an undivided archive is written directly; compressed data for a split one are
    // staged; stored data for a split one are read once and placed from the source. Data are
    // staged because their packed size is unknown until the end, while the local header has to be
    // completed before its segment is closed.
    if (fMaxSize <= 0) {
        runWrite(FStream.get(), !FIsTemp);
    } else if (compress) {
        // Judged by the source size, as the packed size is not known yet. Larger sources go
        // through a temporary file, so memory use stays bounded.
        if (size <= StageInMemoryLimit) {
            w.Staged = std::make_shared<TMemoryStream>();
        } else {
            w.Staged = CreateStagingFile(fZipTmpDir, w.Message);
            if (!w.Staged) w.Number = errCreate;
        }
        if (w.Number == 0) runWrite(w.Staged.get(), false);
    } else {
        // Stored into a split archive: one pass for CRC-32 and size, then
        // the file itself is placed; its CRC-32 is taken again on the way,
        // so a file that changed in between is caught.
        runWrite(nullptr, false);
        // A pass without destination writes nothing and measures no packed size; for stored data
        // it equals the plain size.
        w.Work.CTotal = w.Work.UTotal;
        if (w.Number == 0 && (w.Work.Code & errNumberMask) == 0) {
            try {
                w.Staged = std::make_shared<TExtFileStream>(AddLongPathPrefix(SourceName), fmOpenRead | fmShareDenyNone);
                w.CrcReader = std::make_shared<TCrcReadStream>(w.Staged);
            } catch (const Exception& e) {
                w.Number = errOpen;
                w.Message = e.Message();
            }
        }
    }
    if (w.Number == 0) {
        // A cancel outweighs what the worker reported. The mask leaves the bare error number,
        // without the flags for error and action. A number set earlier is kept, with its message.
        w.Number = FCanceled ? errUserBreak : (w.Work.Code & errNumberMask);
        w.Message = w.Work.SysErrorMsg;
    }
}

void TZipWrite::PatchLocalHeader(int64_t offset, qsizetype nameSize, bool zip64Local, bool skipCrc, TEntryWrite& w)
{
    try {
        TZipStream& a = Archive();
        // An AE-2 entry carries no CRC-32, so its field is left as the header was written.
        if (!skipCrc) {
            // In a local header the CRC-32 stands at byte 14, the packed size at 18 and the plain
            // size at 22. For a header at 1000 this writes at 1014.
            a.SetPosition(offset + 14);
            QByteArray crc;
            PutLE32(crc, w.Work.Crc);
            a.WriteBuffer(crc.constData(), 4);
        }
        QByteArray sizes;
        if (zip64Local) {
            // The Zip64 field holds the plain size first and the packed size second, the reverse
            // of the 32-bit fields below.
            PutLE64(sizes, static_cast<uint64_t>(w.Work.UTotal));
            PutLE64(sizes, static_cast<uint64_t>(w.Work.CTotal));
            // Skips the fixed header, the name, and the field's tag and length of two bytes each.
            // With the fixed 30 bytes, a header at 1000 and a 10-byte name, the sizes go to 1044.
            // This holds only while the Zip64 field is the first extra field.
            a.SetPosition(offset + ZipLocalHeaderSize + nameSize + 4);
        } else {
            PutLE32(sizes, static_cast<uint32_t>(w.Work.CTotal));
            PutLE32(sizes, static_cast<uint32_t>(w.Work.UTotal));
            a.SetPosition(offset + 18);
        }
        a.WriteBuffer(sizes.constData(), sizes.size());
        // Returns to the end, since PlaceStaged measures the room in the segment from the current
        // position and appends there.
        a.Seek(0, TSeekOrigin::soEnd);
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& e) {
        // Kept in w instead of raised, so that AddFileCore can cut the entry back before it
        // reports the error.
        w.Number = errWrite;
        w.Message = e.Message();
    }
}

void TZipWrite::PlaceStagedEntry(TEntryWrite& w)
{
    try {
        // The worker left the staging stream at its end, so it has to be rewound before it is
        // copied.
        w.Staged->SetPosition(0);
    } catch (const Exception& e) {
        w.Number = errRead;
        w.Message = e.Message();
    }
    if (w.Number == 0)
        w.Number = PlaceStaged(w.CrcReader ? std::static_pointer_cast<TStream>(w.CrcReader) : w.Staged, w.Work.CTotal,
                             w.Message);
    // The header already holds the CRC-32 of the first pass. The bytes placed now must give the
    // same value and length, or the entry would contradict its header.
    if (w.Number == 0 && w.CrcReader && (w.CrcReader->Crc() != w.Work.Crc || w.CrcReader->Total() != w.Work.UTotal)) {
        w.Number = errRead;
        w.Message = Tr("The file changed while it was added");
    }
    // PlaceStaged leaves its steps on a cancel and can still return 0 with only part of the data
    // placed. Here that becomes an error, so the entry is cut back.
    if (w.Number == 0 && FCanceled) w.Number = errUserBreak;
}

void TZipWrite::AddFileCore(const QString& SourceName, const QString& FileName, const TFindData& FileData,
                            int32_t& ARatio, bool ACompress)
{
    constexpr const char* pattern = N_("Error adding file to \"%s\"");
    DrainAhead();
    if (HasEntry(FileName)) RaiseDuplicate(pattern, FileName);
    const int64_t size = FileData.FileSize;
    const uint32_t time = DosTime(FileData.LastWriteTime);
    // Decided from the size before any data are read, because the room for 64-bit sizes must
    // already be in the header. The worker refuses a source that turns out longer.
    const bool zip64Local = size > ZipLocalZip64Threshold;
    // Matters under a password only: 19 bytes give an AE-2 entry, whose CRC-32 is left out, and 20
    // bytes an AE-1 entry, which keeps it.
    const bool ae2 = size < 20;

    bool utf8 = false;
    QByteArray name = EncodeZipName(ZipEntryNameFromPath(FileName, false), utf8);
    uint16_t flags = utf8 ? zfUtf8 : 0;
    QByteArray encName;
    if (FEncNames && EncryptName(name, encName)) {
        name = EntryNumber(FileList.size()).toLatin1();
        flags |= zfEncryptedName;
    }
    bool compress = ACompress;
    TZipHeaderFields h;
    // With a password the header names AES as its method and the real one moves into the AES
    // field. Setting compress sends the data through staging in a split archive, whatever
    // ACompress says.
    if (FEncrypt) {
        h.Version = ZipVersionAes;
        flags |= zfEncrypted;
        h.Method = zmAes;
        compress = true;
    } else {
        h.Version = zip64Local ? ZipVersionZip64 : ZipVersionDefault;
        // An empty file is stored, as deflating it would only add bytes.
        if (size >= 1 && compress) {
            h.Method = zmDeflated;
            flags |= zfDeflated;
        } else {
            h.Method = zmStored;
        }
    }
    h.Flags = flags;
    h.Time = time;
    // This value sends a reader to the Zip64 field for the sizes, so PatchLocalHeader completes
    // that field and leaves these two as they are.
    if (zip64Local) h.CSize = h.USize = 0xFFFFFFFF;
    QByteArray extra;
    // Has to stay the first extra field, because PatchLocalHeader finds it by counting from the
    // end of the name.
    if (zip64Local) extra += Zip64Extra({0, 0});
    if (FEncrypt) {
        PkExtraCrypt.Version = ae2 ? 2 : 1;
        // Must match what the worker does: it deflates an encrypted source unless that is empty.
        PkExtraCrypt.Method = size >= 1 ? zmDeflated : zmStored;
        extra += PkExtraCrypt.Bytes();
    }
    if (flags & zfEncryptedName) extra += EncryptedNameExtra(encName);
    extra += ZipTimeExtra(FileData.LastWriteTime);
    const QByteArray header = ZipLocalHeaderBytes(h, name, extra);

    int segment = 0;
    const int64_t offset = WriteLocalHeader(header, pattern, segment);

    TEntryWrite w;
    WriteEntryData(SourceName, compress, size, w);

    // The local header gets CRC-32 and sizes while it is still in the
    // current file.
    if (w.Number == 0) PatchLocalHeader(offset, name.size(), zip64Local, FEncrypt && ae2, w);

    if (w.Number == 0 && w.Staged) PlaceStagedEntry(w);
    w.Staged.reset();

    if (w.Number != 0) {
        // Neither names_ nor FileList has the entry yet, so only the archive needs cutting back,
        // and the same name can be tried again.
        CutBackFailedWrite(w.Number, segment, offset);
        RaiseAdd(pattern, w.Number, w.Message);
    }

    ARatio = -1;
    if (compress && size >= 1 && w.Work.UTotal > 0) {
        // Packed size in thousandths of the plain size, rounded to nearest: 2 of 3 bytes is (2000
        // + 1) / 3 = 667. At 1000 or more nothing was gained and the result is -1, as for stored
        // and empty files.
        const int64_t ratio = (w.Work.CTotal * 1000 + w.Work.UTotal / 2) / w.Work.UTotal;
        ARatio = ratio >= 1000 ? -1 : static_cast<int32_t>(ratio);
    }
    const int attr = XlFileGetAttr(SourceName, true);
    AddName(FileName, false);
    FileList.push_back({FileName, std::make_unique<TPkHeader>(
                                      name, encName, 0, 0, time, w.Work.Crc, static_cast<uint16_t>(attr < 0 ? 0x20 : attr),
                                      h.Version, flags, h.Method, FEncrypt ? PkExtraCrypt.Version : 0,
                                      FEncrypt ? PkExtraCrypt.Mode : 0, FEncrypt ? PkExtraCrypt.Method : 0,
                                      static_cast<uint16_t>(segment), offset, w.Work.CTotal, w.Work.UTotal)});
    FileList.back().Header->UnixMode = ZipUnixModeOf(SourceName);
    FileList.back().Header->ModTime = FileData.LastWriteTime;
}

// Copies the staged data into what room the segment has left, then into new ones. With a maximum
// of 1000, position 900 and 2500 bytes, it places 100, then 1000, 1000 and 400, starting a segment
// before each of the last three.
int TZipWrite::PlaceStaged(const std::shared_ptr<TStream>& staged, int64_t size, QString& message)
{
    const bool speedLimit = !FIsTemp;
    int64_t room = fMaxSize - Archive().Position();
    if (FCanceled) return errUserBreak;
    if (room >= size) {
        if (OnProgress) OnProgress(acZipCopy, -size, false);
        ProcessEvents();
        return CopyData(staged, Archive(), size, false, message);
    }
    if (OnProgress) OnProgress(acZipCopy, -room, false);
    ProcessEvents();
    int rc = CopyData(staged, Archive(), room, speedLimit, message);
    if (rc == 0) rc = NewSegment();
    int64_t rest = size - room;
    // Strictly greater: a rest of exactly the maximum size goes to the final copy below, so no
    // empty segment is started after it.
    while (rc == 0 && !FCanceled && rest > fMaxSize) {
        if (OnProgress) OnProgress(acSegmentCopy, -fMaxSize, false);
        ProcessEvents();
        rc = CopyData(staged, Archive(), fMaxSize, speedLimit, message);
        if (rc == 0) rc = NewSegment();
        rest -= fMaxSize;
    }
    if (rc == 0 && !FCanceled) {
        if (OnProgress) OnProgress(acSegmentCopy, -rest, false);
        ProcessEvents();
        rc = CopyData(staged, Archive(), rest, speedLimit, message);
    }
    // A message from the copy is kept; the system's text is used only when the change of segment
    // brought none.
    if (rc == errNewSegment && message.isEmpty()) message = FormatLastSysError();
    return rc;
}

void TZipWrite::AddStream(TStream& ASource, const QString& AName, bool ACompress)
{
    constexpr const char* pattern = N_("Error adding stream to \"%s\"");
    DrainAhead();
    if (HasEntry(AName)) RaiseDuplicate(pattern, AName);
    // These names are written in the OEM code page, without the UTF-8 flag that file and folder
    // entries may set.
    const QByteArray name = NameToOem(ZipEntryNameFromPath(AName, false));
    int64_t size = 0;
    try {
        // Only the part after the stream's current position becomes the entry, so the caller
        // decides where it starts.
        size = ASource.Size() - ASource.Position();
    } catch (const Exception& e) {
        RaiseAdd(pattern, errRead, e.Message());
    }
    TZipHeaderFields h;
    h.Version = ZipVersionDefault;
    const bool compress = size > 0 && ACompress;
    h.Method = compress ? zmDeflated : zmStored;
    h.Flags = compress ? zfDeflated : 0;
    h.Time = DosTime(CurrentFileTime());
    const QByteArray header = ZipLocalHeaderBytes(h, name, {});
    int64_t offset = 0;
    try {
        offset = Archive().Position();
        Archive().WriteBuffer(header.constData(), header.size());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& e) {
        RaiseAdd(pattern, errWrite, e.Message());
    }
    // An empty stream has nothing to read: no worker for it. The worker
    // reaches the caller's stream and the archive through gates: given up
    // on, it touches neither once this returns.
    TWorkResult work;
    if (size != 0) {
        auto source = std::make_shared<TWorkerGate>(ASource);
        auto dest = std::make_shared<TWorkerGate>(Archive());
        // No password object is passed, so the entry is written plain, in line with its header,
        // which has no AES field.
        work = RunWorker(std::make_unique<TZipWriteThread>(source.get(), nullptr, dest.get(), compress, !FIsTemp,
                                                           FBufferSize, FPriority),
                         {source, dest});
    }
    int number = work.Code & errNumberMask;
    QString message = work.SysErrorMsg;
    if (number == 0) {
        try {
            QByteArray fields;
            PutLE32(fields, work.Crc);
            // CRC-32, packed size and plain size lie next to each other from byte 14, so one write
            // of 12 bytes fills all three.
            PutLE32(fields, static_cast<uint32_t>(work.CTotal));
            PutLE32(fields, static_cast<uint32_t>(work.UTotal));
            Archive().SetPosition(offset + 14);
            Archive().WriteBuffer(fields.constData(), fields.size());
            Archive().Seek(0, TSeekOrigin::soEnd);
        } catch (const Exception& e) {
            number = errWrite;
            message = e.Message();
        }
    }
    if (number != 0) {
        try {
            // Takes the header and any data off again. A failure of the cut is swallowed, so that
            // the error raised is the one that stopped the entry.
            Archive().SetSize(offset);
            Archive().Seek(0, TSeekOrigin::soEnd);
        } catch (...) {
        }
        RaiseAdd(pattern, number, message);
    }
    AddName(AName, false);
    FileList.push_back({AName, std::make_unique<TPkHeader>(name, QByteArray(), 0, 0, h.Time, work.Crc, 0x20, h.Version,
                                                           h.Flags, h.Method, 0, 0, 0, static_cast<uint16_t>(FCurSeg),
                                                           offset, work.CTotal, work.UTotal)});
}

void TZipWrite::AddFiles(const QString& Directory, const QString& Filter, const QString& SubDir, int32_t& Count,
                         QStringList* ErrList)
{
    const QString dir = AddPathDelimiter(Directory);
    for (const QString& mask : Filter.split(QLatin1Char(';'))) {
        if (mask.isEmpty()) break;
        TSearchRec sr;
        SysError err = FindFirst(dir + mask, faAnyFile, sr);
        while (err == ERROR_SUCCESS) {
            // Folders are passed over, and their contents are not searched.
            if ((sr.Attr & faDirectory) == 0) {
                const QString entry = SubDir.isEmpty() ? sr.Name : AddPathDelimiter(SubDir) + sr.Name;
                try {
                    int32_t ratio = 0;
                    AddFile(dir + sr.Name, entry, ratio, true);
                    // Counts only files that really went in. A file matched by two masks raises a
                    // duplicate error the second time, which goes to ErrList and not into the
                    // count.
                    ++Count;
                } catch (const EZipError& e) {
                    if (ErrList) ErrList->append(e.Message());
                }
            }
            err = FindNext(sr);
        }
        FindClose(sr);
    }
}

// ---------------------------------------------------------------------------

uint32_t TZipWrite::ArchiveMode() const
{
    // Starts from the mode the file was created with and lets each entry take away rights of group
    // and others. Owner bits are not touched. An archive of 0644 holding a file of 0640 gives 0644
    // & 0740 = 0640, so the archive is no more readable than its contents.
    uint32_t mask = createdMode_;
    for (const auto& e : FileList) {
        // An entry of a Windows origin (carried over) or of a file whose
        // mode could not be read says nothing.
        if (e.Header && e.Header->UnixMode != 0) mask &= (e.Header->UnixMode & 0077u) | 0700u;
    }
    return mask;
}

void TZipWrite::WriteDirectory()
{
    DrainAhead();
    // No entry follows: keys made ahead are of no more use.
    if (FEncryption) FEncryption->EndKeysAhead();
    // The offset where the directory begins, taken with firstDisk before a change of segment can
    // move the writing elsewhere.
    const int64_t start = Archive().Size();
    Archive().Seek(0, TSeekOrigin::soEnd);
    const int firstDisk = FCurSeg;
    int64_t firstIndex = 0;
    int64_t dirSize = 0;
    for (size_t i = 0; i < FileList.size(); ++i) {
        const TPkHeader& e = *FileList[i].Header;
        TZipHeaderFields h;
        h.Version = e.PkVersion;
        h.Flags = e.GpFlag;
        h.Method = e.CompMethod;
        h.Time = e.TimeStamp;
        // An AE-2 entry gets 0 here too, which matches its local header, whose CRC-32 was not
        // filled in.
        h.Crc = (e.EncMode != 0 && e.EncVers == 2) ? 0 : e.CRC;
        h.CSize = e.CSize > ZipMax32 ? 0xFFFFFFFF : static_cast<uint32_t>(e.CSize);
        h.USize = e.USize > ZipMax32 ? 0xFFFFFFFF : static_cast<uint32_t>(e.USize);
        QByteArray extra;
        // Only values beyond the 32-bit limit are written, in the fixed order plain size, packed
        // size, offset. A reader knows which are present from the 0xFFFFFFFF in the fixed fields.
        // If just the offset is too large, the field holds 8 bytes. They are collected first
        // because their length comes before them.
        if (e.Zip64) {
            QByteArray values;
            if (e.USize > ZipMax32) PutLE64(values, static_cast<uint64_t>(e.USize));
            if (e.CSize > ZipMax32) PutLE64(values, static_cast<uint64_t>(e.CSize));
            if (e.Offset > ZipMax32) PutLE64(values, static_cast<uint64_t>(e.Offset));
            PutLE16(extra, ZipTagZip64);
            PutLE16(extra, static_cast<uint16_t>(values.size()));
            extra += values;
        }
        if (e.EncMode != 0) {
            // Works on a copy, as each entry brings its own version, method and mode and the
            // shared field must keep its values.
            TPKExtraEncField aes = PkExtraCrypt;
            aes.Version = e.EncVers;
            aes.Method = e.EncMeth;
            aes.Mode = static_cast<uint8_t>(e.EncMode);
            extra += aes.Bytes();
            if (e.GpFlag & zfEncryptedName) extra += EncryptedNameExtra(e.EBuffer);
        }
        extra += ZipTimeExtra(e.ModTime);
        const uint32_t offset = e.Offset > ZipMax32 ? 0xFFFFFFFF : static_cast<uint32_t>(e.Offset);
        // The upper half of the attributes holds the Unix mode and the lower half the DOS
        // attributes: 0x81A4 with 0x20 gives 0x81A40020.
        const QByteArray header = ZipCentralHeaderBytes(h, e.FName, extra, e.Segment,
                                                         e.Attr | (static_cast<uint32_t>(e.UnixMode) << 16), offset);
        dirSize += header.size();
        // A directory record is not divided: one that does not fit opens a new segment.
        if (CheckSegment(header.size())) {
            if (const int rc = NewSegment()) {
                throw EZipError(SafeFormat(Tr("Error writing directory entry: \"%s\""), FileList[i].Name),
                                errError | rc, FormatLastSysError());
            }
            // Remembers the first record in the newest segment, since the end record also wants
            // the number of records there. With 10 entries and a new segment begun at index 7,
            // that is 10 - 7 = 3.
            firstIndex = static_cast<int64_t>(i);
        }
        try {
            Archive().WriteBuffer(header.constData(), header.size());
        } catch (const EZipError&) {
            throw;
        } catch (const Exception& ex) {
            throw EZipError(SafeFormat(Tr("Error writing directory entry: \"%s\""), FileList[i].Name),
                            EngineCode(errError, errWrite), ex.Message());
        }
    }
    try {
        const auto count = static_cast<int64_t>(FileList.size());
        // FCurSeg tells where the directory ends, firstDisk and start where it begins; the two
        // segments differ when the records did not fit into one.
        const QByteArray end = ZipEndRecordBytes(static_cast<uint32_t>(FCurSeg), static_cast<uint32_t>(firstDisk),
                                                 count - firstIndex, count, dirSize, start, Archive().Position());
        Archive().WriteBuffer(end.constData(), end.size());
    } catch (const EZipError&) {
        throw;
    } catch (const Exception& ex) {
        throw EZipError(Tr("Error writing end record"), EngineCode(errError, errWrite), ex.Message());
    }
}

void TZipWrite::Verify()
{
    DrainAhead();
    // The call before the loop passes the number of entries as a negative value; the calls inside
    // pass the index of the entry about to be read.
    if (OnVerifyProgress) OnVerifyProgress(acZipVerify, -static_cast<int64_t>(FileList.size()), !FIsTemp);
    // Not restored afterwards: from here on only the progress by entries is reported.
    OnProgress = nullptr;
    // A cancel ends the loop without an exception, so a return from this method does not prove
    // that every entry was checked.
    for (size_t i = 0; i < FileList.size() && !FCanceled; ++i) {
        if (OnVerifyProgress) OnVerifyProgress(acZipVerify, static_cast<int64_t>(i), !FIsTemp);
        VerifyEntry(static_cast<int>(i));
    }
}

void TZipWrite::VerifyEntry(int index)
{
    const TPkHeader& e = *FileList[static_cast<size_t>(index)].Header;
    // Without data there is nothing to read back, as with folders and empty stored files.
    if (e.CSize < 1) return;
    const QString failure = SafeFormat(Tr("Error verifying \"%s\""), FileList[static_cast<size_t>(index)].Name);
    auto stream = std::make_unique<TZipSegmentStream>(ZName, FCurSeg);
    int rc = stream->Open(e.Segment, e.Offset);
    TZipFileInfo local;
    // Reading the local header also brings the stream to the first data byte. Its length cannot be
    // taken from the directory, whose extra fields may differ.
    if (rc == 0 && !ReadZipLocalHeader(*stream, local)) rc = errRead;
    if (rc == 0) rc = stream->Require(e.CSize);
    if (rc != 0) throw EZipError(failure, errError | rc, GetCopyErrorMsg(errError | rc));
    // The worker reads its own handles of the archive's files; given up on,
    // the gate closes them and it reads nothing more.
    auto gate = std::make_shared<TWorkerGate>(std::move(stream));
    auto worker = std::make_unique<TZipVerifyThread>(FEncrypt && e.IsEncrypted() ? FEncryption : nullptr, e.CRC,
                                                     gate.get(), e.CSize, e.USize, e.CompMethod != zmStored,
                                                     !FIsTemp, FBufferSize, FPriority);
    const TWorkResult work = RunWorker(std::move(worker), {gate});
    if (work.Code != 0) {
        EZipError error(failure, 0, work.SysErrorMsg);
        error.ZipError = work.Code;  // the worker's code as it stands
        throw error;
    }
}

// ---------------------------------------------------------------------------

void TZipWrite::DeleteZipFile()
{
    // Entries prepared ahead are dropped and ended as cancelled first, before the files they were
    // meant for are closed and deleted.
    for (auto& e : ahead_) e->Drop();
    FailAhead(EngineCode(errError, errUserBreak), SafeFormat(Tr("Error adding file to \"%s\""), ZName),
              GetCopyErrorMsg(EngineCode(errError, errUserBreak)));
    if (FStream) {
        FStream->Close();
        FStream.reset();
    }
    QString failed;
    // FCurSeg is also the number of finished segments, so this covers 0 up to FCurSeg - 1 and then
    // the file under the archive's own name.
    const SysError err = ForEachZipPart(
        ZName, FCurSeg, [](const QString& part, int) { return XlDeleteFileIfExists(part, false); }, failed);
    if (err != ERROR_SUCCESS)
        throw EZipError(Tr("Error deleting file") + QStringLiteral(": ") + failed, EngineCode(errError, errDelete),
                        FormatSysError(err));
}

void TZipWrite::RenameZipFile(const QString& NewName)
{
    DrainAhead();
    if (FStream) {
        FStream->Close();
        FStream.reset();
    }
    QString failed;
    const SysError err = ForEachZipPart(
        ZName, FCurSeg,
        [&NewName](const QString& part, int segment) {
            // The segment number -1 stands for the archive itself. A failure part way leaves the
            // segments before it under their new names, as nothing is moved back.
            return XlMoveFile(part, segment < 0 ? AddLongPathPrefix(NewName) : ZipSegmentName(NewName, segment));
        },
        failed);
    if (err != ERROR_SUCCESS)
        throw EZipError(Tr("Error renaming file") + QStringLiteral(": ") + failed, EngineCode(errError, errRename),
                        FormatSysError(err));
}

void TZipWrite::Suspend()
{
    // Either worker pointer may be null, so the state is kept here as well as in the pause of a
    // running worker.
    suspended_ = true;
    if (ZipThread && !ZipThread->Done()) ZipThread->SetPaused(true);
    if (CopyThread && !CopyThread->Done()) CopyThread->SetPaused(true);
}

void TZipWrite::Resume()
{
    suspended_ = false;
    if (ZipThread && !ZipThread->Done()) ZipThread->SetPaused(false);
    if (CopyThread && !CopyThread->Done()) CopyThread->SetPaused(false);
}

void TZipWrite::Cancel()
{
    if (ZipThread && !ZipThread->Done()) ZipThread->Cancel();
    // The copy worker is released from a pause and not cancelled here, so that it does not stay
    // stopped after the cancel.
    if (CopyThread) CopyThread->SetPaused(false);
    // Looked at by WriteEntryData, PlaceStaged, PlaceStagedEntry and Verify between their steps,
    // so work also stops where no worker is running.
    FCanceled = true;
    for (auto& e : ahead_) e->Drop();
}

}  // namespace corvasta
