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
// its UTF-8 encoding (PasswordBytes).
#include "engine/engine_codes.h"
#include "engine/event.h"
#include "foundation/stream.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvasta {

enum TOpResult { orOk = 0, orError = 1, orUserBreak = 2 };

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

private:
    struct Context;

    bool Start(const uint8_t* salt, uint8_t* verifier);
    void Transform(uint8_t* data, size_t length, bool encrypting);
    void RefillKeyStream();
    void Finish(uint8_t* code);
    void NoteFailure(const std::exception& e);
    void ClearFailure();
    void Progress(TFileAction action, int64_t total, bool speedLimit);

    int mode_ = 1;
    QByteArray pwd_;
    std::vector<uint8_t> buffer_;
    TEvent* event_ = nullptr;
    std::unique_ptr<Context> ctx_;
    TSaltSource saltSource_;
    SysError lastErrorCode_ = 0;
    QString lastErrorMessage_;
};

}  // namespace corvasta
