// What the frame asks of its folder tree: the selected node's folder and the node operations
// that commands are routed to when the view is not active. The folder tree bar implements it;
// until the bar lists the module's folders, CEmptyFolderTree stands in with no node at all.
#pragma once

#include <windows.h>

#include "contract/interfaces.h"

class CFolderTree {
public:
    virtual ~CFolderTree() = default;

    // The folder of the selected node with one reference for the caller, and the index of its
    // module; false when no folder node is selected.
    virtual bool SelectedFolder(IVornicFolder** folder, int* module) = 0;
    // The selected node's module and absolute item list (task-allocated, the caller frees it);
    // false when nothing is selected.
    virtual bool SelectedScope(int* module, DCITEMID** absoluteList) = 0;
    virtual bool HasSelection() = 0;
    virtual bool SearchResultsSelected() = 0;
    virtual bool SelectedHasParent() = 0;
    virtual void SelectParent() = 0;
    virtual void SelectSearchResults() = 0;
    virtual void DeleteSelected() = 0;
    virtual void RenameSelected() = 0;
    virtual void ShowSelectedProperties() = 0;
    // Rebuilds the tree when it holds the keyboard focus (F5 there); false otherwise.
    virtual bool RefreshIfFocused() { return false; }
    virtual bool HasFocus() { return false; }
    virtual HRESULT BrowseTo(DCITEMID* list, UINT flags) = 0;
    virtual HRESULT NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) = 0;
};

class CEmptyFolderTree : public CFolderTree {
public:
    bool SelectedFolder(IVornicFolder** folder, int*) override {
        *folder = nullptr;
        return false;
    }
    bool SelectedScope(int*, DCITEMID** list) override {
        *list = nullptr;
        return false;
    }
    bool HasSelection() override { return false; }
    bool SearchResultsSelected() override { return false; }
    bool SelectedHasParent() override { return false; }
    void SelectParent() override {}
    void SelectSearchResults() override {}
    void DeleteSelected() override {}
    void RenameSelected() override {}
    void ShowSelectedProperties() override {}
    HRESULT BrowseTo(DCITEMID*, UINT) override { return E_FAIL; }
    HRESULT NotifyChange(DCITEMID*, DCITEMID*, UINT, LPCWSTR) override { return E_FAIL; }
};
