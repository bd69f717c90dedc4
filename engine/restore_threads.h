#pragma once
// The restore-side workers: they turn backup copies back into files
// (decrypt, gunzip, unzip) or compare a copy with the file it was made
// from. The restored file is written under a temporary name beside the
// destination and replaces an existing file only once its data is complete
// and checked (CRC and size, or the AES authentication code): a wrong
// password, a damaged copy or a full disk leaves the existing file as it
// was.
#include "engine/copy_thread.h"

#include <vector>

namespace corvasta {

// ".enc" copies; without a password object a plain copy.
class TDecryptThread : public TCopyThread {
public:
    TDecryptThread(const QString& ASourceName, const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                   int ABufSize, TThreadPriority APriority = tpNormal);
    ~TDecryptThread() override;

protected:
    void Execute() override;
};

// ".gz" and ".gze" copies.
class TGUnZipThread : public TCopyThread {
public:
    TGUnZipThread(const QString& ASourceName, const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                  int ABufSize, TThreadPriority APriority = tpNormal);
    ~TGUnZipThread() override;

protected:
    void Execute() override;

    EngineError GUnzipFile();
    EngineError ReadHeader(TStream& AStream, QString& Name, uint32_t& UnixTime, int32_t& KeyMode, int64_t& CSize,
                           int64_t& USize);
    EngineError ReadHeaderSizes(TStream& AStream, int32_t& KeyMode, int64_t& CSize, int64_t& USize);
    // Checks the 8-byte trailer at AStream's position against FCrc and
    // UTotal; ATotal is the size the header gave (negative: the header
    // stored none, only the 32-bit ISIZE can be checked). 0, 0x104 when it
    // cannot be read, 0x109 when it does not match.
    EngineError CheckGzTrailer(TStream& AStream, int64_t ATotal);
};

// Single-file zips.
class TUnZipThread : public TCopyThread {
public:
    TUnZipThread(const QString& ASourceName, const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                 int ABufSize, TThreadPriority APriority = tpNormal);
    ~TUnZipThread() override;

protected:
    void Execute() override;
    EngineError UnzipFile();
};

// Compares a copy (AVerifyName: ".zip", ".gz"/".gze", ".enc" or plain, as
// the flags and the password object say) with its reference file. Nothing
// is written; failures concerning the copy carry severity 0x300. Workers of
// plain copies share nothing, so a verify run may keep several in flight.
class TCompareThread : public TGUnZipThread {
public:
    TCompareThread(const QString& AVerifyName, const QString& ARefName, std::shared_ptr<TEncryption> AEncryption,
                   bool ACompress, bool AZipCompress, int ABufSize, TThreadPriority APriority = tpNormal);
    ~TCompareThread() override;

protected:
    void Execute() override;
    EngineError CompareZip();
    EngineError CompareGz();
    EngineError CompareEncrypted();

    bool FGzipCopy = false;
    bool FZipCompress = false;

    // Opens reference and copy, with the codes of a missing or unreadable
    // one; the names are looked up only when an open fails.
    EngineError OpenBoth();
    // The data of a plain copy against its reference, both open.
    EngineError ComparePlain();
    // The reference's size; OpenBoth opens it, and it is compared from
    // there without being rewound.
    int64_t refSize_ = 0;
    // The copy's size as its open saw it; the plain compare reads it from
    // its start, so it needs no second look.
    int64_t copySize_ = -1;

private:
    // The unpacked copy, sized like the reference so that a copy unpacking
    // to more shows as a size mismatch instead of filling memory.
    std::unique_ptr<TStream> Staging(const QString& baseName, EngineError& code);
    EngineError CompareStaged(TStream& staging, EngineError unpacked);
};

// Compares several plain copies with their reference files, one after the
// other, on one worker: waking a thread for each small file would cost more
// than its compare. Pause and cancel act as on a single compare; a cancel
// leaves the items not compared yet with 128.
class TCompareListThread : public TCompareThread {
public:
    struct TItem {
        QString Copy;
        QString Reference;
        // Once Done: the engine code of its compare (as TCompareThread's
        // ErrorCode), the system's text of a failure, the bytes compared.
        EngineError Code = 0;
        QString SysErrorMsg;
        int64_t Size = 0;
    };
    TCompareListThread(std::vector<TItem> items, int ABufSize, TThreadPriority APriority = tpNormal);
    ~TCompareListThread() override;

    // Read only once Done.
    const std::vector<TItem>& Items() const { return items_; }

protected:
    void Execute() override;

private:
    std::vector<TItem> items_;
};

}  // namespace corvasta
