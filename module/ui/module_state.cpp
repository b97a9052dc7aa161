/*
 * Holds the module's process-wide state. DllMain records the instance handle on attach and frees
 * the shared images on FreeLibrary. Two atomic counters track live objects and server locks so
 * that unloading is allowed only when both are zero. The command image strip is built lazily under
 * a mutex and cached.
 */
#include "module/ui/module_state.h"

#include <atomic>
#include <mutex>

#include "module/ui/ext_image_list.h"
#include "module/ui/icon_table.h"
#include "module/ui/resource.h"

namespace ferrane {

namespace {

HINSTANCE g_instance = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::mutex g_imagesLock;
HIMAGELIST g_commandImages = nullptr;

// The strip's background colour, drawn transparent.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);
constexpr int kImageSize = 16;

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }

void ModuleObjectCreated() { g_objects.fetch_add(1); }
void ModuleObjectDestroyed() { g_objects.fetch_sub(1); }
void ModuleLock() { g_locks.fetch_add(1); }
void ModuleUnlock() { g_locks.fetch_sub(1); }
// The two counters are read separately, so the answer only reflects the moment each was read.
bool ModuleCanUnload() { return g_objects.load() == 0 && g_locks.load() == 0; }

HICON ModuleIcon() {
    // With LR_SHARED the system owns the handle, which is why callers never destroy it.
    // LR_DEFAULTSIZE with zero sizes gives the system's default icon size.
    return static_cast<HICON>(LoadImageW(g_instance, MAKEINTRESOURCEW(IDI_MODULE), IMAGE_ICON,
                                         0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HIMAGELIST CommandImages() {
    std::lock_guard<std::mutex> lock(g_imagesLock);
    if (g_commandImages != nullptr) return g_commandImages;
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageW(g_instance, MAKEINTRESOURCEW(IDB_COMMANDS), IMAGE_BITMAP, 0, 0, 0));
    if (strip == nullptr) return nullptr;
    BITMAP info{};
    GetObjectW(strip, sizeof info, &info);
    // Each image is one 16-pixel square of the strip; for example, a 128-pixel-wide bitmap gives 8
    // images.
    const int count = info.bmWidth / kImageSize;
    HIMAGELIST images = ImageList_Create(kImageSize, kImageSize, ILC_COLOR24 | ILC_MASK, count, 0);
    if (images != nullptr && ImageList_AddMasked(images, strip, kMaskColour) < 0) {
        ImageList_Destroy(images);
        images = nullptr;
    }
    DeleteObject(strip);
    // A failed build leaves the cache null, so the next call tries again.
    g_commandImages = images;
    return images;
}

}  // namespace ferrane

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ferrane::g_instance = instance;
        // The module never needs the per-thread attach and detach notifications.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary (not at process exit, when other modules may be gone).
        if (ferrane::g_commandImages != nullptr) ImageList_Destroy(ferrane::g_commandImages);
        ferrane::g_commandImages = nullptr;
        ferrane::FreeTableIcons();
        ferrane::FreeExtImageList();
    }
    return TRUE;
}
