/*
 * Turns Win32 menus into owner-drawn ones. Each item's data points at a MENUITEMRECORD owned by
 * the CMenuEx that appended it, and Measure and Draw read the label, shortcut, images and radio
 * flag from that record. All menus share one MenuLook holding the DPI, the cached font and the
 * check-glyph strip, and SetDpi updates it. While a COMMANDMAP is attached, module commands
 * appended through AppendItem get host ids from a fixed range and are recorded in the map. A child
 * menu's HMENU becomes the parent's to destroy once it is appended.
 */
#include "host/MenuEx.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>

#include "host/Dpi.h"
#include "host/ImageTable.h"
#include "host/resource.h"

namespace {

// The mapped range spans 100 ids, 32782 through 32881, and AppendItem fails once it is used up.
constexpr UINT kFirstMappedCommand = 32782;
constexpr UINT kMappedCommandCount = 100;
// The image size in units at 96 DPI, scaled when MenuLook::imageSize is 0.
constexpr int kImageUnits = 16;
// The magenta key colour that TransparentBlt leaves undrawn in the check-glyph strip.
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// What every menu shares: the DPI, the font and the check glyphs.
struct MenuLook {
    UINT dpi = 96;
    HFONT font = nullptr;
    HBITMAP checks = nullptr;
    // 0 means the size is derived from the DPI, and a positive value from SetDpi overrides it.
    int imageSize = 0;

    // Drops the cached font so Font recreates it for the new DPI. The check bitmap is kept.
    void Reset(UINT newDpi) {
        if (font)
            DeleteObject(font);
        font = nullptr;
        dpi = newDpi;
    }
    // Creates the font lazily. If MenuFontForDpi fails, it returns the stock DEFAULT_GUI_FONT,
    // which must not be deleted.
    HFONT Font() {
        if (!font) {
            LOGFONTW lf = {};
            if (MenuFontForDpi(dpi, &lf))
                font = CreateFontIndirectW(&lf);
        }
        return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    // Loaded on first use and kept for the rest of the process.
    HBITMAP Checks() {
        if (!checks)
            checks = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                     MAKEINTRESOURCEW(IDB_CHECK_GLYPHS),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        return checks;
    }
    int ImageSize() const { return imageSize > 0 ? imageSize : ScaleForDpi(kImageUnits, dpi); }
};

MenuLook& Look() {
    // A function-local static, so every menu object sees the same look.
    static MenuLook look;
    return look;
}

MENUITEMRECORD* RecordOf(ULONG_PTR data) {
    return reinterpret_cast<MENUITEMRECORD*>(data);
}

// The character after the first single '&' of a label, lower-cased; 0 when none.
wchar_t Mnemonic(const std::wstring& text) {
    // A doubled && is skipped as a literal ampersand. For example, "Save &&As &Copy" yields 'c',
    // and a trailing single '&' yields 0 because i + 1 must stay in range.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return static_cast<wchar_t>(towlower(text[i + 1]));
    }
    return 0;
}

// Draws glyph `index` of a strip of square images with magenta transparent, scaled to size.
void DrawGlyph(HDC dc, HBITMAP strip, int index, int x, int y, int size) {
    BITMAP info = {};
    if (!strip || !GetObjectW(strip, sizeof(info), &info) || info.bmHeight <= 0)
        return;
    // Cells are square, with the side equal to the strip height. In a 32x16 strip, index 1 starts
    // at x 16 and index 2 is rejected because 3*16 exceeds 32.
    int cell = info.bmHeight;
    if ((index + 1) * cell > info.bmWidth)
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, strip);
    TransparentBlt(dc, x, y, size, size, source, index * cell, 0, cell, cell, kTransparent);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace

CMenuEx::CMenuEx(HMENU menu, bool owns, HWND frame) : m_menu(menu), m_owns(owns), m_frame(frame) {}

// Destroying this HMENU also destroys its submenus, so each child's ownership flag is cleared
// before release to keep the child from destroying the same handle.
CMenuEx::~CMenuEx() {
    for (auto& item : m_items) {
        if (item->submenu) {
            item->submenu->m_owns = false;  // destroyed with this menu
            item->submenu->Release();
        }
    }
    if (m_owns && m_menu)
        DestroyMenu(m_menu);
}

CMenuEx* CMenuEx::CreatePopup(HWND frame) {
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    return new CMenuEx(menu, true, frame);
}

// Only the items inside each top-level popup are converted. The bar's own items keep their system
// drawing.
CMenuEx* CMenuEx::LoadMenuBar(HINSTANCE instance, UINT resource, HWND frame) {
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(resource));
    if (!menu)
        return nullptr;
    auto* bar = new CMenuEx(menu, true, frame);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU popup = GetSubMenu(menu, i))
            bar->ConvertPopup(popup);
    }
    return bar;
}

