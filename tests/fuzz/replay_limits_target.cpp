// A target that misbehaves on purpose, for the test of the replay's limits:
// "s" takes seconds, "m" holds a quarter of a GiB, anything else returns at
// once.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    if (data[0] == 's') std::this_thread::sleep_for(std::chrono::seconds(3));
    if (data[0] == 'm') {
        std::vector<char> held(256u << 20);
        std::memset(held.data(), 1, held.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return held[held.size() / 2] == 1 ? 0 : 1;
    }
    return 0;
}
