// Owner-drawn menus and the toolbar: item measuring and drawing, module command ids mapped to
// host ids, mnemonics of owner-drawn items, and which buttons the bar takes.
#include <gtest/gtest.h>

#include "host/MenuEx.h"
#include "host/ToolBarEx.h"
#include "host/resource.h"
#include "tests/host/TestApp.h"

namespace {

// The split is at the last tab: earlier tabs stay in the label, and no tab or a trailing tab gives
// an empty shortcut.
TEST(MenuEx, TextSplitsAtItsLastTab) {
    struct Case {
        const wchar_t* text;
        const wchar_t* label;
        const wchar_t* shortcut;
    } cases[] = {
        {L"&Delete\tDel", L"&Delete", L"Del"},
        {L"&Delete", L"&Delete", L""},
        {L"A\tB\tCtrl+B", L"A\tB", L"Ctrl+B"},
        {L"Trailing\t", L"Trailing", L""},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring label, shortcut;
        CMenuEx::SplitText(c.text, &label, &shortcut);
        EXPECT_EQ(label, c.label) << Narrow(c.text);
        EXPECT_EQ(shortcut, c.shortcut) << Narrow(c.text);
    }
}

// Draws one item 240 pixels wide into a bitmap and counts the pixels that are not the menu
// colour in its right quarter, where a shortcut is drawn.
int InkAtRightEnd(const wchar_t* text, UINT state) {
    // The item data AppendItem stored on the menu item is read back so DrawItem gets it in
    // itemData, as a real WM_DRAWITEM would carry it.
    CMenuEx* menu = CMenuEx::CreatePopup(nullptr);
    menu->AppendItem(text, 0, 100, nullptr, -1, -1);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    GetMenuItemInfoW(menu->Menu(), 0, TRUE, &info);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is 240 by 24, and columns 180 to 239 are its right quarter.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 24);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = 100;
    draw.itemState = state;
    draw.hDC = dc;
    draw.rcItem = {0, 0, 240, 24};
    draw.itemData = info.dwItemData;
    menu->DrawItem(&draw);
    // Any pixel that differs from the menu colour counts, so a zero count also requires the item
    // to paint its whole background in that colour.
    COLORREF background = GetSysColor(COLOR_MENU);
    int ink = 0;
    for (int x = 180; x < 240; ++x)
        for (int y = 0; y < 24; ++y)
            ink += GetPixel(dc, x, y) != background;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    menu->Release();
    return ink;
}

// Only a tab creates a shortcut column, and a grayed item still draws its shortcut.
TEST(MenuEx, AnItemWithoutATabHasNoShortcutColumn) {
    EXPECT_EQ(InkAtRightEnd(L"&Refresh", 0), 0);
    EXPECT_GT(InkAtRightEnd(L"&Refresh\tF5", 0), 0);
    EXPECT_GT(InkAtRightEnd(L"&Refresh\tF5", ODS_GRAYED), 0);
}

// A separator measures 6 high with no width; a shortcut makes an item wider but not taller.
TEST(MenuEx, MeasuresSeparatorsAndItems) {
    CMenuEx* menu = CMenuEx::CreatePopup(nullptr);
    menu->AppendItem(nullptr, 0, 0, nullptr, -1, -1);
    menu->AppendItem(L"&Refresh", 0, 101, nullptr, -1, -1);
    menu->AppendItem(L"&Refresh\tF5", 0, 102, nullptr, -1, -1);
    MEASUREITEMSTRUCT sizes[3] = {};
    for (int i = 0; i < 3; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        GetMenuItemInfoW(menu->Menu(), i, TRUE, &info);
        sizes[i].CtlType = ODT_MENU;
        sizes[i].itemData = info.dwItemData;
        menu->MeasureItem(&sizes[i]);
    }
    EXPECT_EQ(sizes[0].itemHeight, 6u);
    EXPECT_EQ(sizes[0].itemWidth, 0u);
    EXPECT_GE(sizes[1].itemHeight, 18u);  // a 16-pixel image and a pixel above and below
    EXPECT_GT(sizes[1].itemWidth, sizes[1].itemHeight + 4);
    EXPECT_GT(sizes[2].itemWidth, sizes[1].itemWidth);
    EXPECT_EQ(sizes[2].itemHeight, sizes[1].itemHeight);
    menu->Release();
}

