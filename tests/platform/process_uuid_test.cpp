/*
 * Tests process helpers: the form of the program folder, reading environment values including a
 * non-ASCII one, the task allocator on zero sizes, null and growth, and the text form and
 * uniqueness of new UUIDs. SetEnv sets or removes a variable through each platform's native call,
 * so the reader under test sees the change.
 */
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/uuid.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A null value removes the variable on both branches; on Windows the name is widened byte by byte,
// so it has to be ASCII.
bool SetEnv(const char* name, const char16_t* value) {
#ifdef _WIN32
    std::wstring n(name, name + std::strlen(name));
    return SetEnvironmentVariableW(n.c_str(), reinterpret_cast<const wchar_t*>(value)) != 0;
#else
    return value == nullptr ? unsetenv(name) == 0
                            : setenv(name, platform::ToUtf8(value).c_str(), 1) == 0;
#endif
}

TEST(ProgramFolder, IsTheExecutablesFolderInBackslashForm) {
    const std::u16string folder = platform::GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), u'\\') << "no trailing backslash";
    EXPECT_EQ(folder.find(u'/'), std::u16string::npos) << "backslashes only";
    // Holds only while the build puts the test program under a folder named tests.
    EXPECT_NE(folder.find(u"tests"), std::u16string::npos)
        << "the test executable lives in a tests folder of the build";
}

TEST(Environment, ReadsSetValuesAndReportsMissingOnes) {
    std::u16string value = u"unchanged";
    ASSERT_TRUE(SetEnv("VORNIC_PROCESS_TEST", u"caf\u00E9"));
    ASSERT_TRUE(platform::GetEnvironment("VORNIC_PROCESS_TEST", &value));
    EXPECT_EQ(value, u"caf\u00E9");
    ASSERT_TRUE(SetEnv("VORNIC_PROCESS_TEST", nullptr));
    EXPECT_FALSE(platform::GetEnvironment("VORNIC_PROCESS_TEST", &value));
}

TEST(TaskAllocator, GivesBlocksForEverySizeAndKeepsContentOnGrowth) {
    // A zero-byte request must still return a non-null block that TaskFree accepts, and
    // TaskFree(nullptr) must do nothing harmful.
    void* empty = platform::TaskAlloc(0);
    EXPECT_NE(empty, nullptr);
    platform::TaskFree(empty);
    platform::TaskFree(nullptr);

    auto* p = static_cast<char*>(platform::TaskAlloc(4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcd", 4);
    // Growing from 4 bytes to 1 << 20 = 1048576 bytes must carry the first four bytes over.
    p = static_cast<char*>(platform::TaskRealloc(p, 1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    platform::TaskFree(p);
}

TEST(Uuid, IsRandomLowerCaseVersion4Text) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::u16string u = platform::NewUuidString();
        ASSERT_EQ(u.size(), 36u);
        for (size_t k = 0; k < u.size(); ++k) {
            const char16_t c = u[k];
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(c, u'-') << "position " << k;
            } else {
                EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))
                    << "position " << k << " holds " << int(c);
            }
        }
        // Index 14 opens the third group and index 19 the fourth; the variant bits 10 allow only
        // 8, 9, a or b there.
        EXPECT_EQ(u[14], u'4') << "version";
        EXPECT_TRUE(u[19] == u'8' || u[19] == u'9' || u[19] == u'a' || u[19] == u'b')
            << "variant";
        seen.insert(u);
    }
    // Any repeat among the 50 values would leave the set smaller.
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
