// A module view, a folder and a folder tree for the frame tests: each answers what the test
// chooses and records what the frame asked of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/FolderTree.h"

// IUnknown for objects that live on the test's stack.
template <class Interface>
class CStackObject : public Interface {
public:
    // Hands out this object only for IUnknown or the one wrapped interface. The out pointer is
    // cleared first, so a refused caller never keeps an old value. Each success adds a reference,
    // which a test can read back through References().
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, __uuidof(Interface)))
            return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    // AddRef and Release only count; Release never frees, because the object's life is the test's
    // stack frame. Since m_refs starts at 1 for the test's own hold, a test that ends with
    // References() == 1 saw every AddRef given out by this object or its callers matched by a
    // Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    ULONG References() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

// One recorded Command call. operator== lets a test compare the whole commands vector with an
// expected list in one EXPECT_EQ.
struct VIEWCALL {
    UINT code;
    BOOL menuCommand;
    bool operator==(const VIEWCALL& other) const {
        return code == other.code && menuCommand == other.menuCommand;
    }
};

// The public fields set before the frame runs decide what each method answers; the vectors and
// counters afterwards show what the frame asked, in call order.
class CFakeView : public CStackObject<IVornicView> {
public:
    BOOL active = FALSE;
    DWORD enabled = 0;
    DWORD mode = kViewDetails;
    DWORD supported = 15;
    // Any failure stored here is returned by CreateViewWindow before a window is made, so a test
    // can make view creation fail.
    HRESULT createResult = S_OK;
    // FillFileMenu appends these (text, module command id).
    std::vector<std::pair<std::wstring, UINT>> fileItems;

    std::vector<VIEWCALL> commands;
    std::vector<DWORD> modesSet;
    // window is the STATIC child that CreateViewWindow makes under parent; CFakeFolder::CreateView
    // fills parent in. destroyed counts every DestroyViewWindow call, even when there was no
    // window.
    HWND window = nullptr;
    HWND parent = nullptr;
    int destroyed = 0;

