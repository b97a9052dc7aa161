// The status dialog with its real windows, and the operations that report to the host's tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contract/drag_data.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/win/catalog_commands.h"
#include "module/catalog/win/status_dlg.h"
#include "module/catalog/win/status_resource.h"
#include "tests/catalog/catalog_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A null list records as an empty vector, so a null item passed to NotifyChange compares equal to
// {}.
Bytes ListBytes(const DCITEMID* list) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list);
    return list ? Bytes(p, p + GetItemIdListSize(list)) : Bytes{};
}

// Built with disk id 0, which is enough for groups, catalogs and the root. The list is released
// with CoTaskMemFree.
Bytes ListOf(uint32_t kind, uint32_t id) {
    DCITEMID* list = BuildItemId(kind, id, 0, false);
    Bytes bytes = ListBytes(list);
    CoTaskMemFree(list);
    return bytes;
}

// One catalog element plus the terminator: size 7, kind 1, the id, then 0,0. Only the id's low two
// bytes are written, so it matches only ids below 65536.
Bytes CatalogElement(uint32_t diskId) {
    return {7, 0, 1, uint8_t(diskId), uint8_t(diskId >> 8), 0, 0, 0, 0};
}

// A host frame that writes down what the module tells its tree.
class CRecordingBrowser : public IVornicBrowser {
public:
    // One recorded NotifyChange call. The defaulted equality lets whole vectors of calls be
    // compared at once.
    struct CALL {
        Bytes list;
        Bytes item;
        UINT event;
        std::wstring name;
        bool operator==(const CALL&) const = default;
    };
    std::vector<CALL> calls;
    std::vector<Bytes> browsed;

