// A fuzz target as an ordinary test: every file of its seed corpus goes
// through the target once, in any build. A crash, a sanitizer's report or a
// broken check ends the program as it ends the fuzzing; a corpus that
// cannot be read fails too, so the test never passes without its inputs.
// The fuzzing run's limits (tests/fuzz/limits, in the fuzzer's own options)
// hold here too: an input that takes longer than the run calls slow, or
// more memory than it allows, fails, as the run kept it for doing so.
//   fuzz_replay_<target> [-max_len=N] [-timeout=S] [-report_slow_units=S] [-rss_limit_mb=M] folder...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The folder of this run that what the target writes goes to; removed
// however the run ends, also when an input fails it.
std::string WorkFolder;

void RemoveWorkFolder()
{
    if (WorkFolder.empty()) return;
    std::error_code ignored;
    fs::remove_all(WorkFolder, ignored);
}

struct Limits {
    int seconds = 0;       // the least of the time-out and the slow limit
    long memoryMb = 0;     // resident memory
};

// The resident memory of this process now, in MB.
long ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// The most memory this process has held, in MB.
long PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Watches the input being replayed from a thread of its own: one that runs
// past the time limit or holds more than the memory limit ends the program,
// naming the input, as the fuzzer ends its run.
class Watchdog {
public:
    explicit Watchdog(const Limits& limits) : limits_(limits), thread_([this] { Watch(); }) {}
    ~Watchdog()
    {
        done_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Begin(const std::string& name)
    {
        const std::lock_guard lock(mutex_);
        name_ = name;
        start_ = Clock::now();
        running_ = true;
    }
    // After the input: its time and the memory it took at its peak.
    void End()
    {
        std::string name;
        Clock::duration took;
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
            name = name_;
            took = Clock::now() - start_;
        }
        if (limits_.seconds > 0 && took > std::chrono::seconds(limits_.seconds))
            Fail(name, "took " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                           " ms, beyond the fuzzing run's limit of " + std::to_string(limits_.seconds) + " s");
        if (limits_.memoryMb > 0 && PeakMb() > limits_.memoryMb)
            Fail(name, "held " + std::to_string(PeakMb()) + " MB, beyond the fuzzing run's limit of " +
                           std::to_string(limits_.memoryMb) + " MB");
    }

private:
    [[noreturn]] static void Fail(const std::string& name, const std::string& why)
    {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
        std::fflush(stderr);
        RemoveWorkFolder();
        _exit(1);
    }

    void Watch()
    {
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::lock_guard lock(mutex_);
            if (!running_) continue;
            if (limits_.seconds > 0 && Clock::now() - start_ > std::chrono::seconds(limits_.seconds))
                Fail(name_, "still running after the fuzzing run's limit of " + std::to_string(limits_.seconds) + " s");
            if (limits_.memoryMb > 0 && ResidentMb() > limits_.memoryMb)
                Fail(name_, "holds " + std::to_string(ResidentMb()) + " MB, beyond the fuzzing run's limit of " +
                                std::to_string(limits_.memoryMb) + " MB");
        }
    }

    const Limits limits_;
    std::mutex mutex_;
    std::string name_;
    Clock::time_point start_;
    bool running_ = false;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Takes "-name=number"; false for anything else.
bool Option(const char* arg, const char* name, long& value)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
    char* end = nullptr;
    value = std::strtol(arg + length + 1, &end, 10);
    return *end == '\0' && end != arg + length + 1 && value >= 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Limits limits;
    long timeout = 0, slow = 0;
    std::vector<const char*> folders;
    for (int i = 1; i < argc; ++i) {
        long value = 0;
        if (argv[i][0] != '-') folders.push_back(argv[i]);
        else if (Option(argv[i], "-max_len", value)) continue;  // bounds what the fuzzer makes; a seed counts whole
        else if (Option(argv[i], "-timeout", value)) timeout = value;
        else if (Option(argv[i], "-report_slow_units", value)) slow = value;
        else if (Option(argv[i], "-rss_limit_mb", value)) limits.memoryMb = value;
        else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    limits.seconds = static_cast<int>(timeout > 0 && slow > 0 ? std::min(timeout, slow) : std::max(timeout, slow));
    if (folders.empty()) {
        std::fprintf(stderr, "usage: %s [-max_len=N] [-timeout=S] [-report_slow_units=S] [-rss_limit_mb=M] corpus-folder...\n",
                     argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (const char* folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) inputs.push_back(it->path());
        if (error) {
            std::fprintf(stderr, "%s: %s\n", folder, error.message().c_str());
            return 1;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no seed inputs in the folders given\n");
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvasta-seeds-XXXXXX";
    if (!mkdtemp(work.data())) {
        std::perror("a work folder");
        return 2;
    }
    WorkFolder = work;
    setenv("TMPDIR", work.c_str(), 1);
    Watchdog watchdog(limits);
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "%s cannot be read\n", input.c_str());
            RemoveWorkFolder();
            return 1;
        }
        std::printf("%s (%zu bytes)\n", input.filename().c_str(), bytes.size());
        std::fflush(stdout);
        watchdog.Begin(input.filename().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        watchdog.End();
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    RemoveWorkFolder();
    return 0;
}
