/*
 * Encrypts and decrypts password-based AES counter-mode streams with an HMAC over the encrypted
 * bytes, on the calling thread or through a pipeline of threads. Writing or reading a header loads
 * keys into the context; blocks then advance its key stream and HMAC together, and the trailer
 * closes it, so further blocks need a new header. For large sources the pipeline borrows that
 * context and hands it back in step, so the trailer can follow. Header, trailer and whole-stream
 * calls turn standard exceptions into a result and a stored error, while the single-block calls
 * let them through.
 */
#include "engine/aes_stream.h"

#include "engine/deflate_pool.h"
#include "foundation/cp1252.h"
#include "foundation/exceptions.h"
#include "platform/translation.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvasta {

namespace {

constexpr int KeyStreamBlocks = 512;  // 8 KiB of key stream per refill
constexpr int KeyStreamBytes = KeyStreamBlocks * 16;
// 256 KiB, the least block EncryptStreamEx gives the pipeline and the size a pipeline uses when it
// is passed 0.
constexpr size_t PipelineBlockMin = 256 << 10;

class ECryptoError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void CryptoFailure()
{
    throw ECryptoError(Tr(N_("The encryption library failed")));
}


// Works at any alignment, since the 8-byte steps go through memcpy. A length of 21 takes two such
// steps and five single bytes.
void XorBytes(uint8_t* data, const uint8_t* keyStream, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t d;
        uint64_t k;
        std::memcpy(&d, data + i, 8);
        std::memcpy(&k, keyStream + i, 8);
        d ^= k;
        std::memcpy(data + i, &d, 8);
    }
    for (; i < length; ++i) data[i] ^= keyStream[i];
}