    // Hands out itself, with an added reference, for IUnknown and IVornicBrowser; for any other
    // interface it clears *ppv and returns E_NOTIMPL.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicBrowser)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    // The count starts at 1 for the test that owns the object on its stack, and Release never
    // frees it. Refs() lets a test check that every AddRef was matched.
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    // The recorded entry is the list bytes with the low byte of the flags appended.
    STDMETHODIMP BrowseTo(DCITEMID* list, UINT flags) override {
        browsed.push_back(ListBytes(list));
        browsed.back().push_back(uint8_t(flags));
        return S_OK;
    }
    STDMETHODIMP GetViewWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP GetSearchBarWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP OpenSettings(LPCWSTR, LPCWSTR, BOOL, REFIID, void**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP NotifyChange(DCITEMID* list, DCITEMID* item, UINT event,
                              LPCWSTR name) override {
        // A null name is stored as "<null>", so a null name can be told from an empty one.
        calls.push_back({ListBytes(list), ListBytes(item), event, name ? name : L"<null>"});
        return S_OK;
    }
    STDMETHODIMP CreateMenu(IVornicMenu**) override { return E_NOTIMPL; }
    STDMETHODIMP SearchNotify(UINT, VORNICRESULTS) override { return E_NOTIMPL; }
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS*) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(UINT, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetOption(UINT, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFrameAccelerators(HWND*, HACCEL*) override { return E_NOTIMPL; }

    ULONG Refs() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

// Text longer than 1023 characters comes back cut short.
std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// Measures with the label's own font and puts the previous object back before releasing the DC, so
// the width matches what the label draws.
int TextWidth(HWND label, const std::wstring& text) {
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return size.cx;
}

int ClientWidth(HWND window) {
    RECT rc{};
    GetClientRect(window, &rc);
    return rc.right - rc.left;
}

// Shared between the test and the worker thread. The 400 wide 'W's are sure to overflow the label,
// and shown[i] holds the label text after the i-th report.
struct LABELWORK {
    std::wstring longName = std::wstring(400, L'W');
    std::wstring shown[4];
    int shownWidth = 0;
    int oneMoreWidth = 0;
    int labelWidth = 0;
};

// Sends names to the dialog and reads the label back, from the worker's side.
void __cdecl LabelWorker(void* argument) {
    // The guard is built first so that it outlives every report below.
    auto* params = static_cast<THREADPARAMS*>(argument);
    CThreadControl guard(&params->running, params->window, kWmStatusDone);
    auto* work = static_cast<LABELWORK*>(params->work);
    HWND label = GetDlgItem(params->window, IDC_STATUS_LABEL);
    // SendMessageW waits until the dialog thread has handled the report, so the label already
    // shows the new text when it is read back. The string stays alive for the whole call.
    auto show = [&](WPARAM code, const std::wstring& text) {
        SendMessageW(params->window, kWmStatusReport, code, LPARAM(text.c_str()));
        return WindowText(label);
    };
    work->shown[0] = show(kWorkerName, L"disk.iso");
    work->shown[1] = show(kWorkerName, work->longName);
    work->labelWidth = ClientWidth(label);
    work->shownWidth = TextWidth(label, work->shown[1]);
    // "Deleting ..." is 12 characters, so kept is the number of name characters left in the
    // shortened label. The width of that text with one more character must exceed the label.
    const size_t kept = work->shown[1].size() - std::wstring(L"Deleting ...").size();
    work->oneMoreWidth =
        TextWidth(label, L"Deleting " + work->longName.substr(0, kept + 1) + L"...");
    // A text report is shown as given, without the "Deleting" wording.
    work->shown[2] = show(kWorkerText, L"Preparing to Delete");
    // Too narrow for anything: a one-character name still shows.
    SetWindowPos(label, nullptr, 0, 0, 2, 10, SWP_NOMOVE | SWP_NOZORDER);
    work->shown[3] = show(kWorkerName, L"Q");
}

TEST(StatusDialog, LabelIsShortenedFromTheEndUntilItFits) {
    LABELWORK work;
    // The dialog runs LabelWorker with &work. DoModal returns 0 when the worker ends without a
    // cancel.
    CStatusDlg dialog(L"Deleting group...", kDeleteAnimation, LabelWorker, &work, nullptr);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(work.shown[0], L"Deleting disk.iso...");
    const std::wstring& cut = work.shown[1];
    // At least two 'W's must survive; the label width is printed to help explain a failure.
    ASSERT_GT(cut.size(), std::wstring(L"Deleting W...").size()) << "label " << work.labelWidth;
    EXPECT_LT(cut.size(), work.longName.size());
    // The name keeps its start and loses its end.
    EXPECT_EQ(cut.substr(0, 10), L"Deleting W");
    EXPECT_EQ(cut.substr(cut.size() - 3), L"...");
    EXPECT_LE(work.shownWidth, work.labelWidth);
    EXPECT_GT(work.oneMoreWidth, work.labelWidth);  // the longest name that fits
    EXPECT_EQ(work.shown[2], L"Preparing to Delete");
    EXPECT_EQ(work.shown[3], L"Deleting Q...");
}

struct CANCELWORK {
    bool sawCancel = false;
    bool finished = false;
    LRESULT positionAfterCancel = 0;
};

// Asks for the cancel itself, then takes its time to stop, still reporting.
void __cdecl SlowToStopWorker(void* argument) {
    auto* params = static_cast<THREADPARAMS*>(argument);
    CThreadControl guard(&params->running, params->window, kWmStatusDone);
    auto* work = static_cast<CANCELWORK*>(params->work);
    // The posted IDCANCEL queues the same command a Cancel click would. The worker then polls
    // params->cancel every millisecond for up to ten seconds.
    SendMessageW(params->window, kWmStatusReport, kWorkerName, LPARAM(L"slow"));
    PostMessageW(params->window, WM_COMMAND, IDCANCEL, 0);
    const DWORD start = GetTickCount();
    while (params->cancel == 0 && GetTickCount() - start < 10000) Sleep(1);
    work->sawCancel = params->cancel != 0;
    // After the cancel, the worker waits and then sends one more report. Because SendMessageW
    // blocks until the dialog thread handles it, the dialog must keep processing messages while it
    // waits for the worker, or this report could never be read back as 777.
    Sleep(300);
    SendMessageW(params->window, kWmStatusReport, kWorkerPosition, 777);
    work->positionAfterCancel =
        SendDlgItemMessageW(params->window, IDC_STATUS_PROGRESS, PBM_GETPOS, 0, 0);
    work->finished = true;
}

TEST(StatusDialog, CancelWaitsForTheWorkerWhileHandlingItsMessages) {
    CANCELWORK work;
    // The last argument is a label format, with %s where the name goes.
    CStatusDlg dialog(L"Moving catalogs...", kMoveAnimation, SlowToStopWorker, &work, nullptr,
                      L"Moving \"%s\" ...");
    // After a cancel, DoModal returns IDCANCEL, and only once the worker has finished.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(work.sawCancel);
    EXPECT_TRUE(work.finished);  // the dialog ended only after the worker
    EXPECT_EQ(work.positionAfterCancel, 777);
}

class OperationsUnderDialog : public ::testing::Test {
protected:
    CCatalogFixture db;
    CRecordingBrowser browser;
};

TEST_F(OperationsUnderDialog, MoveReportsEachMovedCatalogOnce) {
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t h = db.AddGroup(u"H");
    const uint32_t a = db.AddDisk(u"a", 0);
    const uint32_t b = db.AddDisk(u"b", g);
    const uint32_t c = db.AddDisk(u"c", h);
    const Bytes aOld = ListOf(kObjectCatalog, a);
    const Bytes cOld = ListOf(kObjectCatalog, c);
    const Bytes target = ListOf(kObjectGroup, g);

    const std::vector<DRAGENTRY> entries = {{kDragKindCatalog, a, 0, 0},
                                            {kDragKindCatalog, b, g, 1},
                                            {kDragKindCatalog, c, h, 2}};
    // The drag data lives in moveable, zeroed global memory of DragBlockSize bytes and is written
    // by WriteDragBlock while it is locked.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DragBlockSize(entries.size()));
    ASSERT_NE(data, nullptr);
    WriteDragBlock(kFerraneClassIdBytes, entries, static_cast<uint8_t*>(GlobalLock(data)));
    GlobalUnlock(data);

    // Effect 1 is not kDropEffectMove, so the command refuses it before any change or report.
    EXPECT_EQ(MoveCatalogsCommand(g, &browser, data, 1), E_FAIL);  // a copy is refused
    EXPECT_TRUE(browser.calls.empty());
    // b is already in g, so it is not reported. Each catalog that moves gives a delete of its old
    // list, then a create under the target with its bare element and its name.
    EXPECT_EQ(MoveCatalogsCommand(g, &browser, data, kDropEffectMove), S_OK);
    GlobalFree(data);

    const std::vector<CRecordingBrowser::CALL> expected = {
        {aOld, {}, kChangeDeleted, L"<null>"},
        {target, CatalogElement(a), kChangeCreated, L"a"},
        {cOld, {}, kChangeDeleted, L"<null>"},
        {target, CatalogElement(c), kChangeCreated, L"c"},
    };
    EXPECT_EQ(browser.calls.size(), expected.size());
    EXPECT_TRUE(browser.calls == expected);
    // Whatever references the dialog took on the browser have been released by the time the
    // command returns.
    EXPECT_EQ(browser.Refs(), 1u);  // the dialog gave its reference back
}

TEST_F(OperationsUnderDialog, MultipleDeletionReportsEveryRemovedObject) {
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t c1 = db.AddDisk(u"c1", g);
    const uint32_t c2 = db.AddDisk(u"c2", g);
    const uint32_t loose = db.AddDisk(u"loose", 0);
    const Bytes c1List = ListOf(kObjectCatalog, c1);
    const Bytes c2List = ListOf(kObjectCatalog, c2);
    const Bytes gList = ListOf(kObjectGroup, g);
    const Bytes looseList = ListOf(kObjectCatalog, loose);
    Bytes root = ListOf(kObjectRoot, 0);

    DELETESEVERALBLOCK block;
    block.entries = {{kObjectGroup, g, u"G", u""}, {kObjectCatalog, loose, u"loose", u""}};
    // The root list is passed as the parent. Four deletes follow: the group's two catalogs in
    // either order, then the group, then the loose catalog.
    EXPECT_EQ(DeleteSeveralCommand(block, reinterpret_cast<DCITEMID*>(root.data()), &browser),
              S_OK);

    ASSERT_EQ(browser.calls.size(), 4u);
    for (const auto& call : browser.calls) {
        EXPECT_EQ(call.event, kChangeDeleted);
        EXPECT_TRUE(call.item.empty());
        EXPECT_EQ(call.name, L"<null>");
    }
    const bool catalogsFirst =
        (browser.calls[0].list == c1List && browser.calls[1].list == c2List) ||
        (browser.calls[0].list == c2List && browser.calls[1].list == c1List);
    EXPECT_TRUE(catalogsFirst);
    EXPECT_EQ(browser.calls[2].list, gList);
    EXPECT_EQ(browser.calls[3].list, looseList);
}

// Counts the dialogs created on this thread while it lives.
class CDialogCounter {
public:
    // The count is static because the hook procedure has no instance, so each counter resets it.
    // The hook watches window creation on this thread only.
    CDialogCounter() {
        s_count = 0;
        m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~CDialogCounter() { UnhookWindowsHookEx(m_hook); }
    int Count() const { return s_count; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
            // Counts creations whose class is given as the atom of the standard dialog class; a
            // class passed by name would not match this pointer comparison.
            if (create->lpcs->lpszClass == MAKEINTATOM(32770)) ++s_count;
        }
        // The event is passed on, so window creation carries on as usual.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline int s_count = 0;
    HHOOK m_hook;
};

TEST_F(OperationsUnderDialog, EmptyGroupGoesWithoutTheDialogAndFullOneWithIt) {
    const uint32_t empty = db.AddGroup(u"Empty");
    const uint32_t full = db.AddGroup(u"Full");
    const uint32_t disk = db.AddDisk(u"d", full);
    Bytes emptyList = ListOf(kObjectGroup, empty);
    Bytes fullList = ListOf(kObjectGroup, full);

    CDialogCounter dialogs;
    BOOL deleted = FALSE;
    // A group with no catalogs is deleted directly, with no dialog, and *deleted is set TRUE. A
    // group with a catalog opens exactly one dialog. Its catalog row is removed too, but only the
    // group's list is reported.
    EXPECT_EQ(DeleteConfirmedObject(reinterpret_cast<DCITEMID*>(emptyList.data()), &browser,
                                    &deleted),
              S_OK);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(dialogs.Count(), 0);
    EXPECT_EQ(DeleteConfirmedObject(reinterpret_cast<DCITEMID*>(fullList.data()), &browser),
              S_OK);
    EXPECT_EQ(dialogs.Count(), 1);

    GROUPROW group;
    EXPECT_FALSE(ReadGroupRow(TheCatalogDatabase(), empty, &group));
    EXPECT_FALSE(ReadGroupRow(TheCatalogDatabase(), full, &group));
    DISKROW row;
    EXPECT_FALSE(ReadDiskRow(TheCatalogDatabase(), disk, &row));
    const std::vector<CRecordingBrowser::CALL> expected = {
        {emptyList, {}, kChangeDeleted, L"<null>"},
        {fullList, {}, kChangeDeleted, L"<null>"},
    };
    EXPECT_TRUE(browser.calls == expected);
}

TEST_F(OperationsUnderDialog, NewGroupIsAddedToTheTreeAndSelected) {
    // "New Group" is taken, so CreateGroup picks "New Group (1)" with id 2: the element is size 7,
    // kind 0 and id 2.
    db.AddGroup(u"New Group");
    ASSERT_EQ(CreateGroupCommand(&browser), S_OK);
    const Bytes root = ListOf(kObjectRoot, 0);
    const Bytes element = {7, 0, 0, 2, 0, 0, 0, 0, 0};
    ASSERT_EQ(browser.calls.size(), 1u);
    EXPECT_TRUE((browser.calls[0] ==
                 CRecordingBrowser::CALL{root, element, kChangeCreated, L"New Group (1)"}));
    // The expected BrowseTo record is the root without its terminator, then the new element
    // without its terminator, then a terminator and the flags byte 1.
    Bytes selected(root.begin(), root.end() - 2);
    selected.insert(selected.end(), element.begin(), element.end() - 2);
    selected.insert(selected.end(), {0, 0, 1});  // terminator, then the flags
    EXPECT_EQ(browser.browsed, std::vector<Bytes>{selected});
}

TEST_F(OperationsUnderDialog, RenameReportsTheNewNameOrNothing) {
    const uint32_t g = db.AddGroup(u"G");
    Bytes list = ListOf(kObjectGroup, g);
    auto* id = reinterpret_cast<DCITEMID*>(list.data());
    // An empty name returns E_FAIL and reports nothing. A valid rename reports the group's list as
    // both list and item, with kChangeRenamed and the new name.
    EXPECT_EQ(RenameCatalogObject(id, &browser, L""), E_FAIL);
    EXPECT_TRUE(browser.calls.empty());
    EXPECT_EQ(RenameCatalogObject(id, &browser, L"Films"), S_OK);
    ASSERT_EQ(browser.calls.size(), 1u);
    EXPECT_TRUE((browser.calls[0] == CRecordingBrowser::CALL{list, list, kChangeRenamed,
                                                              L"Films"}));
}

}  // namespace
