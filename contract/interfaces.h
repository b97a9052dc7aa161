// The component interfaces between Vornic.exe and its catalog modules (Windows only).
//
// Identifiers and slot order are fixed: both sides are compiled separately and meet only
// through these vtables, so an operation is never inserted, removed or reordered.
//
// Result conventions: S_OK for success; E_FAIL (0x80004005) for nearly every failure,
// including a required out-pointer that is null; E_NOTIMPL (0x80004001) for an operation the
// object does not offer (yet). A failed QueryInterface gives E_NOINTERFACE on the module's
// objects and E_NOTIMPL on the host's. No exception ever crosses an interface.
//
// Ownership: an item identifier list or a string returned through an out-pointer of type
// DCITEMID** or LPWSTR* is allocated with CoTaskMemAlloc and belongs to the caller, who frees
// it with CoTaskMemFree. A string returned through LPCWSTR* is borrowed and lives as long as
// the module. Icons are owned as each operation says. Lists passed in are borrowed for the
// call. Interface pointers returned through void** / IVornicMenu** carry one reference for
// the caller.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include "contract/item_id.h"

// Class of the module's creatable catalog object.
inline constexpr CLSID CLSID_FerraneCatalog = {
    0x7374A897, 0x9302, 0x423C, {0xB5, 0x7D, 0xE9, 0x5F, 0xB9, 0x8F, 0xF4, 0xE6}};

inline constexpr IID IID_IVornicCatalog = {
    0x64F3FA51, 0x0302, 0x4055, {0xA6, 0xFE, 0x81, 0xDE, 0x4E, 0x1E, 0x00, 0xDA}};
inline constexpr IID IID_IVornicSearch = {
    0x6FF5284F, 0x76F5, 0x422E, {0xB4, 0x3D, 0x56, 0xF4, 0xDD, 0x46, 0xC1, 0xA7}};
inline constexpr IID IID_IVornicDatabase = {
    0x16CEEFE5, 0xAFCB, 0x46FC, {0x8F, 0xAC, 0x01, 0xFC, 0xA4, 0x02, 0xFA, 0xC6}};
inline constexpr IID IID_IVornicFolder = {
    0x69DA5016, 0x2BC2, 0x4F0F, {0xB4, 0x81, 0x6B, 0x31, 0x70, 0x81, 0xA8, 0x97}};
inline constexpr IID IID_IVornicView = {
    0x99952F72, 0xE8C8, 0x468A, {0xAE, 0x5D, 0x47, 0x82, 0xB3, 0xB5, 0x61, 0x42}};
inline constexpr IID IID_IVornicBrowser = {
    0x84953627, 0x35FB, 0x4637, {0xA4, 0x37, 0xB0, 0x60, 0x3B, 0x2E, 0xA6, 0x5A}};
inline constexpr IID IID_IVornicMenu = {
    0x694FC711, 0xC98D, 0x49C0, {0x82, 0x10, 0xD0, 0xEC, 0x5A, 0x49, 0x4C, 0x07}};
inline constexpr IID IID_IVornicRegistry = {
    0x6F08A657, 0x9142, 0x4696, {0xB6, 0x28, 0x61, 0x6F, 0x13, 0x52, 0x45, 0x99}};

// Bits of IVornicFolder::GetAttributes.
enum : DWORD {
    kFolderHasSubfolders = 0x1,
    kFolderCanRename = 0x2,
    kFolderCanDelete = 0x4,
    kFolderSortByName = 0x8,
};

// View modes of IVornicView::GetViewMode / SetViewMode.
enum : DWORD { kViewLargeIcons = 1, kViewSmallIcons = 2, kViewList = 4, kViewDetails = 8 };

// IVornicView::Command codes (menuCommand 0) and GetCommandState bits.
enum : UINT {
    kViewCmdRefresh = 0,
    kViewCmdStopSearch = 1,
    kViewCmdProperties = 2,
    kViewCmdDelete = 3,
    kViewCmdRename = 4,
    kViewCmdSelectAll = 5,
    kViewCmdInvertSelection = 6,
    kViewCmdPrint = 7,
};
enum : DWORD {
    kViewCanDelete = 0x1,
    kViewCanRename = 0x2,
    kViewCanProperties = 0x4,
    kViewCanRefresh = 0x8,
    kViewCanSelectAll = 0x10,
    kViewCanInvertSelection = 0x20,
    kViewCanPrint = 0x40,
};

