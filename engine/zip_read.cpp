#include "engine/zip_read.h"

#include "engine/copy_error_msg.h"
#include "engine/zip_archive_files.h"
#include "engine/zip_threads.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/stream.h"
#include "platform/translation.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <cstring>

#include <sys/stat.h>

namespace corvasta {

namespace {

QString ForeignEncryptionText()
{
    return Tr("The entry is encrypted with the traditional zip encryption (ZipCrypto) or another method than AES, "
              "which is not supported");
}

// A file extracted from an entry made on Unix gets the entry's permission
// bits (never the set-ID bits): from the start, with those its owner needs
// to write it, and without them once written where the entry has not got
// them; others get those of a new file.
void GiveEntryMode(TZipReadThread& worker, const TPkHeader& h)
{
    if ((h.UnixMode & S_IFMT) != S_IFREG) return;
    worker.SetDestMode(h.UnixMode & 0777);
    worker.SetEntryMode(h.UnixMode & 0777);
}


// The attributes an entry gives its file: never the folder mark, and no
// archive mark where the restore resets it.
uint32_t EntryAttr(const TPkHeader& h, bool ResetArchiveBit)
{
    uint32_t attr = h.Attr & ~static_cast<uint32_t>(faDirectory);
    if (ResetArchiveBit) attr &= ~static_cast<uint32_t>(faArchive);
    return attr;
}

// The central directory is read front to back in small pieces (a header,
// a name, an extra field per entry): they are served from large reads of
// the archive, up to the directory's stated size; what lies beyond that (a
// directory larger than stated) is read as it is asked for.
class TDirectoryReader {
public:
    TDirectoryReader(TStream& stream, int64_t size) : stream_(stream), left_(std::max<int64_t>(size, 0)) {}

    int64_t ReadFully(char* out, int64_t count)
    {
        int64_t done = 0;
        while (done < count) {
            if (pos_ == buffer_.size()) {
                if (left_ <= 0) return done + stream_.ReadFully(out + done, count - done);
                const int64_t wanted = std::min<int64_t>(left_, Block);
                buffer_.resize(static_cast<size_t>(wanted));
                const int64_t got = stream_.ReadFully(buffer_.data(), wanted);
                buffer_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
                pos_ = 0;
                left_ = got < wanted ? 0 : left_ - got;
                if (got <= 0) return done;
            }
            const auto n = static_cast<size_t>(std::min<int64_t>(count - done, static_cast<int64_t>(buffer_.size() - pos_)));
            std::memcpy(out + done, buffer_.data() + pos_, n);
            pos_ += n;
            done += static_cast<int64_t>(n);
        }
        return done;
    }

private:
    static constexpr int64_t Block = 1 << 20;
    TStream& stream_;
    int64_t left_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
};

}  // namespace

TZipRead::TZipRead(const QString& ZipName, const QByteArray& Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, Password, AKeyMode, ABufSize)
{
    FNumSeg = 1;
    try {
        FStream = std::make_unique<TZipStream>(AddLongPathPrefix(ZipName), fmOpenRead | fmShareDenyNone);
    } catch (const Exception& e) {
        throw EZipError(SafeFormat(Tr("Error opening \"%s\""), ZipName), EngineCode(errError, errOpen), e.Message());
    }
}

TZipRead::~TZipRead() = default;

QString TZipRead::Filename(int Index) const
{
    return Index >= 0 && Index < Count() ? EntryName(Index) : QString();
}

bool TZipRead::IsEncrypted(int Index) const
{
    return Index >= 0 && Index < Count() && Entry(Index).IsEncrypted();
}

int TZipRead::ForeignEncryptedCount() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).HasForeignEncryption()) ++count;
    return count;
}

bool TZipRead::DecryptName(const QByteArray& data, int keyMode, QByteArray& name)
{
    if (data.isEmpty() || !FEncryption) return false;
    FEncryption->SetKeyMode(keyMode);
    TMemoryStream source(data);
    TMemoryStream plain;
    if (!FEncryption->DecryptStream(source, &plain, data.size(), false)) return false;
    const QByteArray& p = plain.Data();
    if (p.size() < 2) return false;
    const int length = GetLE16(p.constData());
    if (length > p.size() - 2) return false;
    name = p.mid(2, length);
    return true;
}

