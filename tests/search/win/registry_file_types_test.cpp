// The registry file-type lookup against registrations written for the test through
// HKEY_CLASSES_ROOT (which Windows stores for the user, and Wine for its prefix).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "module/search/file_types.h"
#include "platform/text.h"

namespace {

void SetDefault(const std::wstring& key, const wchar_t* value, DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS)
        << platform::ToUtf8(std::u16string(key.begin(), key.end()));
    ASSERT_EQ(RegSetValueExW(handle, nullptr, 0, type, reinterpret_cast<const BYTE*>(value),
                             DWORD((wcslen(value) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

void RemoveKey(const std::wstring& key) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

struct LOOKED {
    int32_t icon = -1;
    std::u16string description;
};

LOOKED Look(IFileTypeLookup& types, const char16_t* name) {
    LOOKED looked;
    types.Lookup(name, &looked.icon, &looked.description);
    return looked;
}

class RegistryFileTypes : public ::testing::Test {
protected:
    void SetUp() override {
        TearDown();
        // Complete: extension -> class -> description and an icon with a variable in its path.
        SetDefault(L".vornicdoc", L"Vornic.TestDocument");
        SetDefault(L"Vornic.TestDocument", L"Vornic Test Document");
        SetDefault(L"Vornic.TestDocument\\DefaultIcon", L"%SystemRoot%\\system32\\shell32.dll,3",
                   REG_EXPAND_SZ);
        // A class without an icon, one that does not exist, one with an empty name.
        SetDefault(L".vornicnoicon", L"Vornic.NoIcon");
        SetDefault(L"Vornic.NoIcon", L"Vornic No Icon");
        SetDefault(L".vornicnoclass", L"Vornic.Missing");
        SetDefault(L".vornicempty", L"");
        // An icon location without an index.
        SetDefault(L".vornicbadicon", L"Vornic.BadIcon");
        SetDefault(L"Vornic.BadIcon", L"Vornic Bad Icon");
        SetDefault(L"Vornic.BadIcon\\DefaultIcon", L"shell32.dll");
    }
    void TearDown() override {
        for (const wchar_t* key :
             {L".vornicdoc", L"Vornic.TestDocument", L".vornicnoicon", L"Vornic.NoIcon",
              L".vornicnoclass", L".vornicempty", L".vornicbadicon", L"Vornic.BadIcon"}) {
            RemoveKey(key);
        }
    }
};

TEST_F(RegistryFileTypes, RegisteredTypeGetsItsDescriptionAndAnIconAfterTheFixedOnes) {
    auto types = CreateSystemFileTypes();
    const LOOKED doc = Look(*types, u"Letter.vornicdoc");
    EXPECT_EQ(platform::ToUtf8(doc.description), "Vornic Test Document");
    EXPECT_GE(doc.icon, kIconApplication + 1);
    // Another name of the same extension, in another case, is answered from the cache: the
    // same image, not a second copy of it.
    const LOOKED again = Look(*types, u"OTHER.VORNICDOC");
    EXPECT_EQ(again.icon, doc.icon);
    EXPECT_EQ(again.description, doc.description);
}

TEST_F(RegistryFileTypes, IncompleteRegistrationsFallBack) {
    auto types = CreateSystemFileTypes();
    for (const char16_t* name : {u"a.vornicnoicon", u"a.vornicnoclass", u"a.vornicempty",
                                 u"a.vornicbadicon", u"a.vornicnotregistered", u"no extension"}) {
        const LOOKED looked = Look(*types, name);
        EXPECT_EQ(looked.icon, kIconUnknownFile) << platform::ToUtf8(name);
        EXPECT_EQ(platform::ToUtf8(looked.description), "Unknown") << platform::ToUtf8(name);
    }
}

TEST_F(RegistryFileTypes, AnswersStayCachedForTheRun) {
    auto types = CreateSystemFileTypes();
    const LOOKED before = Look(*types, u"x.vornicnoicon");
    ASSERT_EQ(before.icon, kIconUnknownFile);
    // Registered completely now: the same lookup object still gives its first answer, a new
    // one sees the registration.
    SetDefault(L"Vornic.NoIcon\\DefaultIcon", L"shell32.dll,3");
    EXPECT_EQ(Look(*types, u"x.vornicnoicon").icon, kIconUnknownFile);
    auto fresh = CreateSystemFileTypes();
    const LOOKED after = Look(*fresh, u"x.vornicnoicon");
    EXPECT_GT(after.icon, kIconApplication);
    EXPECT_EQ(platform::ToUtf8(after.description), "Vornic No Icon");
}

}  // namespace
