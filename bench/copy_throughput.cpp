// Throughput of the backup run's per-file worker on one input file: a plain
// copy and a gzip copy, each a whole worker run (open, copy, checksum,
// time stamps and attributes, rename into place) into a file beside the
// others, with an owner that services its progress reports as the run does.
// Compared with cp and gzip by copy_ratios.py.
//
//   CORVASTA_BENCH_INPUT=PATH CORVASTA_BENCH_OUTPUT_DIR=DIR bench_copy_throughput [benchmark flags]
#include "engine/file_copy_worker.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

using namespace corvasta;

namespace {

// The copy buffer a backup run hands the workers.
constexpr int CopyBufferSize = 1 << 20;

QString Env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
    return QString::fromLocal8Bit(value);
}

void RunCopy(benchmark::State& state, TCopyOptions options, const QString& outName)
{
    const QString input = Env("CORVASTA_BENCH_INPUT");
    const QString output = Env("CORVASTA_BENCH_OUTPUT_DIR") + QLatin1Char('/') + outName;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(output);
        sync();  // earlier runs' dirty pages are not this run's work
        state.ResumeTiming();

        TFileCopyWorker worker(input, output, nullptr, options, CopyBufferSize);
        int64_t done = 0;
        worker.SetOnProgress([&](TFileAction, int64_t count, bool) {
            if (count > 0) done = count;
        });
        worker.Start();
        worker.WaitUntilDone();
        if (worker.ErrorCode() != 0) state.SkipWithError(worker.SysErrorMsg().toStdString().c_str());
        bytes += done;
        state.counters["ratio"] = worker.Ratio();
    }
    state.SetBytesProcessed(bytes);
}

void BM_PlainCopy(benchmark::State& state)
{
    RunCopy(state, {coTimeStamp, coAttributes}, QStringLiteral("plain.bin"));
}

void BM_GzipCopy(benchmark::State& state)
{
    RunCopy(state, {coCompress, coTimeStamp, coAttributes}, QStringLiteral("copy.gz"));
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GzipCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