void CMenuEx::ConvertPopup(HMENU popup) {
    // Items that open a submenu are recursed into and stay text items themselves. Every other item
    // becomes owner-drawn, with its record, including those in nested popups, owned by this
    // object's m_items.
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // 255 characters leaves room for the terminator in the 256-character buffer.
        info.cch = 255;
        if (!GetMenuItemInfoW(popup, i, TRUE, &info))
            continue;
        if (info.hSubMenu) {
            ConvertPopup(info.hSubMenu);
            continue;
        }
        auto record = std::make_unique<MENUITEMRECORD>();
        record->command = info.wID;
        record->flags = (info.fType & MFT_SEPARATOR) ? MF_SEPARATOR : MF_STRING;
        if (info.fType & MFT_RADIOCHECK)
            record->flags |= MFT_RADIOCHECK;
        if (!(info.fType & MFT_SEPARATOR)) {
            record->text = text;
            MENUIMAGE image = {};
            // A non-zero reply from the frame means it filled in image, and the images are then
            // copied into the record. Separators get neither text nor images.
            if (m_frame && SendMessageW(m_frame, kMsgGetMenuImage, info.wID,
                                        reinterpret_cast<LPARAM>(&image))) {
                record->images = image.images;
                record->image = image.image;
                record->hotImage = image.hotImage;
            }
        }
        MENUITEMINFOW update = {};
        update.cbSize = sizeof(update);
        update.fMask = MIIM_FTYPE | MIIM_DATA;
        update.fType = MFT_OWNERDRAW | (info.fType & (MFT_SEPARATOR | MFT_RADIOCHECK));
        update.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
        SetMenuItemInfoW(popup, i, TRUE, &update);
        m_items.push_back(std::move(record));
    }
}

// The linear search makes sure the item data points at one of this object's records, so foreign or
// empty data gives null.
const MENUITEMRECORD* CMenuEx::Record(int position) const {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(m_menu, position, TRUE, &info))
        return nullptr;
    for (const auto& item : m_items) {
        if (reinterpret_cast<ULONG_PTR>(item.get()) == info.dwItemData)
            return item.get();
    }
    return nullptr;
}

// Clears the map and restarts numbering, so ids from an earlier fill no longer resolve. A null map
// leaves later module commands unmapped.
void CMenuEx::AttachCommandMap(COMMANDMAP* map) {
    m_commandMap = map;
    m_nextCommand = kFirstMappedCommand;
    if (map)
        map->clear();
}

bool CMenuEx::AppendHostCommand(UINT command, const wchar_t* text, UINT flags) {
    auto record = std::make_unique<MENUITEMRECORD>();
    record->text = text;
    record->command = command;
    // MFT_RADIOCHECK is the only caller flag kept. Host commands are never remapped.
    record->flags = MF_STRING | (flags & MFT_RADIOCHECK);
    MENUIMAGE image = {};
    if (m_frame &&
        SendMessageW(m_frame, kMsgGetMenuImage, command, reinterpret_cast<LPARAM>(&image))) {
        record->images = image.images;
        record->image = image.image;
        record->hotImage = image.hotImage;
    }
    return AppendRecord(std::move(record));
}

bool CMenuEx::AppendSeparator() {
    auto record = std::make_unique<MENUITEMRECORD>();
    record->flags = MF_SEPARATOR;
    return AppendRecord(std::move(record));
}

