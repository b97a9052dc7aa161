// Measures what the host's tree asks of the folder objects when it expands a large node: the
// enumeration, then the name, attributes and icons of every child. Run by hand under Wine;
// prints the times and asserts nothing.
#include <windows.h>

#include <cstdio>

#include "module/catalog/catalog_database.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/ui_folders/folder_test_support.h"

using namespace foldertest;

namespace {

// Seconds from the performance counter; only differences between two calls are used.
double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Expands a folder as the tree does; returns the number of children.
size_t Expand(IVornicFolder* folder) {
    size_t n = 0;
    DCITEMID* item = nullptr;
    // Enumeration ends at the first failed EnumNext; each returned item is freed after its name,
    // attributes and icons are asked for.
    while (SUCCEEDED(folder->EnumNext(&item))) {
        LPWSTR name = nullptr;
        if (SUCCEEDED(folder->GetDisplayName(item, &name)))
            CoTaskMemFree(name);
        DWORD flags = 15;
        folder->GetAttributes(item, &flags);
        HICON normal = nullptr, open = nullptr;
        BOOL destroy = FALSE;
        folder->GetIcons(item, &normal, &open, &destroy);
        CoTaskMemFree(item);
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    // Counts come from the command line, defaulting to 5000 catalogs and 50000 folders. atoi of a
    // non-number gives 0.
    const uint32_t catalogs = argc > 1 ? uint32_t(atoi(argv[1])) : 5000;
    const uint32_t folders = argc > 2 ? uint32_t(atoi(argv[2])) : 50000;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CCatalogFixture db;
    const uint32_t group = db.AddGroup(u"Many");
    // Held for the whole build, so that the rows do not each open and flush their table.
    tablestore::CDataTablePtr disks;
    TheCatalogDatabase().GetTable(kDisksTable, disks);
    double start = Now();
    for (uint32_t i = 0; i < catalogs; ++i)
        db.AddDisk(u"Catalog " + std::u16string(1, char16_t(u'a' + i % 26)), group);
    std::u16string files;
    // The wide catalog has no group, so it lies at the root. files receives its items table name.
    const uint32_t disk = db.AddDisk(u"Wide", 0, 7, 0, &files);
    tablestore::CDataTablePtr items;
    // The items table is held for the same reason as the disks table.
    TheCatalogDatabase().GetTable(files, items);
    for (uint32_t i = 1; i <= folders; ++i)
        db.AddItem(files, i, 0, 1, u"folder");
    std::printf("built %u catalogs and %u folders in %.1f s\n", catalogs, folders, Now() - start);
    std::fflush(stdout);
    // The holders are released and all tables closed, so the module opens the files itself.
    items.Release();
    disks.Release();
    TheCatalogDatabase().Tables().CloseAll();

    IVornicCatalog* catalog = NewCatalog();
    // Without a catalog object there is nothing to measure.
    if (catalog == nullptr)
        return 1;
    const std::wstring path(db.Path().begin(), db.Path().end());
    catalog->SetDatabaseFolder(path.c_str());
    DCITEMID* root = nullptr;
    catalog->GetRootItemId(&root);
    const Bytes rootItem = FirstItem(ListBytes(root));
    CoTaskMemFree(root);

    struct RUN {
        const char* what;
        Bytes element;
    };
    for (const RUN& run : {RUN{"group of catalogs", GroupElement(group)},
                           RUN{"catalog of folders", CatalogElement(disk)}, RUN{"root", Bytes{}}}) {
        // Two passes per node show the first expansion next to a repeated one.
        for (int pass = 0; pass < 2; ++pass) {
            IVornicFolder* rootFolder = nullptr;
            catalog->GetRootFolder(IID_IVornicFolder, reinterpret_cast<void**>(&rootFolder));
            start = Now();
            IVornicFolder* folder = rootFolder;
            // An empty element means the root folder is expanded directly, without binding.
            if (!run.element.empty()) {
                Bytes list = MakeList({rootItem, run.element});
                rootFolder->BindToFolder(AsList(list), IID_IVornicFolder,
                                         reinterpret_cast<void**>(&folder));
            }
            const size_t n = Expand(folder);
            std::printf("%s, pass %d: %zu children in %.3f s\n", run.what, pass + 1, n,
                        Now() - start);
            std::fflush(stdout);
            // Only a separately bound folder gets its own Release; the root folder is released
            // once in any case.
            if (folder != rootFolder)
                folder->Release();
            rootFolder->Release();
        }
    }
    catalog->Release();
    CoUninitialize();
    return 0;
}