// Writes bytes 0-7 only, lowest byte first: 258 gives 02 01 00 and so on. Bytes 8-15 must already
// be zero in the caller's block.
void PutCounter(uint8_t* block, uint64_t value)
{
    for (int b = 0; b < 8; ++b) {
        block[b] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// Applies the key stream of the bytes [offset, offset + length) of a stream
// to data: byte p of a stream is covered by counter value p / 16 + 1.
void ApplyKeyStream(EVP_CIPHER_CTX* cipher, uint8_t* data, size_t length, uint64_t offset)
{
    // Zeroed once for the whole call, because PutCounter leaves the upper half of each block
    // alone.
    alignas(16) uint8_t counters[KeyStreamBytes] = {};
    alignas(16) uint8_t keyStream[KeyStreamBytes];
    while (length > 0) {
        // With offset 20 and length 30, first is 1, skip is 4 and blocks is 49 / 16 = 3, so
        // counters 2, 3 and 4 are encrypted and 30 of the 44 usable bytes are applied. Only the
        // first round can have a skip: a full round ends on a 16-byte boundary.
        const uint64_t first = offset / 16;
        const size_t skip = static_cast<size_t>(offset % 16);
        const size_t blocks = std::min<size_t>(KeyStreamBlocks, (skip + length + 15) / 16);
        for (size_t i = 0; i < blocks; ++i) PutCounter(counters + 16 * i, first + i + 1);
        int produced = 0;
        if (EVP_EncryptUpdate(cipher, keyStream, &produced, counters, static_cast<int>(blocks * 16)) != 1 ||
            produced != static_cast<int>(blocks * 16)) {
            // Key stream combined with the encrypted bytes gives the plain data, so it is wiped on
            // the failure path too.
            OPENSSL_cleanse(keyStream, sizeof keyStream);
            CryptoFailure();
        }
        const size_t n = std::min(length, blocks * 16 - skip);
        XorBytes(data, keyStream + skip, n);
        data += n;
        length -= n;
        offset += n;
    }
    OPENSSL_cleanse(keyStream, sizeof keyStream);
}

// ECB is used to encrypt counter blocks built here. The library's own counter mode counts
// big-endian, which would give another key stream than this little-endian layout.
const EVP_CIPHER* EcbCipher(int keyMode)
{
    switch (keyMode) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
    }
}

// The Windows-1252 form of a UTF-8 password, for streams whose keys were
// derived from that code; empty when the bytes are no UTF-8 text, hold
// nothing but ASCII (both forms are the same) or a character the code lacks.
QByteArray CodePageForm(const QByteArray& password)
{
    if (std::all_of(password.begin(), password.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return QByteArray();
    const QString text = QString::fromUtf8(password);
    // Decoding replaces malformed bytes, so text that does not encode back to the same bytes was
    // no valid UTF-8. A password holding C3 A9 passes and becomes the single byte E9.
    if (text.toUtf8() != password || !IsCp1252Text(text)) return QByteArray();
    // The cut comes after the conversion, so the limit counts Windows-1252 bytes, not UTF-8 bytes.
    return ToCp1252(text).left(TEncryption::MaxPasswordLength);
}

}  // namespace

QByteArray PasswordBytes(const QString& password)
{
    return password.toUtf8();
}

// The state of one stream: keys, counter, key stream and HMAC.
struct TEncryption::Context {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* hmac = nullptr;
    // The last counter value used, not the next one: refilling increments before each block.
    uint64_t counter = 0;
    uint64_t offset = 0;  // bytes of the stream transformed so far
    alignas(16) uint8_t counters[KeyStreamBytes];
    alignas(16) uint8_t keyStream[KeyStreamBytes];
    // The next unused key stream byte. KeyStreamBytes means none is left and the next byte
    // transformed triggers a refill.
    int keyStreamPos = KeyStreamBytes;
    // True between a successful StartWith and the end of the stream; Transform and Finish throw
    // without it.
    bool active = false;

    Context()
    {
        cipher = EVP_CIPHER_CTX_new();
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (mac) hmac = EVP_MAC_CTX_new(mac);
        if (!cipher || !mac || !hmac) {
            // The destructor does not run when a constructor throws, so whatever was created is
            // freed here. The library's free functions accept null.
            Release();
            CryptoFailure();
        }
        std::memset(counters, 0, sizeof counters);
    }
    ~Context() { Release(); }

    void Release()
    {
        OPENSSL_cleanse(keyStream, sizeof keyStream);
        EVP_MAC_CTX_free(hmac);
        EVP_MAC_free(mac);
        EVP_CIPHER_CTX_free(cipher);
        hmac = nullptr;
        mac = nullptr;
        cipher = nullptr;
    }
};

// The code page form is made from the uncut Password: cutting at 128 bytes first could split a
// character and make the text look like invalid UTF-8. SetKeyMode runs in the body because the
// automatic choice needs the length of pwd_.
TEncryption::TEncryption(const QByteArray& Password, int AMode, int ABufSize)
    : pwd_(Password.left(MaxPasswordLength)),
      codePagePwd_(CodePageForm(Password)),
      buffer_(static_cast<size_t>(ABufSize > 0 ? ABufSize : 0x10000)),
      ctx_(std::make_unique<Context>())
{
    // left() may share the caller's buffer when nothing is cut off; detaching gives this object
    // its own bytes, which the destructor wipes.
    pwd_.detach();
    SetKeyMode(AMode);
}

TEncryption::~TEncryption()
{
    // The key source was built from pwd_, so it ends before the password bytes are wiped.
    keys_.reset();
    if (!pwd_.isEmpty()) OPENSSL_cleanse(pwd_.data(), static_cast<size_t>(pwd_.size()));
    if (!codePagePwd_.isEmpty()) OPENSSL_cleanse(codePagePwd_.data(), static_cast<size_t>(codePagePwd_.size()));
    if (!buffer_.empty()) OPENSSL_cleanse(buffer_.data(), buffer_.size());
}

// The automatic choice counts the bytes after the cut to 128. A new mode applies from the next
// header on; it changes the salt length as well as the key length, so it must not change between
// reading or writing a header and using its sizes.
void TEncryption::SetKeyMode(int AMode)
{
    if (AMode >= 1 && AMode <= 3) mode_ = AMode;
    else if (pwd_.size() < 32) mode_ = 1;
    else if (pwd_.size() < 48) mode_ = 2;
    else mode_ = 3;
}

void TEncryption::ClearFailure()
{
    lastErrorCode_ = 0;
    lastErrorMessage_.clear();
}

// The coded type is tried first because it alone carries an error value. The other branches store
// 0, so that no value from an earlier failure stays beside the new text.
void TEncryption::NoteFailure(const std::exception& e)
{
    if (const auto* coded = dynamic_cast<const ECodedError*>(&e)) {
        lastErrorCode_ = coded->ErrorCode();
        lastErrorMessage_ = coded->Message();
    } else if (const auto* own = dynamic_cast<const Exception*>(&e)) {
        lastErrorCode_ = 0;
        lastErrorMessage_ = own->Message();
    } else {
        lastErrorCode_ = 0;
        lastErrorMessage_ = QString::fromLocal8Bit(e.what());
    }
}

void TEncryption::Progress(TFileAction action, int64_t total, bool speedLimit)
{
    if (OnProgress) OnProgress(action, total, speedLimit);
}

// A running source is dropped when keys ahead are turned off or another positive thread count is
// asked for; 0 leaves it running. NextKeySet builds a new one with the stored settings when it is
// next needed.
void TEncryption::SetKeysAhead(int AfterStreams, int Threads)
{
    keysAheadAfter_ = AfterStreams;
    keysThreads_ = Threads;
    if (AfterStreams < 0 || (keys_ && Threads > 0 && keys_->Threads() != Threads)) keys_.reset();
}

// Derives the keys from password and salt and resets counter and HMAC.
bool TEncryption::Start(const uint8_t* salt, uint8_t* verifier)
{
    TKeySet keys;
    // Cleared first, so that a failed derivation cannot leave the previous stream's keys in use.
    ctx_->active = false;
    // Keys derived ahead for this stream are taken only for the very salt
    // read here.
    const int64_t id = std::exchange(nextRead_, -1);
    bool ok = readKeys_ && id >= 0 && readKeys_->Take(id, mode_, salt, keys);
    if (!ok) ok = DeriveKeySet(pwd_, mode_, salt, keys);
    if (ok) ok = StartWith(keys);
    // The verifier lies inside the key set, so it is copied out before the wipe.
    if (ok) std::memcpy(verifier, keys.Verifier(), VerifierSize);
    keys.Wipe();
    return ok;
}

// Only keys for pwd_ are made ahead. A stream that needs the code page form is derived on the spot
// in StartCodePageForm.
void TEncryption::ReadKeyAhead(int64_t Id, int AMode, const uint8_t* Salt, int Threads)
{
    if (!readKeys_) readKeys_ = std::make_shared<TReadKeySource>(pwd_, Threads);
    readKeys_->Add(Id, AMode, Salt);
}

// The twin gets its own context and buffer, so both objects can read at once. The pause event,
// OnProgress and the number for the next read are not carried over; the caller sets them on the
// twin.
std::shared_ptr<TEncryption> TEncryption::ReadingTwin() const
{
    auto twin = std::make_shared<TEncryption>(pwd_, mode_, static_cast<int>(buffer_.size()));
    // Made from the whole password, which pwd_ may cut inside a character.
    twin->codePagePwd_ = codePagePwd_;
    twin->readKeys_ = readKeys_;
    return twin;
}

// The count of started streams begins again at 0 and the write-key source is not taken over, so
// the successor derives its first write keys itself until it passes keysAheadAfter_.
std::shared_ptr<TEncryption> TEncryption::Successor() const
{
    std::shared_ptr<TEncryption> next = ReadingTwin();
    next->saltSource_ = saltSource_;
    next->keysAheadAfter_ = keysAheadAfter_;
    next->keysThreads_ = keysThreads_;
    next->parallelFrom_ = parallelFrom_;
    next->parallelThreads_ = parallelThreads_;
    return next;
}

void TEncryption::ForgetReadKeys(int64_t BelowId)
{
    if (readKeys_) readKeys_->Forget(BelowId);
}

bool TEncryption::StartWith(const TKeySet& keys)
{
    const int keyLength = TKeySet::KeyLength(mode_);
    Context& c = *ctx_;
    c.active = false;
    // A set made for another mode has keys of another length, so it is refused before its pointers
    // are used.
    bool ok = keys.Mode == mode_;
    if (ok) ok = EVP_EncryptInit_ex(c.cipher, EcbCipher(mode_), nullptr, keys.AesKey(), nullptr) == 1;
    if (ok) ok = EVP_CIPHER_CTX_set_padding(c.cipher, 0) == 1;
    if (ok) {
        // A writable array, because the parameter constructor takes a non-const pointer; the size
        // 0 tells it to measure the string.
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // The HMAC key is as long as the AES key: 16, 24 or 32 bytes. Initializing also discards
        // what the HMAC had taken in from an earlier stream.
        ok = EVP_MAC_init(c.hmac, keys.MacKey(), static_cast<size_t>(keyLength), params) == 1;
    }
    c.counter = 0;
    c.offset = 0;
    // Marks the old key stream as used up, so the first byte of the new stream forces a refill
    // starting at counter 1.
    c.keyStreamPos = KeyStreamBytes;
    c.active = ok;
    return ok;
}

// A new salt with its keys: from the background source once enough
// streams were started to make it worth its threads.
bool TEncryption::NextKeySet(TKeySet& keys)
{
    // This stream is counted before the test: with a limit of 8, the ninth is the first to use the
    // background source.
    ++streamsStarted_;
    if (keysAheadAfter_ >= 0 && streamsStarted_ > keysAheadAfter_) {
        if (!keys_ || keys_->Mode() != mode_) {
            // The old source ends before its successor is built, so the two do not run side by
            // side.
            keys_.reset();
            keys_ = std::make_unique<TKeySource>(pwd_, mode_, keysThreads_);
        }
        return keys_->Next(keys);
    }
    return DeriveNewKeySet(pwd_, mode_, keys);
}

// Each refill moves the counter on by 512: the first covers values 1-512, the second 513-1024. It
// must run only when the current key stream is used up, or part of it would be skipped.
void TEncryption::RefillKeyStream()
{
    Context& c = *ctx_;
    for (int i = 0; i < KeyStreamBlocks; ++i) PutCounter(c.counters + 16 * i, ++c.counter);
    int produced = 0;
    if (EVP_EncryptUpdate(c.cipher, c.keyStream, &produced, c.counters, KeyStreamBytes) != 1 ||
        produced != KeyStreamBytes)
        CryptoFailure();
    c.keyStreamPos = 0;
}

// The key stream position outlives the call, so a stream may be cut into blocks of any length: 10
// bytes and then 6 give the same result as 16 at once.
void TEncryption::Transform(uint8_t* data, size_t length, bool encrypting)
{
    Context& c = *ctx_;
    if (!c.active) throw ECryptoError(Tr(N_("No encryption stream has been started")));
    while (length > 0) {
        if (c.keyStreamPos == KeyStreamBytes) RefillKeyStream();
        // Each piece stops at the end of the key stream. At position 8000 a block of 500 bytes is
        // done as 192, then, after a refill, 308.
        const size_t n = std::min<size_t>(length, static_cast<size_t>(KeyStreamBytes - c.keyStreamPos));
        // The code always covers the encrypted bytes.
        if (!encrypting && EVP_MAC_update(c.hmac, data, n) != 1) CryptoFailure();
        XorBytes(data, c.keyStream + c.keyStreamPos, n);
        if (encrypting && EVP_MAC_update(c.hmac, data, n) != 1) CryptoFailure();
        c.keyStreamPos += static_cast<int>(n);
        c.offset += n;
        data += n;
        length -= n;
    }
}

// SHA-1 gives 20 bytes, of which the first 10 are the code. Success closes the stream, so a second
// call throws until a new header starts one.
void TEncryption::Finish(uint8_t* code)
{
    Context& c = *ctx_;
    if (!c.active) throw ECryptoError(Tr(N_("No encryption stream has been started")));
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_final(c.hmac, full, &length, sizeof full) != 1 || length < CodeSize) CryptoFailure();
    std::memcpy(code, full, CodeSize);
    c.active = false;
}

// Exceptions reach the caller here, unlike those of the header and trailer functions. An empty
// block also needs a started stream.
void TEncryption::EncryptBlock(void* Buffer, uint32_t BLen)
{
    Transform(static_cast<uint8_t*>(Buffer), BLen, true);
}

void TEncryption::DecryptBlock(void* Buffer, uint32_t BLen)
{
    Transform(static_cast<uint8_t*>(Buffer), BLen, false);
}

bool TEncryption::TakeKeySet(TKeySet& keys)
{
    try {
        bool ok = false;
        // With a replaced salt source NextKeySet is bypassed, so the stream does not count towards
        // the start of background derivation.
        if (saltSource_) {
            saltSource_(keys.Salt, SaltLength(mode_));
            ok = DeriveKeySet(pwd_, mode_, keys.Salt, keys);
        } else {
            ok = NextKeySet(keys);
        }
        // Thrown inside the try block so that the handler below records the text like any other
        // failure.
        if (!ok) CryptoFailure();
        return true;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

bool TEncryption::WriteHeader(TStream& sDest, const TKeySet& keys)
{
    try {
        // Room for the longest salt; 10, 14 or 18 bytes are used, depending on the mode.
        uint8_t header[16 + VerifierSize];
        const int saltLength = SaltLength(mode_);
        // The context is started before anything is written, so rejected keys leave the
        // destination untouched.
        if (!StartWith(keys)) CryptoFailure();
        std::memcpy(header, keys.Salt, static_cast<size_t>(saltLength));
        std::memcpy(header + saltLength, keys.Verifier(), VerifierSize);
        sDest.WriteBuffer(header, saltLength + VerifierSize);
        return true;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

bool TEncryption::WriteHeader(TStream& sDest)
{
    TKeySet keys;
    const bool ok = TakeKeySet(keys) && WriteHeader(sDest, keys);
    // Runs whether or not the header was written, so no copy of the keys stays on the stack.
    keys.Wipe();
    return ok;
}

bool TEncryption::WriteTrailer(TStream& sDest)
{
    try {
        uint8_t code[CodeSize];
        // This ends the stream before the write, so a failed write cannot be repeated by calling
        // again.
        Finish(code);
        sDest.WriteBuffer(code, CodeSize);
        return true;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

bool TEncryption::ReadHeader(TStream& sSource)
{
    try {
        uint8_t header[16 + VerifierSize];
        const int saltLength = SaltLength(mode_);
        // A short header is a plain mismatch: it returns false without recording an error.
        if (sSource.ReadFully(header, saltLength + VerifierSize) != saltLength + VerifierSize) return false;
        uint8_t verifier[VerifierSize];
        if (!Start(header, verifier)) CryptoFailure();
        // Two bytes let about one wrong password in 65536 through, so a match is only a first
        // check; the authentication code in the trailer decides.
        if (std::memcmp(verifier, header + saltLength, VerifierSize) == 0) return true;
        return !codePagePwd_.isEmpty() && StartCodePageForm(header, header + saltLength);
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

// Returns false with no stream active when this form does not match either, and throws when the
// library fails, so ReadHeader can tell a wrong password from an error.
bool TEncryption::StartCodePageForm(const uint8_t* salt, const uint8_t* storedVerifier)
{
    TKeySet keys;
    ctx_->active = false;
    const bool derived = DeriveKeySet(codePagePwd_, mode_, salt, keys);
    const bool matches = derived && std::memcmp(keys.Verifier(), storedVerifier, VerifierSize) == 0;
    const bool started = matches && StartWith(keys);
    keys.Wipe();
    if (!derived || (matches && !started)) CryptoFailure();
    return matches;
}

bool TEncryption::ReadTrailer(TStream& sSource)
{
    try {
        uint8_t stored[CodeSize];
        const bool complete = sSource.ReadFully(stored, CodeSize) == CodeSize;
        uint8_t code[CodeSize];
        // Called even when the stored code was cut short, so the stream is closed in both cases.
        Finish(code);
        // CRYPTO_memcmp takes the same time wherever the first difference lies. A mismatch returns
        // false without recording an error.
        return complete && CRYPTO_memcmp(stored, code, CodeSize) == 0;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

TOpResult TEncryption::EncryptStreamEx(TStream& sSource, TStream& sDest, bool SpeedLimit,
                                       const TStatusEvent& CancelEncryption)
{
    ClearFailure();
    if (!WriteHeader(sDest)) return orError;
    if (parallelFrom_ >= 0) {
        // Stays -1 when the source cannot tell its size, which leads to the single-thread loop.
        int64_t rest = -1;
        try {
            rest = sSource.Size() - sSource.Position();
        } catch (const std::exception&) {
        }
        // The second test matters when the limit is 0: an empty source then still takes the plain
        // loop.
        if (rest >= parallelFrom_ && rest > 0) {
            // Without threads or memory for the pipeline, one thread does it.
            std::unique_ptr<TEncryptPipeline> pipeline;
            try {
                // The default 64 KiB buffer is raised to 256 KiB blocks here; a larger buffer size
                // is kept.
                pipeline = std::make_unique<TEncryptPipeline>(
                    *this, sDest, std::max<size_t>(buffer_.size(), PipelineBlockMin), parallelThreads_);
            } catch (const std::exception&) {
            }
            // There is no way back to the plain loop from here, because the pipeline run consumes
            // the source.
            if (pipeline) return EncryptParallel(*pipeline, sSource, SpeedLimit, CancelEncryption);
        }
    }
    const auto bufSize = static_cast<int64_t>(buffer_.size());
    int64_t total = 0;
    for (;;) {
        if (event_) event_->WaitFor();
        int64_t got = 0;
        try {
            got = sSource.ReadFully(buffer_.data(), bufSize);
            total += got;
            Progress(acEncrypt, total, SpeedLimit);
            EncryptBlock(buffer_.data(), static_cast<uint32_t>(got));
            sDest.WriteBuffer(buffer_.data(), got);
        } catch (const std::exception& e) {
            NoteFailure(e);
            return orError;
        }
        if (CancelEncryption && CancelEncryption()) return orUserBreak;
        // A short read marks the end. A 128 KiB source with a 64 KiB buffer therefore takes three
        // rounds, the last with 0 bytes.
        if (got < bufSize) break;
    }
    return WriteTrailer(sDest) ? orOk : orError;
}

TOpResult TEncryption::EncryptParallel(TEncryptPipeline& pipeline, TStream& sSource, bool SpeedLimit,
                                       const TStatusEvent& CancelEncryption)
{
    const auto bufSize = static_cast<int64_t>(pipeline.BlockSize());
    int64_t total = 0;
    for (;;) {
        if (event_) event_->WaitFor();
        uint8_t* buffer = pipeline.NextBuffer();
        // No buffer means a pipeline thread failed; leaving the loop lets Finish below report the
        // reason.
        if (!buffer) break;
        int64_t got = 0;
        try {
            got = sSource.ReadFully(buffer, bufSize);
        } catch (const std::exception& e) {
            NoteFailure(e);
            // The caller owns the pipeline, whose destructor stops the threads on this and the
            // cancel path.
            return orError;
        }
        total += got;
        Progress(acEncrypt, total, SpeedLimit);
        pipeline.Submit(static_cast<size_t>(got));
        if (CancelEncryption && CancelEncryption()) return orUserBreak;
        if (got < bufSize) break;
    }
    if (!pipeline.Finish()) {
        try {
            // Rethrown so that NoteFailure can sort it by type as it does for errors raised on
            // this thread.
            std::rethrow_exception(pipeline.Failure());
        } catch (const std::exception& e) {
            NoteFailure(e);
        }
        return orError;
    }
    // Finish has joined the threads and put the context back in step, so the trailer can use its
    // HMAC and the destination from this thread.
    return WriteTrailer(pipeline.Destination()) ? orOk : orError;
}

bool TEncryption::EncryptStream(TStream& sSource, TStream& sDest, bool SpeedLimit)
{
    return EncryptStreamEx(sSource, sDest, SpeedLimit) == orOk;
}

TOpResult TEncryption::DecryptStreamEx(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit,
                                       const TStatusEvent& CancelDecryption)
{
    ClearFailure();
    // Too short to hold salt, verification value and code: not a stream.
    if (SLength < Overhead()) return orError;
    if (!ReadHeader(sSource)) return orError;
    // For AES-128 the overhead is 20 bytes, so SLength 120 leaves 100 of data. At exactly 20 one
    // empty round runs and the trailer is still checked.
    int64_t remaining = SLength - Overhead();
    const auto bufSize = static_cast<int64_t>(buffer_.size());
    int64_t total = 0;
    for (;;) {
        if (event_) event_->WaitFor();
        const int64_t wanted = std::min(remaining, bufSize);
        try {
            const int64_t got = sSource.ReadFully(buffer_.data(), wanted);
            total += got;
            Progress(acDecrypt, total, SpeedLimit);
            // Data that ends before the stream does is damaged; waiting for
            // more would never end.
            if (got < wanted) return orError;
            DecryptBlock(buffer_.data(), static_cast<uint32_t>(got));
            if (got > 0) {
                if (sDest) sDest->WriteBuffer(buffer_.data(), got);
                remaining -= got;
            }
        } catch (const std::exception& e) {
            NoteFailure(e);
            return orError;
        }
        if (CancelDecryption && CancelDecryption()) return orUserBreak;
        if (remaining <= 0) break;
    }
    return ReadTrailer(sSource) ? orOk : orError;
}

bool TEncryption::DecryptStream(TStream& sSource, TStream* sDest, int64_t SLength, bool SpeedLimit)
{
    return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit) == orOk;
}

// ---------------------------------------------------------------------------

int TEncryptPipeline::DefaultThreads()
{
    // The key stream is several times faster than the authentication code,
    // which runs on one core: a few threads keep up with it.
    const int cores = TDeflatePool::Cores();
    // Two cores give 1 thread, six give 3 and sixteen give 4; a single core is raised from 0 to 1.
    return std::clamp(cores / 2, 1, 4);
}

TEncryptPipeline::TEncryptPipeline(TEncryption& enc, TStream& dest, size_t BlockSize, int Threads)
    : enc_(enc), dest_(dest), blockSize_(BlockSize > 0 ? BlockSize : PipelineBlockMin)
{
    TEncryption::Context& c = *enc_.ctx_;
    if (!c.active) throw ECryptoError(Tr(N_("No encryption stream has been started")));
    // Blocks encrypted before the pipeline was made count too, so the key stream continues where
    // they ended.
    offset_ = c.offset;
    if (Threads <= 0) Threads = DefaultThreads();
    // The four extra slots let the caller fill and the other two threads drain blocks while every
    // key-stream thread is busy. The vector keeps this size, so references to slots stay valid.
    slots_.resize(static_cast<size_t>(Threads) + 4);
    for (Slot& slot : slots_) slot.data.resize(blockSize_);
    try {
        for (int i = 0; i < Threads; ++i) threads_.emplace_back([this] { Crypt(); });
        threads_.emplace_back([this] { Authenticate(); });
        threads_.emplace_back([this] { WriteOut(); });
    } catch (...) {
        // The threads already started must be joined here: the destructor will not run, and
        // destroying a joinable std::thread ends the program.
        Stop();
        throw;
    }
}

TEncryptPipeline::~TEncryptPipeline()
{
    if (!finished_) Abort();
    // Either path above has joined the threads, so nobody else is using the slots; they can still
    // hold plain data when work was dropped.
    for (Slot& slot : slots_) OPENSSL_cleanse(slot.data.data(), slot.data.size());
}

// Slots are used as a ring, so the wait is for the oldest block to be both authenticated and
// written. submitted_ is read without the lock because only Submit changes it, on this same
// calling thread. Calling twice without Submit gives the same block.
uint8_t* TEncryptPipeline::NextBuffer()
{
    Slot& slot = slots_[submitted_ % slots_.size()];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || !slot.filled; });
    if (failed_) return nullptr;
    return slot.data.data();
}

void TEncryptPipeline::Submit(size_t Length)
{
    const size_t index = submitted_ % slots_.size();
    Slot& slot = slots_[index];
    {
        std::lock_guard lock(mutex_);
        // After a failure the block is dropped silently; the caller learns of it from NextBuffer
        // or Finish.
        if (failed_ || slot.filled) return;
        slot.length = std::min(Length, blockSize_);
        slot.offset = offset_;
        slot.seq = submitted_;
        slot.filled = true;
        slot.encrypted = slot.authenticated = slot.written = false;
        // Fixes where the next block lies in the stream, so key-stream threads can work on blocks
        // in any order.
        offset_ += slot.length;
        ++submitted_;
        cryptQueue_.push_back(index);
    }
    changed_.notify_all();
}

bool TEncryptPipeline::Finish()
{
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || (authenticated_ == submitted_ && written_ == submitted_); });
    }
    // After the join no other thread changes the pipeline or the context, so the rest needs no
    // lock.
    Stop();
    finished_ = true;
    if (failed_) {
        enc_.ctx_->active = false;
        return false;
    }
    // The stream goes on where the blocks ended, should more follow.
    TEncryption::Context& c = *enc_.ctx_;
    c.offset = offset_;
    // The number of whole 16-byte blocks used. At offset 40 this is 2; the refill then starts at
    // counter 3, which covers bytes 32-47, and the position is set to 8. At a multiple of 16 the
    // refill is left to Transform.
    c.counter = offset_ / 16;
    c.keyStreamPos = KeyStreamBytes;
    if (offset_ % 16 != 0) {
        enc_.RefillKeyStream();
        c.keyStreamPos = static_cast<int>(offset_ % 16);
    }
    return true;
}

void TEncryptPipeline::Abort()
{
    Stop();
    finished_ = true;
    // The HMAC may have taken in only some of the blocks, so no valid trailer could follow.
    enc_.ctx_->active = false;
}

// May be called again: with the thread list cleared there is nothing left to join. The flag is set
// under the mutex so that a thread about to wait cannot miss it.
void TEncryptPipeline::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

// Several threads may fail, and the first error is the one kept. The caller must not hold the
// mutex, which is locked here.
void TEncryptPipeline::Fail(std::exception_ptr e)
{
    {
        std::lock_guard lock(mutex_);
        if (!failed_) failure_ = std::move(e);
        failed_ = true;
    }
    changed_.notify_all();
}

void TEncryptPipeline::Crypt()
{
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // Each thread works with its own copy of the keyed cipher, as one cipher context must not be
    // used by several threads at once.
    if (!cipher || EVP_CIPHER_CTX_copy(cipher, enc_.ctx_->cipher) != 1) {
        EVP_CIPHER_CTX_free(cipher);
        try {
            CryptoFailure();
        } catch (...) {
            Fail(std::current_exception());
        }
        return;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || failed_ || !cryptQueue_.empty(); });
        if (stopping_ || failed_) break;
        Slot& slot = slots_[cryptQueue_.front()];
        cryptQueue_.erase(cryptQueue_.begin());
        // The slot left the queue under the lock, so this thread alone handles it while the others
        // go on.
        lock.unlock();
        try {
            ApplyKeyStream(cipher, slot.data.data(), slot.length, slot.offset);
        } catch (...) {
            Fail(std::current_exception());
            // The code after the loop unlocks, so the lock must be held on every way out of it.
            lock.lock();
            break;
        }
        lock.lock();
        slot.encrypted = true;
        changed_.notify_all();
    }
    lock.unlock();
    EVP_CIPHER_CTX_free(cipher);
}

void TEncryptPipeline::Authenticate()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        changed_.wait(lock, [&] {
            if (stopping_ || failed_) return true;
            // This test must come first: beyond the last submitted block lies a slot from an
            // earlier lap whose encrypted flag may still be true.
            if (authenticated_ == submitted_) return false;
            slot = &slots_[authenticated_ % slots_.size()];
            return slot->encrypted;
        });
        if (stopping_ || failed_) return;
        lock.unlock();
        // The HMAC depends on order, so a block encrypted early waits for those before it. While
        // the pipeline runs, only this thread uses the HMAC, which is why the lock can be
        // released.
        const bool ok = EVP_MAC_update(enc_.ctx_->hmac, slot->data.data(), slot->length) == 1;
        lock.lock();
        if (!ok) {
            // Fail locks the mutex itself, so it is released first.
            lock.unlock();
            try {
                CryptoFailure();
            } catch (...) {
                Fail(std::current_exception());
            }
            return;
        }
        slot->authenticated = true;
        ++authenticated_;
        // Authenticating and writing read the same encrypted bytes side by side; whichever ends
        // last frees the slot for NextBuffer.
        if (slot->written) slot->filled = false;
        changed_.notify_all();
    }
}

// Follows its own counter in submission order and does not wait for authentication, so a slow
// destination does not hold up the HMAC until the ring is full.
void TEncryptPipeline::WriteOut()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        changed_.wait(lock, [&] {
            if (stopping_ || failed_) return true;
            if (written_ == submitted_) return false;
            slot = &slots_[written_ % slots_.size()];
            return slot->encrypted;
        });
        if (stopping_ || failed_) return;
        lock.unlock();
        try {
            // Done without the lock so that encryption goes on during a slow write. The caller
            // must leave the destination alone until Finish returns.
            dest_.WriteBuffer(slot->data.data(), static_cast<int64_t>(slot->length));
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        lock.lock();
        slot->written = true;
        ++written_;
        // The counterpart of the test in Authenticate; both run under the mutex, so exactly one of
        // them frees the slot.
        if (slot->authenticated) slot->filled = false;
        changed_.notify_all();
    }
}

}  // namespace corvasta
