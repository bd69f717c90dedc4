#pragma once
// The password-based AES stream every encrypted thing is written in:
// encrypted single files, encrypted gzip copies, AES zip members and the
// stored passwords. The layout is the one other zip programs read in AES
// zip entries, byte for byte:
//
//   salt (8, 12 or 16 bytes for AES-128/192/256)
//   password verification value (2 bytes)
//   data, AES in counter mode (same length as the plain data)
//   authentication code: first 10 bytes of HMAC-SHA1 over the encrypted data
//
// Keys: PBKDF2-HMAC-SHA1, 1000 iterations, over password and salt, giving
// AES key, HMAC key and the verification value in that order. The counter
// block is a little-endian 64-bit number in bytes 0-7 (bytes 8-15 zero),
// incremented before each block, so the first block uses 1.
//
// Passwords are byte strings; the program's byte form of a password text is
// its UTF-8 encoding (PasswordBytes), which is also what other zip programs
// here derive their keys from. Streams written where the password went in
// the Windows ANSI code instead still open: when a UTF-8 password fails the
// verification value, reading tries its Windows-1252 form.
#include "engine/engine_codes.h"
#include "engine/event.h"
#include "engine/key_source.h"
#include "engine/unset_bytes.h"
#include "foundation/stream.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

enum TOpResult { orOk = 0, orError = 1, orUserBreak = 2 };

class TEncryptPipeline;

// The byte form of a password text.
QByteArray PasswordBytes(const QString& password);

class TEncryption {
public:
    static constexpr int MaxPasswordLength = 128;
    static constexpr int Iterations = 1000;
    static constexpr int VerifierSize = 2;
    static constexpr int CodeSize = 10;

    // Keeps the first 128 bytes of Password. AMode 1-3 selects AES-128/192/256;
    // any other value chooses by the password's length (< 32 bytes: 1,
    // < 48: 2, else 3). ABufSize is the block size of the whole-stream
    // operations.
    TEncryption(const QByteArray& Password, int AMode, int ABufSize);
    ~TEncryption();
    TEncryption(const TEncryption&) = delete;
    TEncryption& operator=(const TEncryption&) = delete;

    int KeyMode() const { return mode_; }
    void SetKeyMode(int AMode);

    // The pause event waited on before every block; not owned; none clears it.
    void SetEvent(TEvent* event) { event_ = event; }
    // Called before each block of the whole-stream operations with the bytes
    // done so far, on the thread that runs them.
    TFileProgressEvent OnProgress;

    static int SaltLength(int keyMode) { return 4 + 4 * keyMode; }
    int GetHeaderSize() const { return SaltLength(mode_) + VerifierSize; }
    static int GetTrailerSize() { return CodeSize; }
    // Salt, verification value and code: 20, 24 or 28 bytes.
    int Overhead() const { return GetHeaderSize() + CodeSize; }

    // The pieces for callers that build their own block loop. The Boolean
    // results are false when the stream raised (or, when reading, the data
    // did not match).
    bool WriteHeader(TStream& sDest);
    // The same split in two, so that a stream may be written on another
    // thread (by another object of the same key mode, any password): the
    // next key set exactly as WriteHeader takes it (salt source, keys made
    // ahead), then a stream started from a given set. The set is the
    // caller's to wipe.
    bool TakeKeySet(TKeySet& keys);
    bool WriteHeader(TStream& sDest, const TKeySet& keys);
    void EncryptBlock(void* Buffer, uint32_t BLen);
    bool WriteTrailer(TStream& sDest);
    bool ReadHeader(TStream& sSource);
    void DecryptBlock(void* Buffer, uint32_t BLen);
    bool ReadTrailer(TStream& sSource);

    // Encrypts the rest of sSource into sDest as one whole stream. A
    // cancelled stream has no authentication code.
    TOpResult EncryptStreamEx(TStream& sSource, TStream& sDest, bool SpeedLimit,
                              const TStatusEvent& CancelEncryption = {});
    bool EncryptStream(TStream& sSource, TStream& sDest, bool SpeedLimit);

    // Decrypts one whole stream of SLength bytes starting at sSource's
    // position into sDest (none: only check). A wrong password is found
    // before anything is written; data reaches sDest before the
    // authentication code is checked, so on orError the caller must discard
    // what was written. Source data that ends early is an error.
    TOpResult DecryptStreamEx(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit,
                              const TStatusEvent& CancelDecryption = {});
    bool DecryptStream(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit);

    // What made the last operation fail when a stream raised: the error
    // value it carried (112 for a full disk, 0 when none) and its text.
    SysError LastErrorCode() const { return lastErrorCode_; }
    const QString& LastErrorMessage() const { return lastErrorMessage_; }

    // Where salts come from: the system's random generator unless replaced
    // (fixed salts make byte-exact fixtures possible).
    using TSaltSource = std::function<void(uint8_t* salt, int length)>;
    void SetSaltSource(TSaltSource source) { saltSource_ = std::move(source); }

    // Keys of new streams are derived ahead on background threads once
    // more than AfterStreams streams were started for writing (a negative
    // value: never); Threads as for TKeySource. A replaced salt source
    // always derives on the spot.
    static constexpr int KeysAheadAfter = 8;
    void SetKeysAhead(int AfterStreams, int Threads = 0);
    // Ends the background derivation (unused sets are wiped); it starts
    // again when more streams follow.
    void EndKeysAhead() { keys_.reset(); }
    bool KeysAheadRunning() const { return keys_ != nullptr; }

