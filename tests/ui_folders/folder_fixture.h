// A database built by the core in a temporary folder and handed to a catalog object of the
// real module.
#pragma once

#include <gtest/gtest.h>

#include "module/catalog/catalog_database.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/ui_folders/folder_test_support.h"

namespace foldertest {

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override {
        catalog.Reset();
        CoUninitialize();
    }

    // Closes what the test program holds of the tables and gives the folder to the module.
    void OpenInModule() {
        TheCatalogDatabase().Tables().CloseAll();
        catalog = Ref<IVornicCatalog>(NewCatalog());
        ASSERT_TRUE(catalog);
        const std::wstring path(db.Path().begin(), db.Path().end());
        ASSERT_EQ(catalog->SetDatabaseFolder(path.c_str()), S_OK);
        DCITEMID* root = nullptr;
        ASSERT_EQ(catalog->GetRootItemId(&root), S_OK);
        rootItem = FirstItem(ListBytes(root));
        CoTaskMemFree(root);
    }

    Ref<IVornicFolder> Root() {
        Ref<IVornicFolder> folder;
        EXPECT_EQ(catalog->GetRootFolder(IID_IVornicFolder, folder.Out()), S_OK);
        return folder;
    }

    // The folder of the object named by the root item followed by these elements.
    Ref<IVornicFolder> Bind(const std::vector<Bytes>& below) {
        std::vector<Bytes> elements{rootItem};
        elements.insert(elements.end(), below.begin(), below.end());
        Bytes list = MakeList(elements);
        Ref<IVornicFolder> root = Root();
        Ref<IVornicFolder> folder;
        if (root)
            root->BindToFolder(AsList(list), IID_IVornicFolder, folder.Out());
        return folder;
    }

    CCatalogFixture db;
    Ref<IVornicCatalog> catalog;
    Bytes rootItem;
};

}  // namespace foldertest
