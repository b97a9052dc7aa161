// What the module keeps for its whole life in a process: its instance handle, the counts that
// decide whether it may be unloaded, and the resources it shares among its objects.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace ferrane {

HINSTANCE ModuleInstance();

// Live objects and LockServer locks; the module may be unloaded when both are zero.
void ModuleObjectCreated();
void ModuleObjectDestroyed();
void ModuleLock();
void ModuleUnlock();
bool ModuleCanUnload();

// The module's icon (shared, never destroyed by the caller); null if it cannot be loaded.
HICON ModuleIcon();
// The module's strip of 16-pixel command images, made on first use and kept until the module
// is unloaded; null if it cannot be made.
HIMAGELIST CommandImages();

}  // namespace ferrane
