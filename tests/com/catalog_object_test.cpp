// The catalog object created by class identifier from this (client) process.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "com_test_support.h"
#include "contract/interfaces.h"

namespace {

using comtest::Ref;

// SetUp loads and registers the module before CoCreateInstance, which finds the class through its
// registration, then reaches the other two interfaces from the catalog object itself.
class CatalogObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_module.Module(), nullptr) << "cannot load " << FERRANE_DLL_PATH;
        ASSERT_EQ(m_module.Register(), S_OK);
        ASSERT_TRUE(SUCCEEDED(m_apartment.Result()));
        ASSERT_EQ(CoCreateInstance(CLSID_FerraneCatalog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IVornicCatalog, m_catalog.Out()),
                  S_OK);
        ASSERT_EQ(m_catalog->QueryInterface(IID_IVornicSearch, m_search.Out()), S_OK);
        ASSERT_EQ(m_catalog->QueryInterface(IID_IVornicDatabase, m_database.Out()), S_OK);
    }

    // Members are destroyed in reverse order, so the three interface references are released
    // before the apartment is closed and before the module is unloaded.
    comtest::RegisteredModule m_module;
    comtest::Apartment m_apartment;
    Ref<IVornicCatalog> m_catalog;
    Ref<IVornicSearch> m_search;
    Ref<IVornicDatabase> m_database;
};

// The failure message narrows each wide character to a byte, which is enough for the hex-and-brace
// form of these identifiers.
TEST(ContractIdentifiers, MatchTheirPublishedText) {
    struct Case {
        const GUID* guid;
        const wchar_t* text;
    };
    const Case cases[] = {
        {&IID_IVornicCatalog, L"{64F3FA51-0302-4055-A6FE-81DE4E1E00DA}"},
        {&IID_IVornicSearch, L"{6FF5284F-76F5-422E-B43D-56F4DD46C1A7}"},
        {&IID_IVornicDatabase, L"{16CEEFE5-AFCB-46FC-8FAC-01FCA402FAC6}"},
        {&IID_IVornicFolder, L"{69DA5016-2BC2-4F0F-B481-6B317081A897}"},
        {&IID_IVornicView, L"{99952F72-E8C8-468A-AE5D-4782B3B56142}"},
        {&IID_IVornicBrowser, L"{84953627-35FB-4637-A437-B0603B2EA65A}"},
        {&IID_IVornicMenu, L"{694FC711-C98D-49C0-8210-D0EC5A494C07}"},
        {&IID_IVornicRegistry, L"{6F08A657-9142-4696-B628-616F13524599}"},
        {&CLSID_FerraneCatalog, L"{7374A897-9302-423C-B57D-E95FB98FF4E6}"},
    };
    for (const Case& c : cases) {
        const std::wstring text = comtest::GuidText(*c.guid);
        EXPECT_EQ(text, c.text) << std::string(text.begin(), text.end());
    }
    // The identifier attached to the IVornicFolder type with __uuidof must be the same as the
    // exported constant.
    EXPECT_TRUE(IsEqualIID(__uuidof(IVornicFolder), IID_IVornicFolder));
}

