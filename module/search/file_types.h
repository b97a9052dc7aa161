// Icon index and type description of a file name, by its extension.
//
// The Windows implementation reads the system's file-type registrations; the portable one
// gives the fixed fall-backs. Both cache per extension for the whole run, so a change in the
// registrations shows only after a restart.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Fixed image indexes, the same in the small and the large image list.
enum : int32_t {
    kIconUnknownFile = 0,
    kIconFolder = 1,
    kIconArchive = 2,
    kIconApplication = 3,
};

class IFileTypeLookup {
public:
    virtual ~IFileTypeLookup() = default;
    // Icon index and type description for a file name. Safe to call from any thread.
    virtual void Lookup(std::u16string_view name, int32_t* icon, std::u16string* description) = 0;
};

// The shared part: extension extraction and the cache. A subclass answers for one extension
// that is not cached yet.
class CFileTypeCache : public IFileTypeLookup {
public:
    void Lookup(std::u16string_view name, int32_t* icon, std::u16string* description) override;
    // How many extensions are cached (each answered once, whatever the case of its names).
    size_t CachedExtensions();

protected:
    // extension: lower case with its leading dot. Returns false when the system knows nothing
    // usable, and the fall-back (".exe" = application, else unknown) is cached instead.
    virtual bool Resolve(const std::u16string& extension, int32_t* icon,
                         std::u16string* description) = 0;

private:
    struct ExtInfo {
        std::u16string extension;
        std::u16string description;
        int32_t icon;
    };
    std::mutex m_lock;
    std::vector<ExtInfo> m_cache;
};

// Knows no registrations: every name gets a fall-back.
class CFallbackFileTypes : public CFileTypeCache {
protected:
    bool Resolve(const std::u16string&, int32_t*, std::u16string*) override { return false; }
};

// The lookup the search uses by default: the registry on Windows, the fall-backs elsewhere.
std::unique_ptr<IFileTypeLookup> CreateSystemFileTypes();