// Changes only the record, and Draw reads it from there to pick the radio glyph when the item is
// checked.
void CMenuEx::MarkRadio(UINT command) {
    for (auto& item : m_items) {
        if (!(item->flags & (MF_POPUP | MF_SEPARATOR)) && item->command == command)
            item->flags |= MFT_RADIOCHECK;
    }
}

void CMenuEx::Clear() {
    while (GetMenuItemCount(m_menu) > 0) {
        // A submenu is destroyed with its item; its object no longer owns it.
        RemoveMenu(m_menu, 0, MF_BYPOSITION);
    }
    // Records are freed only after their items are gone from the HMENU, so no menu item is left
    // pointing at a freed record.
    for (auto& item : m_items) {
        if (item->submenu)
            item->submenu->Release();
    }
    m_items.clear();
}

bool CMenuEx::AppendRecord(std::unique_ptr<MENUITEMRECORD> record) {
    UINT flags = record->flags;
    UINT_PTR id = record->command;
    BOOL added;
    // A popup is appended as a text item whose id is its HMENU. Every other item is owner-drawn,
    // and the record pointer passed as lpNewItem becomes its item data.
    if (flags & MF_POPUP) {
        added = AppendMenuW(m_menu, flags, id, record->text.c_str());
    } else {
        added = AppendMenuW(m_menu, (flags & ~MF_STRING) | MF_OWNERDRAW, id,
                            reinterpret_cast<LPCWSTR>(record.get()));
    }
    // On failure the record is freed when the unique_ptr goes out of scope.
    if (!added)
        return false;
    m_items.push_back(std::move(record));
    return true;
}

void CMenuEx::SetDpi(UINT dpi, int imageSize) {
    // The shared font is reset when the DPI changes or no font exists yet. The image size is
    // applied to every menu.
    if (dpi != Look().dpi || !Look().font)
        Look().Reset(dpi);
    Look().imageSize = imageSize;
}

void CMenuEx::SplitText(const std::wstring& text, std::wstring* label, std::wstring* shortcut) {
    // Splits at the last tab. For example, "E&xit\tAlt+F4" gives "E&xit" and "Alt+F4", and text
    // with no tab gives the whole label and an empty shortcut.
    size_t tab = text.rfind(L'\t');
    if (tab == std::wstring::npos) {
        *label = text;
        shortcut->clear();
        return;
    }
    *label = text.substr(0, tab);
    *shortcut = text.substr(tab + 1);
}

LRESULT CMenuEx::MenuChar(HMENU menu, wchar_t key) {
    wchar_t wanted = static_cast<wchar_t>(towlower(key));
    int found = -1;
    int matches = 0;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
        // Only owner-drawn, non-separator items with record data take part.
        if (!GetMenuItemInfoW(menu, i, TRUE, &info) || !(info.fType & MFT_OWNERDRAW) ||
            !info.dwItemData || (info.fType & MFT_SEPARATOR))
            continue;
        if (Mnemonic(RecordOf(info.dwItemData)->text) != wanted)
            continue;
        if (matches++ == 0)
            found = i;
    }
    if (matches == 0)
        return MAKELRESULT(0, MNC_IGNORE);
    // The first match's position is returned. A single match executes it, while several matches
    // select that first one.
    return MAKELRESULT(found, matches == 1 ? MNC_EXECUTE : MNC_SELECT);
}

