// The group and catalog operations as the host reaches them: confirmations, the wait cursor,
// the status dialog and the reports to the host's tree through IVornicBrowser::NotifyChange.
// Every function returns S_OK or E_FAIL and shows no error message.
#pragma once

#include <windows.h>

#include "contract/interfaces.h"
#include "module/catalog/catalog_workers.h"

// Creates a group with the first free "New Group" name, adds it to the tree and selects it.
HRESULT CreateGroupCommand(IVornicBrowser* browser);

// Renames the group, catalog or item named by the list's last element.
HRESULT RenameCatalogObject(DCITEMID* list, IVornicBrowser* browser, LPCWSTR newName);

// Asks "Are you sure..." with Yes/No and the exclamation icon; true for Yes.
bool ConfirmDelete(HWND owner, uint32_t kind);

// Deletes the object named by the list after the confirmation; *deleted (optional) becomes
// TRUE when the object is gone.
HRESULT DeleteCatalogObject(DCITEMID* list, IVornicBrowser* browser, BOOL* deleted = nullptr);
// The same without asking, for callers that have confirmed already.
HRESULT DeleteConfirmedObject(DCITEMID* list, IVornicBrowser* browser, BOOL* deleted = nullptr);

// Moves the catalogs of a drag block into a group (0 = no group) under the status dialog.
HRESULT MoveCatalogsCommand(uint32_t targetGroup, IVornicBrowser* browser, HGLOBAL data,
                            DWORD effect);

// The multiple deletions of the item lists, confirmed by their callers. On an incomplete run
// the host is told to reload its tree (list is the folder shown, for that report).
HRESULT DeleteSeveralItemsCommand(DELETESEVERALITEMSBLOCK& block, DCITEMID* list,
                                  IVornicBrowser* browser);
HRESULT DeleteSeveralCommand(DELETESEVERALBLOCK& block, DCITEMID* list, IVornicBrowser* browser);
