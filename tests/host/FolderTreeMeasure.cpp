// Measures the folder tree over a large database: a group of many catalogs and a catalog of
// many sub-folders, each expanded as the user does. A watcher thread sends the tree a message
// every 20 ms and writes down the longest wait for an answer: how long the window stayed
// frozen. Run by hand under Wine; prints the times and asserts nothing.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "host/FolderBar.h"
#include "module/catalog/catalog_database.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/ui_folders/folder_test_support.h"

using namespace foldertest;

namespace {

// Seconds from the performance counter; only differences are used: a counter step of 3,000,000 at
// a frequency of 10,000,000 is 0.3 s.
double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Counts only the direct children the control holds now, so a node that was never expanded counts
// 0 under lazy loading.
int CountChildren(HWND tree, HTREEITEM node) {
    int n = 0;
    for (HTREEITEM child = TreeView_GetChild(tree, node); child;
         child = TreeView_GetNextSibling(tree, child))
        ++n;
    return n;
}

// Matches the label exactly and with case (lstrcmpW). Labels longer than 63 characters are cut in
// the buffer and never match. Returns null when no child matches.
HTREEITEM FindChild(HWND tree, HTREEITEM parent, const wchar_t* label) {
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child;
         child = TreeView_GetNextSibling(tree, child)) {
        wchar_t text[64] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = child;
        item.pszText = text;
        item.cchTextMax = 64;
        TreeView_GetItem(tree, &item);
        if (!lstrcmpW(text, label))
            return child;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // The catalog count, then the folder count, from the command line. atoi turns text that is not
    // a number into 0, which builds none.
    const uint32_t catalogs = argc > 1 ? uint32_t(atoi(argv[1])) : 5000;
    const uint32_t folders = argc > 2 ? uint32_t(atoi(argv[2])) : 50000;
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    CCatalogFixture db;
    // One group holds all the numbered catalogs. The names are zero-padded ("Catalog 00042"), so
    // their text order equals their number order.
    const uint32_t group = db.AddGroup(u"Many");
    tablestore::CDataTablePtr disks;
    TheCatalogDatabase().GetTable(kDisksTable, disks);
    double start = Now();
    for (uint32_t i = 0; i < catalogs; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Catalog %05u", i);
        db.AddDisk(std::u16string(name, name + strlen(name)), group);
    }
    std::u16string files;
    // An ungrouped catalog whose item table name comes back in files. The loop fills it with
    // folders numbered from 1, all with parent 0, so every one sits directly under the catalog and
    // a single expansion must list them all.
    db.AddDisk(u"Wide", 0, 7, 0, &files);
    tablestore::CDataTablePtr items;
    TheCatalogDatabase().GetTable(files, items);
    for (uint32_t i = 1; i <= folders; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "folder %05u", i);
        db.AddItem(files, i, 0, 1, std::u16string(name, name + strlen(name)));
    }
    std::printf("built %u catalogs and %u folders in %.1f s\n", catalogs, folders, Now() - start);
    std::fflush(stdout);
    // The fixture's table handles are dropped and every table closed before the module opens the
    // same database folder.
    items.Release();
    disks.Release();
    TheCatalogDatabase().Tables().CloseAll();

    IVornicCatalog* catalog = NewCatalog();
    // The run ends with exit code 1 when the module cannot be made.
    if (catalog == nullptr)
        return 1;
    const std::wstring path(db.Path().begin(), db.Path().end());
    catalog->SetDatabaseFolder(path.c_str());
    std::vector<IVornicCatalog*> modules{catalog};
    HWND window = CreateWindowExW(0, L"STATIC", L"measure", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  300, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    CRecordingBrowser browser;
    {
        // The bar lives in its own block so it and its tree are destroyed before the window and
        // the catalog.
        CFolderBar bar(modules, &browser, FOLDERBARHOST{});
        RECT rect = {0, 0, 280, 560};
        bar.Create(window, rect, window);
        HWND tree = bar.Tree();
        HTREEITEM top = TreeView_GetRoot(tree);
        // The top node is expanded first so the group and the wide catalog exist as nodes for
        // FindChild.
        TreeView_Expand(tree, top, TVE_EXPAND);

        std::atomic<bool> done{false};
        std::atomic<long long> longest{0};  // microseconds
        // WM_NULL does no work, so the wait for its answer is time the tree's thread spent busy. A
        // single wait is capped at 30 s. Waits are kept in microseconds: a 0.25 s freeze stores
        // 250000 and prints as 0.25.
        std::thread watcher([&]() {
            while (!done) {
                double sent = Now();
                DWORD_PTR result = 0;
                SendMessageTimeoutW(tree, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
                long long waited = static_cast<long long>((Now() - sent) * 1e6);
                if (waited > longest)
                    longest = waited;
                Sleep(20);
            }
        });
        const struct {
            const wchar_t* label;
            const char* what;
        } runs[] = {{L"Many", "group of catalogs"}, {L"Wide", "catalog of sub-folders"}};
        for (const auto& run : runs) {
            HTREEITEM node = FindChild(tree, top, run.label);
            // Reset so each run reports only its own longest freeze.
            longest = 0;
            Sleep(50);
            double begin = Now();
            TreeView_Expand(tree, node, TVE_EXPAND);
            // UpdateWindow forces the paint, so took covers drawing the new children as well as
            // loading them.
            UpdateWindow(tree);
            double took = Now() - begin;
            MSG msg;
            // Dispatching the queue also answers the watcher's pending WM_NULL. The pause after it
            // lets the watcher store that last wait before the line is printed.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(100);
            std::printf("%s: %d children listed in %.2f s; window frozen at most %.2f s\n",
                        run.what, CountChildren(tree, node), took, double(longest) / 1e6);
            std::fflush(stdout);
        }
        // The watcher is stopped and joined before the block ends and the bar destroys the tree it
        // sends to.
        done = true;
        watcher.join();
    }
    DestroyWindow(window);
    catalog->Release();
    OleUninitialize();
    return 0;
}
