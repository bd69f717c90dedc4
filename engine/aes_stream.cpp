#include "engine/aes_stream.h"

#include "foundation/exceptions.h"
#include "platform/translation.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace corvasta {

namespace {

constexpr int MaxKeyLength = 32;
constexpr int KeyStreamBlocks = 512;  // 8 KiB of key stream per refill
constexpr int KeyStreamBytes = KeyStreamBlocks * 16;

class ECryptoError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void CryptoFailure()
{
    throw ECryptoError(Tr(N_("The encryption library failed")));
}

// Reads until count bytes came or the source has no more.
int64_t ReadFully(TStream& source, void* buffer, int64_t count)
{
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t got = source.Read(p + done, count - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

const EVP_CIPHER* EcbCipher(int keyMode)
{
    switch (keyMode) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
    }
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
    uint64_t counter = 0;
    alignas(16) uint8_t counters[KeyStreamBytes];
    alignas(16) uint8_t keyStream[KeyStreamBytes];
    int keyStreamPos = KeyStreamBytes;
    bool active = false;

    Context()
    {
        cipher = EVP_CIPHER_CTX_new();
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (mac) hmac = EVP_MAC_CTX_new(mac);
        if (!cipher || !mac || !hmac) {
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

TEncryption::TEncryption(const QByteArray& Password, int AMode, int ABufSize)
    : pwd_(Password.left(MaxPasswordLength)),
      buffer_(static_cast<size_t>(ABufSize > 0 ? ABufSize : 0x10000)),
      ctx_(std::make_unique<Context>())
{
    pwd_.detach();
    SetKeyMode(AMode);
}

TEncryption::~TEncryption()
{
    if (!pwd_.isEmpty()) OPENSSL_cleanse(pwd_.data(), static_cast<size_t>(pwd_.size()));
    if (!buffer_.empty()) OPENSSL_cleanse(buffer_.data(), buffer_.size());
}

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

// Derives the keys from password and salt and resets counter and HMAC.
bool TEncryption::Start(const uint8_t* salt, uint8_t* verifier)
{
    const int keyLength = 8 + 8 * mode_;
    uint8_t derived[2 * MaxKeyLength + VerifierSize];
    const int derivedLength = 2 * keyLength + VerifierSize;
    Context& c = *ctx_;
    c.active = false;
    bool ok = PKCS5_PBKDF2_HMAC_SHA1(pwd_.constData(), static_cast<int>(pwd_.size()), salt, SaltLength(mode_),
                                     Iterations, derivedLength, derived) == 1;
    if (ok) ok = EVP_EncryptInit_ex(c.cipher, EcbCipher(mode_), nullptr, derived, nullptr) == 1;
    if (ok) ok = EVP_CIPHER_CTX_set_padding(c.cipher, 0) == 1;
    if (ok) {
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        ok = EVP_MAC_init(c.hmac, derived + keyLength, static_cast<size_t>(keyLength), params) == 1;
    }
    if (ok) std::memcpy(verifier, derived + 2 * keyLength, VerifierSize);
    OPENSSL_cleanse(derived, sizeof derived);
    c.counter = 0;
    c.keyStreamPos = KeyStreamBytes;
    c.active = ok;
    return ok;
}

void TEncryption::RefillKeyStream()
{
    Context& c = *ctx_;
    for (int i = 0; i < KeyStreamBlocks; ++i) {
        uint64_t value = ++c.counter;
        uint8_t* block = c.counters + 16 * i;
        for (int b = 0; b < 8; ++b) {
            block[b] = static_cast<uint8_t>(value);
            value >>= 8;
        }
    }
    int produced = 0;
    if (EVP_EncryptUpdate(c.cipher, c.keyStream, &produced, c.counters, KeyStreamBytes) != 1 ||
        produced != KeyStreamBytes)
        CryptoFailure();
    c.keyStreamPos = 0;
}

void TEncryption::Transform(uint8_t* data, size_t length, bool encrypting)
{
    Context& c = *ctx_;
    if (!c.active) throw ECryptoError(Tr(N_("No encryption stream has been started")));
    while (length > 0) {
        if (c.keyStreamPos == KeyStreamBytes) RefillKeyStream();
        const size_t n = std::min<size_t>(length, static_cast<size_t>(KeyStreamBytes - c.keyStreamPos));
        // The code always covers the encrypted bytes.
        if (!encrypting && EVP_MAC_update(c.hmac, data, n) != 1) CryptoFailure();
        const uint8_t* ks = c.keyStream + c.keyStreamPos;
        for (size_t i = 0; i < n; ++i) data[i] ^= ks[i];
        if (encrypting && EVP_MAC_update(c.hmac, data, n) != 1) CryptoFailure();
        c.keyStreamPos += static_cast<int>(n);
        data += n;
        length -= n;
    }
}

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

void TEncryption::EncryptBlock(void* Buffer, uint32_t BLen)
{
    Transform(static_cast<uint8_t*>(Buffer), BLen, true);
}

void TEncryption::DecryptBlock(void* Buffer, uint32_t BLen)
{
    Transform(static_cast<uint8_t*>(Buffer), BLen, false);
}

bool TEncryption::WriteHeader(TStream& sDest)
{
    try {
        uint8_t header[16 + VerifierSize];
        const int saltLength = SaltLength(mode_);
        if (saltSource_) saltSource_(header, saltLength);
        else if (RAND_bytes(header, saltLength) != 1) CryptoFailure();
        if (!Start(header, header + saltLength)) CryptoFailure();
        sDest.WriteBuffer(header, saltLength + VerifierSize);
        return true;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

bool TEncryption::WriteTrailer(TStream& sDest)
{
    try {
        uint8_t code[CodeSize];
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
        if (ReadFully(sSource, header, saltLength + VerifierSize) != saltLength + VerifierSize) return false;
        uint8_t verifier[VerifierSize];
        if (!Start(header, verifier)) CryptoFailure();
        return std::memcmp(verifier, header + saltLength, VerifierSize) == 0;
    } catch (const std::exception& e) {
        NoteFailure(e);
        return false;
    }
}

bool TEncryption::ReadTrailer(TStream& sSource)
{
    try {
        uint8_t stored[CodeSize];
        const bool complete = ReadFully(sSource, stored, CodeSize) == CodeSize;
        uint8_t code[CodeSize];
        Finish(code);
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
    const auto bufSize = static_cast<int64_t>(buffer_.size());
    int64_t total = 0;
    for (;;) {
        if (event_) event_->WaitFor();
        int64_t got = 0;
        try {
            got = ReadFully(sSource, buffer_.data(), bufSize);
            total += got;
            Progress(acEncrypt, total, SpeedLimit);
            EncryptBlock(buffer_.data(), static_cast<uint32_t>(got));
            sDest.WriteBuffer(buffer_.data(), got);
        } catch (const std::exception& e) {
            NoteFailure(e);
            return orError;
        }
        if (CancelEncryption && CancelEncryption()) return orUserBreak;
        if (got < bufSize) break;
    }
    return WriteTrailer(sDest) ? orOk : orError;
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
    int64_t remaining = SLength - Overhead();
    const auto bufSize = static_cast<int64_t>(buffer_.size());
    int64_t total = 0;
    for (;;) {
        if (event_) event_->WaitFor();
        const int64_t wanted = std::min(remaining, bufSize);
        try {
            const int64_t got = ReadFully(sSource, buffer_.data(), wanted);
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

}  // namespace corvasta