// IVornicBrowser::BrowseTo flag: the list is one item below the selected tree node.
inline constexpr UINT kBrowseRelative = 0x2;

// IVornicBrowser::NotifyChange events.
enum : UINT {
    kChangeCreated = 0,
    kChangeDeleted = 1,
    kChangeRenamed = 2,
    kChangeReloadAll = 3,
};

// IVornicBrowser::SearchNotify events.
enum : UINT { kSearchShowResults = 0, kSearchStopRequest = 1, kSearchEnded = 2 };

// IVornicBrowser::GetOption: which = 0 "ShowGrid", 1 "DoubleClickProp".
enum : UINT { kOptionShowGrid = 0, kOptionDoubleClickProp = 1 };

// Commands a folder puts into the host's creation menus.
enum : UINT { kCmdCreateGroup = 32768, kCmdNewCatalog = 32769 };

// The drop effect a folder answers when it accepts a drag block.
inline constexpr DWORD kDropEffectMove = 2;

// The module's bitmap strip of 16-pixel command images, as an image list; borrowed, owned by
// whoever hands it out. The image index selects one image of the strip.
using VORNICIMAGES = HIMAGELIST;

// Opaque to the host: what the module's search panel hands to SearchNotify and gets back in
// CreateResultsView.
using VORNICRESULTS = void*;

// What IVornicBrowser::GetPrintSettings fills. Pointers and texts are borrowed from the host
// and stay valid until the next call. margins holds four DWORD values: left, top, right,
// bottom. selection is read on entry (false: the dialog does not offer "selection") and
// written on return (true when the user chose to print the selection).
struct VORNICPRINTSETTINGS {
    HDC printer;
    RECT* margins;
    LOGFONTW* headerFont;
    LOGFONTW* bodyFont;
    LPCWSTR headerLeft;
    LPCWSTR headerMiddle;
    LPCWSTR headerRight;
    LPCWSTR footerLeft;
    LPCWSTR footerMiddle;
    LPCWSTR footerRight;
    BOOL selection;
};

struct IVornicBrowser;
struct IVornicMenu;

// The module's catalog object, first interface.
struct IVornicCatalog : public IUnknown {
    // 3: the module keeps folder + "\Ferranes\" as the folder of its tables.
    virtual HRESULT STDMETHODCALLTYPE SetDatabaseFolder(LPCWSTR folder) = 0;
    // 4: borrowed name "Vezu Darus".
    virtual HRESULT STDMETHODCALLTYPE GetName(LPCWSTR* name) = 0;
    // 5: the module's icon, owned by the module.
    virtual HRESULT STDMETHODCALLTYPE GetIcon(HICON* icon) = 0;
    // 6: a new list holding the module's root item; the caller owns it.
    virtual HRESULT STDMETHODCALLTYPE GetRootItemId(DCITEMID** list) = 0;
    // 7: major << 24 | minor << 16 | release << 8, and the build; either pointer may be null.
    virtual HRESULT STDMETHODCALLTYPE GetVersion(DWORD* version, DWORD* build) = 0;
    // 8: a new root folder; riid other than IID_IVornicFolder gives E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE GetRootFolder(REFIID riid, void** ppv) = 0;
    // 9: S_OK when the user finished the new-catalog wizard, else E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE NewCatalog(IVornicBrowser* browser) = 0;
    // 10: borrowed command text, the module's image strip (borrowed) and two image indexes.
    virtual HRESULT STDMETHODCALLTYPE GetNewCatalogCommand(LPCWSTR* text, VORNICIMAGES* images,
                                                           int* image, int* hotImage) = 0;
    // 11: deletes the group or catalog named by the absolute list after confirmation.
    virtual HRESULT STDMETHODCALLTYPE DeleteItem(DCITEMID* absoluteList,
                                                 IVornicBrowser* browser) = 0;
    // 12: S_OK when renamed.
    virtual HRESULT STDMETHODCALLTYPE RenameItem(DCITEMID* absoluteList, IVornicBrowser* browser,
                                                 LPCWSTR newName) = 0;
    // 13: shows the property sheet of the object named by the list.
    virtual HRESULT STDMETHODCALLTYPE ShowProperties(DCITEMID* absoluteList,
                                                     IVornicBrowser* browser) = 0;
    // 14: S_OK when the module consumed the message, else E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE PreTranslateMessage(MSG* msg) = 0;
};

