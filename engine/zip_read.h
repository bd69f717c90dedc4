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

    // Writes the entry to DestFilename (under a temporary name until its
    // data are complete and right), then sets its time and attributes.
    void ExtractToFile(const TPkHeader& pkHeader, const QString& DestFilename, bool ResetArchiveBit);
    void ExtractToFile(int Index, const QString& DestFilename, bool ResetArchiveBit);
    // The first entry named Filename (case-insensitive; no password) into
    // sDest, which is rewound afterwards. False when there is none.
    bool ExtractToStream(const QString& Filename, TStream& sDest);
    void CompareToFile(const TPkHeader& pkHeader, const QString& RefFilename);
    void CompareToFile(int Index, const QString& DestFilename);
    void Cancel();

    TGetNumStrProc OnReadDirStatus;
    int64_t DirectoryOffset() const { return bod; }

private:
    bool DecryptName(const QByteArray& data, int keyMode, QByteArray& name);
    // Opens the entry's data: the stream stands at its first byte, info
    // holds its local header; 0 or the engine number.
    int ReadLocal(const TPkHeader& h, TZipSegmentStream& stream, TZipFileInfo& info, QString& message);
    // Entries read one after another: the keys of the next AES entries are
    // derived on background threads from the salts in their local headers
    // while this one is read, and this entry's keys are taken from there.
    void KeysAhead(int Index);
    // The key mode and salt at the start of an AES entry's data; false when
    // they cannot be read from the archive file at hand.
    bool ReadSalt(const TPkHeader& h, int& mode, uint8_t* salt);

    int64_t bod = 0;
    int dirDisk_ = 0;
    int aheadNext_ = 0;      // the first entry not looked at for keys ahead
    int aheadCurrent_ = -1;  // the entry keys ahead were last asked for
};

}  // namespace corvasta