void TZipRead::ReadDirectory(const TDirStat& Callback)
{
    const QString failure = SafeFormat(Tr("Error reading from \"%s\""), ZName);
    ClearFileList();
    if (FEncryption) {
        FEncryption->EndReadKeys();
        FEncryption->SetNextRead(-1);
    }
    aheadNext_ = 0;
    aheadCurrent_ = -1;
    twins_.clear();
    TZipEndInfo end;
    int rc = ReadZipEndRecords(Archive(), end);
    if (rc != 0) throw EZipError(failure, errError | rc);
    FNumSeg = FCurSeg = static_cast<int>(end.ThisDisk);
    dirDisk_ = static_cast<int>(end.DirDisk);
    bod = end.DirOffset;

    TZipSegmentStream segments(ZName, FNumSeg);
    rc = segments.Open(dirDisk_, end.DirOffset);
    TDirectoryReader dir(segments, end.DirSize);
    bool lastNameFailed = false;
    struct Extent {
        int segment;
        int64_t begin;
        int64_t end;
    };
    std::vector<Extent> extents;
    for (int64_t i = 0; rc == 0 && i < end.TotalEntries; ++i) {
        if ((i & 63) == 0) ProcessEvents();
        char h[ZipCentralHeaderSize];
        QByteArray name, extra;
        try {
            if (dir.ReadFully(h, ZipCentralHeaderSize) != ZipCentralHeaderSize) {
                rc = errRead;
                break;
            }
            if (GetLE32(h) != ZipCentralHeaderSig) {
                rc = errZipSignature;
                break;
            }
            name.resize(GetLE16(h + 28));
            extra.resize(GetLE16(h + 30));
            const int commentLength = GetLE16(h + 32);
            QByteArray comment(commentLength, Qt::Uninitialized);
            if (dir.ReadFully(name.data(), name.size()) != name.size()
                || dir.ReadFully(extra.data(), extra.size()) != extra.size()
                || dir.ReadFully(comment.data(), commentLength) != commentLength) {
                rc = errRead;
                break;
            }
        } catch (const std::exception&) {
            rc = errNextSegment;
            break;
        }
        const uint16_t version = GetLE16(h + 6);
        const uint16_t flags = GetLE16(h + 8);
        const uint16_t method = GetLE16(h + 10);
        if (method != zmStored && method != zmDeflated && method != zmAes) {
            rc = errFormat;
            break;
        }
        const uint32_t time = GetLE32(h + 12);
        const uint32_t crc = GetLE32(h + 16);
        const uint32_t csize32 = GetLE32(h + 20);
        const uint32_t usize32 = GetLE32(h + 24);
        uint32_t disk = GetLE16(h + 34);
        const uint32_t attr = GetLE32(h + 38);
        const uint32_t offset32 = GetLE32(h + 42);
        uint64_t usize = usize32, csize = csize32, offset = offset32;
        uint16_t encVers = 0, encMode = 0, encMeth = 0;
        QByteArray encName;
        WalkZipExtra(extra, [&](uint16_t tag, const char* data, int size) {
            if (tag == ZipTagZip64) {
                int pos = 0;
                if (usize32 == 0xFFFFFFFF && size - pos >= 8) usize = GetLE64(data + pos), pos += 8;
                if (csize32 == 0xFFFFFFFF && size - pos >= 8) csize = GetLE64(data + pos), pos += 8;
                if (offset32 == 0xFFFFFFFF && size - pos >= 8) offset = GetLE64(data + pos), pos += 8;
                if (disk == 0xFFFF && size - pos >= 4) disk = GetLE32(data + pos);
            } else if (tag == ZipTagAes && size >= 7) {
                encVers = GetLE16(data);
                encMode = static_cast<uint8_t>(data[4]);
                encMeth = GetLE16(data + 5);
            } else if (tag == ZipTagEncryptedName) {
                encName = QByteArray(data, size);
            }
        });
        // Values no archive of these files can hold.
        if (usize > static_cast<uint64_t>(INT64_MAX) || csize > static_cast<uint64_t>(INT64_MAX)
            || offset > static_cast<uint64_t>(INT64_MAX) || disk > static_cast<uint32_t>(dirDisk_)
            || (disk == static_cast<uint32_t>(dirDisk_)
                && (static_cast<int64_t>(offset) > bod - ZipLocalHeaderSize
                    || (FNumSeg == 0 && static_cast<int64_t>(csize) > bod - ZipLocalHeaderSize - static_cast<int64_t>(offset))))
            || (method == zmStored && !(flags & zfEncrypted) && csize != usize)) {
            rc = errRead;
            break;
        }
        if (flags & zfEncryptedName) {
            QByteArray clear;
            if (FEncrypt && DecryptName(encName, encMode, clear)) {
                name = clear;
                lastNameFailed = false;
            } else {
                lastNameFailed = true;
            }
        }
        QString path;
        const bool safe = ZipNameToPath(DecodeZipName(name, (flags & zfUtf8) != 0, extra, static_cast<uint8_t>(h[5])), path);
        if (OnReadDirStatus) OnReadDirStatus(static_cast<int32_t>(i), path);
        if (Callback) Callback(static_cast<int32_t>(i), path);
        auto header = std::make_unique<TPkHeader>(
            name, QByteArray(), 0, static_cast<uint16_t>(ZipCentralHeaderSize + name.size() + extra.size()), time, crc,
            static_cast<uint16_t>(attr & 0xFFFF), version, flags, method, encVers, encMode, encMeth,
            static_cast<uint16_t>(disk), static_cast<int64_t>(offset), static_cast<int64_t>(csize),
            static_cast<int64_t>(usize));
        header->NameRefused = !safe;
        if (static_cast<uint8_t>(h[5]) == 3) header->UnixMode = static_cast<uint16_t>(attr >> 16);
        header->ModTime = ZipExtraTime(extra);
        // Offset and size of an entry on an earlier segment are each
        // checked alone: their sum may pass the largest number.
        const int64_t extentEnd = header->CSize > INT64_MAX - ZipLocalHeaderSize - header->Offset
                                      ? INT64_MAX
                                      : header->Offset + ZipLocalHeaderSize + header->CSize;
        extents.push_back({static_cast<int>(disk), header->Offset, extentEnd});
        FileList.push_back({path, std::move(header)});
    }
    // Two entries whose data lie on top of each other make a forged
    // archive (one stretch of data inflated many times over).
    if (rc == 0) {
        std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) {
            return a.segment != b.segment ? a.segment < b.segment : a.begin < b.begin;
        });
        for (size_t i = 1; i < extents.size(); ++i) {
            if (extents[i].segment == extents[i - 1].segment && extents[i].begin < extents[i - 1].end) {
                rc = errCorrupt;
                break;
            }
        }
    }
    if (rc == 0 && lastNameFailed) rc = errDecrypt;
    if (rc != 0) throw EZipError(failure, errError | rc);
}

