// File types from the system's registrations under HKEY_CLASSES_ROOT, with their icons kept in
// a small (16-pixel) and a large (32-pixel) image list at the same index. The one reader of the
// registrations: the search's type column and the module's lists both use it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "module/search/file_types.h"

class CRegistryFileTypes : public CFileTypeCache {
public:
    // Both lists start with the four fixed images (unknown file, folder, archive, application),
    // copied from fixedSmall and fixedLarge (four icons each, kept by the caller); without them,
    // or for a null entry, a stand-in of the system's is used.
    explicit CRegistryFileTypes(const HICON* fixedSmall = nullptr,
                                const HICON* fixedLarge = nullptr);
    ~CRegistryFileTypes() override;
    CRegistryFileTypes(const CRegistryFileTypes&) = delete;
    CRegistryFileTypes& operator=(const CRegistryFileTypes&) = delete;

    // Owned by this object; an index from Lookup selects the same picture in both.
    HIMAGELIST SmallImages() const { return m_small; }
    HIMAGELIST LargeImages() const { return m_large; }

protected:
    // The extension's class, the class's description and its "DefaultIcon" location
    // ("file,number", environment variables expanded); the icon is extracted in both sizes and
    // added to both lists. False when any of it is missing.
    bool Resolve(const std::u16string& extension, int32_t* icon,
                 std::u16string* description) override;

private:
    HIMAGELIST m_small = nullptr;
    HIMAGELIST m_large = nullptr;
};
