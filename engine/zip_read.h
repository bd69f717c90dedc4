#pragma once
// Reads zip archives: the central directory into a list of entries, and
// single entries extracted to files or streams or compared with files;
// split archives and AES entries with encrypted names included.
//
// Archives may come from damaged disks or from other programs: every
// offset, size and count is checked against the files before it is used, so
// a truncated, corrupt or forged archive gives an EZipError, never a crash,
// a hang or memory in proportion to what a field claims. Entry names are
// listed as relative paths of this system; a name with ".." parts (or one no
// file can have) is listed without them and marked NameRefused, and such an
// entry is never extracted.
#include "engine/zip_archive_files.h"
#include "engine/zip_base.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvasta {

using TDirStat = std::function<void(int32_t n, const QString& s)>;

class TZipRead : public TZip {
public:
    // Opens the archive for reading; raises "Error opening" (0x102).
    TZipRead(const QString& ZipName, const QByteArray& Password = QByteArray(), int AKeyMode = 0, int ABufSize = 0);
    ~TZipRead() override;

    void ReadDirectory(const TDirStat& Callback = {});
    void ClearFileList() { TZip::ClearFileList(); }

    // "" / false when Index is out of range.
    QString Filename(int Index) const;
    bool IsEncrypted(int Index) const;
    // The number of entries encrypted otherwise than with AES (see
    // TPkHeader::HasForeignEncryption): their extraction fails at once
    // with "Unsupported file format" and the cause, never as a wrong
    // password.
    int ForeignEncryptedCount() const;

    // Writes the entry to DestFilename (under a temporary name until its
    // data are complete and right), then sets its time and attributes.
    void ExtractToFile(const TPkHeader& pkHeader, const QString& DestFilename, bool ResetArchiveBit);
    void ExtractToFile(int Index, const QString& DestFilename, bool ResetArchiveBit);
    // The data of a small entry (the target a link entry holds), checked
    // as ExtractToFile checks it; raises as ExtractToFile does, and with
    // "Unsupported file format" for an entry of more than Limit bytes.
    QByteArray ExtractToBytes(int Index, int64_t Limit);
    // The first entry named Filename (case-insensitive; no password) into
    // sDest, which is rewound afterwards. False when there is none.
    bool ExtractToStream(const QString& Filename, TStream& sDest);
    // Extracts entries as ExtractToFile(Index, ...) does, in the order
    // given, with up to InFlight of them under way at once (each on its own
    // worker; AES entries each with a password object of their own). Done
    // gets every entry's result in that order (null: extracted) and returns
    // false to stop: the extractions under way behind it are cancelled (a
    // cancelled one leaves no file and is not reported; one that completed
    // all the same keeps its file, is finished and still reported to Done,
    // whose answer then no longer counts).
    // Cancel cancels every extraction under way; the entries after them
    // are still started unless Done says stop. Progress reports of every
    // worker under way are run while the oldest is waited for.
    struct TExtractItem {
        int Index;
        QString DestFilename;
        // The caller has just seen DestFilename free: it is not looked at
        // again before the entry is written (see SetDestNameFree).
        bool DestFree = false;
    };
    using TExtractDone = std::function<bool(size_t Item, const EZipError* Error)>;
    static constexpr int DefaultInFlight = 4;
    void ExtractFiles(const std::vector<TExtractItem>& Items, bool ResetArchiveBit, const TExtractDone& Done,
                      int InFlight = DefaultInFlight);
    // The entry as it is stored, for another archive to take it over
    // unchanged: the stream stands at its local header, and Length bytes
    // from there hold the header (HeaderLength of them), the data and a data
    // descriptor. 0 or the engine number (with its text in message).
    int OpenStoredEntry(int Index, std::unique_ptr<TStream>& stream, int64_t& Length, int64_t& HeaderLength,
                        QString& message);
    void CompareToFile(const TPkHeader& pkHeader, const QString& RefFilename);
    void CompareToFile(int Index, const QString& DestFilename);
    void Cancel();

    TGetNumStrProc OnReadDirStatus;
    int64_t DirectoryOffset() const { return bod; }

private:
    bool DecryptName(const QByteArray& data, int keyMode, QByteArray& name);
    // The sizes and CRC of an entry written with a data descriptor, from
    // the central directory.
    static void TakeDirectorySizes(const TPkHeader& h, TZipFileInfo& info);
    // Throws for an entry whose name leads outside the folder it is
    // restored to.
    void RefuseOutsideName(const TPkHeader& h);
    // Opens the entry's data: the stream stands at its first byte, info
    // holds its local header; 0 or the engine number.
    int ReadLocal(const TPkHeader& h, TZipSegmentStream& stream, TZipFileInfo& info, QString& message);
    // The entry's data for a worker: the stream stands at its first byte
    // (a copy in memory of a small entry, else the archive's segments),
    // info holds its local header; 0 or the engine number.
    int OpenEntry(const TPkHeader& h, std::unique_ptr<TStream>& stream, TZipFileInfo& info, QString& message);
    // The block size of the worker of an entry.
    int WorkerBufferSize(const TZipFileInfo& info) const;
    // A small entry of the archive file at hand read in one go; false when
    // it is not one or cannot be read so (the segments then tell why).
    bool ReadSmallEntry(const TPkHeader& h, std::unique_ptr<TStream>& stream, TZipFileInfo& info);
    static constexpr int64_t SmallEntryLimit = 256 << 10;
    static constexpr int64_t SmallEntrySlack = 1024;
    // Checks an entry before its extraction (ExtractToFile's errors).
    void CheckExtractable(int Index);
    // What follows the worker of an extraction: its result turned into an
    // error, then the entry's time and attributes, or the failures of the
    // worker that set them (stamped).
    void FinishExtraction(const TPkHeader& pkHeader, const QString& DestFilename, bool ResetArchiveBit, int number,
                          const QString& message, const class TZipReadThread* stamped = nullptr);
    // The worker of an extraction into a file, to be started.
    std::unique_ptr<TZipReadThread> ExtractionWorker(const TPkHeader& h, std::unique_ptr<TStream> stream,
                                                     const TZipFileInfo& info, const QString& DestFilename,
                                                     std::shared_ptr<TEncryption> encryption, bool ResetArchiveBit);
    // Entries read one after another: the keys of the next AES entries are
    // derived on background threads from the salts in their local headers
    // while this one is read, and this entry's keys are taken from there.
    // The keys of the entries from KeepFrom on are kept (-1: from Index).
    void KeysAhead(int Index, int KeepFrom = -1);
    // The key mode and salt at the start of an AES entry's data; false when
    // they cannot be read from the archive file at hand.
    bool ReadSalt(const TPkHeader& h, int& mode, uint8_t* salt);

    int64_t bod = 0;
    int dirDisk_ = 0;
    int aheadNext_ = 0;      // the first entry not looked at for keys ahead
    int aheadCurrent_ = -1;  // the entry keys ahead were last asked for
    std::vector<std::shared_ptr<TEncryption>> twins_;  // password objects of ExtractFiles
    std::mutex inFlightMutex_;
    std::vector<TCopyThread*> inFlight_;  // the workers of ExtractFiles, for Cancel
};

}  // namespace corvasta
