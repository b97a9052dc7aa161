// Helpers shared by the exchange tests: a private folder, byte builders for export files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/uuid.h"

// A fresh folder under the temporary directory, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::u16string base = std::filesystem::temp_directory_path().u16string();
        for (char16_t& c : base) {
            if (c == u'/') c = u'\\';
        }
        while (!base.empty() && base.back() == u'\\') base.pop_back();
        m_path = base + u"\\vornic_exchange_" + platform::NewUuidString();
        platform::CreateDirectoryTree(m_path);
    }
    ~ScratchFolder() { platform::RemoveDirectoryTree(m_path); }
    const std::u16string& Path() const { return m_path; }
    std::u16string operator/(const std::u16string& name) const { return m_path + u'\\' + name; }

private:
    std::u16string m_path;
};

// Little-endian byte strings built field by field.
class Bytes {
public:
    Bytes& Raw(const std::string& bytes) {
        m_data += bytes;
        return *this;
    }
    Bytes& U8(uint8_t v) {
        m_data.push_back(char(v));
        return *this;
    }
    Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Bytes& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    // A string field: byte count, UTF-16LE characters, NUL.
    Bytes& Text(const std::u16string& text) {
        U32(uint32_t(2 * (text.size() + 1)));
        for (char16_t c : text) U16(c);
        return U16(0);
    }
    // A block: size, complement, bytes.
    Bytes& Block(const std::string& bytes) {
        U32(uint32_t(bytes.size())).U32(~uint32_t(bytes.size()));
        return Raw(bytes);
    }
    size_t Size() const { return m_data.size(); }
    const std::string& Str() const { return m_data; }

private:
    std::string m_data;
};

inline bool WriteWholeFile(const std::u16string& path, const std::string& bytes) {
    platform::File f;
    if (!f.Open(path.c_str(), platform::kAccessWrite, 0, platform::Disposition::CreateAlways)) {
        return false;
    }
    return bytes.empty() || platform::WriteExact(f.Get(), bytes.data(), uint32_t(bytes.size()));
}

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadWholeFile(const std::u16string& path) {
    platform::File f;
    if (!f.Open(path.c_str(), platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                platform::Disposition::OpenExisting)) {
        return "<missing>";
    }
    uint64_t size = 0;
    platform::GetFileSize(f.Get(), &size);
    std::string bytes(size, '\0');
    if (size && !platform::ReadExact(f.Get(), bytes.data(), uint32_t(size))) return "<unreadable>";
    return bytes;
}

inline bool FileExists(const std::u16string& path) {
    return platform::GetFileAttributes(path.c_str()) != platform::kInvalidAttributes;
}
