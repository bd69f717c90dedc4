// A target that misbehaves on purpose, for the test of the replay's limits:
// "s" takes seconds, "m" holds a quarter of a GiB, anything else returns at
// once.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    if (data[0] == 's') std::this_thread::sleep_for(std::chrono::seconds(3));
    if (data[0] == 'm') {
        // Held until the replay's watch ends the program: the limit must
        // catch the memory while it is held, however late the watch looks.
        // A watch that never does is told apart by a clean end, which the
        // test takes for a replay that let the input pass.
        std::vector<char> held(256u << 20);
        std::memset(held.data(), 1, held.size());
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::fprintf(stderr, "still holding %zu MB after 30 s: the replay's watch did not end it\n", held.size() >> 20);
        std::fflush(stderr);
        std::_Exit(held[held.size() / 2] == 1 ? 0 : 1);
    }
    return 0;
}