void CMenuEx::Measure(MEASUREITEMSTRUCT* measure) {
    const MENUITEMRECORD* record = RecordOf(measure->itemData);
    if (!record || (record->flags & MF_SEPARATOR)) {
        // Separators are 6 pixels high, and their zero width lets the widest item set the menu
        // width.
        measure->itemHeight = 6;
        measure->itemWidth = 0;
        return;
    }
    MenuLook& look = Look();
    // The system menu height is rescaled from WindowDpi(nullptr) to the look's DPI. For example,
    // with SM_CYMENU 19, WindowDpi 96 and look DPI 144, MulDiv gives 28, and the larger of that
    // and the image size plus 2 wins.
    int systemHeight =
        MulDiv(GetSystemMetrics(SM_CYMENU), static_cast<int>(look.dpi),
               static_cast<int>(WindowDpi(nullptr)));
    int height = std::max(systemHeight, look.ImageSize() + 2);
    std::wstring label, shortcut;
    SplitText(record->text, &label, &shortcut);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, look.Font());
    RECT box = {0, 0, 0, 0};
    // The label is measured with prefix processing, so '&' adds no width, while the shortcut is
    // measured literally.
    DrawTextW(dc, label.c_str(), -1, &box, DT_SINGLELINE | DT_CALCRECT);
    int width = box.right - box.left;
    if (!shortcut.empty()) {
        RECT keys = {0, 0, 0, 0};
        DrawTextW(dc, shortcut.c_str(), -1, &keys, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
        width += ScaleForDpi(24, look.dpi) + (keys.right - keys.left);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    measure->itemHeight = static_cast<UINT>(height);
    // The extra height leaves room for a square image column as wide as the item is tall, ahead of
    // the text.
    measure->itemWidth = static_cast<UINT>(height + width + 4);
}

void CMenuEx::Draw(const DRAWITEMSTRUCT* draw) {
    const MENUITEMRECORD* record = RecordOf(draw->itemData);
    HDC dc = draw->hDC;
    RECT rect = draw->rcItem;
    MenuLook& look = Look();
    if (!record || (record->flags & MF_SEPARATOR)) {
        FillRect(dc, &rect, GetSysColorBrush(COLOR_MENU));
        RECT line = rect;
        InflateRect(&line, -2, 0);
        line.top = (rect.top + rect.bottom) / 2 - 1;
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    bool grayed = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    bool checked = (draw->itemState & ODS_CHECKED) != 0;
    // The image column is a square as wide as the item is tall. Selection highlights only the text
    // area to its right.
    int box = rect.bottom - rect.top;

    RECT textArea = rect;
    textArea.left += box;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_MENU));
    if (selected)
        FillRect(dc, &textArea, GetSysColorBrush(COLOR_HIGHLIGHT));

    RECT imageArea = {rect.left, rect.top, rect.left + box, rect.bottom};
    int size = look.ImageSize();
    int x = imageArea.left + (box - size) / 2;
    int y = imageArea.top + (box - size) / 2;
    // An image-list image wins over the check glyph. The hot image is used when selected if it is
    // not negative, and a grayed item is drawn blended.
    bool hasImage = record->images && record->image >= 0;
    if (hasImage) {
        int index = selected && record->hotImage >= 0 ? record->hotImage : record->image;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(record->images, &cx, &cy);
        UINT style = ILD_TRANSPARENT | (grayed ? ILD_BLEND50 : 0);
        ImageList_Draw(record->images, index, dc, imageArea.left + (box - cx) / 2,
                       imageArea.top + (box - cy) / 2, style);
    } else if (checked) {
        // With no image, a checked item shows glyph 0, or glyph 1 when the record carries
        // MFT_RADIOCHECK.
        DrawGlyph(dc, look.Checks(), (record->flags & MFT_RADIOCHECK) ? 1 : 0, x, y, size);
    }
    RECT frame = imageArea;
    InflateRect(&frame, -1, -1);
    // A checked item with an image shows its check as a sunken frame around the image. A selected,
    // enabled item with an image gets a raised frame.
    if (checked && hasImage)
        DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
    else if (selected && hasImage && !grayed)
        DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);

    std::wstring label, shortcut;
    SplitText(record->text, &label, &shortcut);
    HGDIOBJ oldFont = SelectObject(dc, look.Font());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT text = textArea;
    text.left += ScaleForDpi(4, look.dpi);
    text.right -= ScaleForDpi(8, look.dpi);
    UINT format = DT_SINGLELINE | DT_VCENTER;
    // ODS_NOACCEL hides the mnemonic underline.
    if (draw->itemState & ODS_NOACCEL)
        format |= DT_HIDEPREFIX;
    // The label is left-aligned and the shortcut right-aligned in the same rectangle, with the
    // shortcut drawn literally.
    auto drawTexts = [&](const RECT& area, COLORREF colour) {
        SetTextColor(dc, colour);
        RECT left = area;
        DrawTextW(dc, label.c_str(), -1, &left, format | DT_LEFT);
        if (!shortcut.empty()) {
            RECT right = area;
            DrawTextW(dc, shortcut.c_str(), -1, &right, format | DT_RIGHT | DT_NOPREFIX);
        }
    };
    // A grayed item that is not selected gets an embossed look: a highlight copy offset by (1,1)
    // under the gray text.
    if (grayed) {
        if (!selected) {
            RECT shadow = text;
            OffsetRect(&shadow, 1, 1);
            drawTexts(shadow, GetSysColor(COLOR_3DHILIGHT));
        }
        drawTexts(text, GetSysColor(COLOR_GRAYTEXT));
    } else {
        drawTexts(text, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// Returns true and sets *result only for menu owner-draw messages, and for WM_MENUCHAR only when
// the menu is a popup.
bool CMenuEx::HandleOwnerDrawMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result) {
    switch (message) {
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure->CtlType != ODT_MENU)
                return false;
            Measure(measure);
            *result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (draw->CtlType != ODT_MENU)
                return false;
            Draw(draw);
            *result = TRUE;
            return true;
        }
        case WM_MENUCHAR:
            if (!(HIWORD(wParam) & MF_POPUP))
                return false;
            *result = MenuChar(reinterpret_cast<HMENU>(lParam), LOWORD(wParam));
            return true;
        default:
            return false;
    }
}