// The module's catalog object, second interface: the search panel and results.
struct IVornicSearch : public IUnknown {
    // 3: creates the one search panel as a visible child of the browser's search bar.
    virtual HRESULT STDMETHODCALLTYPE CreateSearchWindow(DCITEMID* scope, IVornicBrowser* browser,
                                                         int left, int top, int right,
                                                         int bottom, HWND* window) = 0;
    // 4: the group, catalog or folder that the panel offers first.
    virtual HRESULT STDMETHODCALLTYPE SetSearchScope(DCITEMID* absoluteList) = 0;
    // 5: running false enables the panel's start button and disables its stop button.
    virtual HRESULT STDMETHODCALLTYPE SetSearchState(BOOL running, DWORD reserved) = 0;
    // 6: destroys the panel; no-op when none.
    virtual HRESULT STDMETHODCALLTYPE DestroySearchWindow() = 0;
    // 7: a new view over the current search results; riid must be IID_IVornicView.
    virtual HRESULT STDMETHODCALLTYPE CreateResultsView(VORNICRESULTS results, HWND parent,
                                                        REFIID riid, void** ppv) = 0;
};

// The module's catalog object, third interface: the database behind it.
struct IVornicDatabase : public IUnknown {
    // 3: borrowed name "Vezu Daru database".
    virtual HRESULT STDMETHODCALLTYPE GetName(LPCWSTR* name) = 0;
    // 4: 0 all tables usable, 1 one of the group and disk tables missing or unreadable,
    // 2 both, 3 not yet checked. allowCached false (or a cached 3) checks again.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* state, BOOL allowCached) = 0;
    // 5: creates the tables empty, replacing old ones. Called on a worker thread.
    virtual HRESULT STDMETHODCALLTYPE CreateOrClean() = 0;
    // 6: checks and repairs; context must be non-null (the host's thread-control record);
    // reports to progress with WM_USER+2. Called on a worker thread.
    virtual HRESULT STDMETHODCALLTYPE CheckAndRepair(void* context, HWND progress) = 0;
    // 7: S_OK when the user finished the export/import wizard, else E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE ExportImport(IVornicBrowser* browser) = 0;
};

// A folder object of a module. item is a single-item list relative to this folder, or null
// for the folder itself.
struct IVornicFolder : public IUnknown {
    // 3: a task-allocated name the caller frees.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(DCITEMID* item, LPWSTR* name) = 0;
    // 4: in: the bits asked for; out: the bits that hold (kFolder...).
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(DCITEMID* item, DWORD* flags) = 0;
    // 5: when *callerDestroys is false the icons are shared and stay valid.
    virtual HRESULT STDMETHODCALLTYPE GetIcons(DCITEMID* item, HICON* normal, HICON* open,
                                               BOOL* callerDestroys) = 0;
    // 6: a new folder for the object named by the list's last item.
    virtual HRESULT STDMETHODCALLTYPE BindToFolder(DCITEMID* absoluteList, REFIID riid,
                                                   void** ppv) = 0;
    // 7: the next child as a new single-item list; E_FAIL when there are no more.
    virtual HRESULT STDMETHODCALLTYPE EnumNext(DCITEMID** item) = 0;
    // 8: the next EnumNext starts from the first child again.
    virtual HRESULT STDMETHODCALLTYPE EnumReset() = 0;
    // 9: a new view of this folder; riid must be IID_IVornicView.
    virtual HRESULT STDMETHODCALLTYPE CreateView(HWND parent, REFIID riid, void** ppv) = 0;
    // 10: reserved; always E_FAIL.
    virtual HRESULT STDMETHODCALLTYPE Reserved(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c) = 0;
    // 11: appends the folder's creation commands; reserved must be 0.
    virtual HRESULT STDMETHODCALLTYPE FillNewMenu(IVornicMenu* menu, DWORD reserved) = 0;
    // 12: S_OK when the command ran; E_FAIL for commands the folder does not own.
    virtual HRESULT STDMETHODCALLTYPE InvokeCommand(UINT command, IVornicBrowser* browser) = 0;
    // 13: a new drag data block (movable global memory the taker frees).
    virtual HRESULT STDMETHODCALLTYPE GetDragData(HGLOBAL* data) = 0;
    // 14: *effect = 2 when this folder accepts every entry of the block, else 0.
    virtual HRESULT STDMETHODCALLTYPE DragEnter(HGLOBAL data, DWORD keyState, DWORD* effect) = 0;
    // 15
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    // 16: as DragEnter.
    virtual HRESULT STDMETHODCALLTYPE DragOver(HGLOBAL data, DWORD keyState, DWORD* effect) = 0;
    // 17: moves the entries into this folder; effect must be 2.
    virtual HRESULT STDMETHODCALLTYPE Drop(IVornicBrowser* browser, HGLOBAL data,
                                           DWORD effect) = 0;
};

