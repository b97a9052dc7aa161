// The window helpers of the module's lists: the file-type image list, the header's sort marks
// and the parent window that keeps its list filling it. Their pictures come from the real
// module.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "module/ui/ext_image_list.h"
#include "module/ui/header_ctrl_ex.h"
#include "module/ui/parent_window.h"
#include "tests/ui_folders/folder_test_support.h"

namespace foldertest {
namespace {

// Writes the default value of a classes-root key, creating the key if needed. The byte count
// includes the terminating null.
void SetDefault(const std::wstring& key, const wchar_t* value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

struct LOOKED {
    int icon;
    std::wstring description;
    bool operator==(const LOOKED&) const = default;
};

// GetIconIndex returns the image index and fills the description through the pointer.
LOOKED Look(ferrane::CExtImageList& list, const wchar_t* name) {
    LOOKED looked;
    looked.icon = list.GetIconIndex(name, &looked.description);
    return looked;
}

class ExtImageList : public ::testing::Test {
protected:
    // First deletes leftovers from an earlier run. Then it registers the chain from extension to
    // type to description, plus a DefaultIcon in "file,-number" form.
    void SetUp() override {
        ASSERT_NE(FerraneModule(), nullptr);
        TearDown();
        SetDefault(L".vornicpic", L"Vornic.TestPicture");
        SetDefault(L"Vornic.TestPicture", L"Vornic Test Picture");
        SetDefault(L"Vornic.TestPicture\\DefaultIcon", L"shell32.dll,-3");
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".vornicpic");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Vornic.TestPicture");
    }
};

// The lists start with four fixed pictures in small and large sizes. The lookups show which names
// get cached and how each extension is cached.
TEST_F(ExtImageList, FixedImagesFallBacksAndOneCacheEntryPerExtension) {
    ferrane::CExtImageList list;
    ASSERT_NE(list.SmallImages(), nullptr);
    ASSERT_NE(list.LargeImages(), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list.SmallImages()), 4);
    EXPECT_EQ(ImageList_GetImageCount(list.LargeImages()), 4);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list.LargeImages(), &cx, &cy);
    EXPECT_EQ(cx, 32);

    // Without an extension nothing is looked up or cached.
    EXPECT_EQ(Look(list, L"README"), (LOOKED{0, L"Unknown"}));
    EXPECT_EQ(Look(list, nullptr), (LOOKED{0, L"Unknown"}));
    EXPECT_EQ(list.CachedExtensions(), 0u);

    // Unregistered extensions fall back, and are cached in lower case.
    EXPECT_EQ(Look(list, L"x.NoSuchTypeVornic"), (LOOKED{0, L"Unknown"}));
    EXPECT_EQ(Look(list, L"y.nosuchtypevornic"), (LOOKED{0, L"Unknown"}));
    EXPECT_EQ(list.CachedExtensions(), 1u);

    // A registered type: its description and its icon, added once to both lists at one index.
    const LOOKED picture = Look(list, L"a.VORNICPIC");
    EXPECT_EQ(picture.description, L"Vornic Test Picture");
    // New pictures go after the four fixed ones, so the first added type gets index 4 and both
    // lists grow to five.
    EXPECT_EQ(picture.icon, 4);
    EXPECT_EQ(Look(list, L"b.vornicpic"), picture);
    EXPECT_EQ(list.CachedExtensions(), 2u);
    EXPECT_EQ(ImageList_GetImageCount(list.SmallImages()), 5);
    EXPECT_EQ(ImageList_GetImageCount(list.LargeImages()), 5);

    // Two text files of either case share one entry, whatever the system registers.
    const LOOKED upper = Look(list, L"a.TXT");
    EXPECT_EQ(Look(list, L"b.txt"), upper);
    EXPECT_EQ(list.CachedExtensions(), 3u);
    // Whatever the system registers for text files, the small and large lists must stay the same
    // length, so one index serves both.
    EXPECT_EQ(ImageList_GetImageCount(list.SmallImages()),
              ImageList_GetImageCount(list.LargeImages()));
}

TEST_F(ExtImageList, ProgramsWithoutAUsableIconAreApplications) {
    // The system's executable class gives "%1" (the file itself) as its icon location, which
    // is no "file,number": every program is an application with the fixed picture.
    ferrane::CExtImageList list;
    EXPECT_EQ(Look(list, L"Setup.EXE"), (LOOKED{3, L"Application"}));
    EXPECT_EQ(Look(list, L"other.exe"), (LOOKED{3, L"Application"}));
    // Both spellings share one cache entry. No picture is added, since the fixed index 3 is used.
    EXPECT_EQ(list.CachedExtensions(), 1u);
    EXPECT_EQ(ImageList_GetImageCount(list.SmallImages()), 4);
}

