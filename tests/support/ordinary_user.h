#pragma once
// Permission checks tested also when the tests run as the superuser: the
// code under test runs on a thread without the capabilities that pass over
// the permission bits.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace corvasta::testing {

// Runs fn on a thread that, even for the superuser, is refused what the
// permission bits refuse (capabilities belong to a thread and pass to the
// threads it starts; the rest of the test program keeps its own).
inline void AsOrdinaryUser(const std::function<void()>& fn)
{
    std::thread t([&] {
        if (geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
            // Also from the permitted set: access() checks the superuser's
            // permitted capabilities, not its effective ones.
            const __u32 overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        }
        fn();
    });
    t.join();
}

}  // namespace corvasta::testing
