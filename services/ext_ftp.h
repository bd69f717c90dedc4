#pragma once
// The FTP and FTPS client. One client per operation (a run, a restore, a
// dialog): configured from a TFtpParams record, connected with DoConnect,
// moved into the task's folder, used by one thread at a time, freed.
//
// The control connection is a TLineSession; each transfer or listing opens a
// data connection (passive or active, TLS with the control connection's
// session when the data is protected). Commands throw ELineSession for
// transport failures and EFtpReply for negative replies inside; the public
// operations catch them and return a result, recording the first error for
// IndyError.
//
// Folders: after any failure of a folder change the client no longer
// trusts what it believes its folder is; the next command that depends on
// it first learns the folder again (PWD) or returns to CurrentDir.
//
// Uploads go to a temporary name beside the target and are renamed when
// complete; a failed or cancelled upload leaves nothing under the real name
// that was not there before.
#include "foundation/stream.h"
#include "foundation/string_utils.h"
#include "foundation/time_types.h"
#include "services/connection_params.h"
#include "services/ftp_listing.h"
#include "services/line_session.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

class EFtpReply : public Exception {
public:
    explicit EFtpReply(const TServerReply& reply) : Exception(reply.CodeAndFirstLine()), reply_(reply) {}
    const TServerReply& Reply() const { return reply_; }

private:
    TServerReply reply_;
};

struct TFtpFileInfo {
    QString FFileName;  // as the server listed it
    int64_t FSize = 0;
    TDateTime FModifiedDate = 0;     // local
    TDateTime FModifiedDateGMT = 0;  // UTC
    int FMode = -1;                  // the permission bits listed; -1: none
};

// One line per entry: the name after RetrieveName, with its server data.
class TFileList {
public:
    void Clear() { names_.clear(); infos_.clear(); }
    void Add(const QString& line, const TFtpFileInfo& info)
    {
        names_.append(line);
        infos_.push_back(info);
    }
    int Count() const { return static_cast<int>(names_.size()); }
    int IndexOf(const QString& name) const { return static_cast<int>(names_.indexOf(name)); }
    const QString& Strings(int i) const { return names_[i]; }
    const TFtpFileInfo& Info(int i) const { return infos_[static_cast<size_t>(i)]; }
    const QStringList& Names() const { return names_; }

private:
    QStringList names_;
    std::vector<TFtpFileInfo> infos_;
};
using TDirectoryList = TFileList;

enum class TFtpEncoding : uint8_t { feASCII, fe8Bit, feUtf8 };

// Byte progress of a transfer (bytes so far), on the transferring thread.
using TFtpWorkEvent = std::function<void(int64_t bytes)>;

class TExtFtp {
public:
    // Attempts of one operation after lost connections, the first included.
    static constexpr int MaxAttempts = 6;
    static constexpr int RetryDelayMs = 200;

    TExtFtp();
    ~TExtFtp();
    TExtFtp(const TExtFtp&) = delete;
    TExtFtp& operator=(const TExtFtp&) = delete;

    // ---- configuration -------------------------------------------------
    void SetParams(const TFtpParams& par);
    void SetPassword(const QString& pw) { password_ = pw; }
    void SetProxy(const TFtpProxyParams& proxy) { proxy_ = proxy; }
    // Server verification and the client certificate; without a call the
    // system's CA store is used and no certificate is presented.
    void SetTls(const TTlsOptions& tls) { tls_ = tls; }
    void SetSecureTransfer(int mode) { secureMode_ = mode; }
    int SecureTransfer() const { return secureMode_; }
    void SetLogname(const QString& name) { log_.SetFileName(name); }
    QString Logname() const { return log_.FileName(); }
    void SetWriteLogFile(bool on) { log_.SetActive(on); }
    TProtocolLog& Log() { return log_; }
    void SetTempDir(const QString& dir);
    QString TempDir() const { return tempDir_; }
    void SetOnWork(TFtpWorkEvent ev) { onWork_ = std::move(ev); }
    // Told of each new line an upload asks for after its line broke: once
    // before it reconnects (reconnected false) and once when it stands in
    // its folder again (true, with that folder). Called on the upload's
    // thread.
    using TFtpReconnectEvent = std::function<void(bool reconnected, const QString& dir)>;
    void SetOnUploadReconnect(TFtpReconnectEvent ev) { onUploadReconnect_ = std::move(ev); }