void TZipRead::TakeDirectorySizes(const TPkHeader& h, TZipFileInfo& info)
{
    // Written with a data descriptor: the local header holds no sizes.
    if (!(info.Flag & zfDataDescriptor)) return;
    info.Crc = h.CRC;
    info.CSize = h.CSize;
    info.USize = h.USize;
}

void TZipRead::RefuseOutsideName(const TPkHeader& h)
{
    if (!h.NameRefused) return;
    FErrorFlag = false;
    throw EZipError(SafeFormat(Tr("Error reading from \"%s\""), ZName), EngineCode(errError, errExtract),
                    Tr("The entry's name leads outside the folder it is restored to"));
}

int TZipRead::ReadLocal(const TPkHeader& h, TZipSegmentStream& stream, TZipFileInfo& info, QString& message)
{
    stream.SetEnd(dirDisk_, bod);
    int rc = stream.Open(h.Segment, h.Offset);
    if (rc == 0) {
        try {
            if (!ReadZipLocalHeader(stream, info)) rc = errRead;
        } catch (const std::exception&) {
            rc = errNextSegment;
        }
    }
    if (rc == 0) TakeDirectorySizes(h, info);
    if (rc == 0) rc = stream.Require(info.CSize);
    if (rc != 0) message = GetCopyErrorMsg(errError | rc);
    return rc;
}

