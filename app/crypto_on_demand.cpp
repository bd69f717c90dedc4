// The program's core library reaches the cryptography library through the
// definitions below, which load it at the first call: a run that never
// encrypts, derives a key or wipes a password does not map and relocate it
// (about 1.4 MiB of a plain backup's resident size, a fifth of the whole).
// Only the core library holds this file; the test programs link the
// library directly.
//
// The core library is linked with --no-undefined, so a function of the
// library that the engine starts to use shows as an undefined symbol when
// the core library is linked: it gets its line here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// The definitions stay inside the core library: the engine's calls bind to
// them when it is linked, while the library, once loaded, and anything else
// that uses it (the network library's encryption) bind to the library's own.
#pragma GCC visibility push(hidden)
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

constexpr const char* CryptoLibrary = "libcrypto.so." OPENSSL_MSTR(OPENSSL_VERSION_MAJOR);

// The library is part of every installation of the program; when it cannot
// be loaded nothing that needs it can go on, so the program stops with the
// loader's reason rather than running on without its encryption.
[[noreturn]] void CannotLoad(const char* what)
{
    const char* reason = dlerror();
    const QString text = corvasta::SafeFormat(corvasta::Tr("The cryptography library could not be loaded (%s): %s"),
                                              QString::fromLatin1(what), QString::fromLocal8Bit(reason ? reason : ""));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::abort();
}

// Set once the library is mapped: what only gives back the library's own
// state has nothing to do before, and must not map it.
std::atomic<bool> loaded{false};

void* Library()
{
    // Kept to the end of the process: the library's own clean-up runs at
    // exit, as it does when it is linked.
    static void* const handle = [] {
        void* h = dlopen(CryptoLibrary, RTLD_NOW | RTLD_GLOBAL);
        if (!h) CannotLoad(CryptoLibrary);
        loaded.store(true, std::memory_order_release);
        return h;
    }();
    return handle;
}

template <typename F>
F Resolve(std::atomic<F>& slot, const char* name)
{
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(Library(), name));
        if (!f) CannotLoad(name);
        slot.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace

// The library function of the same name, with the arguments as given.
#define CORVASTA_CRYPTO_CALL(name, ...)                       \
    static std::atomic<decltype(&::name)> slot{nullptr};      \
    return Resolve(slot, #name)(__VA_ARGS__)

extern "C" {

int CRYPTO_memcmp(const void* a, const void* b, size_t len)
{
    CORVASTA_CRYPTO_CALL(CRYPTO_memcmp, a, b, len);
}

void OPENSSL_cleanse(void* ptr, size_t len)
{
    CORVASTA_CRYPTO_CALL(OPENSSL_cleanse, ptr, len);
}

int OPENSSL_init_crypto(uint64_t opts, const OPENSSL_INIT_SETTINGS* settings)
{
    CORVASTA_CRYPTO_CALL(OPENSSL_init_crypto, opts, settings);
}

void OPENSSL_thread_stop(void)
{
    if (!loaded.load(std::memory_order_acquire)) return;
    CORVASTA_CRYPTO_CALL(OPENSSL_thread_stop);
}

int RAND_bytes(unsigned char* buf, int num)
{
    CORVASTA_CRYPTO_CALL(RAND_bytes, buf, num);
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void)
{
    CORVASTA_CRYPTO_CALL(EVP_CIPHER_CTX_new);
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* c)
{
    CORVASTA_CRYPTO_CALL(EVP_CIPHER_CTX_free, c);
}

int EVP_CIPHER_CTX_copy(EVP_CIPHER_CTX* out, const EVP_CIPHER_CTX* in)
{
    CORVASTA_CRYPTO_CALL(EVP_CIPHER_CTX_copy, out, in);
}

int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* c, int pad)
{
    CORVASTA_CRYPTO_CALL(EVP_CIPHER_CTX_set_padding, c, pad);
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                       const unsigned char* iv)
{
    CORVASTA_CRYPTO_CALL(EVP_EncryptInit_ex, ctx, cipher, impl, key, iv);
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl)
{
    CORVASTA_CRYPTO_CALL(EVP_EncryptUpdate, ctx, out, outl, in, inl);
}

const EVP_CIPHER* EVP_aes_128_ecb(void)
{
    CORVASTA_CRYPTO_CALL(EVP_aes_128_ecb);
}

const EVP_CIPHER* EVP_aes_192_ecb(void)
{
    CORVASTA_CRYPTO_CALL(EVP_aes_192_ecb);
}

const EVP_CIPHER* EVP_aes_256_ecb(void)
{
    CORVASTA_CRYPTO_CALL(EVP_aes_256_ecb);
}

EVP_MAC* EVP_MAC_fetch(OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_fetch, libctx, algorithm, properties);
}

void EVP_MAC_free(EVP_MAC* mac)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_free, mac);
}

EVP_MAC_CTX* EVP_MAC_CTX_new(EVP_MAC* mac)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_CTX_new, mac);
}

void EVP_MAC_CTX_free(EVP_MAC_CTX* ctx)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_CTX_free, ctx);
}

int EVP_MAC_init(EVP_MAC_CTX* ctx, const unsigned char* key, size_t keylen, const OSSL_PARAM params[])
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_init, ctx, key, keylen, params);
}

int EVP_MAC_update(EVP_MAC_CTX* ctx, const unsigned char* data, size_t datalen)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_update, ctx, data, datalen);
}

int EVP_MAC_final(EVP_MAC_CTX* ctx, unsigned char* out, size_t* outl, size_t outsize)
{
    CORVASTA_CRYPTO_CALL(EVP_MAC_final, ctx, out, outl, outsize);
}

OSSL_PARAM OSSL_PARAM_construct_utf8_string(const char* key, char* buf, size_t bsize)
{
    CORVASTA_CRYPTO_CALL(OSSL_PARAM_construct_utf8_string, key, buf, bsize);
}

OSSL_PARAM OSSL_PARAM_construct_end(void)
{
    CORVASTA_CRYPTO_CALL(OSSL_PARAM_construct_end);
}

unsigned char* SHA1(const unsigned char* d, size_t n, unsigned char* md)
{
    CORVASTA_CRYPTO_CALL(SHA1, d, n, md);
}

int SHA1_Init(SHA_CTX* c)
{
    CORVASTA_CRYPTO_CALL(SHA1_Init, c);
}

int SHA1_Update(SHA_CTX* c, const void* data, size_t len)
{
    CORVASTA_CRYPTO_CALL(SHA1_Update, c, data, len);
}

void SHA1_Transform(SHA_CTX* c, const unsigned char* data)
{
    CORVASTA_CRYPTO_CALL(SHA1_Transform, c, data);
}

int SHA1_Final(unsigned char* md, SHA_CTX* c)
{
    CORVASTA_CRYPTO_CALL(SHA1_Final, md, c);
}

}  // extern "C"

#pragma GCC visibility pop