    QString Host() const { return host_; }
    int Port() const { return port_; }
    QString Username() const { return user_; }
    bool Passive() const { return passive_; }
    void SetPassive(bool on) { passive_ = on; }
    bool UseIPv6() const { return ipv6_; }
    TTextChange CaseMode() const { return caseMode_; }
    void SetCaseMode(TTextChange m) { caseMode_ = m; }
    QString ReplaceChars() const { return repl_; }
    void SetReplaceChars(const QString& s) { repl_ = s; }
    bool UseQuotes() const { return quotes_; }
    void SetUseQuotes(bool on) { quotes_ = on; }
    int TimeOffset() const { return timeOffset_; }
    int ConnectTimeout() const { return connectTimeout_; }
    int ReadTimeout() const { return readTimeout_; }
    // A time read from the server (listing or MDTM) without the offset that
    // SetTimeStamp adds; 0 stays 0.
    TDateTime FromServerTime(TDateTime t) const;

    // ---- connection ----------------------------------------------------
    bool DoConnect(int nRepeat, bool verify = false);
    bool ReConnect(const QString& dir, bool check, bool updateList);
    bool Connected() const;
    void Disconnect();
    // Before another thread (a transfer worker) uses the client: the
    // connection goes with the first thread that uses it next, and comes
    // back when that one lets it go again.
    void ReleaseThread() { control_.Release(); }
    // Any thread: the transfer in progress ends after its current attempt
    // (its data connection is cut) and is not tried again.
    void AbortTransfer();

    const TCertificateInfo& CertInfo() const { return control_.PeerCertificate(); }
    QString Fingerprint() const { return control_.PeerCertificate().Fingerprint; }
    // The certificate was accepted by its fingerprint or by the user, not
    // by the CA store: the caller may pin Fingerprint().
    bool CertificateConfirmed() const { return control_.CertificateConfirmed(); }
    bool IsTls() const { return control_.Encrypted(); }
    bool DataProtected() const { return protData_; }
    QString Greeting() const { return greeting_; }
    QStringList Features() const { return features_; }
    QString CapabilitiesString() const { return features_.join(QLatin1Char(',')); }
    // A command outside the client's own steps (STAT for the run's log);
    // false, with the error recorded, when no reply came.
    bool Quote(const QString& text, TServerReply& reply);

    // ---- encoding and names -----------------------------------------------
    void ForceEncoding(TFtpEncoding value, bool useOpts);
    TFtpEncoding Encoding() const { return encoding_; }
    void SetEncoding(TFtpEncoding value)
    {
        if (value != encoding_) ForceEncoding(value, useOpts_);
    }
    QString ModifyName(const QString& name) const;
    QString RetrieveName(const QString& name) const;
    QString MakeQuotedPath(const QString& s) const;

    // ---- errors --------------------------------------------------------
    QString IndyError();
    int LastResponseCode() const { return last_.Code; }
    QString LastResponseString() const;
    QString LastErrorText() const { return error_; }

    // ---- folders and listings ----------------------------------------------
    QString RemoteDir() const { return dir_; }
    bool SetRemoteDir(const QString& dir);
    QString CurrentDir() const { return currentDir_; }
    QString ChangeDirResponse() const { return changeDirResponse_; }
    int DCount() const { return dCount_; }
    bool ValidDirectoryListing() const { return validListing_; }

    TFileList& FileList() { return fileList_; }
    bool GetFileList(TFileList* list);
    bool GetFileList() { return GetFileList(&fileList_); }
    bool GetDirList(TDirectoryList* list);
    bool FtpFileExists(const QString& name);
    int DirFiles(const QString& dname);
    bool ReadCurrentDir(QString& dir);
    QString GetCurrentDir();
    void FtpChangeDir(const QString& dname);  // throws
    bool ChangeOneDirUp();
    bool ChangeToDir(const QString& dname);
    // Enters the subfolder, making it where missing: 1 made, 0 there, -1
    // failed.
    int ChangeToNewDir(const QString& dname);
    // Makes the subfolder and enters it, for a caller that knows it is not
    // there (its parent was just made): 1 made, 0 there after all, -1
    // failed.
    int MakeNewDir(const QString& dname);
    bool ForceDir(const QString& dname);
    bool ForceDirUp();
    bool DeleteDir(const QString& dname);
    bool DeleteEmptyDirs(const QString& dname, bool delRoot, int& dCount, const std::function<bool()>& wasCanceled = {});
    bool DeleteTree(const QString& dname, bool delRoot, int& fCount);

