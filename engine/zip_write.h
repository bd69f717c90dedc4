#pragma once
// Writes a zip archive entry by entry (folders, files, streams), its
// central directory, reads it back to verify it, and splits it into
// segments of a maximum size (see engine/zip_format.h for the layout).
//
// Calling order: create; set TempDir, IsTemp, EncryptNames, OnProgress,
// OnTimeout; add entries; WriteDirectory once; Verify if wanted; destroy.
// Every failure raises EZipError; entries added before stay valid.
#include "engine/zip_base.h"
#include "foundation/file_attributes.h"

#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace corvasta {

class TZipRead;

class TZipWrite : public TZip {
public:
    // Creates the archive file (an existing one is emptied). AMaxSize >= 1
    // splits the archive into segments of at most that many bytes and
    // writes the split marker first. Raises "Error creating" (0x101).
    TZipWrite(const QString& ZipName, const QString& BasicDirectory, int64_t AMaxSize,
              const QByteArray& Password = QByteArray(), int AKeyMode = 0, int ABufSize = 0);
    TZipWrite(const QString& ZipName, const QString& BasicDirectory, const QByteArray& Password = QByteArray(),
              int AKeyMode = 0, int ABufSize = 0);
    ~TZipWrite() override;

    // A folder entry for DirName (relative to the base folder); nothing for
    // a missing folder or the base folder itself.
    void AddDir(const QString& DirName);
    // The same under the entry name EntryName (a relative path; "/" between
    // folders): for entries named from another base than the archive's.
    void AddDir(const QString& DirName, const QString& EntryName);
    // Removes the last entry when it is a folder and returns its name;
    // otherwise "" and nothing changes.
    QString RemLastDir();

    // Adds SourceName as entry FileName (a relative path; "/" between
    // folders), with the size and last-write time of FileData. ARatio gets
    // the per-mille compression, or -1. With a password every file is
    // deflated and encrypted whatever ACompress says.
    void AddFile(const QString& SourceName, const QString& FileName, const TFindData& FileData, int32_t& ARatio,
                 bool ACompress);
    void AddFile(const QString& SourceName, const QString& FileName, int32_t& ARatio, bool ACompress);
    void AddFile(const QString& SourceName, const QString& FileName, bool ACompress);
    // The entry name is SourceName relative to the base folder.
    void AddFile(const QString& SourceName, int32_t& ARatio, bool ACompress);
    void AddFile(const QString& SourceName, bool ACompress);
    // Data from SourceName, the name from FilePath relative to the base
    // folder (a snapshot path and the real one).
    void AddFileFrom(const QString& SourceName, const QString& FilePath, const TFindData& FileData, int32_t& ARatio,
                     bool ACompress);
    // The rest of ASource as entry AName (always in the OEM code, never
    // encrypted, no segment check).
    void AddStream(TStream& ASource, const QString& AName, bool ACompress);
    // Every file of Directory matching one of the ";"-separated masks of
    // Filter (up to the first empty one), named SubDir/name. Failures of
    // single files go to ErrList when given.
    void AddFiles(const QString& Directory, const QString& Filter, const QString& SubDir, int32_t& Count,
                  QStringList* ErrList = nullptr);

    // Entry Index of another archive taken over as it is stored there (its
    // local header, data and data descriptor copied unchanged, its directory
    // record from Source's), as zip tools update an archive. Raises as
    // AddFile does; an entry with an encrypted name, or any entry while
    // this archive encrypts names, is refused (read error): its name could not
    // be written as it was.
    void AddStoredEntry(TZipRead& Source, int Index);

    // An entry of this name is in the archive or waits to be written: a
    // file's (FileName as AddFile takes it) or, with folder, a folder's.
    // A second entry of a name is never written (extractors would have to
    // pick one): AddFile, AddFileAhead and AddStream refuse it with 0x114
    // (file exists), AddDir leaves it out silently.
    bool HasEntry(const QString& FileName, bool folder = false) const;

    void WriteDirectory();
    // The permission bits the finished archive files get: those a new file
    // gets here, less any group or other access that some entry's source
    // does not grant, so an archive is never more readable than the files
    // it holds. Until then they are the owner's alone.
    uint32_t ArchiveMode() const;
    // Reads every entry back and checks its CRC-32 or authentication code.
    void Verify();

    // Ends the current segment and starts the next one: 0, 7 (OnFullDisk
    // answered true) or 31.
    int NewSegment();
    // The archive is split and ASpace more bytes would pass MaxSize.
    bool CheckSegment(int64_t ASpace);

    // Close the archive and delete or rename it with all its segments.
    void DeleteZipFile();
    void RenameZipFile(const QString& NewName);

