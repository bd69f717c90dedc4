// Throughput of the compression and AES streams on one input file, read
// from the file (page cache) and written to nothing, as the command-line
// tools they are compared with do (see stream_ratios.sh).
//
//   bench_stream_throughput --make-input=PATH [--mib=256] [--random]   writes the input
//   CORVASTA_BENCH_INPUT=PATH bench_stream_throughput [benchmark flags]
#include "engine/aes_stream.h"
#include "engine/compression_streams.h"
#include "engine/write_streams.h"
#include "foundation/ext_file_stream.h"
#include "foundation/stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvasta;

namespace {

// The copy buffer a backup run hands the workers.
constexpr int CopyBufferSize = 1 << 20;

// The program's own file stream, as the copy workers read their sources.
class FileReadStream : public TExtFileStream {
public:
    explicit FileReadStream(const char* path) : TExtFileStream(QString::fromLocal8Bit(path), fmOpenRead | fmShareDenyNone)
    {
    }
};

// Counts and discards, like writing to /dev/null.
class NullStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override
    {
        position_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        if (origin == TSeekOrigin::soBeginning) position_ = offset;
        else position_ += offset;
        return position_;
    }
    int64_t position_ = 0;
};

// CORVASTA_BENCH_CHUNK (KiB) overrides the chunk size, for tuning.
int64_t ChunkSize()
{
    const char* kib = std::getenv("CORVASTA_BENCH_CHUNK");
    return kib && *kib ? std::atoll(kib) * 1024 : 0;
}

const char* InputPath()
{
    const char* path = std::getenv("CORVASTA_BENCH_INPUT");
    if (!path || !*path) throw std::runtime_error("CORVASTA_BENCH_INPUT is not set");
    return path;
}

void Pump(TStream& from, TStream& to, std::vector<char>& buffer)
{
    for (;;) {
        const int64_t got = from.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (got <= 0) break;
        to.WriteBuffer(buffer.data(), got);
    }
}

// Arg 1: spread over the deflate workers when the process may use more
// than one core; 0: the one-thread stream.
void BM_Deflate(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    std::vector<char> buffer(CopyBufferSize);
    int64_t bytes = 0;
    for (auto _ : state) {
        FileReadStream source(InputPath());
        NullStream dest;
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15, parallel, ChunkSize());
        Pump(source, z, buffer);
        z.Finish();
        bytes += z.Position();
        state.counters["ratio"] = z.CompressionRate();
    }
    state.SetBytesProcessed(bytes);
}

// What a gzip copy does with its data: the CRC-32 on the reading thread,
// then the deflate stream. Arg as for BM_Deflate.
void BM_DeflateCrc(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    std::vector<char> buffer(CopyBufferSize);
    int64_t bytes = 0;
    for (auto _ : state) {
        FileReadStream source(InputPath());
        NullStream dest;
        TZCompressionStream z(dest, TZCompressionLevel::zcDefault, -15, parallel, ChunkSize());
        uLong crc = crc32_z(0, nullptr, 0);
        for (;;) {
            const int64_t got = source.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
            if (got <= 0) break;
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<z_size_t>(got));
            z.WriteBuffer(buffer.data(), got);
        }
        z.Finish();
        benchmark::DoNotOptimize(crc);
        bytes += z.Position();
        state.counters["ratio"] = z.CompressionRate();
    }
    state.SetBytesProcessed(bytes);
}

void BM_AesStream(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        FileReadStream source(InputPath());
        NullStream dest;
        TEncryption enc(QByteArray("benchmark password"), mode, CopyBufferSize);
        if (enc.EncryptStreamEx(source, dest, false) != orOk) state.SkipWithError("encryption failed");
        bytes += dest.position_ - enc.Overhead();
    }
    state.SetBytesProcessed(bytes);
}

void BM_Inflate(benchmark::State& state)
{
    // The input deflated once beforehand, outside the timing.
    static std::string packed;
    if (packed.empty()) {
        packed = std::string(InputPath()) + ".deflate";
        FileReadStream source(InputPath());
        TWriteFileStream out(QString::fromStdString(packed), true);
        std::vector<char> buffer(CopyBufferSize);
        TZCompressionStream z(out, TZCompressionLevel::zcDefault, -15);
        Pump(source, z, buffer);
        z.Finish();
        if (out.Close() != 0) throw std::runtime_error("cannot write " + packed);
    }
    std::vector<char> buffer(CopyBufferSize);
    int64_t bytes = 0;
    for (auto _ : state) {
        FileReadStream source(packed.c_str());
        TZDecompressionStream z(source, 0, -15);
        NullStream dest;
        Pump(z, dest, buffer);
        bytes += dest.position_;
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Deflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DeflateCrc)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AesStream)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A deterministic mix that compresses about as ordinary user files do:
// prose, structured records, already-compressed (random) data and runs.
int MakeInput(const char* path, long mib, bool random)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) return 1;
    std::mt19937_64 gen(20240607);
    if (random) {  // nothing to compress: every block is stored
        std::vector<uint64_t> words(8 * 1024);
        for (long written = 0; written < mib * 1024 * 1024; written += 64 * 1024) {
            for (auto& w : words) w = gen();
            if (std::fwrite(words.data(), 1, 64 * 1024, out) != 64 * 1024) return 1;
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
    static const char* words[] = {"the ", "backup ", "of ", "folder ", "and ", "file ", "was ", "copied ",
                                  "to ", "archive ", "with ", "time ", "stamp ", "error ", "log ", "task ",
                                  "settings ", "drive ", "a ", "is ", "Document", "Report ", "2024 ", "\n"};
    std::vector<unsigned char> block(64 * 1024);
    for (long written = 0; written < mib * 1024 * 1024; written += static_cast<long>(block.size())) {
        const unsigned kind = gen() % 10;
        size_t i = 0;
        if (kind < 5) {  // prose
            while (i < block.size()) {
                const char* w = words[gen() % (sizeof words / sizeof *words)];
                for (; *w && i < block.size(); ++w) block[i++] = static_cast<unsigned char>(*w);
            }
        } else if (kind < 8) {  // records: counters, small numbers, names
            uint32_t id = static_cast<uint32_t>(gen());
            while (i + 16 <= block.size()) {
                const uint64_t v = gen();
                std::memcpy(&block[i], &id, 4);
                block[i + 4] = static_cast<unsigned char>(v & 0x0F);
                block[i + 5] = static_cast<unsigned char>((v >> 8) & 0x03);
                std::memcpy(&block[i + 6], "REC:", 4);
                for (int k = 10; k < 16; ++k) block[i + k] = static_cast<unsigned char>('a' + (v >> (k * 4)) % 8);
                i += 16;
                ++id;
            }
            for (; i < block.size(); ++i) block[i] = 0;
        } else if (kind < 9) {  // compressed or encrypted content
            for (; i + 8 <= block.size(); i += 8) {
                const uint64_t v = gen();
                std::memcpy(&block[i], &v, 8);
            }
        } else {  // runs
            std::memset(block.data(), static_cast<int>(gen() % 3), block.size());
        }
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* makeInput = nullptr;
    long mib = 256;
    bool random = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--make-input=", 13) == 0) makeInput = argv[i] + 13;
        else if (std::strncmp(argv[i], "--mib=", 6) == 0) mib = std::atol(argv[i] + 6);
        else if (std::strcmp(argv[i], "--random") == 0) random = true;
    }
    if (makeInput) return MakeInput(makeInput, mib, random);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