    // ---- files, transfers and times ----------------------------------------
    int Flush(TStream& source, const QString& destFile, bool append);
    // Flush (not appending) that also gives the new file the local time
    // stamp, asked for together with the check of the stored size; stamped
    // tells whether the server took it. A failed stamp fails no upload.
    int Flush(TStream& source, const QString& destFile, TDateTime stamp, bool& stamped);
    // The permission bits (0777) the next upload's file gets on the server,
    // asked for with its size check where the server takes SITE CHMOD: its
    // listing then shows the source's mode, which a restore gives back, and
    // a private file stays private there too. A server without the command
    // is asked once, one that refuses it once per connection.
    void SetModeOfNextUpload(int mode) { nextMode_ = mode; }
    int Fill(const QString& sourceFile, TStream& dest);
    // Part of a file: from offset (a restart, REST) at most limit bytes
    // (-1: to its end). A transfer cut at the limit is no failure: the
    // server's answer to the cut is read, and the line stays usable.
    int Fill(const QString& sourceFile, TStream& dest, int64_t offset, int64_t limit);
    int CopyFile(const QString& sourceFile, const QString& destFile);
    bool DeleteFile(const QString& name, bool initListing);
    int DeleteExistingFile(const QString& name);
    int DeleteSubDirFile(const QString& dir, const QString& name);
    bool RenameFile(const QString& oldName, const QString& newName, bool initListing);
    int64_t GetSize(const TFileList* list, const QString& name);
    int64_t GetSize(const QString& name) { return GetSize(&fileList_, name); }
    bool CheckSize(const QString& name, int64_t size) { return GetSize(name) != size; }
    TDateTime GetTimeStamp(const TFileList* list, const QString& name);
    TDateTime GetTimeStamp(const QString& name) { return GetTimeStamp(&fileList_, name); }
    TDateTime GetModTime(const QString& serverName);
    // GetModTime for many server names of the current folder, the queries
    // sent in batches without waiting for each reply; times[i] is 0 where
    // the server did not tell.
    void GetModTimes(const QStringList& serverNames, std::vector<TDateTime>& times);
    int CheckTimeStamp(const QString& name, TDateTime tm, int delta, TDateTime& fdt);
    int CheckTimeStamp(const QString& name, TDateTime tm, int delta)
    {
        TDateTime fdt = 0;
        return CheckTimeStamp(name, tm, delta, fdt);
    }
    bool SetTimeStamp(const QString& name, TDateTime localTime);
    bool SetTimeStampFromFile(const QString& sourceFile, const QString& name, bool checkTime);
    // The time SetTimeStampFromFile puts on the server for sourceFile.
    static TDateTime StampTimeOf(const QString& sourceFile, bool checkTime);

    // The whole server reply to the last command; for tests and the log.
    const TServerReply& LastReply() const { return last_; }
    bool HasFeature(const QString& name) const;

private:
    friend class TFtpDataChannel;
    // Commands (throwing).
    QByteArray Encode(const QString& text) const;
    // After an upload: the server lists the file under the name it was
    // sent with.
    bool ServerKeptName(const QString& name);
    QString Decode(const QByteArray& bytes) const;
    TServerReply Command(const QString& text, bool secret = false);
    TServerReply ReadReply();
    TServerReply Expect(const QString& text, bool secret = false);
    // The commands in one write and their final replies in order. A failure
    // part-way drops the control connection: replies still under way would
    // be paired with later commands.
    std::vector<TServerReply> Pipeline(const QStringList& commands);
    bool ParseModTime(const TServerReply& reply, TDateTime& localTime) const;
    void Login();
    void LoginUser(const QString& user, const QString& password, bool optional);
    void ConnectOnce();
    QString Pwd();

    void RecordError(const QString& text);
    void RecordException(const std::exception& e);
    void LogRetry();
    void Pause(int ms) const;
    // Runs op, repairing lost connections (at most MaxAttempts tries); false
    // when it failed for good.
    bool WithReconnect(const std::function<void()>& op, bool timeoutIsLost, bool updateList);

