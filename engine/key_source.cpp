// SHA1_Transform is the one way to run single SHA-1 compressions on the
// library's fast code; the newer interfaces pay a call chain per HMAC.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "engine/key_source.h"

#include "engine/deflate_pool.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace corvasta {

namespace {

// Part of the derivation itself: the same password and salt give different keys under another
// count. New sets and sets derived again from a known salt both use it, so a change breaks the
// match with everything derived before.
constexpr int Iterations = 1000;
// Limits only the default; a thread count passed to a constructor is taken as given.
constexpr int MaxThreads = 8;

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes the five state words as the 20 digest bytes; they are the digest only once the padded
// last block has been compressed.
void PutState(uint8_t* p, const SHA_CTX& c)
{
    PutBig32(p, c.h0);
    PutBig32(p + 4, c.h1);
    PutBig32(p + 8, c.h2);
    PutBig32(p + 12, c.h3);
    PutBig32(p + 16, c.h4);
}

}  // namespace

// Every iteration after the first hashes one 20-byte value under the inner
// and the outer key: with the key blocks hashed once beforehand, that is
// exactly two compressions of one padded block.
bool Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    int iterations, uint8_t* out, size_t outLength)
{
    if (iterations < 1) return false;
    uint8_t key[SHA_CBLOCK] = {};
    // HMAC's key rule: a password over 64 bytes is replaced by its 20-byte digest, a shorter one
    // is filled up with the zeros already in key.
    if (passwordLength > SHA_CBLOCK) SHA1(password, passwordLength, key);
    else if (passwordLength > 0) std::memcpy(key, password, passwordLength);
    uint8_t pad[SHA_CBLOCK];
    SHA_CTX inner;
    SHA_CTX outer;
    SHA_CTX c;
    bool ok = true;
    for (int i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
    // The states after the key blocks are kept and copied for each HMAC, so the password is hashed
    // into them once per call and not once per iteration.
    ok = ok && SHA1_Init(&inner) == 1 && SHA1_Update(&inner, pad, SHA_CBLOCK) == 1;
    for (int i = 0; i < SHA_CBLOCK; ++i) pad[i] = key[i] ^ 0x5c;
    ok = ok && SHA1_Init(&outer) == 1 && SHA1_Update(&outer, pad, SHA_CBLOCK) == 1;

    // One block: 20 bytes of message, the end marker, the length in bits of
    // key block and message.
    uint8_t block[SHA_CBLOCK] = {};
    block[SHA_DIGEST_LENGTH] = 0x80;
    constexpr uint32_t bits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;
    // (64 + 20) * 8 = 672, so the block ends in 00 00 02 A0; the upper half of the 64-bit length
    // stays zero.
    PutBig32(block + SHA_CBLOCK - 4, bits);
    uint8_t sum[SHA_DIGEST_LENGTH];
    // Each round yields up to 20 bytes under its own block number, counted from 1: 50 bytes take
    // three rounds of 20, 20 and 10.
    for (uint32_t index = 1; ok && outLength > 0; ++index) {
        uint8_t be[4];
        PutBig32(be, index);
        c = inner;
        // The first iteration takes a salt of varying length, so it needs the full interface. The
        // digest goes into the first 20 bytes of block, leaving the padding behind them intact for
        // the loop below.
        ok = SHA1_Update(&c, salt, saltLength) == 1 && SHA1_Update(&c, be, 4) == 1 && SHA1_Final(block, &c) == 1;
        c = outer;
        ok = ok && SHA1_Update(&c, block, SHA_DIGEST_LENGTH) == 1 && SHA1_Final(block, &c) == 1;
        if (!ok) break;
        std::memcpy(sum, block, SHA_DIGEST_LENGTH);
        for (int i = 1; i < iterations; ++i) {
            c = inner;
            // Works on the bare state without the context's length count, which is why block must
            // carry its own padding.
            SHA1_Transform(&c, block);
            PutState(block, c);
            c = outer;
            SHA1_Transform(&c, block);
            PutState(block, c);
            for (int k = 0; k < SHA_DIGEST_LENGTH; ++k) sum[k] ^= block[k];
        }
        const size_t n = std::min<size_t>(outLength, SHA_DIGEST_LENGTH);
        std::memcpy(out, sum, n);
        out += n;
        outLength -= n;
    }
    // A plain memset on locals about to go out of scope may be optimised away; these calls are
    // not.
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(sum, sizeof sum);
    return ok;
}

void TKeySet::Wipe()
{
    OPENSSL_cleanse(Salt, sizeof Salt);
    OPENSSL_cleanse(Derived, sizeof Derived);
    // Zero lies outside the modes 1 to 3 that the derivations accept.
    Mode = 0;
}

bool DeriveKeySet(const QByteArray& password, int mode, const uint8_t* salt, TKeySet& set)
{
    if (mode < 1 || mode > 3) return false;
    set.Mode = mode;
    const int saltLength = TKeySet::SaltLength(mode);
    // Callers may pass the set's own salt, and std::copy must not be given a destination equal to
    // its source start.
    if (salt != set.Salt) std::copy(salt, salt + saltLength, set.Salt);
    if (!Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.constData()), static_cast<size_t>(password.size()),
                        set.Salt, static_cast<size_t>(saltLength), Iterations,
                        set.Derived, static_cast<size_t>(TKeySet::DerivedLength(mode)))) {
        // Blocks finished before the failure may already be in Derived, so the whole set is
        // cleared, its salt included.
        set.Wipe();
        return false;
    }
    return true;
}

