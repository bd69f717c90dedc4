// A fuzz target as an ordinary test: every file of its seed corpus goes
// through the target once, in any build. A crash, a sanitizer's report or a
// broken check ends the program as it ends the fuzzing; a corpus that
// cannot be read fails too, so the test never passes without its inputs.
//   fuzz_replay_<target> folder...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder...\n", argv[0]);
        return 2;
    }
    // What the target writes goes to a folder of this run, removed after.
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvasta-seeds-XXXXXX";
    if (!mkdtemp(work.data())) {
        std::perror("a work folder");
        return 2;
    }
    setenv("TMPDIR", work.c_str(), 1);

    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (fs::directory_iterator it(argv[i], error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) inputs.push_back(it->path());
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no seed inputs in the folders given\n");
        return 1;
    }
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "%s cannot be read\n", input.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", input.filename().c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
