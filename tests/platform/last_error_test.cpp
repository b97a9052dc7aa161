/*
 * Checks that the last-error value belongs to its thread: a new thread reads success while the
 * setting thread keeps its own code.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/types.h"

TEST(LastError, IsKeptPerThread) {
    platform::SetLastError(platform::kErrorAccessDenied);
    uint32_t seenByOther = 1;
    std::thread([&] { seenByOther = platform::GetLastError(); }).join();
    EXPECT_EQ(seenByOther, platform::kErrorSuccess);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
}