    HRESULT STDMETHODCALLTYPE CreateViewWindow(IVornicBrowser*, int left, int top, int right,
                                               int bottom, HWND* out) override {
        if (FAILED(createResult))
            return createResult;
        // The size comes from the corners: left 10 and right 110 give a width of 100. With parent
        // still null this WS_CHILD window is not created, window stays null, and the call answers
        // E_FAIL.
        window = CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, left, top,
                                 right - left, bottom - top, parent, nullptr, nullptr, nullptr);
        if (out)
            *out = window;
        return window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE DestroyViewWindow() override {
        ++destroyed;
        if (window)
            DestroyWindow(window);
        // Cleared so a second DestroyViewWindow only bumps the counter and destroys nothing.
        window = nullptr;
        return S_OK;
    }
    // Writes through both pointers without a check, so the caller must pass both.
    HRESULT STDMETHODCALLTYPE GetViewMode(DWORD* m, DWORD* s) override {
        *m = mode;
        *s = supported;
        return S_OK;
    }
    // Every request is recorded, repeats included, before the mode is adopted; the next
    // GetViewMode then reports it.
    HRESULT STDMETHODCALLTYPE SetViewMode(DWORD m) override {
        modesSet.push_back(m);
        mode = m;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Command(UINT code, BOOL menuCommand, DWORD) override {
        commands.push_back({code, menuCommand});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCommandState(BOOL* a, DWORD* e) override {
        *a = active;
        *e = enabled;
        return S_OK;
    }
    // With no items nothing is appended and E_FAIL is returned, which is how a test offers no file
    // commands. Each item is appended with flags 0 and -1 for the last two arguments.
    HRESULT STDMETHODCALLTYPE FillFileMenu(IVornicMenu* menu) override {
        if (fileItems.empty())
            return E_FAIL;
        for (auto& item : fileItems)
            menu->AppendItem(item.first.c_str(), 0, item.second, nullptr, -1, -1);
        return S_OK;
    }
};

class CFakeFolder : public CStackObject<IVornicFolder> {
public:
    DWORD attributes = 0;
    CFakeView* view = nullptr;  // what CreateView hands out
    // FillNewMenu appends these (text, module command id).
    std::vector<std::pair<std::wstring, UINT>> newItems;
    // Command ids passed to InvokeCommand, in order.
    std::vector<UINT> invoked;
    HWND viewParent = nullptr;

    HRESULT STDMETHODCALLTYPE GetDisplayName(DCITEMID*, LPWSTR*) override { return E_NOTIMPL; }
    // Keeps only the bits the caller asked for that attributes also has: a request of 0x6 against
    // attributes 0x3 leaves 0x2. The caller must preset *flags with its request.
    HRESULT STDMETHODCALLTYPE GetAttributes(DCITEMID*, DWORD* flags) override {
        *flags &= attributes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIcons(DCITEMID*, HICON*, HICON*, BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BindToFolder(DCITEMID*, REFIID, void**) override {
        return E_NOTIMPL;
    }
    // The folder enumerates nothing: the first EnumNext already fails.
    HRESULT STDMETHODCALLTYPE EnumNext(DCITEMID**) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE EnumReset() override { return S_OK; }
    // Fails with E_FAIL while no view is set. Otherwise it stores the parent on both the folder
    // and the view, so the view's later CreateViewWindow puts its window there. It adds a
    // reference that the caller must release. The requested IID is ignored.
    HRESULT STDMETHODCALLTYPE CreateView(HWND parent, REFIID, void** ppv) override {
        if (!view)
            return E_FAIL;
        viewParent = parent;
        view->parent = parent;
        view->AddRef();
        *ppv = static_cast<IVornicView*>(view);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved(ULONG_PTR, ULONG_PTR, ULONG_PTR) override { return E_FAIL; }
    // Appends every item, then answers E_FAIL only when there were none, so an empty list adds
    // nothing to the menu.
    HRESULT STDMETHODCALLTYPE FillNewMenu(IVornicMenu* menu, DWORD) override {
        for (auto& item : newItems)
            menu->AppendItem(item.first.c_str(), 0, item.second, nullptr, -1, -1);
        return newItems.empty() ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvokeCommand(UINT command, IVornicBrowser*) override {
        invoked.push_back(command);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDragData(HGLOBAL*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE DragEnter(HGLOBAL, DWORD, DWORD*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragOver(HGLOBAL, DWORD, DWORD*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Drop(IVornicBrowser*, HGLOBAL, DWORD) override { return E_FAIL; }
};

// Stands in for the folder tree. The test picks the selection through folder and the two flags.
// Each command method only appends a fixed label to calls, so a test checks what the frame asked
// by comparing calls with strings such as "up" or "delete".
class CFakeTree : public CFolderTree {
public:
    CFakeFolder* folder = nullptr;  // the selected node's folder; null: nothing selected
    bool searchResults = false;
    bool hasParent = false;
    std::vector<std::string> calls;

    // Sets both outputs even when nothing is selected; the module is always 0. On success the
    // caller gets a reference it must release.
    bool SelectedFolder(IVornicFolder** out, int* module) override {
        *out = folder;
        *module = 0;
        if (!folder)
            return false;
        folder->AddRef();
        return true;
    }
    // The scope list is always null; success only mirrors whether a folder is selected.
    bool SelectedScope(int* module, DCITEMID** list) override {
        *module = 0;
        *list = nullptr;
        return folder != nullptr;
    }
    // The selection counts when either a folder or the search results are chosen.
    bool HasSelection() override { return folder != nullptr || searchResults; }
    bool SearchResultsSelected() override { return searchResults; }
    bool SelectedHasParent() override { return hasParent; }
    void SelectParent() override { calls.push_back("up"); }
    void SelectSearchResults() override { calls.push_back("search results"); }
    void DeleteSelected() override { calls.push_back("delete"); }
    void RenameSelected() override { calls.push_back("rename"); }
    void ShowSelectedProperties() override { calls.push_back("properties"); }
    HRESULT BrowseTo(DCITEMID*, UINT) override {
        calls.push_back("browse");
        return S_OK;
    }
    HRESULT NotifyChange(DCITEMID*, DCITEMID*, UINT, LPCWSTR) override {
        calls.push_back("notify");
        return S_OK;
    }
};