// A view object of a module.
struct IVornicView : public IUnknown {
    // 3: creates the view's window in the parent given at creation.
    virtual HRESULT STDMETHODCALLTYPE CreateViewWindow(IVornicBrowser* browser, int left,
                                                       int top, int right, int bottom,
                                                       HWND* window) = 0;
    // 4
    virtual HRESULT STDMETHODCALLTYPE DestroyViewWindow() = 0;
    // 5: kView... mode and the mask of allowed modes.
    virtual HRESULT STDMETHODCALLTYPE GetViewMode(DWORD* mode, DWORD* supported) = 0;
    // 6
    virtual HRESULT STDMETHODCALLTYPE SetViewMode(DWORD mode) = 0;
    // 7: menuCommand 0: a kViewCmd... code; 1: a command id the view put into a host menu.
    virtual HRESULT STDMETHODCALLTYPE Command(UINT code, BOOL menuCommand, DWORD reserved) = 0;
    // 8: active when the view holds the focus; enabled: kViewCan... bits.
    virtual HRESULT STDMETHODCALLTYPE GetCommandState(BOOL* active, DWORD* enabled) = 0;
    // 9: adds the view's own File-menu commands.
    virtual HRESULT STDMETHODCALLTYPE FillFileMenu(IVornicMenu* menu) = 0;
};

// The host's main frame.
struct IVornicBrowser : public IUnknown {
    // 3: flags 0: absolute list; kBrowseRelative: one item below the selected node.
    virtual HRESULT STDMETHODCALLTYPE BrowseTo(DCITEMID* list, UINT flags) = 0;
    // 4: the view pane's window, the parent for module dialogs; E_FAIL if none.
    virtual HRESULT STDMETHODCALLTYPE GetViewWindow(HWND* window) = 0;
    // 5
    virtual HRESULT STDMETHODCALLTYPE GetSearchBarWindow(HWND* window) = 0;
    // 6: an IVornicRegistry on "Software\Ostrel\" + application + "\" + section under the
    // current user or (machineWide) the local machine, created if missing.
    virtual HRESULT STDMETHODCALLTYPE OpenSettings(LPCWSTR application, LPCWSTR section,
                                                   BOOL machineWide, REFIID riid,
                                                   void** ppv) = 0;
    // 7: kChange... event about the object named by list (item: the created child).
    virtual HRESULT STDMETHODCALLTYPE NotifyChange(DCITEMID* list, DCITEMID* item, UINT event,
                                                   LPCWSTR name) = 0;
    // 8: a new empty popup menu.
    virtual HRESULT STDMETHODCALLTYPE CreateMenu(IVornicMenu** menu) = 0;
    // 9: kSearch... event.
    virtual HRESULT STDMETHODCALLTYPE SearchNotify(UINT event, VORNICRESULTS results) = 0;
    // 10: S_OK after the user confirmed the print dialog.
    virtual HRESULT STDMETHODCALLTYPE GetPrintSettings(VORNICPRINTSETTINGS* settings) = 0;
    // 11: pane 0 the frame's message text, 1 the status bar's second pane.
    virtual HRESULT STDMETHODCALLTYPE SetStatusText(UINT pane, LPCWSTR text) = 0;
    // 12: kOption... value.
    virtual HRESULT STDMETHODCALLTYPE GetOption(UINT which, DWORD* value) = 0;
    // 13: the main window and its accelerator table.
    virtual HRESULT STDMETHODCALLTYPE GetFrameAccelerators(HWND* frame,
                                                           HACCEL* accelerators) = 0;
};