    // Reading many streams whose salts are known ahead (an archive's local
    // headers): ReadKeyAhead hands in the salt of stream Id, whose keys are
    // then derived on background threads (Threads as for TKeySource, fixed
    // by the first call); SetNextRead names the stream the next ReadHeader
    // reads (-1: none), which takes its keys from there when its salt is
    // the one handed in, and derives them itself otherwise.
    void ReadKeyAhead(int64_t Id, int AMode, const uint8_t* Salt, int Threads = 0);
    void SetNextRead(int64_t Id) { nextRead_ = Id; }
    // Another password object of the same password, key mode and block
    // size for reading streams at the same time as this one; it takes keys
    // from the keys this one derives ahead (started before it is made).
    std::shared_ptr<TEncryption> ReadingTwin() const;
    // The object an owner goes on with after giving up on a worker that
    // still holds this one: the same password and settings, the keys
    // derived ahead for reading shared, nothing the worker may still be
    // changing taken over (a worker left running must never share its
    // stream state or key lists with the owner's next streams).
    std::shared_ptr<TEncryption> Successor() const;
    // Drops the keys of the streams numbered below Id.
    void ForgetReadKeys(int64_t BelowId);
    // Ends the background derivation for reading; every set is wiped.
    void EndReadKeys() { readKeys_.reset(); }
    size_t ReadKeysPending() const { return readKeys_ ? readKeys_->Count() : 0; }

    // Whole-stream encryption on several cores from ParallelFrom bytes of
    // source on (a negative value: never); ParallelThreads key-stream
    // threads (0: by the cores).
    static constexpr int64_t ParallelFromDefault = 8 << 20;
    void SetParallel(int64_t ParallelFrom, int ParallelThreads = 0)
    {
        parallelFrom_ = ParallelFrom;
        parallelThreads_ = ParallelThreads;
    }
    int64_t ParallelFrom() const { return parallelFrom_; }
    int ParallelThreads() const { return parallelThreads_; }

private:
    friend class TEncryptPipeline;
    struct Context;

    bool Start(const uint8_t* salt, uint8_t* verifier);
    bool StartCodePageForm(const uint8_t* salt, const uint8_t* storedVerifier);
    bool StartWith(const TKeySet& keys);
    bool NextKeySet(TKeySet& keys);
    TOpResult EncryptParallel(TEncryptPipeline& pipeline, TStream& sSource, bool SpeedLimit,
                              const TStatusEvent& CancelEncryption);
    void Transform(uint8_t* data, size_t length, bool encrypting);
    void RefillKeyStream();
    void Finish(uint8_t* code);
    void NoteFailure(const std::exception& e);
    void ClearFailure();
    void Progress(TFileAction action, int64_t total, bool speedLimit);

    int mode_ = 1;
    QByteArray pwd_;
    QByteArray codePagePwd_;  // empty when the password has no other form
    TUnsetBytes buffer_;  // always filled by a read before it is used
    TEvent* event_ = nullptr;
    std::unique_ptr<Context> ctx_;
    TSaltSource saltSource_;
    std::unique_ptr<TKeySource> keys_;
    std::shared_ptr<TReadKeySource> readKeys_;
    int64_t nextRead_ = -1;
    int keysAheadAfter_ = KeysAheadAfter;
    int keysThreads_ = 0;
    int streamsStarted_ = 0;
    int64_t parallelFrom_ = ParallelFromDefault;
    int parallelThreads_ = 0;
    SysError lastErrorCode_ = 0;
    QString lastErrorMessage_;
};

// Encrypts the rest of one started stream on several cores: the caller
// fills blocks in order; their key stream is applied on a few threads,
// while one thread runs the authentication code over the encrypted blocks
// in order and another writes them in order. The output is byte for byte
// what EncryptBlock would have made of the same data.
//
// Use: WriteHeader; then NextBuffer, fill, Submit, ... ; Finish; then
// WriteTrailer. A pipeline destroyed before Finish stops its threads and
// leaves the stream unusable (a cancelled copy).
class TEncryptPipeline {
public:
    // Blocks of BlockSize bytes; Threads key-stream threads (0: by the
    // cores).
    TEncryptPipeline(TEncryption& enc, TStream& dest, size_t BlockSize, int Threads = 0);
    ~TEncryptPipeline();
    TEncryptPipeline(const TEncryptPipeline&) = delete;
    TEncryptPipeline& operator=(const TEncryptPipeline&) = delete;

    size_t BlockSize() const { return blockSize_; }
    TStream& Destination() { return dest_; }
    // The next block to fill; waits while every block is under way. None
    // once the pipeline failed (Finish tells why).
    uint8_t* NextBuffer();
    // Hands on the block NextBuffer gave with its first Length bytes.
    void Submit(size_t Length);
    // Waits for every block handed on. True when all was encrypted,
    // authenticated and written; otherwise Failure holds the first error.
    bool Finish();
    // Stops without finishing: what is under way is dropped.
    void Abort();
    std::exception_ptr Failure() const { return failure_; }

    static int DefaultThreads();

private:
    struct Slot {
        TLargeBlockBytes data;  // read into whole before it is encrypted
        size_t length = 0;
        uint64_t offset = 0;
        uint64_t seq = 0;
        bool filled = false;
        bool encrypted = false;
        bool authenticated = false;
        bool written = false;
    };

    void Crypt();
    void Authenticate();
    void WriteOut();
    void Fail(std::exception_ptr e);
    void Stop();

    TEncryption& enc_;
    TStream& dest_;
    size_t blockSize_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<size_t> cryptQueue_;
    uint64_t submitted_ = 0;
    uint64_t authenticated_ = 0;
    uint64_t written_ = 0;
    uint64_t offset_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace corvasta
