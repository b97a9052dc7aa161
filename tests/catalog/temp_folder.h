// A fresh, empty folder for one test, removed with everything in it afterwards. The path uses
// backslashes, as the core expects on every platform.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

class CTempFolder {
public:
    CTempFolder() {
        static std::atomic<unsigned> counter{0};
        std::filesystem::path base = std::filesystem::temp_directory_path();
        std::u16string path = base.u16string();
        for (char16_t& c : path) {
            if (c == u'/') c = u'\\';
        }
        while (!path.empty() && path.back() == u'\\') path.pop_back();
        path += u"\\vornic-test-" + platform::FromUtf8(std::to_string(Pid())) + u"-" +
                platform::FromUtf8(std::to_string(counter++));
        platform::RemoveDirectoryTree(path);
        platform::CreateDirectoryTree(path);
        m_path = path;
    }
    ~CTempFolder() { platform::RemoveDirectoryTree(m_path); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // Without a trailing backslash.
    const std::u16string& Path() const { return m_path; }

private:
    static unsigned long Pid();
    std::u16string m_path;
};

#ifdef _WIN32
#include <process.h>
inline unsigned long CTempFolder::Pid() { return static_cast<unsigned long>(_getpid()); }
#else
#include <unistd.h>
inline unsigned long CTempFolder::Pid() { return static_cast<unsigned long>(getpid()); }
#endif