// COM identity: querying IUnknown through any interface of one object must give the same pointer,
// and each interface must reach each of the three, itself included.
TEST_F(CatalogObject, AnswersItsThreeInterfacesAndNothingElse) {
    Ref<IUnknown> identity;
    ASSERT_EQ(m_catalog->QueryInterface(IID_IUnknown, identity.Out()), S_OK);
    // Every interface leads back to the same object.
    IUnknown* interfaces[] = {m_catalog.Get(), m_search.Get(), m_database.Get()};
    for (IUnknown* i : interfaces) {
        Ref<IUnknown> back;
        ASSERT_EQ(i->QueryInterface(IID_IUnknown, back.Out()), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
        for (const IID* iid : {&IID_IVornicCatalog, &IID_IVornicSearch, &IID_IVornicDatabase}) {
            Ref<IUnknown> other;
            EXPECT_EQ(i->QueryInterface(*iid, other.Out()), S_OK)
                << std::string(comtest::GuidText(*iid).begin(), comtest::GuidText(*iid).end());
        }
    }

    // Includes standard interfaces the object must not claim: automation, class factory, custom
    // marshalling and persistence.
    const IID* refused[] = {&IID_IVornicFolder,  &IID_IVornicView,     &IID_IVornicBrowser,
                            &IID_IVornicMenu,    &IID_IVornicRegistry, &IID_IDispatch,
                            &IID_IClassFactory,  &IID_IMarshal,        &IID_IPersist};
    for (const IID* iid : refused) {
        // Preset to a non-null value so the test can see that a refusal writes null into the
        // out-pointer, as COM requires.
        void* out = reinterpret_cast<void*>(1);
        const std::wstring name = comtest::GuidText(*iid);
        EXPECT_EQ(m_catalog->QueryInterface(*iid, &out), E_NOINTERFACE)
            << std::string(name.begin(), name.end());
        EXPECT_EQ(out, nullptr) << "out-pointer cleared on refusal";
    }
}

TEST_F(CatalogObject, NamesVersionAndIcon) {
    LPCWSTR name = nullptr;
    ASSERT_EQ(m_catalog->GetName(&name), S_OK);
    EXPECT_STREQ(name, L"Vezu Darus");
    LPCWSTR databaseName = nullptr;
    ASSERT_EQ(m_database->GetName(&databaseName), S_OK);
    EXPECT_STREQ(databaseName, L"Vezu Daru database");

    // Either pointer may be null.
    DWORD version = 0, build = 0;
    // Both outputs are checked together, then each alone, then neither, so every pointer
    // combination succeeds.
    EXPECT_EQ(m_catalog->GetVersion(&version, &build), S_OK);
    EXPECT_EQ(version, 0x03000100u);
    EXPECT_EQ(build, 866u);
    version = build = 0;
    EXPECT_EQ(m_catalog->GetVersion(&version, nullptr), S_OK);
    EXPECT_EQ(version, 0x03000100u);
    EXPECT_EQ(m_catalog->GetVersion(nullptr, &build), S_OK);
    EXPECT_EQ(build, 866u);
    EXPECT_EQ(m_catalog->GetVersion(nullptr, nullptr), S_OK);

    HICON icon = nullptr;
    ASSERT_EQ(m_catalog->GetIcon(&icon), S_OK);
    ICONINFO info{};
    // GetIconInfo succeeds only for a real icon handle and creates copies of its bitmaps, which
    // the caller deletes.
    ASSERT_TRUE(GetIconInfo(icon, &info)) << "a real icon";
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);

    LPCWSTR text = nullptr;
    VORNICIMAGES images = nullptr;
    int image = -1, hot = -1;
    // image and hot are indexes into the returned image list; a count above 5 makes both valid.
    ASSERT_EQ(m_catalog->GetNewCatalogCommand(&text, &images, &image, &hot), S_OK);
    EXPECT_STREQ(text, L"New &Vezu Daru...");
    EXPECT_EQ(image, 4);
    EXPECT_EQ(hot, 5);
    ASSERT_NE(images, nullptr);
    EXPECT_GT(ImageList_GetImageCount(images), 5) << "indexes 4 and 5 select images";
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
}

TEST_F(CatalogObject, RootItemIsTheKind3ItemWithTheModuleName) {
    DCITEMID* list = nullptr;
    ASSERT_EQ(m_catalog->GetRootItemId(&list), S_OK);
    ASSERT_NE(list, nullptr);
    // cb = 2 * 10 + 4, kind 3, "Vezu Darus" in UTF-16, one zero byte, then the terminator.
    const uint8_t expected[] = {24,  0, 3,   'V', 0,   'e', 0,   'z', 0,   'u', 0, ' ', 0,
                                'D', 0, 'a', 0,   'r', 0,   'u', 0,   's', 0,   0, 0,   0};
    // The size includes the zero terminator, so the memcmp compares the whole list byte for byte.
    ASSERT_EQ(GetItemIdListSize(list), sizeof expected);
    EXPECT_EQ(std::memcmp(list, expected, sizeof expected), 0);

    // Each call hands out a new list of its own, equal to the others.
    DCITEMID* again = nullptr;
    ASSERT_EQ(m_catalog->GetRootItemId(&again), S_OK);
    EXPECT_NE(again, list);
    EXPECT_TRUE(IsEqualItemIdList(list, again));
    // The caller owns each list and frees both with the COM task allocator.
    CoTaskMemFree(again);
    CoTaskMemFree(list);
}

// Every call is made with a required out-pointer left null and must answer E_FAIL.
TEST_F(CatalogObject, NullRequiredOutPointersGiveEFail) {
    IVornicCatalog* c = m_catalog.Get();
    IVornicSearch* s = m_search.Get();
    IVornicDatabase* d = m_database.Get();
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"SetDatabaseFolder", [&] { return c->SetDatabaseFolder(nullptr); }},
        {"IVornicCatalog::GetName", [&] { return c->GetName(nullptr); }},
        {"GetIcon", [&] { return c->GetIcon(nullptr); }},
        {"GetRootItemId", [&] { return c->GetRootItemId(nullptr); }},
        {"GetRootFolder", [&] { return c->GetRootFolder(IID_IVornicFolder, nullptr); }},
        {"GetNewCatalogCommand", [&] {
             // Only the text pointer is null here; the other outputs point at locals, so the
             // failure is due to that one pointer.
             int image, hot;
             VORNICIMAGES images;
             return c->GetNewCatalogCommand(nullptr, &images, &image, &hot);
         }},
        {"CreateSearchWindow", [&] {
             return s->CreateSearchWindow(nullptr, nullptr, 0, 0, 10, 10, nullptr);
         }},
        {"CreateResultsView", [&] {
             return s->CreateResultsView(nullptr, nullptr, IID_IVornicView, nullptr);
         }},
        {"IVornicDatabase::GetName", [&] { return d->GetName(nullptr); }},
        {"GetState", [&] { return d->GetState(nullptr, FALSE); }},
        {"CheckAndRepair without a context", [&] { return d->CheckAndRepair(nullptr, nullptr); }},
        {"DeleteItem without a browser", [&] { return c->DeleteItem(nullptr, nullptr); }},
        {"RenameItem without a browser", [&] { return c->RenameItem(nullptr, nullptr, L"x"); }},
    };
    for (const Case& k : cases) EXPECT_EQ(k.call(), E_FAIL) << k.what;
}