TEST(MenuEx, ModuleCommandsGetHostIdsFrom32782WhileAMapIsAttached) {
    // Starts with an entry so the test can see that attaching empties the map.
    COMMANDMAP map = {{1, 1}};
    CMenuEx* menu = CMenuEx::CreatePopup(nullptr);
    // Appended before any map is attached, so the item keeps its own id 40000.
    EXPECT_EQ(menu->AppendItem(L"Plain", 0, 40000, nullptr, -1, -1), S_OK);
    menu->AttachCommandMap(&map);
    EXPECT_TRUE(map.empty()) << "attaching clears the map";
    EXPECT_EQ(menu->AppendItem(L"&New Vezu Daru...", 0, kCmdNewCatalog, nullptr, 2, 3), S_OK);
    EXPECT_EQ(menu->AppendItem(nullptr, 0, 0, nullptr, -1, -1), S_OK);  // separator, no id
    EXPECT_EQ(menu->AppendItem(L"&Create Group", 0, kCmdCreateGroup, nullptr, 0, 1), S_OK);
    EXPECT_EQ(map, (COMMANDMAP{{32782, kCmdNewCatalog}, {32783, kCmdCreateGroup}}));
    std::vector<UINT> ids;
    for (int i = 0; i < menu->ItemCount(); ++i)
        ids.push_back(GetMenuItemID(menu->Menu(), i));
    EXPECT_EQ(ids, (std::vector<UINT>{40000, 32782, 0, 32783}));
    EXPECT_TRUE(menu->Record(2)->flags & MF_SEPARATOR);
    // The range holds 100 ids.
    for (int i = 2; i < 100; ++i)
        ASSERT_EQ(menu->AppendItem(L"More", 0, 500 + i, nullptr, -1, -1), S_OK) << i;
    EXPECT_EQ(menu->AppendItem(L"One too many", 0, 999, nullptr, -1, -1), E_FAIL);
    EXPECT_EQ(map.size(), 100u);
    EXPECT_EQ(map.rbegin()->first, 32881u);
    menu->Release();
}

// The child's menu becomes the submenu, and the parent keeps a reference, so the child can be
// released first; making a menu its own submenu fails.
TEST(MenuEx, SubmenusBelongToTheirParent) {
    CMenuEx* parent = CMenuEx::CreatePopup(nullptr);
    CMenuEx* child = CMenuEx::CreatePopup(nullptr);
    child->AppendItem(L"Inner", 0, 40001, nullptr, -1, -1);
    EXPECT_EQ(parent->AppendItem(L"&More", MF_POPUP, reinterpret_cast<UINT_PTR>(
                                     static_cast<IVornicMenu*>(child)), nullptr, -1, -1),
              S_OK);
    EXPECT_EQ(GetSubMenu(parent->Menu(), 0), child->Menu());
    EXPECT_EQ(parent->AppendItem(L"Self", MF_POPUP, reinterpret_cast<UINT_PTR>(
                                     static_cast<IVornicMenu*>(parent)), nullptr, -1, -1),
              E_FAIL);
    child->Release();   // the parent keeps it
    parent->Release();  // and destroys both menus
}

// Keys match the character after a single ampersand in either case, "&&" is a literal ampersand,
// so Quit answers to q. A unique match executes its item; two matches, Status Bar and Search on s,
// select the first at position 1; no match is ignored.
TEST(MenuEx, MnemonicsOfOwnerDrawnItems) {
    CMenuEx* menu = CMenuEx::CreatePopup(nullptr);
    for (const wchar_t* text : {L"&Toolbar", L"&Status Bar", L"&Folders", L"&Search\tF3",
                                L"Lar&ge Icons", L"Save && &Quit"})
        menu->AppendItem(text, 0, 40000, nullptr, -1, -1);
    struct Case {
        wchar_t key;
        WORD action;
        WORD position;
    } cases[] = {{L'f', MNC_EXECUTE, 2}, {L'F', MNC_EXECUTE, 2}, {L'g', MNC_EXECUTE, 4},
                 {L's', MNC_SELECT, 1},  {L'q', MNC_EXECUTE, 5}, {L'x', MNC_IGNORE, 0}};
    for (const Case& c : cases) {
        LRESULT answer = CMenuEx::MenuChar(menu->Menu(), c.key);
        EXPECT_EQ(HIWORD(answer), c.action) << char(c.key);
        if (c.action != MNC_IGNORE) {
            EXPECT_EQ(LOWORD(answer), c.position) << char(c.key);
        }
    }
    menu->Release();
}

// Only commands with a toolbar image are added: Exit has no image and Print only a menu image, so
// three of the five buttons remain. A button is 34 wide, a separated one starts 8 further on, and
// a split button without a menu loses its split style.
TEST(ToolBarEx, AButtonWithoutAnImageEntryIsNotAdded) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    CToolBarEx bar;
    ASSERT_TRUE(bar.Create(parent, 1, true));
    EXPECT_TRUE(bar.AddButton(ID_VIEW_FOLDERS, 0, L"Folders", nullptr));
    EXPECT_FALSE(bar.AddButton(ID_APP_EXIT, 0, L"Exit", nullptr));
    EXPECT_FALSE(bar.AddButton(ID_FILE_PRINT, 0, L"Print", nullptr)) << "a menu image only";
    EXPECT_TRUE(bar.AddButton(ID_EDIT_DELETE, kButtonSeparator, L"Delete", nullptr));
    EXPECT_TRUE(bar.AddButton(ID_VIEW_LARGE_ICONS, kButtonSplit, L"View Type", nullptr));
    ASSERT_EQ(bar.ButtonCount(), 3);
    EXPECT_NE(bar.Button(0)->normal, nullptr);
    EXPECT_NE(bar.Button(0)->hot, nullptr);
    // Widths: 34 for a button, 8 more before a separated one; a split without a menu is plain.
    EXPECT_EQ(bar.Button(0)->rect.right - bar.Button(0)->rect.left, 34);
    EXPECT_EQ(bar.Button(1)->rect.left - bar.Button(0)->rect.right, 8);
    EXPECT_EQ(bar.Button(2)->style & kButtonSplit, 0u);
    DestroyWindow(parent);
}

}  // namespace
