#pragma once
// Key sets for new AES streams, derived ahead of use.
//
// Every new AES stream needs a fresh random salt and PBKDF2 over password
// and salt (1000 iterations: a fraction of a millisecond). The salt does not
// depend on the data, so for one password and key mode the sets can be made
// on background threads while the data of earlier streams is written; a
// writer of many small entries then no longer waits for its keys.
//
// Each set is handed out once and never again: a salt is never reused. The
// source keeps its own copy of the password only as long as it lives and
// wipes it, and every set not handed out, when it ends.
#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

// What PBKDF2 gives for one salt: AES key, HMAC key and verification value,
// in that order, for key mode 1-3 (AES-128/192/256).
struct TKeySet {
    static constexpr int MaxSaltLength = 16;
    static constexpr int MaxDerivedLength = 2 * 32 + 2;

    int Mode = 0;
    uint8_t Salt[MaxSaltLength] = {};
    uint8_t Derived[MaxDerivedLength] = {};

    static int SaltLength(int mode) { return 4 + 4 * mode; }
    static int KeyLength(int mode) { return 8 + 8 * mode; }
    static int DerivedLength(int mode) { return 2 * KeyLength(mode) + 2; }
    const uint8_t* AesKey() const { return Derived; }
    const uint8_t* MacKey() const { return Derived + KeyLength(Mode); }
    const uint8_t* Verifier() const { return Derived + 2 * KeyLength(Mode); }

    void Wipe();
};

// PBKDF2 with HMAC-SHA1 (RFC 8018).
bool Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    int iterations, uint8_t* out, size_t outLength);
// PBKDF2-HMAC-SHA1 with the stream's 1000 iterations for the given salt
// (SaltLength(mode) bytes). False when the library failed.
bool DeriveKeySet(const QByteArray& password, int mode, const uint8_t* salt, TKeySet& set);
// The same with a new random salt.
bool DeriveNewKeySet(const QByteArray& password, int mode, TKeySet& set);

class TKeySource {
public:
    // Starts Threads background threads (0: one less than the cores, at
    // least one, at most 8) that keep up to Depth sets ready (0: four per
    // thread).
    TKeySource(const QByteArray& password, int mode, int threads = 0, int depth = 0);
    // Stops and joins the threads (each finishes at most the set it is
    // making), then wipes the password and the sets not handed out.
    ~TKeySource();
    TKeySource(const TKeySource&) = delete;
    TKeySource& operator=(const TKeySource&) = delete;

    int Mode() const { return mode_; }
    int Threads() const { return static_cast<int>(threads_.size()); }

    // The next ready set; when none is ready, one is derived on the
    // calling thread rather than waited for. False when the random
    // generator or the library failed.
    bool Next(TKeySet& set);

    static int DefaultThreads();

private:
    void Work();

    QByteArray password_;
    const int mode_;
    size_t depth_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TKeySet> ready_;
    size_t making_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};

// Key sets for AES streams about to be read. A reader that knows the salts
// of the next streams (an archive's local headers) hands them in ahead, and
// their keys are derived on background threads while earlier streams are
// read. Sets are known by the caller's numbers (entry numbers) and handed
// out once; the source wipes its copy of the password and every set not
// handed out when it ends.
class TReadKeySource {
public:
    // Threads background threads (0: as TKeySource::DefaultThreads).
    explicit TReadKeySource(const QByteArray& password, int threads = 0);
    ~TReadKeySource();
    TReadKeySource(const TReadKeySource&) = delete;
    TReadKeySource& operator=(const TReadKeySource&) = delete;

    int Threads() const { return static_cast<int>(threads_.size()); }
    // Sets asked for and not handed out or forgotten yet.
    size_t Count() const;

    // Derives the set of stream Id (key mode 1-3, its salt) ahead; a second
    // call for the same Id is ignored.
    void Add(int64_t id, int mode, const uint8_t* salt);
    // The set of stream Id when it was asked for with this mode and salt,
    // waited for while it is being made (derived here when no thread has
    // started on it). False when there is none for this salt, or its
    // derivation failed: the caller derives it itself.
    bool Take(int64_t id, int mode, const uint8_t* salt, TKeySet& set);
    // Drops the sets of the streams numbered below Id.
    void Forget(int64_t belowId);

private:
    struct Job {
        TKeySet set;
        bool started = false;
        bool made = false;
        bool failed = false;
        uint64_t serial = 0;  // tells a job from a later one of the same number
    };
    void Work();
    static bool SameSalt(const Job& job, int mode, const uint8_t* salt);

    QByteArray password_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // work queued, or stopping
    std::condition_variable made_;  // a set was made
    std::map<int64_t, Job> jobs_;
    std::deque<int64_t> queue_;     // numbers of the jobs not started, in order
    uint64_t serial_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace corvasta