    // Small files on several cores: AddFileAhead reads the source on the
    // calling thread (its open and read failures are those of AddFile, for
    // this entry only), deflates it on the engine's deflate workers, and the
    // entry is written, in the order of the calls, by a later AddFileAhead
    // or TakeFinished. At most AheadEntries() entries and AheadMemory bytes
    // wait at a time; the caller blocks while that is reached. Any other
    // call that writes, reads or closes the archive first writes what
    // waits. A failed write of the archive fails the entry and every one
    // that was waiting with it, with the code AddFile would give.
    static constexpr int64_t AheadSizeLimit = 1 << 20;
    static constexpr int64_t AheadMemory = 64 << 20;
    static int AheadEntries();
    bool AheadApplies(int64_t size) const { return size <= AheadSizeLimit && !FCanceled; }
    struct TAheadResult {
        int Id = 0;
        int32_t Code = 0;   // 0, or what AddFile would have raised: the code,
        QString Message;    // the message
        QString SysErrorMsg;  // and its system text
        int32_t Ratio = -1;
    };
    int AddFileAhead(const QString& SourceName, const QString& FileName, const TFindData& FileData, bool ACompress);
    // The entries whose results are known, in the order they were added;
    // waitAll: every pending one is written (or failed) first.
    std::vector<TAheadResult> TakeFinished(bool waitAll);
    // Entries added ahead whose results were not taken yet.
    int AheadPending() const { return static_cast<int>(ahead_.size() + finished_.size()); }

    void Suspend();
    void Resume();
    // Also drops what waits to be written: those entries end with 128.
    void Cancel();

    int64_t MaxSize() const { return fMaxSize; }
    bool EncryptNames() const { return FEncNames; }
    void SetEncryptNames(bool v) { FEncNames = v && FEncrypt; }
    const QString& TempDir() const { return fZipTmpDir; }
    void SetTempDir(const QString& dir);

    TFileProgressEvent OnVerifyProgress;
    // Asked at a segment switch when the volume has no more free space than
    // MaxSize; true gives up (low disk space).
    TConfirmEvent OnFullDisk;
    // Free bytes of the volume that holds a path (replaceable for tests).
    std::function<int64_t(const QString& path)> FreeSpace;

private:
    void CreateArchive(int64_t AMaxSize);
    QString RelativeName(const QString& path) const;
    bool EncryptName(const QByteArray& name, QByteArray& encrypted);
    void AddFileCore(const QString& SourceName, const QString& FileName, const TFindData& FileData, int32_t& ARatio,
                     bool ACompress);
    // The steps of AddFileCore.
    struct TEntryWrite;
    int64_t WriteLocalHeader(const QByteArray& header, const char* pattern, int& segment);
    void WriteEntryData(const QString& SourceName, bool compress, int64_t size, TEntryWrite& w);
    void PatchLocalHeader(int64_t offset, qsizetype nameSize, bool zip64Local, bool skipCrc, TEntryWrite& w);
    void PlaceStagedEntry(TEntryWrite& w);
    [[noreturn]] void RaiseAdd(const char* pattern, int number, const QString& message);
    // Copies staged data (held by the copy while it runs) into the segments.
    int PlaceStaged(const std::shared_ptr<TStream>& staged, int64_t size, QString& message);
    void CutBackFailedWrite(int number, int segment, int64_t start);
    void VerifyEntry(int index);

    struct TAheadEntry;
    struct TAheadOut;
    // The source of an entry added ahead into memory: 0 or the error
    // number AddFile's worker would have ended with.
    int ReadAheadSource(const QString& SourceName, int64_t size, TAheadEntry& e, QString& sysMessage);
    // Between blocks of such a read: true (with the number) when a stop or
    // a time-out ends it; holds it while the writer is suspended.
    bool AheadGivesUp(int& number);
    // Writes what waits, in order; wait: also what is still being deflated.
    void WriteAhead(bool wait);
    void PrepareAheadEntry(TAheadOut& out, size_t index);
    void WriteAheadEntry(TAheadOut& out);
    bool FlushAhead(std::vector<TAheadOut>& batch, QByteArray& buffer);
    bool FinishAhead(TAheadOut& out);
    void RecordAhead(TAheadOut& out, int segment, int64_t offset, int64_t csize);
    void DrainAhead() { WriteAhead(true); }
    void FailAhead(int32_t code, const QString& message, const QString& sysMessage);

    // The names of the entries in the list, as ZipEntryNameFromPath makes
    // them (folders with a trailing "/").
    QSet<QString> names_;
    void AddName(const QString& name, bool folder);
    [[noreturn]] void RaiseDuplicate(const char* pattern, const QString& name);

    int64_t fMaxSize = 0;
    uint32_t createdMode_ = 0600;  // what a new file got before it was made private
    std::deque<std::unique_ptr<TAheadEntry>> ahead_;
    std::vector<TAheadResult> finished_;
    int64_t aheadBytes_ = 0;
    int nextAheadId_ = 0;
    bool writingAhead_ = false;
    bool suspended_ = false;
};

}  // namespace corvasta
