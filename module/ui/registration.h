// Self-registration of the module as an in-process server.
//
// Keys written under HKEY_CLASSES_ROOT:
//   Vornic2000.Ferrane.1            (default) "Vornic2000 Vezu Darus"
//     CLSID                         (default) "{7374A897-9302-423C-B57D-E95FB98FF4E6}"
//   Vornic2000.Ferrane              (default) "Vornic2000 Vezu Darus"
//     CLSID                         (default) the class identifier
//     CurVer                        (default) "Vornic2000.Ferrane.1"
//   CLSID\{7374A897-...}            (default) "Vornic2000 Vezu Darus"
//     ProgID                        (default) "Vornic2000.Ferrane.1"
//     VersionIndependentProgID      (default) "Vornic2000.Ferrane"
//     Programmable                  (empty key)
//     InprocServer32                (default) full path of the module; ThreadingModel "Apartment"
#pragma once

#include <windows.h>

namespace ferrane {

// Writes every key above; on failure removes whatever it wrote and returns the error.
HRESULT RegisterServer(const wchar_t* modulePath);
// Removes the three key trees; S_OK also when they were not there.
HRESULT UnregisterServer();

}  // namespace ferrane
