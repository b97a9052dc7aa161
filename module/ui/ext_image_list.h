// CExtImageList: the module's one look-up of file names to an icon and a type description,
// read from the system's file-type registrations and cached per extension for the run. Its
// image lists begin with the module's own fixed pictures: unknown file, folder, archive,
// application.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "module/search/win/registry_file_types.h"

namespace ferrane {

class CExtImageList : public CRegistryFileTypes {
public:
    CExtImageList();

    // The icon index (the same in the small and the large list) and the type description of a
    // file name.
    int GetIconIndex(const wchar_t* name, std::wstring* description);

private:
    struct FIXEDICONS {
        FIXEDICONS();
        ~FIXEDICONS();
        HICON small[4] = {};
        HICON large[4] = {};
    };
    CExtImageList(const FIXEDICONS& icons);
};

// The module-wide instance, made on first use; null when memory is short.
CExtImageList* TheExtImageList();
// Destroys it when the module is unloaded.
void FreeExtImageList();

}  // namespace ferrane