bool DeriveNewKeySet(const QByteArray& password, int mode, TKeySet& set)
{
    if (mode < 1 || mode > 3) return false;
    // The mode is checked first because it decides how many salt bytes are drawn.
    if (RAND_bytes(set.Salt, TKeySet::SaltLength(mode)) != 1) {
        set.Wipe();
        return false;
    }
    return DeriveKeySet(password, mode, set.Salt, set);
}

// ---------------------------------------------------------------------------

int TKeySource::DefaultThreads()
{
    const int cores = TDeflatePool::Cores();
    // Leaves one core to the others: 4 cores give 3 threads, 1 core still gives 1, 16 cores give
    // 8.
    return std::clamp(cores - 1, 1, MaxThreads);
}

TKeySource::TKeySource(const QByteArray& password, int mode, int threads, int depth)
    : password_(password.constData(), password.size()), mode_(mode)
{
    if (threads <= 0) threads = DefaultThreads();
    // By default four sets per thread, so 3 threads keep up to 12. Set before the threads start,
    // since Work reads it.
    depth_ = static_cast<size_t>(depth > 0 ? depth : 4 * threads);
    threads_.reserve(static_cast<size_t>(threads));
    try {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked (or none): the caller derives the rest.
    }
}

TKeySource::~TKeySource()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker between testing its condition and going to sleep cannot
        // miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    // After the joins no worker is left, so the sets need no lock.
    for (TKeySet& set : ready_) set.Wipe();
    ready_.clear();
    if (!password_.isEmpty()) OPENSSL_cleanse(password_.data(), static_cast<size_t>(password_.size()));
}

void TKeySource::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Sets still being derived count too: with a depth of 12, 10 ready and 2 in the making, no
        // further one is begun.
        wake_.wait(lock, [this] { return stopping_ || failed_ || ready_.size() + making_ < depth_; });
        if (stopping_ || failed_) return;
        ++making_;
        // The slow derivation runs unlocked, so Next and the other workers are not held up by it.
        lock.unlock();
        TKeySet set;
        const bool ok = DeriveNewKeySet(password_, mode_, set);
        lock.lock();
        --making_;
        if (!ok) {
            // The caller derives on its own and meets the failure there.
            failed_ = true;
            return;
        }
        ready_.push_back(set);
        set.Wipe();
    }
}

// Never waits for a worker: with nothing ready, the caller derives a set itself. Each set is
// handed out once and its queued copy wiped before removal.
bool TKeySource::Next(TKeySet& set)
{
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        if (!ready_.empty()) {
            set = ready_.front();
            ready_.front().Wipe();
            ready_.pop_front();
            taken = true;
        }
    }
    if (taken) {
        wake_.notify_one();
        return true;
    }
    return DeriveNewKeySet(password_, mode_, set);
}

// ---------------------------------------------------------------------------

TReadKeySource::TReadKeySource(const QByteArray& password, int threads)
    : password_(password.constData(), password.size())
{
    if (threads <= 0) threads = TKeySource::DefaultThreads();
    threads_.reserve(static_cast<size_t>(threads));
    try {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked (or none): Take derives the rest.
    }
}

