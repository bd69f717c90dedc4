// Entries added ahead: read, deflated and encrypted on workers while the
// writer goes on, then written in their turn.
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
#include <thread>
namespace corvasta {

using namespace zip_write_parts;

// Bounds the length of ahead_ together with AheadMemory: where Cores() gives 8, AddFileAhead makes
// room once 32 entries wait.
int TZipWrite::AheadEntries()
{
    return 4 * TDeflatePool::Cores();
}

// Returns at once unless the writer is suspended; number is set only along with true, so callers
// keep their 0 otherwise. The cancel test comes first, so a stop wins over a time-out that is due
// at the same moment.
bool TZipWrite::AheadGivesUp(int& number)
{
    // What the wait for a worker did between its checks: a stop ends the
    // read, a pause holds it, a time-out gives up.
    for (;;) {
        if (FCanceled) {
            number = errUserBreak;
            return true;
        }
        if (OnTimeout && OnTimeout()) {
            number = errTimeout;
            return true;
        }
        // OnTimeout is the owner's callback and may itself have led to Cancel, so the flag is read
        // again before the read goes on.
        if (FCanceled) {
            number = errUserBreak;
            return true;
        }
        if (!suspended_) return false;
        // Resume or Cancel may come in as an event on this very thread; without handling events
        // here a pause could hold the loop for good. The short sleep keeps the waiting from using
        // a whole core.
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Fills e.Attr, e.UnixMode, e.Data, e.USize and e.Crc from the source; size comes from the
// caller's FileData and is checked against what is really read. On a non-zero return e may be
// partly filled, which AddFileAhead cleans up in failEntry. sysMessage stays empty for a stop, a
// time-out or a missing file.
int TZipWrite::ReadAheadSource(const QString& SourceName, int64_t size, TAheadEntry& e, QString& sysMessage)
{
    // On the calling thread: a small file costs less to read than to hand
    // to a worker and wait for. The failures are those of the worker.
    int number = 0;
    if (AheadGivesUp(number)) return number;
    const QString path = AddLongPathPrefix(SourceName);
    TFileData fd;
    // Looked up before opening, so that a missing file is told apart from one that exists but
    // cannot be opened (errOpen).
    if (!GetFileData(path, fd)) return errNotFound;
    e.Attr = static_cast<uint16_t>(fd.FileAttr);
    e.UnixMode = ZipUnixModeOf(path);
    std::unique_ptr<TExtFileStream> source;
    try {
        source = std::make_unique<TExtFileStream>(path, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception& ex) {
        sysMessage = ExceptionText(ex);
        return errOpen;
    }
    const bool speedLimit = !FIsTemp;
    // The size is reported negated before the first read, and the bytes read as a positive number
    // at the end; a read that fails in between sends no second report.
    if (OnProgress) OnProgress(acCopy, -size, speedLimit);
    e.Data.resize(static_cast<qsizetype>(size));
    // Blocks are at least 64 KiB even with a smaller FBufferSize. With a buffer of 4096, a file of
    // 150000 bytes is read in up to 65536, 65536 and 18928 bytes, with a look at AheadGivesUp
    // between them.
    const int64_t block = std::max<int64_t>(FBufferSize, 0x10000);
    int64_t got = 0;
    while (got < size) {
        int64_t n = 0;
        try {
            n = source->Read(e.Data.data() + got, std::min(block, size - got));
        } catch (const std::exception& ex) {
            sysMessage = ExceptionText(ex);
            return errRead;
        }
        if (n <= 0) {
            // The source ended before its length: it shrank while read.
            sysMessage = FormatSysError(ERROR_HANDLE_EOF);
            return errRead;
        }
        got += n;
        // Skipped after the last block, because the same question is asked once more before the
        // method returns.
        if (got < size && AheadGivesUp(number)) return number;
    }
    // A file that changed while it was read: its entry would not hold what
    // its header says.
    int64_t now = -1;
    // A Size() that throws leaves now at -1, which can't equal got, so an unknown length counts as
    // a changed file. A file that grew from 100 to 120 bytes gives got 100 and now 120 and is
    // refused too; the read loop alone would not notice that.
    try {
        now = source->Size();
    } catch (const std::exception&) {
    }
    if (now != got) {
        sysMessage = Tr("The file changed while it was added");
        return errRead;
    }
    e.USize = got;
    e.Crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(e.Data.constData()),
                                          static_cast<z_size_t>(got)));
    if (OnProgress) OnProgress(acCopy, got, speedLimit);
    if (AheadGivesUp(number)) return number;
    return 0;
}

// Returns an id and raises nothing for a bad source: the failure is kept in the entry, which still
// joins the queue, and comes out through TakeFinished in its turn. The id lets the caller match
// results to files; ids count up from 1.
int TZipWrite::AddFileAhead(const QString& SourceName, const QString& FileName, const TFindData& FileData,
                            bool ACompress)
{
    constexpr const char* pattern = N_("Error adding file to \"%s\"");
    const int64_t size = FileData.FileSize;
    // Room first: what waits longest is written, so memory stays bounded.
    while (!ahead_.empty() && (static_cast<int>(ahead_.size()) >= AheadEntries() || aheadBytes_ + size > AheadMemory)) {
        // WriteAhead(false) takes out the entries at the front that are done. If the queue did not
        // shrink, the front one is still being deflated and has to be waited for. The test for an
        // empty queue outside means that a file is accepted when nothing else waits, whatever its
        // size.
        const size_t before = ahead_.size();
        WriteAhead(false);
        if (ahead_.size() == before) {
            // A front entry without a chunk needs no worker, so it stays only when WriteAhead
            // returned at once because it is already running further up the call stack. Looping on
            // would then never end.
            if (!ahead_.front()->Chunk) break;
            ahead_.front()->Chunk->Wait();
            ProcessEvents();
        }
    }

    auto e = std::make_unique<TAheadEntry>();
    e->Id = ++nextAheadId_;
    e->FileName = FileName;
    e->Key = ZipEntryNameFromPath(FileName, false);
    e->Time = DosTime(FileData.LastWriteTime);
    e->ModTime = FileData.LastWriteTime;
    // A password forces deflating. The branches below and the method fields in PrepareAheadEntry
    // count on that.
    e->Compress = FEncrypt || ACompress;
    e->Name = EncodeZipName(ZipEntryNameFromPath(FileName, false), e->Utf8);

    QString sysMessage;
    int number = 0;
    // Asked before the entry joins ahead_, as it must not be compared with itself. A duplicate is
    // not read at all.
    if (HasEntry(FileName)) {
        number = errExists;
        sysMessage = DuplicateText(FileName);
    } else {
        number = ReadAheadSource(SourceName, size, *e, sysMessage);
    }
    // Turns the entry into a mere failure record. USize becomes 0 so that Memory() counts nothing
    // for it, both when it is added to aheadBytes_ and when it is taken off. A stop or time-out
    // brings no text of its own and gets the general one.
    const auto failEntry = [&](int num, const QString& message) {
        e->Data.clear();
        e->USize = 0;
        e->Code = errError | num;
        e->Message = SafeFormat(Tr(pattern), ZName);
        e->SysErrorMsg = num == errUserBreak && message.isEmpty() ? GetCopyErrorMsg(e->Code)
                       : num == errTimeout && message.isEmpty() ? GetCopyErrorMsg(EngineCode(errError, errTimeout))
                                                                : message;
    };
    if (number != 0) {
        failEntry(number, sysMessage);
    } else if (FEncrypt) {
        // The key sets are taken here, in file order (names first, as
        // AddFile takes them), and used on the worker.
        auto crypt = std::make_shared<TAheadCrypt>();
        crypt->Mode = FEncryption->KeyMode();
        crypt->NameWanted = FEncNames && !e->Name.isEmpty();
        bool ok = true;
        if (crypt->NameWanted) {
            // The plain text is a two-byte length, the name, and random characters from 33 to 96
            // up to 31 bytes of name. A name of 5 bytes gives 2 + 5 + 26 = 33 bytes, as does any
            // shorter or longer one up to 31; beyond that nothing is added. The length in front
            // tells where the name ends.
            PutLE16(crypt->NamePlain, static_cast<uint16_t>(e->Name.size()));
            crypt->NamePlain += e->Name;
            for (int i = static_cast<int>(e->Name.size()); i < 31; ++i)
                crypt->NamePlain.append(static_cast<char>(33 + QRandomGenerator::global()->bounded(64)));
            // A name whose keys cannot be had stays plain, as with AddFile.
            crypt->NameWanted = FEncryption->TakeKeySet(crypt->NameKeys);
        }
        ok = FEncryption->TakeKeySet(crypt->Keys);
        // Without data keys the entry fails and Crypt stays null. PrepareAheadEntry relies on
        // this: it returns on a non-zero Code before it uses Crypt.
        if (!ok) failEntry(errEncrypt, FEncryption->LastErrorMessage());
        else e->Crypt = std::move(crypt);
    }
    // Three ways from here: non-empty data to be deflated goes to a worker, an empty file with a
    // password is encrypted on this thread, and the rest simply stays in Data until it is written.
    if (e->Code == 0) {
        if (e->Compress && e->USize > 0) {
            auto chunk = std::make_shared<TDeflateChunk>();
            chunk->Input.assign(reinterpret_cast<const Bytef*>(e->Data.constData()),
                                reinterpret_cast<const Bytef*>(e->Data.constData()) + e->Data.size());
            chunk->InputSize = chunk->Input.size();
            chunk->Level = Z_DEFAULT_COMPRESSION;
            // The whole file is a single chunk, so it is also the last one of its deflate stream.
            chunk->Last = true;
            if (e->Crypt) {
                // Encrypts the deflated bytes in place on the worker. The lambda shares ownership
                // of the key sets and results, so they outlive the entry if FailAhead drops it
                // meanwhile.
                chunk->Then = [crypt = e->Crypt](TDeflateChunk& c) { crypt->Run(c.Output.data(), c.OutSize); };
            }
            // The chunk has its own copy of the input; keeping both would double the memory. USize
            // still holds the length.
            e->Data.clear();
            e->Chunk = chunk;
            // At the priority of the copy workers this thread stands for.
            TDeflatePool::ForPriority(FPriority).Submit(std::move(chunk));
        } else if (e->Crypt) {
            // A password sets Compress, so this is reached for an empty file: no data to encrypt,
            // but Run still makes the header and trailer that the entry needs.
            e->Crypt->Run(reinterpret_cast<uint8_t*>(e->Data.data()), static_cast<size_t>(e->Data.size()));
        }
    }
    aheadBytes_ += e->Memory();
    // Read now, because the entry is moved into the queue next and WriteAhead may already write
    // and destroy it.
    const int id = e->Id;
    ahead_.push_back(std::move(e));
    WriteAhead(false);
    return id;
}

// Swapping empties finished_, so each result is handed out once. Without waitAll, entries still
// being deflated, and those behind them, stay for a later call.
std::vector<TZipWrite::TAheadResult> TZipWrite::TakeFinished(bool waitAll)
{
    WriteAhead(waitAll);
    std::vector<TAheadResult> done;
    done.swap(finished_);
    return done;
}

// Empties ahead_ without writing, giving each entry a result so that no id is left unanswered.
void TZipWrite::FailAhead(int32_t code, const QString& message, const QString& sysMessage)
{
    while (!ahead_.empty()) {
        std::unique_ptr<TAheadEntry> e = std::move(ahead_.front());
        ahead_.pop_front();
        aheadBytes_ -= e->Memory();
        // Marks the chunk as cancelled but does not wait for it. The pool was given shared
        // ownership, so a worker still busy with the chunk does not lose it when the entry goes.
        e->Drop();
        TAheadResult result;
        result.Id = e->Id;
        // A source that failed keeps its own failure.
        result.Code = e->Code != 0 ? e->Code : code;
        result.Message = e->Code != 0 ? e->Message : message;
        result.SysErrorMsg = e->Code != 0 ? e->SysErrorMsg : sysMessage;
        finished_.push_back(std::move(result));
    }
}

// An entry ready to go into the archive: local header and data, and the
// directory record it gets once written.
struct TZipWrite::TAheadOut {
    std::unique_ptr<TAheadEntry> Entry;
    TAheadResult Result;
    bool Ready = false;  // else Result holds the entry's failure
    QByteArray Header;
    // Everything between this local header and the next one, including the encryption's header and
    // trailer. In an unsplit archive it is emptied once copied to the buffer; from then on
    // Fields.CSize tells its length.
    QByteArray Payload;
    QByteArray Name;
    QByteArray EncName;
    TZipHeaderFields Fields;
};

// Takes entries strictly from the front: one still being deflated holds back finished ones behind
// it, which keeps the archive in the order of the calls. Unsplit, headers and data are gathered in
// buffer and written together by FlushAhead; split, each entry is written by itself.
void TZipWrite::WriteAhead(bool wait)
{
    // Calls made during a write can lead back here. The outer run holds entries already taken from
    // the queue, so an inner one would write later entries before them.
    if (writingAhead_) return;
    writingAhead_ = true;
    // Not split: what is ready goes out in one write, up to this much.
    constexpr qsizetype batchLimit = 4 << 20;
    std::vector<TAheadOut> batch;
    QByteArray buffer;
    while (!ahead_.empty()) {
        if (FCanceled) {
            // The gathered entries are older than those still queued, so their results go first.
            // FlushAhead sees the cancel as well and fails them without writing.
            FlushAhead(batch, buffer);
            FailAhead(EngineCode(errError, errUserBreak), SafeFormat(Tr("Error adding file to \"%s\""), ZName),
                      GetCopyErrorMsg(EngineCode(errError, errUserBreak)));
            break;
        }
        TAheadEntry& front = *ahead_.front();
        if (front.Chunk && !front.Chunk->Done()) {
            // The archive gets what is ready before this thread waits. A
            // write that failed there failed what waited behind it, this
            // entry among them: it is gone.
            if (!FlushAhead(batch, buffer)) break;
            if (!wait) break;
            front.Chunk->Wait();
            // Starts over rather than going on, so that a cancel during the wait is noticed before
            // the entry is prepared.
            continue;
        }
        TAheadOut out;
        out.Entry = std::move(ahead_.front());
        ahead_.pop_front();
        aheadBytes_ -= out.Entry->Memory();
        out.Result.Id = out.Entry->Id;
        // Gathered entries are not in FileList yet, but the ready ones will be by the time this
        // one is. With 10 entries listed and a batch of 3, one of them failed, the index is 12. A
        // wrong count would give an encrypted name the wrong entry number.
        int readyBefore = 0;
        for (const TAheadOut& o : batch) readyBefore += o.Ready ? 1 : 0;
        PrepareAheadEntry(out, FileList.size() + static_cast<size_t>(readyBefore));
        if (fMaxSize > 0) {
            // Split: entry by entry, each may start a new segment.
            WriteAheadEntry(out);
            if (!FinishAhead(out)) break;
            continue;
        }
        if (out.Ready) {
            buffer += out.Header;
            buffer += out.Payload;
            out.Payload.clear();
        }
        batch.push_back(std::move(out));
        // Tested after adding, so the buffer may pass 4 MiB by the last entry. A batch of nothing
        // but failures leaves it empty and is settled by the flush after the loop.
        if (buffer.size() >= batchLimit && !FlushAhead(batch, buffer)) break;
    }
    FlushAhead(batch, buffer);
    writingAhead_ = false;
}

// Builds the header and payload in memory and writes nothing. On failure Ready stays false and
// Result says why. index is the position the entry will have in FileList. It must run on the
// writer's thread, as it sets the shared PkExtraCrypt.
void TZipWrite::PrepareAheadEntry(TAheadOut& out, size_t index)
{
    TAheadEntry& e = *out.Entry;
    TAheadResult& result = out.Result;
    const auto fail = [&](int number, const QString& message) {
        result.Code = errError | number;
        result.Message = SafeFormat(Tr("Error adding file to \"%s\""), ZName);
        result.SysErrorMsg = message;
    };
    if (e.Code != 0) {
        result.Code = e.Code;
        result.Message = e.Message;
        result.SysErrorMsg = e.SysErrorMsg;
        return;
    }
    const int64_t size = e.USize;
    // Decides the version of the AES record: 19 bytes give version 2 with a CRC of 0 in the local
    // header, 20 bytes give version 1 with the real CRC. RecordAhead repeats the limit for the
    // directory, so both have to change together.
    const bool ae2 = size < 20;

    // The entry's data as they go into the archive.
    QByteArray payload;
    if (e.Chunk) {
        if (e.Chunk->Result != Z_OK) return fail(errWrite, QStringLiteral("deflate: %1").arg(e.Chunk->Result));
        payload = QByteArray(reinterpret_cast<const char*>(e.Chunk->Output.data()),
                             static_cast<qsizetype>(e.Chunk->OutSize));
        e.Chunk.reset();
    } else {
        payload = std::move(e.Data);
    }

    QByteArray name = e.Name;
    uint16_t flags = e.Utf8 ? zfUtf8 : 0;
    TZipHeaderFields& h = out.Fields;
    if (FEncrypt) {
        const TAheadCrypt& crypt = *e.Crypt;
        // The stored name becomes the entry's number and the encrypted real one travels in the
        // extra field. If encrypting the name did not succeed, NameOk is false and the plain name
        // stays.
        if (crypt.NameOk) {
            out.EncName = crypt.EncName;
            name = EntryNumber(static_cast<int>(index)).toLatin1();
            flags |= zfEncryptedName;
        }
        if (!crypt.Ok) return fail(errEncrypt, crypt.Error);
        h.Version = ZipVersionAes;
        flags |= zfEncrypted;
        h.Method = zmAes;
        payload = crypt.Header + payload + crypt.Trailer;
    } else {
        h.Version = ZipVersionDefault;
        // The same condition that sent the data to a worker in AddFileAhead. If the two differed,
        // the header would name a method the data does not have. With a password the method here
        // is zmAes, and the one underneath goes into PkExtraCrypt.
        if (size >= 1 && e.Compress) {
            h.Method = zmDeflated;
            flags |= zfDeflated;
        } else {
            h.Method = zmStored;
        }
    }
    const auto csize = static_cast<int64_t>(payload.size());
    h.Flags = flags;
    h.Time = e.Time;
    h.Crc = FEncrypt && ae2 ? 0 : e.Crc;
    // Counts the encryption's header and trailer too. The 32-bit fields suffice for files within
    // AheadSizeLimit (1 MiB); no zip64 form is made on this path.
    h.CSize = static_cast<uint32_t>(csize);
    h.USize = static_cast<uint32_t>(size);
    QByteArray extra;
    if (FEncrypt) {
        PkExtraCrypt.Version = ae2 ? 2 : 1;
        PkExtraCrypt.Method = size >= 1 ? zmDeflated : zmStored;
        extra += PkExtraCrypt.Bytes();
    }
    if (flags & zfEncryptedName) extra += EncryptedNameExtra(out.EncName);
    extra += ZipTimeExtra(e.ModTime);
    out.Header = ZipLocalHeaderBytes(h, name, extra);
    out.Name = name;
    out.Payload = std::move(payload);
    out.Ready = true;
}

// To be called once the bytes are in the archive: from here on the name counts as taken and
// WriteDirectory has a record to write. segment and offset are where the local header begins.
void TZipWrite::RecordAhead(TAheadOut& out, int segment, int64_t offset, int64_t csize)
{
    TAheadEntry& e = *out.Entry;
    const int64_t size = e.USize;
    out.Result.Ratio = -1;
    if (e.Compress && size >= 1) {
        // Per mille, rounded to the nearest: 400 of 600 bytes give (400000 + 300) / 600 = 667.
        // Data that did not shrink, such as 600 of 600, reaches 1000 and is reported as -1.
        const int64_t ratio = (csize * 1000 + size / 2) / size;
        out.Result.Ratio = ratio >= 1000 ? -1 : static_cast<int32_t>(ratio);
    }
    const TZipHeaderFields& h = out.Fields;
    const bool ae2 = size < 20;
    AddName(e.FileName, false);
    FileList.push_back({e.FileName, std::make_unique<TPkHeader>(
                                        out.Name, out.EncName, 0, 0, e.Time, e.Crc, e.Attr, h.Version, h.Flags,
                                        h.Method, FEncrypt ? static_cast<uint8_t>(ae2 ? 2 : 1) : 0,
                                        FEncrypt ? PkExtraCrypt.Mode : 0,
                                        FEncrypt ? static_cast<uint8_t>(size >= 1 ? zmDeflated : zmStored) : 0,
                                        static_cast<uint16_t>(segment), offset, csize, size)});
    FileList.back().Header->UnixMode = e.UnixMode;
    FileList.back().Header->ModTime = e.ModTime;
}

// Hands over the result and tells the caller whether to go on. False means ahead_ has been
// emptied, so no reference to a queued entry may be used afterwards.
bool TZipWrite::FinishAhead(TAheadOut& out)
{
    // What waited behind a failed write of the archive fails with it.
    const int number = out.Result.Code & errNumberMask;
    // Entry->Code is 0 unless the source failed, so a failure from reading one file does not bring
    // down the others, whatever its number.
    const bool archiveFailed =
        out.Entry->Code == 0 && (number == errWrite || number == errDiskFull || number == errNewSegment);
    // Copied before the result is moved away, as FailAhead needs them afterwards.
    const int32_t code = out.Result.Code;
    const QString message = out.Result.Message;
    const QString sysMessage = out.Result.SysErrorMsg;
    finished_.push_back(std::move(out.Result));
    if (archiveFailed) FailAhead(code, message, sysMessage);
    return !archiveFailed;
}

// A failed write of entries that began at position start of segment: a
// full disk leaves the archive as it is (nothing more fits anyway);
// otherwise what was written of them goes.
void TZipWrite::CutBackFailedWrite(int number, int segment, int64_t start)
{
    // start is a position in the segment where the write began. Once the writer has moved to
    // another segment, cutting that one at start would hit unrelated data.
    if (number == errDiskFull || !FStream || FCurSeg != segment) return;
    try {
        FStream->SetSize(start);
        // Puts the position back at the new end, where the next entry is to be written.
        FStream->Seek(0, TSeekOrigin::soEnd);
    } catch (...) {
        // The write has failed already: that is the error reported.
    }
}

namespace {

// Runs a write of entries to the archive; the error number of its failure
// (0 when it went through), its text into message.
template <class Write>
int ArchiveWriteFailure(Write&& write, QString& message)
{
    try {
        write();
        return 0;
    } catch (const EZipError& ex) {
        message = ex.SysErrorMsg;
        // Masked down to the bare number, so callers can compare it with errWrite and the like and
        // add errError themselves.
        return ex.ZipError & errNumberMask;
    } catch (const Exception& ex) {
        const auto* coded = dynamic_cast<const ECodedError*>(&ex);
        message = ex.Message();
        // Only a coded error with ERROR_DISK_FULL counts as a full disk; any other exception of
        // this family becomes errWrite. The difference matters to CutBackFailedWrite, which leaves
        // the archive alone on a full disk.
        return coded && coded->ErrorCode() == ERROR_DISK_FULL ? errDiskFull : errWrite;
    }
}

}  // namespace

// Writes the gathered entries in one go; false when that failed (they and
// everything waiting behind them failed with it).
bool TZipWrite::FlushAhead(std::vector<TAheadOut>& batch, QByteArray& buffer)
{
    if (batch.empty()) return true;
    int number = 0;
    QString message;
    int64_t start = 0;
    const int segment = FCurSeg;
    // Empty when the batch holds nothing but failed entries; number stays 0 and their results are
    // just passed on.
    if (!buffer.isEmpty()) {
        if (FCanceled) {
            number = errUserBreak;
            message = GetCopyErrorMsg(EngineCode(errError, errUserBreak));
        } else {
            number = ArchiveWriteFailure(
                [&] {
                    TZipStream& a = Archive();
                    // Taken right before the write: it is both the offset of the first entry and
                    // the length to cut back to on failure.
                    start = a.Position();
                    a.WriteBuffer(buffer.constData(), buffer.size());
                },
                message);
            if (number != 0) {
                if (number == errWrite || number == errDiskFull) FErrorFlag = true;
                CutBackFailedWrite(number, segment, start);
            }
        }
    }
    bool ok = true;
    // Walks through the buffer as it was filled. With start 1000 and a first entry of 50 header
    // and 200 data bytes, the second begins at 1250. Entries that are not ready added no bytes and
    // don't move it.
    int64_t offset = start;
    for (TAheadOut& out : batch) {
        if (out.Ready) {
            const int64_t csize = out.Header.size() == 0 ? 0 : static_cast<int64_t>(out.Fields.CSize);
            if (number == 0) {
                RecordAhead(out, segment, offset, csize);
            } else {
                out.Result.Code = errError | number;
                out.Result.Message = SafeFormat(Tr("Error adding file to \"%s\""), ZName);
                out.Result.SysErrorMsg = message;
            }
            offset += out.Header.size() + csize;
        }
        // The loop goes on after a failure, so that the rest of the batch gets results as well.
        if (!FinishAhead(out)) ok = false;
    }
    batch.clear();
    buffer.clear();
    return ok;
}

// Writes one prepared entry to a split archive. It leaves the outcome in Result, or records the
// entry; passing it on is left to FinishAhead.
void TZipWrite::WriteAheadEntry(TAheadOut& out)
{
    if (!out.Ready) return;
    TAheadResult& result = out.Result;
    const auto fail = [&](int number, const QString& message) {
        result.Code = errError | number;
        result.Message = SafeFormat(Tr("Error adding file to \"%s\""), ZName);
        result.SysErrorMsg = message;
        if (number == errWrite || number == errDiskFull) FErrorFlag = true;
    };
    const QByteArray& header = out.Header;
    const QByteArray& payload = out.Payload;
    const auto csize = static_cast<int64_t>(payload.size());
    // A header that no longer fits starts a new segment, so it is not divided between two.
    if (CheckSegment(header.size())) {
        if (const int rc = NewSegment()) return fail(rc, FormatLastSysError());
    }
    if (FCanceled) return fail(errUserBreak, GetCopyErrorMsg(EngineCode(errError, errUserBreak)));
    int64_t offset = 0;
    // Read after a possible switch, as the directory has to name the segment that holds the
    // header, even when the data runs on into later ones.
    const int segment = FCurSeg;
    int number = 0;
    QString message;
    const int failure = ArchiveWriteFailure(
        [&] {
            TZipStream& a = Archive();
            offset = a.Position();
            // An entry that fits as a whole goes out in one write. With MaxSize 1000, position
            // 900, a 60-byte header and 200 bytes of data, the header fits (960) but the whole
            // does not (1160), so PlaceStaged spreads the data.
            if (!CheckSegment(header.size() + csize)) {
                a.WriteBuffer((header + payload).constData(), header.size() + csize);
            } else {
                a.WriteBuffer(header.constData(), header.size());
                number = PlaceStaged(std::make_shared<TMemoryStream>(payload), csize, message);
            }
        },
        message);
    // PlaceStaged returns its error number while the other calls throw; an exception caught by the
    // wrapper takes precedence.
    if (failure != 0) number = failure;
    if (number != 0) {
        CutBackFailedWrite(number, segment, offset);
        return fail(number, message);
    }
    RecordAhead(out, segment, offset, csize);
}

}  // namespace corvasta