// A top-level window for the controls of one test, destroyed with it.
class TestWindow {
public:
    // A hidden STATIC popup serves as the parent. Destroying it in the destructor also destroys
    // its child controls.
    TestWindow() {
        m_window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() {
        if (m_window != nullptr)
            DestroyWindow(m_window);
    }
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

TEST(HeaderCtrlEx, SortMarksPutAndTakeTheArrow) {
    ASSERT_NE(FerraneModule(), nullptr);
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
    // The list view class must be registered before the control can be created.
    InitCommonControlsEx(&init);
    TestWindow window;
    ASSERT_NE(window.Get(), nullptr);
    HWND listView = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 300, 200,
                                    window.Get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(listView, nullptr);
    for (int i = 0; i < 3; ++i) {
        wchar_t text[] = L"Column";
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        // The third column is right-aligned so the test can check that setting marks leaves
        // alignment alone.
        column.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = 80;
        column.pszText = text;
        SendMessageW(listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
    ferrane::CHeaderCtrlEx sortHeader;
    // Attaching gives the header an image list of two arrows.
    ASSERT_TRUE(sortHeader.Attach(header));
    HIMAGELIST arrows = reinterpret_cast<HIMAGELIST>(SendMessageW(header, HDM_GETIMAGELIST, 0, 0));
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(arrows), 2);

    const auto item = [&](int column) {
        HDITEMW got{};
        got.mask = HDI_FORMAT | HDI_IMAGE;
        SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&got));
        return got;
    };
    struct CASE {
        int column;
        int mark;
        bool shown;
        int image;
    };
    // Ascending shows image 1 and descending image 0. No mark removes both the image and the
    // right-side flag. Column 2 repeats the checks with right alignment.
    const CASE cases[] = {
        {0, ferrane::kSortAscending, true, 1}, {0, ferrane::kSortDescending, true, 0},
        {0, ferrane::kSortNone, false, 0},     {2, ferrane::kSortAscending, true, 1},
        {2, ferrane::kSortNone, false, 0},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(sortHeader.SetSortMark(c.column, c.mark));
        const HDITEMW got = item(c.column);
        const int bits = HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
        EXPECT_EQ((got.fmt & bits) == bits, c.shown) << c.column << " " << c.mark;
        // When the arrow is shown the mask is zero and this check passes. When it is not shown,
        // both flags must be clear, not just one.
        EXPECT_EQ(got.fmt & bits & (c.shown ? 0 : bits), 0) << c.column << " " << c.mark;
        EXPECT_EQ(got.iImage, c.image) << c.column << " " << c.mark;
        EXPECT_EQ(sortHeader.GetSortMark(c.column), c.mark);
    }
    // The column's own alignment stays.
    EXPECT_EQ(item(2).fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    EXPECT_EQ(sortHeader.GetSortMark(1), ferrane::kSortNone);
    EXPECT_FALSE(sortHeader.SetSortMark(7, ferrane::kSortAscending));  // no such column
    // A mark value of 2 is rejected too.
    EXPECT_FALSE(sortHeader.SetSortMark(0, 2));
}

// CParent must keep its only child list covering its whole client area through each resize,
// including down to 1 by 1.
TEST(Parent, KeepsItsListFillingIt) {
    ASSERT_NE(FerraneModule(), nullptr);
    TestWindow window;
    ASSERT_NE(window.Get(), nullptr);
    HWND parent = ferrane::CParent::Create(window.Get(), RECT{10, 10, 110, 60});
    ASSERT_NE(parent, nullptr);
    // LBS_NOINTEGRALHEIGHT stops the list box from rounding its height to whole rows, so its
    // bottom can match the client's exactly. It starts at 5 by 5 so the parent has to resize it.
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, 0,
                                0, 5, 5, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    for (SIZE size : {SIZE{300, 200}, SIZE{1, 1}, SIZE{640, 20}}) {
        SetWindowPos(parent, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        RECT client{}, child{};
        GetClientRect(parent, &client);
        GetWindowRect(list, &child);
        // Converts the screen rectangle to parent client coordinates; a RECT is mapped as its two
        // POINTs.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&child), 2);
        EXPECT_EQ(child.left, 0);
        EXPECT_EQ(child.top, 0);
        EXPECT_EQ(child.right, client.right) << size.cx;
        EXPECT_EQ(child.bottom, client.bottom) << size.cy;
    }
}

}  // namespace
}  // namespace foldertest