// A host menu that draws module images.
struct IVornicMenu : public IUnknown {
    // 3: with MF_POPUP commandOrSubmenu is an IVornicMenu* that becomes the submenu;
    // otherwise a command id (0 makes a separator).
    virtual HRESULT STDMETHODCALLTYPE AppendItem(LPCWSTR text, UINT flags,
                                                 UINT_PTR commandOrSubmenu, VORNICIMAGES images,
                                                 int image, int hotImage) = 0;
    // 4: shows the menu at the screen point.
    virtual HRESULT STDMETHODCALLTYPE TrackPopupMenu(UINT flags, int x, int y, HWND owner) = 0;
    // 5, 6: a window that shows the menu forwards its measure and draw messages here.
    virtual HRESULT STDMETHODCALLTYPE MeasureItem(MEASUREITEMSTRUCT* measure) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawItem(DRAWITEMSTRUCT* draw) = 0;
};

// One open settings key of the host.
struct IVornicRegistry : public IUnknown {
    // 3: S_OK only for an existing REG_DWORD of 4 bytes.
    virtual HRESULT STDMETHODCALLTYPE GetDword(LPCWSTR name, DWORD* value) = 0;
    // 4
    virtual HRESULT STDMETHODCALLTYPE SetDword(LPCWSTR name, DWORD value) = 0;
    // 5: S_OK only for an existing REG_SZ that fits in bufferBytes (terminator included).
    virtual HRESULT STDMETHODCALLTYPE GetString(LPCWSTR name, WCHAR* buffer,
                                                int bufferBytes) = 0;
    // 6: stores the text with its terminating zero.
    virtual HRESULT STDMETHODCALLTYPE SetString(LPCWSTR name, LPCWSTR text) = 0;
    // 7: S_OK only for an existing REG_BINARY of exactly that size.
    virtual HRESULT STDMETHODCALLTYPE GetBinary(LPCWSTR name, void* data, DWORD bytes) = 0;
    // 8
    virtual HRESULT STDMETHODCALLTYPE SetBinary(LPCWSTR name, const void* data, DWORD bytes) = 0;
};

// Lets __uuidof and IID_PPV_ARGS name these interfaces.
__CRT_UUID_DECL(IVornicCatalog, 0x64F3FA51, 0x0302, 0x4055, 0xA6, 0xFE, 0x81, 0xDE, 0x4E, 0x1E,
                0x00, 0xDA)
__CRT_UUID_DECL(IVornicSearch, 0x6FF5284F, 0x76F5, 0x422E, 0xB4, 0x3D, 0x56, 0xF4, 0xDD, 0x46,
                0xC1, 0xA7)
__CRT_UUID_DECL(IVornicDatabase, 0x16CEEFE5, 0xAFCB, 0x46FC, 0x8F, 0xAC, 0x01, 0xFC, 0xA4, 0x02,
                0xFA, 0xC6)
__CRT_UUID_DECL(IVornicFolder, 0x69DA5016, 0x2BC2, 0x4F0F, 0xB4, 0x81, 0x6B, 0x31, 0x70, 0x81,
                0xA8, 0x97)
__CRT_UUID_DECL(IVornicView, 0x99952F72, 0xE8C8, 0x468A, 0xAE, 0x5D, 0x47, 0x82, 0xB3, 0xB5,
                0x61, 0x42)
__CRT_UUID_DECL(IVornicBrowser, 0x84953627, 0x35FB, 0x4637, 0xA4, 0x37, 0xB0, 0x60, 0x3B, 0x2E,
                0xA6, 0x5A)
__CRT_UUID_DECL(IVornicMenu, 0x694FC711, 0xC98D, 0x49C0, 0x82, 0x10, 0xD0, 0xEC, 0x5A, 0x49,
                0x4C, 0x07)
__CRT_UUID_DECL(IVornicRegistry, 0x6F08A657, 0x9142, 0x4696, 0xB6, 0x28, 0x61, 0x6F, 0x13, 0x52,
                0x45, 0x99)
