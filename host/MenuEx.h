// A popup menu or menu bar whose items the host draws itself, so that host and module commands
// carry the same small images. Handed to the module as IVornicMenu.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/ComObject.h"

// Host command id -> module command id, for the menus that carry module commands.
using COMMANDMAP = std::map<UINT, UINT>;

class CMenuEx;

// One appended item. Owner-drawn items point at their record through the item data.
struct MENUITEMRECORD {
    std::wstring text;
    UINT_PTR command = 0;  // command id, or the submenu handle for a popup
    UINT flags = 0;
    VORNICIMAGES images = nullptr;
    int image = -1;
    int hotImage = -1;
    CMenuEx* submenu = nullptr;  // one reference held
};

class CMenuEx : public CContractObject<IVornicMenu, IID_IVornicMenu> {
public:
    // Wraps a menu handle. owns: the handle is destroyed with the object unless it became a
    // submenu of another menu. frame: the window asked for the images of host commands.
    CMenuEx(HMENU menu, bool owns, HWND frame);
    CMenuEx(const CMenuEx&) = delete;
    CMenuEx& operator=(const CMenuEx&) = delete;
    virtual ~CMenuEx();

    // A new empty popup menu with one reference for the caller.
    static CMenuEx* CreatePopup(HWND frame);
    // Loads a menu bar resource and turns every item of its popups (except submenus) into an
    // owner-drawn item of this object. Null when the resource does not load.
    static CMenuEx* LoadMenuBar(HINSTANCE instance, UINT resource, HWND frame);

    HMENU Menu() const { return m_menu; }
    int ItemCount() const { return GetMenuItemCount(m_menu); }
    const MENUITEMRECORD* Record(int position) const;

    // Attaches the map that module command ids are recorded in (cleared now); module ids then
    // become host ids counted from 32782 upward. Null detaches.
    void AttachCommandMap(COMMANDMAP* map);
    // Appends a host command with the image the frame's table gives it; flags may add
    // MFT_RADIOCHECK (the check drawn as a bullet).
    bool AppendHostCommand(UINT command, const wchar_t* text, UINT flags = 0);
    bool AppendSeparator();
    // Draws the checked state of a command's items as a bullet (one of a group of choices).
    void MarkRadio(UINT command);
    // Removes every item.
    void Clear();

    // The DPI the items are measured and drawn for and the size of the host's menu images
    // (shared by all menus); imageSize 0 keeps the size scaled from 16 pixels.
    static void SetDpi(UINT dpi, int imageSize = 0);

    // Splits an item text at its last tab: the label and the shortcut drawn right-aligned.
    static void SplitText(const std::wstring& text, std::wstring* label, std::wstring* shortcut);
    // The mnemonic answer for a menu of owner-drawn items (WM_MENUCHAR).
    static LRESULT MenuChar(HMENU menu, wchar_t key);
    // Measure and draw of any host menu item (ODT_MENU), found through its item data.
    static void Measure(MEASUREITEMSTRUCT* measure);
    static void Draw(const DRAWITEMSTRUCT* draw);
    // The three messages a window that shows these menus passes on (WM_MEASUREITEM and
    // WM_DRAWITEM of a menu, WM_MENUCHAR of a popup): true with *result when it was one.
    static bool HandleOwnerDrawMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result);

    STDMETHODIMP AppendItem(LPCWSTR text, UINT flags, UINT_PTR commandOrSubmenu,
                            VORNICIMAGES images, int image, int hotImage) override;
    STDMETHODIMP TrackPopupMenu(UINT flags, int x, int y, HWND owner) override;
    STDMETHODIMP MeasureItem(MEASUREITEMSTRUCT* measure) override;
    STDMETHODIMP DrawItem(DRAWITEMSTRUCT* draw) override;

private:
    bool AppendRecord(std::unique_ptr<MENUITEMRECORD> record);
    void ConvertPopup(HMENU popup);

    HMENU m_menu;
    bool m_owns;
    HWND m_frame;
    std::vector<std::unique_ptr<MENUITEMRECORD>> m_items;
    UINT m_nextCommand = 32782;
    COMMANDMAP* m_commandMap = nullptr;
};