// Any exception becomes E_FAIL.
STDMETHODIMP CMenuEx::AppendItem(LPCWSTR text, UINT flags, UINT_PTR commandOrSubmenu,
                                 VORNICIMAGES images, int image, int hotImage) {
    try {
        auto record = std::make_unique<MENUITEMRECORD>();
        record->text = text ? text : L"";
        record->images = images;
        record->image = image;
        record->hotImage = hotImage;
        if (flags & MF_POPUP) {
            auto* sub = dynamic_cast<CMenuEx*>(reinterpret_cast<IVornicMenu*>(commandOrSubmenu));
            // The submenu must be a CMenuEx other than this one that still owns its HMENU, which
            // rejects a menu already appended elsewhere. It is AddRef'd, and ownership passes to
            // this menu only once the append succeeds.
            if (!sub || sub == this || !sub->m_owns)
                return E_FAIL;
            record->flags = MF_POPUP | MF_STRING | (flags & (MF_GRAYED | MF_DISABLED));
            record->command = reinterpret_cast<UINT_PTR>(sub->m_menu);
            sub->AddRef();
            record->submenu = sub;
            if (!AppendRecord(std::move(record))) {
                sub->Release();
                return E_FAIL;
            }
            sub->m_owns = false;
            return S_OK;
        }
        UINT command = static_cast<UINT>(commandOrSubmenu);
        // Command 0 appends a separator.
        if (command == 0) {
            record->flags = MF_SEPARATOR;
        } else {
            record->flags = MF_STRING | (flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                                  MFT_RADIOCHECK | MF_MENUBARBREAK));
            // With a map attached, the module's command is stored under the next host id. For
            // example, module commands 5 and 9 appended first become 32782 and 32783, with the map
            // holding 32782→5 and 32783→9.
            if (m_commandMap) {
                if (m_nextCommand >= kFirstMappedCommand + kMappedCommandCount)
                    return E_FAIL;
                (*m_commandMap)[m_nextCommand] = command;
                command = m_nextCommand++;
            }
            record->command = command;
        }
        return AppendRecord(std::move(record)) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND owner) {
    if (!m_menu)
        return E_FAIL;
    ::TrackPopupMenu(m_menu, flags, x, y, 0, owner, nullptr);
    return S_OK;
}

STDMETHODIMP CMenuEx::MeasureItem(MEASUREITEMSTRUCT* measure) {
    if (!measure)
        return E_FAIL;
    // This is the same measuring path that HandleOwnerDrawMessage uses, after a null check.
    Measure(measure);
    return S_OK;
}

STDMETHODIMP CMenuEx::DrawItem(DRAWITEMSTRUCT* draw) {
    if (!draw)
        return E_FAIL;
    Draw(draw);
    return S_OK;
}