TEST_F(CatalogObject, OperationsOfLaterFeaturesAnswerNotImplemented) {
    IVornicCatalog* c = m_catalog.Get();
    IVornicSearch* s = m_search.Get();
    IVornicDatabase* d = m_database.Get();
    // A real root id is passed so these calls fail for not being implemented and not for a bad
    // item.
    DCITEMID* root = nullptr;
    ASSERT_EQ(c->GetRootItemId(&root), S_OK);
    void* out = nullptr;
    HWND window = nullptr;
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        // The root folder exists; only a folder is handed out.
        {"GetRootFolder", [&] { return c->GetRootFolder(IID_IVornicView, &out); }},
        {"ShowProperties", [&] { return c->ShowProperties(root, nullptr); }},
        {"CreateSearchWindow", [&] {
             return s->CreateSearchWindow(root, nullptr, 0, 0, 10, 10, &window);
         }},
        {"SetSearchScope", [&] { return s->SetSearchScope(root); }},
        {"SetSearchState", [&] { return s->SetSearchState(FALSE, 0); }},
        {"CreateResultsView", [&] {
             return s->CreateResultsView(nullptr, nullptr, IID_IVornicView, &out);
         }},
        {"ExportImport", [&] { return d->ExportImport(nullptr); }},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.call(), E_NOTIMPL) << k.what;
    }
    // Neither output was written by the refused calls.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(window, nullptr);
    // The new-catalog wizard exists; without a browser it has nothing to show over.
    EXPECT_EQ(c->NewCatalog(nullptr), E_FAIL);
    // The root id was handed out by GetRootItemId and is freed by the caller.
    CoTaskMemFree(root);
}

TEST_F(CatalogObject, StartUpCallsThatSucceedAlready) {
    // Any folder path is accepted at start-up.
    EXPECT_EQ(m_catalog->SetDatabaseFolder(L"C:\\Vornic\\Catalogs"), S_OK);
    EXPECT_EQ(m_search->DestroySearchWindow(), S_OK) << "no panel: nothing to do";
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F5;
    // E_FAIL means the message was not consumed; a null message gets the same answer.
    EXPECT_EQ(m_catalog->PreTranslateMessage(&msg), E_FAIL) << "not consumed";
    EXPECT_EQ(m_catalog->PreTranslateMessage(nullptr), E_FAIL);
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Null when the module does not export the name; the cast goes through a plain function-pointer
// type to reach the real signature.
EntryPoint ClassObjectEntry(HMODULE module) {
    FARPROC proc = GetProcAddress(module, "DllGetClassObject");
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(proc));
}

// Asking for an interface id as a class gives CLASS_E_CLASSNOTAVAILABLE; with a real outer object
// aggregation is refused, and an interface the object lacks gives E_NOINTERFACE with a null
// result.
TEST(ClassFactory, RefusesOtherClassesAndAggregation) {
    comtest::RegisteredModule module;
    ASSERT_NE(module.Module(), nullptr);
    comtest::Apartment apartment;
    EntryPoint getClassObject = ClassObjectEntry(module.Module());
    ASSERT_NE(getClassObject, nullptr);

    Ref<IClassFactory> factory;
    EXPECT_EQ(getClassObject(IID_IVornicCatalog, IID_IClassFactory, factory.Out()),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_FerraneCatalog, IID_IClassFactory, factory.Out()), S_OK);

    // A genuine object created without aggregation, used only as the outer object offered to the
    // next call.
    Ref<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, outer.Out()), S_OK);
    Ref<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, aggregated.Out()),
              CLASS_E_NOAGGREGATION);
    Ref<IUnknown> folder;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVornicFolder, folder.Out()), E_NOINTERFACE);
    EXPECT_EQ(folder.Get(), nullptr);
}

// DllCanUnloadNow answers S_OK only while no factory, no catalog and no server lock remain,
// checked after each is added or removed.
TEST(ClassFactory, ModuleStaysLoadedWhileObjectsOrLocksLive) {
    comtest::RegisteredModule module;
    ASSERT_NE(module.Module(), nullptr);
    comtest::Apartment apartment;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = reinterpret_cast<CanUnload>(
        reinterpret_cast<void (*)()>(GetProcAddress(module.Module(), "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EntryPoint getClassObject = ClassObjectEntry(module.Module());

    EXPECT_EQ(canUnload(), S_OK);
    Ref<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_FerraneCatalog, IID_IClassFactory, factory.Out()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE) << "the factory is alive";

    Ref<IVornicCatalog> catalog;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVornicCatalog, catalog.Out()), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "a catalog and a lock remain";
    catalog.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "the lock remains";

    // The lock was taken through a factory that is now released; unlocking through a fresh one
    // still clears it, so the lock count belongs to the module, not to one factory.
    ASSERT_EQ(getClassObject(CLSID_FerraneCatalog, IID_IClassFactory, factory.Out()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
