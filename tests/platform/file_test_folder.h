// A fresh, empty folder for one test, removed again afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

class TestFolder {
public:
    TestFolder() {
        // Shared by every TestFolder, so two folders made at once get different names even when an
        // address is reused.
        static std::atomic<int> serial{0};
        std::u16string base = std::filesystem::temp_directory_path().u16string();
        for (char16_t& c : base)
            if (c == u'/') c = u'\\';
        while (!base.empty() && base.back() == u'\\') base.pop_back();
        // The tag joins the low 24 bits of the object address with the serial: address 0x12345678
        // with serial 0 gives "3430008_0".
        const std::string tag = std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFF) +
                                "_" + std::to_string(serial++);
        m_path = base + u"\\vornic_test_" + platform::FromUtf8(tag);
        // Clears leftovers of an earlier run with the same name, so the folder always starts
        // empty.
        platform::RemoveDirectoryTree(m_path);
        platform::CreateDirectoryTree(m_path);
    }
    ~TestFolder() { platform::RemoveDirectoryTree(m_path); }
    const std::u16string& Path() const { return m_path; }
    std::u16string operator/(const std::u16string& name) const { return m_path + u'\\' + name; }

private:
    std::u16string m_path;
};
