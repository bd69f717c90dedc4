#pragma once
// The workers that move one file between the local disk and an FTP server
// through a connected client: an upload as a plain, gzip, encrypted or
// single-file zip copy (read back when verification is asked for), the
// download that restores such a copy, and the comparison of one with a
// local file. They follow the copy-thread protocol (engine/copy_thread.h).
//
// Data is staged in memory or in nameless files of the worker's temporary
// folder, so parallel runs never share a staging file. A download goes to a
// temporary name beside its destination and replaces the destination only
// when it is complete and its checks (size, CRC, authentication code)
// passed: a failed or cancelled download never damages the file there.
//
// The client is handed to the worker while it runs: the owner must not use
// it until the worker is Done, and gets it back with its next call.
#include "engine/restore_threads.h"
#include "engine/file_copy_worker.h"
#include "services/ext_ftp.h"

namespace corvasta {

class TWriteFtpThread : public TGZipThread {
public:
    // ADestName is the server name relative to the client's current folder,
    // which is ADestDir (entered again after a lost connection). Of the
    // options only coCompress, coZipCompress and coVerify count.
    TWriteFtpThread(TExtFtp& AFtp, const QString& ASourceName, const QString& ADestDir, const QString& ADestName,
                    std::shared_ptr<TEncryption> AEncryption, TCopyOptions AOptions, int ABufSize,
                    TThreadPriority APriority = tpNormal);
    ~TWriteFtpThread() override;

    // Bytes that went to the server; the source's size for a zip copy.
    int64_t DestSize() const { return FFileSize; }
    // The local time the server copy is to get, set with its upload;
    // DestTimeSet tells afterwards whether the server took it.
    void SetDestTime(TDateTime localTime)
    {
        FDestTime = localTime;
        FStampDest = true;
    }
    bool DestTimeSet() const { return FDestTimeSet; }
    void CancelThread() override;

protected:
    void Execute() override;

private:
    EngineError Upload();
    EngineError UploadZip();
    // Puts the prepared data on the server, and reads it back with coVerify.
    EngineError Send(TStream& data);
    EngineError Verify(TStream& sent);
    EngineError GzipInto(TStream& stage);
    EngineError EncryptInto(TStream& stage);

    TExtFtp& FFtp;
    TFileAction FWorkAction = acFtpWrite;  // what the client's byte counts are
    QString FDestDir;
    bool FZipCompress;
    int64_t FFileSize = 0;
    TDateTime FDestTime = 0;
    bool FStampDest = false;
    bool FDestTimeSet = false;
};

class TReadFtpThread : public TGUnZipThread {
public:
    // ASourceName: the server file in the client's current folder;
    // ADestName: the local file (an existing one is replaced once the
    // download is complete and checked); AFileSize: the size the server
    // listed (-1: not known).
    TReadFtpThread(TExtFtp& AFtp, const QString& ASourceName, const QString& ADestName, int64_t AFileSize,
                   std::shared_ptr<TEncryption> AEncryption, bool ACompress, bool AZipCompress, int ABufSize,
                   TThreadPriority APriority = tpNormal);
    ~TReadFtpThread() override;

    // The time stamp found in the copy (Unix seconds), 0 when none.
    uint32_t ModTime() const { return FModTime; }
    void CancelThread() override;

protected:
    void Execute() override;

    // The server file into a new staging stream.
    std::unique_ptr<TStream> Fetch(int64_t memoryLimit, const QString& baseName, EngineError& code);
    // The copy's data restored from stage (rewound) into dest.
    EngineError Restore(TStream& stage, TStream& dest);
    // Hands the client back and delivers the result.
    void End(EngineError code);

    TExtFtp& FFtp;
    uint32_t FModTime = 0;
    bool FZipCompress;
    bool FGzipCopy;
    int64_t FFileSize;

private:
    EngineError Download();
};

// The server copy against the local file DestName: 0x115 for another size,
// 0x11E for other bytes.
class TCompareFtpThread : public TReadFtpThread {
public:
    using TReadFtpThread::TReadFtpThread;
    ~TCompareFtpThread() override;

protected:
    void Execute() override;

private:
    EngineError Compare();
};

}  // namespace corvasta
