// The registry key helper, against the real registry of the prefix.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/registry.h"

namespace {

using platform::RegistryKey;

// Each test gets its own key under HKEY_CURRENT_USER, named with the process id so that separate
// test processes never share it. The whole tree is deleted afterwards.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = L"Software\\VornicTests\\Registry" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(m_key.Create(HKEY_CURRENT_USER, m_path.c_str()), ERROR_SUCCESS);
    }
    void TearDown() override {
        // m_key is closed before DeleteTree. A test may already have closed it and deleted the
        // tree itself, as WritesRoundTripAndTreesAreDeletedWhole does.
        m_key.Close();
        RegistryKey::DeleteTree(HKEY_CURRENT_USER, m_path.c_str());
    }
    // Writes through RegSetValueExW directly, so a test can store types and sizes that
    // RegistryKey's own writers would not produce.
    void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        ASSERT_EQ(RegSetValueExW(m_key.Get(), name, 0, type, static_cast<const BYTE*>(data),
                                 bytes),
                  ERROR_SUCCESS);
    }

    std::wstring m_path;
    RegistryKey m_key;
};

TEST_F(RegistryKeyTest, ReadsOnlyValuesOfTheRightTypeAndSize) {
    const DWORD four = 4;
    const WORD two = 2;
    const wchar_t text[] = L"C:\\Data";
    const wchar_t unterminated[] = {L'a', L'b'};
    SetRaw(L"dword", REG_DWORD, &four, 4);
    // A REG_DWORD of only two bytes, which ReadDword must refuse rather than read four.
    SetRaw(L"short dword", REG_DWORD, &two, 2);
    SetRaw(L"text", REG_SZ, text, sizeof text);
    // Two wide characters with no terminating zero. ReadString still accepts the value and returns
    // "ab".
    SetRaw(L"unterminated", REG_SZ, unterminated, sizeof unterminated);
    // The same text as REG_EXPAND_SZ, which ReadString refuses.
    SetRaw(L"expand", REG_EXPAND_SZ, text, sizeof text);
    SetRaw(L"binary4", REG_BINARY, &four, 4);

    struct Case {
        const wchar_t* name;
        bool dword;
        bool string;
        bool binary4;
    };
    // The columns say whether ReadDword, ReadString and ReadBinary of four bytes succeed. Each
    // value passes at most one of them, and a missing value passes none.
    const Case cases[] = {
        {L"dword", true, false, false},
        {L"short dword", false, false, false},
        {L"text", false, true, false},
        {L"unterminated", false, true, false},
        {L"expand", false, false, false},
        {L"binary4", false, false, true},
        {L"missing", false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name(c.name, c.name + wcslen(c.name));
        DWORD d = 0;
        std::wstring s;
        BYTE b[4];
        EXPECT_EQ(m_key.ReadDword(c.name, &d), c.dword) << name;
        EXPECT_EQ(m_key.ReadString(c.name, &s), c.string) << name;
        EXPECT_EQ(m_key.ReadBinary(c.name, b, 4), c.binary4) << name;
    }
    std::wstring s;
    ASSERT_TRUE(m_key.ReadString(L"text", &s));
    EXPECT_EQ(s, L"C:\\Data");
    ASSERT_TRUE(m_key.ReadString(L"unterminated", &s));
    EXPECT_EQ(s, L"ab");
    BYTE three[3];
    // A four-byte value read into three bytes fails instead of being cut short.
    EXPECT_FALSE(m_key.ReadBinary(L"binary4", three, 3)) << "exact size only";
}

TEST_F(RegistryKeyTest, WritesRoundTripAndTreesAreDeletedWhole) {
    ASSERT_TRUE(m_key.WriteDword(L"Width", 250));
    ASSERT_TRUE(m_key.WriteString(L"Path", L"D:\\Catalogs"));
    ASSERT_TRUE(m_key.WriteString(nullptr, L"default"));
    const BYTE bytes[] = {1, 2, 3};
    ASSERT_TRUE(m_key.WriteBinary(L"Blob", bytes, 3));

    DWORD d = 0;
    std::wstring s;
    BYTE back[3] = {};
    EXPECT_TRUE(m_key.ReadDword(L"Width", &d));
    EXPECT_EQ(d, 250u);
    EXPECT_TRUE(m_key.ReadString(L"Path", &s));
    EXPECT_EQ(s, L"D:\\Catalogs");
    EXPECT_TRUE(m_key.ReadString(nullptr, &s));
    EXPECT_EQ(s, L"default");
    EXPECT_TRUE(m_key.ReadBinary(L"Blob", back, 3));
    EXPECT_EQ(back[2], 3);

    // The string is stored with its terminating zero.
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(m_key.Get(), L"Path", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // sizeof the literal counts its terminating zero: 11 characters plus one, 12 wide characters
    // of 2 bytes each, which is 24 bytes.
    EXPECT_EQ(size, sizeof L"D:\\Catalogs");

    EXPECT_TRUE(m_key.DeleteValue(L"Width"));
    EXPECT_FALSE(m_key.HasValue(L"Width"));

    RegistryKey child;
    ASSERT_EQ(child.Create(HKEY_CURRENT_USER, (m_path + L"\\a\\b\\c").c_str()), ERROR_SUCCESS);
    ASSERT_TRUE(child.WriteDword(L"x", 1));
    child.Close();
    m_key.Close();
    // Both handles are closed first. DeleteTree removes the key along with the nested a\b\c and
    // the value under it.
    EXPECT_TRUE(RegistryKey::DeleteTree(HKEY_CURRENT_USER, m_path.c_str()));
    EXPECT_FALSE(RegistryKey::Exists(HKEY_CURRENT_USER, m_path.c_str()));
    // Deleting a tree that is already gone still reports success.
    EXPECT_TRUE(RegistryKey::DeleteTree(HKEY_CURRENT_USER, m_path.c_str())) << "already gone";
}

TEST_F(RegistryKeyTest, OpenReportsAMissingKey) {
    RegistryKey missing;
    // Open returns the Win32 error code rather than a bool. It leaves the holder closed, so later
    // reads and writes fail.
    EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, (m_path + L"\\nothing").c_str()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.IsOpen());
    DWORD d;
    EXPECT_FALSE(missing.ReadDword(L"x", &d));
    EXPECT_FALSE(missing.WriteDword(L"x", 1));
}

}  // namespace