    void AskForModeFact();
    bool RefreshListing();
    void ReadListing(std::vector<TFtpListItem>& items);
    // One listing command; true when it listed "." or ".." (what "-a" adds).
    bool ListOnce(const QString& cmd, bool mlsd, std::vector<TFtpListItem>& items);
    bool FindListed(const TFileList* list, const QString& name, int& index) const;

    // One transfer attempt: STOR/APPE (upload) or RETR.
    void CheckStoredSize(const TServerReply& reply, int64_t sent);
    // stampCommand (if any) goes with the size query of the stored file.
    // modeCommand (if any) too; modeReply is its reply's code (0: none).
    void UploadOnce(TStream& source, const QString& serverName, bool append, const QString& stampCommand,
                    bool& stamped, const QString& modeCommand, int& modeReply);
    int FlushAs(TStream& source, const QString& destFile, bool append, const TDateTime* stamp, bool& stamped);
    QString TimeStampCommand(const QString& serverName, TDateTime localTime) const;
    // After a rename of a stamped upload: the final file's time is right,
    // by the staged stamp where renames keep it, else set now.
    bool StampAfterRename(const QString& finalName, TDateTime localTime, bool stagedStamped);
    void DownloadOnce(const QString& serverName, TStream& dest, int64_t offset, int64_t limit);
    int TransferError(const std::exception& e, bool upload, bool& stop);
    void DropControlAfterBrokenTransfer();
    QString StagingName(const QString& destFile) const;
    // Deletes what an upload to staged left in the current folder under a
    // name the server chose.
    void RemoveRenamedStaging(const QString& staged);

    TProtocolLog log_;
    TLineSession control_;
    TTlsOptions tls_;
    TFtpProxyParams proxy_;
    TFtpWorkEvent onWork_;
    TFtpReconnectEvent onUploadReconnect_;
    TFileList fileList_;
    std::vector<TFtpListItem> listing_;
    TServerReply last_;
    QString host_, user_, password_;
    QString greeting_;
    QStringList features_;
    QString dir_, currentDir_, changeDirResponse_;
    QString repl_, tempDir_;
    QString error_;
    int port_ = 21;
    int secureMode_ = 0;
    int connectTimeout_ = 60000;
    int readTimeout_ = 60000;
    int timeOffset_ = 0;
    int dCount_ = 0;
    TTextChange caseMode_ = TTextChange::tcNone;
    TFtpEncoding encoding_ = TFtpEncoding::fe8Bit;
    std::atomic<bool> aborted_{false};
    bool passive_ = true;
    bool ipv6_ = false;
    bool useExts_ = false;
    bool useOpts_ = false;
    bool forceUtf8_ = false;
    bool useHost_ = false;
    bool keepAlive_ = false;
    bool quotes_ = false;
    bool utf8Feature_ = false;
    bool protData_ = false;
    bool validListing_ = false;
    bool folderKnown_ = true;
    bool useExtsNow_ = false;
    // Whether a rename on this server keeps the time set on the staged
    // file (learnt from the first stamped upload; 0 not yet known, 1 yes,
    // -1 no: then the time is set after the rename).
    int renameKeepsTime_ = 0;
    // The next upload's mode (-1: none); whether the server has SITE CHMOD
    // (0 not yet known, 1 yes, -1 no); whether it refused it on this
    // connection (it then refuses every file alike, as a server that does
    // not let this account change modes does).
    int nextMode_ = -1;
    int chmodKept_ = 0;
    bool chmodRefusedHere_ = false;
    // Whether "LIST -a" is known to list hidden names here (1), not yet
    // (0).
    int listsHidden_ = 0;
    // A passive port asked for together with the last upload's rename, for
    // the next data connection of this control connection; taken only
    // while fresh (-1: none).
    int preparedPort_ = -1;
    std::chrono::steady_clock::time_point preparedAt_;
    int TakePreparedPort();
};

// FTP paths ("/" only).
QString IncludeTrailingSlash(const QString& s);
QString ExcludeTrailingSlash(const QString& s);
QString IncludeLeadingSlash(const QString& s);
bool IsAbsoluteFtpPath(const QString& s);
QString MakeFtpPath(const QString& s);
QString ExtractFtpName(const QString& delimiters, const QString& s);
QString ExtractFtpDir(const QString& s);
QString JoinFtpPath(const QString& dir, const QString& name);
QString ExtractRelativeFtpPath(const QString& base, const QString& path);

}  // namespace corvasta