TReadKeySource::~TReadKeySource()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (auto& [id, job] : jobs_) job.set.Wipe();
    jobs_.clear();
    if (!password_.isEmpty()) OPENSSL_cleanse(password_.data(), static_cast<size_t>(password_.size()));
}

size_t TReadKeySource::Count() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool TReadKeySource::SameSalt(const Job& job, int mode, const uint8_t* salt)
{
    // The mode is compared first, as it fixes how many salt bytes count.
    return job.set.Mode == mode && std::equal(salt, salt + TKeySet::SaltLength(mode), job.set.Salt);
}

void TReadKeySource::Add(int64_t id, int mode, const uint8_t* salt)
{
    // Without threads nothing is registered, and Take then returns false for the number.
    if (mode < 1 || mode > 3 || threads_.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // The first registration of a number stands; a later one with another salt is ignored
        // until the job is gone.
        if (stopping_ || jobs_.count(id) != 0) return;
        Job& job = jobs_[id];
        // Tells a job from an earlier one under the same number.
        job.serial = ++serial_;
        job.set.Mode = mode;
        std::copy(salt, salt + TKeySet::SaltLength(mode), job.set.Salt);
        queue_.push_back(id);
    }
    wake_.notify_one();
}

void TReadKeySource::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const int64_t id = queue_.front();
        queue_.pop_front();
        auto it = jobs_.find(id);
        // A number can outlive its job in the queue, or stand there twice when it was dropped by
        // Take and added again; such leftovers are skipped here.
        if (it == jobs_.end() || it->second.started) continue;
        it->second.started = true;
        const uint64_t serial = it->second.serial;
        TKeySet set;
        set.Mode = it->second.set.Mode;
        std::copy(std::begin(it->second.set.Salt), std::end(it->second.set.Salt), set.Salt);
        lock.unlock();
        const bool ok = DeriveKeySet(password_, set.Mode, set.Salt, set);
        lock.lock();
        // The job may have been forgotten meanwhile (it is found by number
        // again, never through a pointer kept across the derivation).
        it = jobs_.find(id);
        // If number 7 is dropped during its derivation and added again, the serial differs and the
        // old result is discarded.
        if (it != jobs_.end() && it->second.serial == serial) {
            if (ok) it->second.set = set;
            it->second.failed = !ok;
            // Set on failure too, or a waiting Take would never return.
            it->second.made = true;
        }
        set.Wipe();
        // Waiters may want different numbers, so all are woken to check their own.
        made_.notify_all();
    }
}

// False means either that no matching job exists or that the derivation failed. A job found here
// is used up whatever the result, so a second call for the same number needs a new Add.
bool TReadKeySource::Take(int64_t id, int mode, const uint8_t* salt, TKeySet& set)
{
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    if (!SameSalt(it->second, mode, salt)) {
        // Another salt than the one read ahead: the data changed since, or
        // the caller reads another stream under this number. A set being
        // made is dropped once made: Work finds it gone.
        it->second.set.Wipe();
        jobs_.erase(it);
        return false;
    }
    if (!it->second.started) {
        // Not waited for: derived here, as no thread has got to it.
        std::erase(queue_, id);
        jobs_.erase(it);
        // Released before deriving, so the workers go on meanwhile.
        lock.unlock();
        return DeriveKeySet(password_, mode, salt, set);
    }
    // Looked up afresh at each wake-up, because Forget may have erased the job while the lock was
    // released.
    made_.wait(lock, [&] { it = jobs_.find(id); return it == jobs_.end() || it->second.made; });
    if (it == jobs_.end()) return false;
    const bool ok = !it->second.failed;
    if (ok) set = it->second.set;
    it->second.set.Wipe();
    jobs_.erase(it);
    return ok;
}

void TReadKeySource::Forget(int64_t belowId)
{
    std::lock_guard lock(mutex_);
    // Relies on jobs_ being ordered by number: with 3, 4 and 5 registered, a limit of 5 drops 3
    // and 4 and stops at 5.
    for (auto it = jobs_.begin(); it != jobs_.end() && it->first < belowId;) {
        // A set being made is dropped once made: Work finds it gone.
        it->second.set.Wipe();
        it = jobs_.erase(it);
    }
    std::erase_if(queue_, [belowId](int64_t id) { return id < belowId; });
}

}  // namespace corvasta
