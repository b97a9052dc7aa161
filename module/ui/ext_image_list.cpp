/*
 * Builds the module-wide look-up from file name to icon index and type description. The
 * constructor loads the four fixed icons in both sizes, hands them to CRegistryFileTypes, then
 * destroys its loaded handles. One instance is made lazily under a mutex and freed only by
 * FreeExtImageList.
 */
#include "module/ui/ext_image_list.h"

#include <mutex>
#include <new>

#include "module/ui/module_state.h"
#include "module/ui/resource.h"

namespace ferrane {

namespace {

// In the order of the fixed indexes of file_types.h.
constexpr WORD kFixedResources[4] = {IDI_FILE_UNKNOWN, IDI_FOLDER, IDI_ARCHIVE,
                                     IDI_FILE_APPLICATION};

std::mutex g_lock;
CExtImageList* g_list = nullptr;

HICON LoadFixed(WORD id, int pixels) {
    return static_cast<HICON>(
        LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, pixels, pixels, 0));
}

}  // namespace

CExtImageList::FIXEDICONS::FIXEDICONS() {
    for (int i = 0; i < 4; ++i) {
        small[i] = LoadFixed(kFixedResources[i], 16);
        large[i] = LoadFixed(kFixedResources[i], 32);
    }
}

CExtImageList::FIXEDICONS::~FIXEDICONS() {
    for (int i = 0; i < 4; ++i) {
        if (small[i] != nullptr)
            DestroyIcon(small[i]);
        if (large[i] != nullptr)
            DestroyIcon(large[i]);
    }
}

// The temporary FIXEDICONS lives until the delegated constructor returns; its destructor then
// destroys the loaded handles.
CExtImageList::CExtImageList() : CExtImageList(FIXEDICONS()) {}

// The lists copy the icons, so the loaded handles go again once the lists hold them.
CExtImageList::CExtImageList(const FIXEDICONS& icons)
    : CRegistryFileTypes(icons.small, icons.large) {}

int CExtImageList::GetIconIndex(const wchar_t* name, std::wstring* description) {
    int32_t icon = kIconUnknownFile;
    std::u16string text;
    // A null name is looked up as an empty name. The icon stays kIconUnknownFile unless Lookup
    // sets it.
    Lookup(name != nullptr ? std::u16string_view(reinterpret_cast<const char16_t*>(name))
                           : std::u16string_view(),
           &icon, &text);
    if (description != nullptr)
        description->assign(text.begin(), text.end());
    return icon;
}

CExtImageList* TheExtImageList() {
    std::lock_guard<std::mutex> hold(g_lock);
    // A failed allocation leaves g_list null, so the next call tries again.
    if (g_list == nullptr)
        g_list = new (std::nothrow) CExtImageList();
    return g_list;
}

void FreeExtImageList() {
    std::lock_guard<std::mutex> hold(g_lock);
    delete g_list;
    g_list = nullptr;
}

}  // namespace ferrane