int TZipRead::OpenStoredEntry(int Index, std::unique_ptr<TStream>& stream, int64_t& Length, int64_t& HeaderLength,
                              QString& message)
{
    if (Index < 0 || Index >= Count()) return errRead;
    const TPkHeader& h = Entry(Index);
    auto segments = std::make_unique<TZipSegmentStream>(ZName, FNumSeg);
    TZipFileInfo info;
    int rc = ReadLocal(h, *segments, info, message);
    // ReadLocal found the entry's data in the segments: header and data
    // together are no longer than they are.
    int64_t length = rc == 0 ? info.HeaderLength + info.CSize : 0;
    if (rc == 0 && (info.Flag & zfDataDescriptor)) {
        // Its signature (the one the split marker has) is optional; its
        // sizes are 8 bytes each in a Zip64 entry.
        const int64_t sizes = h.Zip64 ? 16 : 8;
        try {
            segments->SetPosition(length);
            rc = segments->Require(4 + 4 + sizes);
            char signature[4];
            if (rc == 0 && segments->ReadFully(signature, 4) != 4) rc = errRead;
            if (rc == 0) length += (GetLE32(signature) == ZipSplitMarker ? 4 : 0) + 4 + sizes;
        } catch (const std::exception&) {
            rc = errRead;
        }
        if (rc != 0) message = GetCopyErrorMsg(errError | rc);
    }
    if (rc == 0) {
        try {
            segments->SetPosition(0);
        } catch (const std::exception&) {
            rc = errRead;
            message = GetCopyErrorMsg(errError | rc);
        }
    }
    Length = length;
    HeaderLength = info.HeaderLength;
    stream = std::move(segments);
    return rc;
}

int TZipRead::WorkerBufferSize(const TZipFileInfo& info) const
{
    // A worker allocates its block buffer for each entry: a small entry
    // needs no more than its own size. The sizes come from the archive and
    // may be as large as a field can state: they are compared with the
    // limit before one is added.
    constexpr int64_t Least = 64 << 10;
    const int64_t most = std::max<int64_t>(FBufferSize, Least);
    const int64_t wanted = std::max(info.USize, info.CSize);
    return static_cast<int>(wanted >= most ? most : std::max(wanted + 1, Least));
}

int TZipRead::OpenEntry(const TPkHeader& h, std::unique_ptr<TStream>& stream, TZipFileInfo& info, QString& message)
{
    if (ReadSmallEntry(h, stream, info)) return 0;
    auto segments = std::make_unique<TZipSegmentStream>(ZName, FNumSeg);
    const int rc = ReadLocal(h, *segments, info, message);
    stream = std::move(segments);
    return rc;
}

