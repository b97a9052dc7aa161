// File types from the system's registrations under HKEY_CLASSES_ROOT: the extension's key
// names a class, the class's default value is the description and its "DefaultIcon" subkey
// the icon location "file,number". Icons go into a small and a large image list at the same
// index, after the four fixed ones.
#include "module/search/win/registry_file_types.h"

#include <shellapi.h>

#include <string>

namespace {

// The default value of a key of HKEY_CLASSES_ROOT, when it is a (expandable) string.
bool ReadDefaultString(const std::wstring& keyName, std::wstring* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    // The first query passes no buffer, only to learn the type and the size in bytes.
    DWORD type = 0, bytes = 0;
    bool ok = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        // One extra wide character gives room for a terminator, because a stored string need not
        // end with one.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = DWORD(text.size() * sizeof(wchar_t));
        ok = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]),
                              &size) == ERROR_SUCCESS;
        if (ok) {
            // Cuts the text at the first terminator inside the returned bytes, so trailing nulls
            // do not stay in the value.
            text.resize(wcsnlen(text.c_str(), size / sizeof(wchar_t)));
            *value = text;
        }
    }
    RegCloseKey(key);
    return ok;
}

}  // namespace

CRegistryFileTypes::CRegistryFileTypes(const HICON* fixedSmall, const HICON* fixedLarge) {
    // Both lists start with room for 3 images and grow by 10.
    m_small = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 10);
    m_large = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 3, 10);
    // The system's stand-ins for the fixed images when the caller has none.
    const int shellIcons[] = {0, 3, 54, 2};
    for (int i = 0; i < 4; ++i) {
        HICON small = fixedSmall != nullptr ? fixedSmall[i] : nullptr;
        HICON large = fixedLarge != nullptr ? fixedLarge[i] : nullptr;
        HICON ownSmall = nullptr, ownLarge = nullptr;
        // The system's icons are extracted only when the caller gave no icon for one of the two
        // sizes.
        if (small == nullptr || large == nullptr) {
            ExtractIconExW(L"shell32.dll", shellIcons[i], &ownLarge, &ownSmall, 1);
            if (small == nullptr)
                small = ownSmall ? ownSmall : LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
            if (large == nullptr)
                large = ownLarge ? ownLarge : LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
        }
        // The list keeps its own copy of the icon, so the extracted ones can be destroyed just
        // below; caller icons and loaded icons are left alone.
        if (m_small)
            ImageList_AddIcon(m_small, small);
        if (m_large)
            ImageList_AddIcon(m_large, large);
        if (ownSmall)
            DestroyIcon(ownSmall);
        if (ownLarge)
            DestroyIcon(ownLarge);
    }
}

CRegistryFileTypes::~CRegistryFileTypes() {
    if (m_small)
        ImageList_Destroy(m_small);
    if (m_large)
        ImageList_Destroy(m_large);
}

bool CRegistryFileTypes::Resolve(const std::u16string& extension, int32_t* icon,
                                 std::u16string* description) {
    // Widened one code unit at a time; on Windows wchar_t is 16 bits, so nothing is lost.
    const std::wstring ext(extension.begin(), extension.end());
    std::wstring className, text, location;
    if (!ReadDefaultString(ext, &className) || className.empty())
        return false;
    if (!ReadDefaultString(className, &text))
        return false;
    if (!ReadDefaultString(className + L"\\DefaultIcon", &location))
        return false;
    wchar_t expanded[1024];
    const DWORD n = ExpandEnvironmentStringsW(location.c_str(), expanded, 1024);
    // The result counts the terminator, so a value above 1024 means the buffer was too small.
    if (n == 0 || n > 1024)
        return false;
    std::wstring path(expanded);
    // The last comma splits the location, so a path that itself holds commas survives:
    // "C:\a,b\i.dll,3" gives the path "C:\a,b\i.dll" and the number 3.
    const size_t comma = path.rfind(L',');
    if (comma == std::wstring::npos)
        return false;
    // Text after the comma that is not a number gives 0.
    const int number = _wtoi(path.c_str() + comma + 1);
    path.resize(comma);
    HICON large = nullptr, small = nullptr;
    ExtractIconExW(path.c_str(), number, &large, &small, 1);
    int index = -1;
    if (large && small && m_small && m_large) {
        index = ImageList_AddIcon(m_small, small);
        // If the large copy fails, the small one is removed again so that both lists keep the same
        // indexes.
        if (index >= 0 && ImageList_AddIcon(m_large, large) < 0) {
            ImageList_Remove(m_small, index);
            index = -1;
        }
    }
    // Both extracted icons are destroyed on every path, because the lists hold copies.
    if (small)
        DestroyIcon(small);
    if (large)
        DestroyIcon(large);
    // On failure *icon and description are left as they were.
    if (index < 0)
        return false;
    *icon = index;
    description->assign(text.begin(), text.end());
    return true;
}

std::unique_ptr<IFileTypeLookup> CreateSystemFileTypes() {
    // Passes no fixed icons, so the four fixed images come from the system.
    return std::make_unique<CRegistryFileTypes>();
}