bool TZipRead::ReadSmallEntry(const TPkHeader& h, std::unique_ptr<TStream>& stream, TZipFileInfo& info)
{
    // Only entries in the archive file at hand, before its directory.
    if (h.Segment != FNumSeg || h.Segment != dirDisk_ || !FStream || h.CSize > SmallEntryLimit) return false;
    try {
        TStream& archive = Archive();
        // Header and data with room for the local header's name and extra
        // fields; an entry that needs more goes the long way.
        const int64_t wanted = std::min<int64_t>(bod - h.Offset, ZipLocalHeaderSize + h.CSize + SmallEntrySlack);
        if (wanted <= ZipLocalHeaderSize) return false;
        QByteArray bytes(static_cast<qsizetype>(wanted), Qt::Uninitialized);
        archive.SetPosition(h.Offset);
        if (archive.ReadFully(bytes.data(), wanted) != wanted) return false;
        auto memory = std::make_unique<TMemoryStream>(std::move(bytes));
        TZipFileInfo local;
        if (!ReadZipLocalHeader(*memory, local)) return false;
        TakeDirectorySizes(h, local);
        if (local.CSize < 0 || local.CSize > memory->Size() - memory->Position()) return false;
        info = local;
        stream = std::move(memory);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TZipRead::ExtractToFile(const TPkHeader& pkHeader, const QString& DestFilename, bool ResetArchiveBit)
{
    RefuseOutsideName(pkHeader);
    std::unique_ptr<TStream> stream;
    TZipFileInfo info;
    QString message;
    int number = OpenEntry(pkHeader, stream, info, message);
    std::unique_ptr<TCopyThread> worker;
    const TZipReadThread* stamped = nullptr;
    if (number == 0) {
        auto extraction = ExtractionWorker(pkHeader, std::move(stream), info, DestFilename,
                                           FEncrypt ? FEncryption : nullptr, ResetArchiveBit);
        stamped = extraction.get();
        worker = std::move(extraction);
        const TWorkResult work = RunWorkerGated(worker, {});
        number = work.Code & errNumberMask;
        message = work.SysErrorMsg;
        if (!worker) stamped = nullptr;
    }
    FinishExtraction(pkHeader, DestFilename, ResetArchiveBit, number, message, stamped);
}

std::unique_ptr<TZipReadThread> TZipRead::ExtractionWorker(const TPkHeader& h, std::unique_ptr<TStream> stream,
                                                           const TZipFileInfo& info, const QString& DestFilename,
                                                           std::shared_ptr<TEncryption> encryption,
                                                           bool ResetArchiveBit)
{
    TStream* data = stream.get();
    auto worker = std::make_unique<TZipReadThread>(data, AddLongPathPrefix(DestFilename), std::move(encryption), info,
                                                   WorkerBufferSize(info), FPriority);
    worker->HoldStream(std::move(stream));
    GiveEntryMode(*worker, h);
    worker->SetEntryStamp(static_cast<int32_t>(h.TimeStamp), EntryAttr(h, ResetArchiveBit), h.ModTime);
    worker->SetOnProgress(OnProgress);
    return worker;
}

void TZipRead::FinishExtraction(const TPkHeader& pkHeader, const QString& DestFilename, bool ResetArchiveBit,
                                int number, const QString& message, const TZipReadThread* stamped)
{
    if (number != 0) {
        FErrorFlag = number == errWrite || number == errDiskFull;
        throw EZipError(SafeFormat(Tr("Error reading from \"%s\""), ZName), errError | number, message);
    }
    const auto timeFailure = [&](SysError err) {
        return EZipError(SafeFormat(Tr("Error setting timestamps of \"%s\""), DestFilename),
                         EngineCode(errWarning, errTimestamp), FormatSysError(err));
    };
    const auto attrFailure = [&](SysError err) {
        return EZipError(SafeFormat(Tr("Error setting attributes of \"%s\""), DestFilename),
                         EngineCode(errWarning, errAttr), FormatSysError(err));
    };
    if (stamped && stamped->Stamped()) {
        if (stamped->TimeError() != 0) throw timeFailure(stamped->TimeError());
        if (stamped->AttrError() != 0) throw attrFailure(stamped->AttrError());
        return;
    }
    // The time of an extra record comes first; an entry without a valid
    // time (stored as 0xFFFFFFFF when there was none) keeps the time of its
    // extraction.
    FILETIME valid = 0;
    const auto dosTime = static_cast<int32_t>(pkHeader.TimeStamp);
    if (pkHeader.ModTime != 0) {
        if (const SysError err = SetFileLastWriteTime(DestFilename, pkHeader.ModTime, false)) throw timeFailure(err);
    } else if (DosDateTimeToFileTime(dosTime, valid)) {
        if (const SysError err = XlSetFileDate(DestFilename, dosTime, true)) throw timeFailure(err);
    }
    const auto attr = static_cast<int>(EntryAttr(pkHeader, ResetArchiveBit));
    if (const SysError err = XlFileSetAttr(DestFilename, attr, false)) throw attrFailure(err);
}

void TZipRead::CheckExtractable(int Index)
{
    const QString failure = SafeFormat(Tr("Error reading from \"%s\""), ZName);
    if (Index < 0 || Index >= Count()) throw EZipError(failure, EngineCode(errError, errRead));
    const TPkHeader& h = Entry(Index);
    // Whatever the password: no wrong password should be reported.
    if (h.HasForeignEncryption()) {
        FErrorFlag = false;
        throw EZipError(failure, EngineCode(errError, errFormat), ForeignEncryptionText());
    }
    if (h.IsEncrypted() && !FEncrypt) throw EZipError(failure, EngineCode(errError, errDecrypt));
    RefuseOutsideName(h);
}

void TZipRead::ExtractToFile(int Index, const QString& DestFilename, bool ResetArchiveBit)
{
    CheckExtractable(Index);
    KeysAhead(Index);
    if (FEncryption) FEncryption->SetNextRead(Index);
    ExtractToFile(Entry(Index), DestFilename, ResetArchiveBit);
}

void TZipRead::ExtractFiles(const std::vector<TExtractItem>& Items, bool ResetArchiveBit, const TExtractDone& Done,
                            int InFlight)
{
    struct Running {
        size_t item;
        std::unique_ptr<TZipReadThread> worker;  // none: failed before it started
        std::shared_ptr<TEncryption> encryption;
        std::optional<EZipError> error;
    };
    std::deque<Running> running;
    const auto track = [this](TCopyThread* worker, bool add) {
        std::lock_guard lock(inFlightMutex_);
        if (add) inFlight_.push_back(worker);
        else std::erase(inFlight_, worker);
    };
    // Progress reports of every worker under way are run while the oldest
    // is waited for.
    const auto serviceAll = [&] {
        ProcessEvents();
        for (Running& r : running)
            if (r.worker) r.worker->ProcessSynchronized();
    };
    // The oldest extraction's result; false when Done says stop.
    const auto finishOldest = [&]() -> bool {
        Running r = std::move(running.front());
        running.pop_front();
        if (r.worker) {
            const bool done = r.worker->WaitUntilDone(OnTimeout, 10, serviceAll);
            track(r.worker.get(), false);
            int number = 0;
            QString message;
            if (done) {
                number = r.worker->ErrorCode() & errNumberMask;
                message = r.worker->SysErrorMsg();
            } else {
                number = TCopyThread::Abandon(std::move(r.worker)) & errNumberMask;
                message = GetCopyErrorMsg(errError | number);
            }
            // An abandoned worker may still use its password object.
            if (done && r.encryption) twins_.push_back(std::move(r.encryption));
            try {
                FinishExtraction(Entry(Items[r.item].Index), Items[r.item].DestFilename, ResetArchiveBit, number,
                                 message, r.worker.get());
            } catch (const EZipError& e) {
                r.error = e;
            }
            r.worker.reset();
        }
        return Done(r.item, r.error ? &*r.error : nullptr);
    };
    // The extractions under way are cancelled; one that completed all the
    // same is finished (its time and attributes) and reported, so that no
    // file is left that nobody was told of.
    const auto stop = [&] {
        for (Running& r : running)
            if (r.worker) r.worker->Cancel();
        while (!running.empty()) {
            Running r = std::move(running.front());
            running.pop_front();
            if (!r.worker) continue;
            r.worker->WaitUntilDone();
            track(r.worker.get(), false);
            const bool complete = r.worker->ErrorCode() == 0;
            if (r.encryption) twins_.push_back(std::move(r.encryption));
            if (!complete) continue;
            try {
                FinishExtraction(Entry(Items[r.item].Index), Items[r.item].DestFilename, ResetArchiveBit, 0, QString(),
                                 r.worker.get());
            } catch (const EZipError& e) {
                r.error = e;
            }
            r.worker.reset();
            Done(r.item, r.error ? &*r.error : nullptr);
        }
    };
    const size_t limit = static_cast<size_t>(std::max(InFlight, 1));
    for (size_t item = 0; item < Items.size(); ++item) {
        if (running.size() >= limit && !finishOldest()) {
            stop();
            return;
        }
        Running r{item, nullptr, nullptr, std::nullopt};
        const int index = Items[item].Index;
        try {
            CheckExtractable(index);
            const TPkHeader& h = Entry(index);
            std::unique_ptr<TStream> stream;
            TZipFileInfo info;
            QString message;
            const int number = OpenEntry(h, stream, info, message);
            if (number == 0) {
                if (FEncrypt && FEncryption) {
                    // The keys of the entries under way are kept until used.
                    int keepFrom = index;
                    for (const Running& other : running) keepFrom = std::min(keepFrom, Items[other.item].Index);
                    KeysAhead(index, keepFrom);
                    if (twins_.empty()) {
                        r.encryption = FEncryption->ReadingTwin();
                    } else {
                        r.encryption = std::move(twins_.back());
                        twins_.pop_back();
                    }
                    r.encryption->SetNextRead(index);
                }
                r.worker = ExtractionWorker(h, std::move(stream), info, Items[item].DestFilename, r.encryption,
                                            ResetArchiveBit);
                r.worker->SetDestNameFree(Items[item].DestFree);
                track(r.worker.get(), true);
                r.worker->Start();
            } else {
                FinishExtraction(h, Items[item].DestFilename, ResetArchiveBit, number, message);
            }
        } catch (const EZipError& e) {
            r.error = e;
        }
        running.push_back(std::move(r));
    }
    while (!running.empty()) {
        if (!finishOldest()) {
            stop();
            return;
        }
    }
}

void TZipRead::KeysAhead(int Index, int KeepFrom)
{
    if (!FEncrypt || !FEncryption || !Entry(Index).IsEncrypted()) return;
    // A reader that goes back starts over from there.
    if (Index < aheadCurrent_) {
        FEncryption->EndReadKeys();
        twins_.clear();  // they hold the keys of the old order
        aheadNext_ = Index;
    }
    aheadCurrent_ = Index;
    static const int threads = TKeySource::DefaultThreads();
    // A few entries per thread: small entries are read faster than their
    // keys are derived, so the threads need that much ahead of them.
    const int window = 4 * threads;
    FEncryption->ForgetReadKeys(KeepFrom < 0 ? Index : std::min(KeepFrom, Index));
    aheadNext_ = std::max(aheadNext_, Index);
    for (; aheadNext_ < Count() && aheadNext_ <= Index + window; ++aheadNext_) {
        const TPkHeader& h = Entry(aheadNext_);
        if (!h.IsEncrypted() || h.NameRefused) continue;
        int mode = 0;
        uint8_t salt[TKeySet::MaxSaltLength];
        if (ReadSalt(h, mode, salt)) FEncryption->ReadKeyAhead(aheadNext_, mode, salt, threads);
    }
}

bool TZipRead::ReadSalt(const TPkHeader& h, int& mode, uint8_t* salt)
{
    // Only the archive file this reader holds open: the salts of the
    // segments before it are not worth opening a file for.
    if (h.Segment != FNumSeg || !FStream) return false;
    try {
        TStream& archive = Archive();
        const int64_t end = h.Segment == dirDisk_ ? bod : archive.Size();
        // Header and salt in one read, unless the header holds long fields.
        const int64_t wanted = std::min<int64_t>(end - h.Offset, 1024);
        if (wanted <= ZipLocalHeaderSize) return false;
        QByteArray bytes(static_cast<qsizetype>(wanted), Qt::Uninitialized);
        archive.SetPosition(h.Offset);
        if (archive.ReadFully(bytes.data(), wanted) != wanted) return false;
        TMemoryStream header(std::move(bytes));
        TZipFileInfo info;
        if (!ReadZipLocalHeader(header, info) || info.KeyMode < 1 || info.KeyMode > 3) return false;
        const int length = TKeySet::SaltLength(info.KeyMode);
        if (info.HeaderLength + length > end - h.Offset) return false;
        if (info.HeaderLength + length <= wanted) {
            std::memcpy(salt, header.Data().constData() + info.HeaderLength, static_cast<size_t>(length));
        } else {
            archive.SetPosition(h.Offset + info.HeaderLength);
            if (archive.ReadFully(reinterpret_cast<char*>(salt), length) != length) return false;
        }
        mode = info.KeyMode;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray TZipRead::ExtractToBytes(int Index, int64_t Limit)
{
    CheckExtractable(Index);
    const TPkHeader& h = Entry(Index);
    const QString failure = SafeFormat(Tr("Error extracting from \"%s\""), ZName);
    const auto tooLong = [&] {
        return EZipError(failure, EngineCode(errError, errFormat),
                         SafeFormat(Tr("The entry holds more than %d bytes"), static_cast<int>(Limit)));
    };
    if (h.USize > Limit) throw tooLong();
    KeysAhead(Index);
    if (FEncryption) FEncryption->SetNextRead(Index);
    std::unique_ptr<TStream> stream;
    TZipFileInfo info;
    QString message;
    int number = OpenEntry(h, stream, info, message);
    TMemoryStream data;
    if (number == 0) {
        TStream* source = stream.get();
        auto worker = std::make_unique<TZipReadThread>(source, &data, FEncrypt ? FEncryption : nullptr, info,
                                                       WorkerBufferSize(info), FPriority);
        worker->HoldStream(std::move(stream));
        const TWorkResult work = RunWorker(std::move(worker));
        number = work.Code & errNumberMask;
        message = work.SysErrorMsg;
    }
    if (number != 0) throw EZipError(failure, errError | number, message);
    if (data.Size() > Limit) throw tooLong();
    return data.Data();
}

bool TZipRead::ExtractToStream(const QString& Filename, TStream& sDest)
{
    int index = -1;
    for (int i = 0; i < Count() && index < 0; ++i)
        if (EntryName(i).compare(Filename, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0) return false;
    const QString failure = SafeFormat(Tr("Error extracting from \"%s\""), ZName);
    const TPkHeader& h = Entry(index);
    TZipSegmentStream stream(ZName, FNumSeg);
    stream.SetEnd(dirDisk_, bod);
    int number = stream.Open(h.Segment, h.Offset);
    QString message;
    if (number == 0) {
        const TWorkResult work =
            RunWorker(std::make_unique<TZipReadThread>(&stream, &sDest, FBufferSize, FPriority));
        number = work.Code & errNumberMask;
        message = work.SysErrorMsg;
    }
    if (number != 0) throw EZipError(failure, errError | number, message);
    sDest.SetPosition(0);
    return true;
}

void TZipRead::CompareToFile(const TPkHeader& pkHeader, const QString& RefFilename)
{
    const QString failure =
        SafeFormat(Tr("Error comparing file from \"%s\" to \"%s\""), ZName, ExtractFileName(RefFilename));
    int number = 0;
    QString message;
    if (!XlFileExists(RefFilename, true)) number = errNotFound;
    std::unique_ptr<TStream> stream;
    TZipFileInfo info;
    if (number == 0) number = OpenEntry(pkHeader, stream, info, message);
    if (number == 0) {
        TStream* data = stream.get();
        auto worker = std::make_unique<TZipCompareThread>(data, AddLongPathPrefix(RefFilename),
                                                          FEncrypt ? FEncryption : nullptr, info,
                                                          WorkerBufferSize(info), FPriority);
        worker->HoldStream(std::move(stream));
        const TWorkResult work = RunWorker(std::move(worker));
        number = work.Code & errNumberMask;
        message = work.SysErrorMsg;
    }
    if (number != 0) {
        FErrorFlag = false;
        throw EZipError(failure, errError | number, message);
    }
}

void TZipRead::CompareToFile(int Index, const QString& DestFilename)
{
    if (Index < 0 || Index >= Count()) return;
    const TPkHeader& h = Entry(Index);
    if (h.HasForeignEncryption())
        throw EZipError(SafeFormat(Tr("Error reading from \"%s\""), ZName), EngineCode(errError, errFormat),
                        ForeignEncryptionText());
    if (h.IsEncrypted() && !FEncrypt)
        throw EZipError(SafeFormat(Tr("Error reading from \"%s\""), ZName), EngineCode(errError, errDecrypt));
    KeysAhead(Index);
    if (FEncryption) FEncryption->SetNextRead(Index);
    CompareToFile(h, DestFilename);
}

void TZipRead::Cancel()
{
    if (ZipThread && !ZipThread->Done()) ZipThread->Cancel();
    std::lock_guard lock(inFlightMutex_);
    for (TCopyThread* worker : inFlight_)
        if (!worker->Done()) worker->Cancel();
}

}  // namespace corvasta
