// The settings store: the type and size rules of a settings key, the key paths of
// OpenSettings, and the host's sections read over their defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "host/RegistryKey.h"
#include "host/Settings.h"
#include "tests/host/TestApp.h"

namespace {

// A value as it lies in the store, its type and exact bytes, so a test can write values that the
// CRegistryKey setters would never produce.
struct Stored {
    DWORD type;
    std::vector<BYTE> bytes;
};

// Builds a REG_SZ from UTF-16 text: two bytes per character, two more for the terminator when
// terminated, then extraBytes bytes of 'x'; L"abc" gives 8 bytes, unterminated 6, and L"ab" with
// one extra byte 7.
Stored Text(const std::wstring& text, bool terminated = true, int extraBytes = 0) {
    Stored s{REG_SZ, {}};
    const BYTE* data = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminator bytes are copied from c_str(), which std::wstring always ends with a zero
    // character.
    size_t size = text.size() * 2 + (terminated ? 2 : 0);
    s.bytes.assign(data, data + size);
    for (int i = 0; i < extraBytes; ++i)
        s.bytes.push_back('x');
    return s;
}

// A value of any type made of size copies of one byte, for checks that depend only on type and
// size.
Stored Raw(DWORD type, size_t size, BYTE fill = 7) {
    return {type, std::vector<BYTE>(size, fill)};
}

struct SettingsKeyTest : ::testing::Test {
    // scratch is declared before key, and members are built in declaration order, so the path
    // exists before key is constructed from it.
    CScratchKey scratch;
    CRegistryKey key{HKEY_CURRENT_USER, scratch.Path().c_str()};

    // Writes through the raw API so the stored type and byte count are exactly those of the value;
    // an ASSERT failing here returns from Put only, not from the test.
    void Put(const wchar_t* name, const Stored& value) {
        HKEY raw = nullptr;
        // The key is opened, not created, so it must already exist when Put runs.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, KEY_SET_VALUE, &raw),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(raw, name, 0, value.type, value.bytes.data(),
                                 static_cast<DWORD>(value.bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(raw);
    }
};

TEST_F(SettingsKeyTest, GetDwordTakesOnlyFourByteDwords) {
    struct Case {
        const char* what;
        Stored value;
        bool ok;
    } cases[] = {
        {"dword", {REG_DWORD, {0x2A, 0, 0, 0}}, true},
        {"dword of 2 bytes", Raw(REG_DWORD, 2), false},
        {"binary of 4 bytes", Raw(REG_BINARY, 4), false},
        {"qword", Raw(REG_QWORD, 8), false},
        {"string", Text(L"42"), false},
    };
    // Every case writes the same value name, so each read sees only that case's value.
    for (const Case& c : cases) {
        Put(L"Value", c.value);
        // Starting at 99 shows whether a refused read left the output alone.
        DWORD value = 99;
        EXPECT_EQ(key.GetDword(L"Value", &value), c.ok ? S_OK : E_FAIL) << c.what;
        // The first case stores 0x2A in little-endian order, so a read that takes it yields 42.
        EXPECT_EQ(value, c.ok ? 42u : 99u) << c.what;
    }
    // A name that is not stored is refused the same way and also leaves the output as it was.
    DWORD value = 99;
    EXPECT_EQ(key.GetDword(L"Missing", &value), E_FAIL);
    EXPECT_EQ(value, 99u);
}

// The buffer is told 16 bytes, eight characters: "abcdefgh" needs 18 bytes with its terminator and
// is refused, and an unterminated "abcdefgh" is exactly 16 bytes yet still refused for lacking the
// terminator.
TEST_F(SettingsKeyTest, GetStringTakesOnlyTerminatedTextsThatFit) {
    // A buffer of 16 bytes: seven characters and the terminator.
    struct Case {
        const char* what;
        Stored value;
        const wchar_t* expected;  // null: refused, buffer untouched
    } cases[] = {
        {"short text", Text(L"abc"), L"abc"},
        {"empty text", Text(L""), L""},
        {"exactly fits", Text(L"abcdefg"), L"abcdefg"},
        {"one character too long", Text(L"abcdefgh"), nullptr},
        {"unterminated", Text(L"abcd", false), nullptr},
        {"unterminated filling the buffer", Text(L"abcdefgh", false), nullptr},
        {"odd byte count", Text(L"ab", true, 1), nullptr},
        {"no bytes at all", Raw(REG_SZ, 0), nullptr},
        {"expandable string", {REG_EXPAND_SZ, Text(L"abc").bytes}, nullptr},
        {"multi string", {REG_MULTI_SZ, Text(L"abc").bytes}, nullptr},
        {"dword", Raw(REG_DWORD, 4), nullptr},
    };
    for (const Case& c : cases) {
        Put(L"Text", c.value);
        // Nine characters, but GetString may write only the first eight; the ninth keeps a
        // terminator so an untouched buffer compares as eight '#' characters.
        WCHAR buffer[9];
        wmemset(buffer, L'#', 9);
        buffer[8] = L'\0';
        HRESULT hr = key.GetString(L"Text", buffer, 16);
        if (c.expected) {
            EXPECT_EQ(hr, S_OK) << c.what;
            EXPECT_STREQ(buffer, c.expected) << c.what;
        } else {
            EXPECT_EQ(hr, E_FAIL) << c.what;
            EXPECT_STREQ(buffer, L"########") << c.what;
        }
    }
    // sizeof gives bytes, 8 here, since the size argument of GetString counts bytes, not
    // characters.
    WCHAR buffer[4] = L"";
    EXPECT_EQ(key.GetString(L"Missing", buffer, sizeof(buffer)), E_FAIL);
    EXPECT_EQ(key.GetString(L"Text", buffer, 1), E_FAIL);
    // A null buffer is refused rather than written.
    EXPECT_EQ(key.GetString(L"Text", nullptr, 16), E_FAIL);
}

// The size passed must match the stored byte count exactly: one byte more or less is refused, and
// so is a REG_SZ of the right size.
TEST_F(SettingsKeyTest, GetBinaryTakesOnlyBinariesOfTheExactSize) {
    struct Case {
        const char* what;
        Stored value;
        bool ok;
    } cases[] = {
        {"92 bytes", Raw(REG_BINARY, 92, 5), true},
        {"93 bytes", Raw(REG_BINARY, 93, 5), false},
        {"91 bytes", Raw(REG_BINARY, 91, 5), false},
        {"string of 92 bytes", {REG_SZ, Raw(REG_SZ, 92, 5).bytes}, false},
    };
    for (const Case& c : cases) {
        Put(L"Blob", c.value);
        // Starting at zero means a refused read, which must write nothing, still compares equal to
        // 92 zero bytes, and a taken one to 92 bytes of 5.
        std::vector<BYTE> data(92, 0);
        EXPECT_EQ(key.GetBinary(L"Blob", data.data(), 92), c.ok ? S_OK : E_FAIL) << c.what;
        EXPECT_EQ(data, std::vector<BYTE>(92, c.ok ? 5 : 0)) << c.what;
    }
}

TEST_F(SettingsKeyTest, WritesStoreTypesAndByteCounts) {
    ASSERT_EQ(key.SetString(L"Text", L"abc"), S_OK);
    ASSERT_EQ(key.SetString(L"Empty", L""), S_OK);
    ASSERT_EQ(key.SetDword(L"Number", 7), S_OK);
    BYTE blob[3] = {1, 2, 3};
    ASSERT_EQ(key.SetBinary(L"Blob", blob, 3), S_OK);
    struct Case {
        const wchar_t* name;
        DWORD type;
        DWORD bytes;
    } cases[] = {
        {L"Text", REG_SZ, 8}, {L"Empty", REG_SZ, 2}, {L"Number", REG_DWORD, 4},
        {L"Blob", REG_BINARY, 3}};
    // With a null data pointer RegGetValueW reports only type and size; "abc" is stored as 8
    // bytes, three characters and the terminator, and the empty text as the terminator's 2 bytes.
    for (const Case& c : cases) {
        DWORD type = 0, bytes = 0;
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, scratch.Path().c_str(), c.name,
                               RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type) << Narrow(c.name);
        EXPECT_EQ(bytes, c.bytes) << Narrow(c.name);
    }
    // A null text is refused.
    EXPECT_EQ(key.SetString(L"Text", nullptr), E_FAIL);
}

TEST(SettingsKey, AnswersOnlyItsOwnInterface) {
    CScratchKey scratch;
    auto* key = new CRegistryKey(HKEY_CURRENT_USER, scratch.Path().c_str());
    IVornicRegistry* registry = nullptr;
    ASSERT_EQ(key->QueryInterface(IID_IVornicRegistry, reinterpret_cast<void**>(&registry)), S_OK);
    // Preset to a non-null value to show that a refused query clears the output; other interfaces
    // get E_NOTIMPL, not E_NOINTERFACE.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(key->QueryInterface(IID_IVornicMenu, &other), E_NOTIMPL);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(registry->Release(), 0u);  // the first query took the only reference
}

TEST(SettingsKey, OpenSettingsCreatesTheSectionUnderTheChosenHive) {
    // The process id keeps the section name apart from other test processes running at the same
    // time.
    const std::wstring application = L"VornicTest" + std::to_wstring(GetCurrentProcessId());
    const std::wstring top = std::wstring(kVendorKeyPath) + application;
    struct Case {
        BOOL machineWide;
        HKEY root;
    } cases[] = {{FALSE, HKEY_CURRENT_USER}, {TRUE, HKEY_LOCAL_MACHINE}};
    // With machineWide FALSE the section lands under the current user, with TRUE under the local
    // machine, in both cases at top followed by the section name.
    for (const Case& c : cases) {
        IVornicRegistry* registry = nullptr;
        ASSERT_EQ(OpenSettingsKey(application.c_str(), L"Position", c.machineWide,
                                  IID_IVornicRegistry, reinterpret_cast<void**>(&registry)),
                  S_OK);
        EXPECT_EQ(registry->SetDword(L"Width", 640), S_OK);
        registry->Release();
        platform::RegistryKey check;
        ASSERT_EQ(check.Open(c.root, (top + L"\\Position").c_str()), ERROR_SUCCESS);
        DWORD width = 0;
        EXPECT_TRUE(check.ReadDword(L"Width", &width));
        EXPECT_EQ(width, 640u);
        check.Close();
        // Each case removes its own tree so the next hive starts clean.
        platform::RegistryKey::DeleteTree(c.root, top.c_str());
    }
    void* out = nullptr;
    // An interface other than IVornicRegistry gets E_NOTIMPL and a cleared output, and a null
    // output pointer gets E_FAIL.
    EXPECT_EQ(OpenSettingsKey(application.c_str(), L"Options", FALSE, IID_IVornicMenu, &out),
              E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OpenSettingsKey(application.c_str(), L"Options", FALSE, IID_IVornicRegistry, nullptr),
              E_FAIL);
    // Removes the current-user tree once more in case the calls above left the Options section
    // behind.
    platform::RegistryKey::DeleteTree(HKEY_CURRENT_USER, top.c_str());
}

// Each Read function fills its structure with defaults for every value not stored, and the scratch
// key here holds nothing.
TEST(HostSettings, DefaultsWhenNothingIsStored) {
    CScratchKey scratch;
    FRAMESETTINGS frame;
    OPTIONSETTINGS options;
    PRINTSETTINGS print;
    ReadFrameSettings(scratch.Path(), &frame);
    ReadOptionSettings(scratch.Path(), &options);
    ReadPrintSettings(scratch.Path(), &print);
    EXPECT_EQ(HostSettingsPath(), L"Software\\Ostrel\\Vornic");
    EXPECT_EQ((std::vector<DWORD>{frame.zoomed, frame.width, frame.height, frame.left, frame.top,
                                  frame.showToolBar, frame.showStatusBar, frame.showTreeBar,
                                  frame.showSearchBar, frame.treeBarWidth, frame.searchBarWidth}),
              (std::vector<DWORD>{0, 500, 400, 0, 0, 1, 1, 1, 0, 200, 200}));
    EXPECT_EQ((std::vector<DWORD>{options.showGrid, options.checkVersion, options.doubleClickProp}),
              (std::vector<DWORD>{0, 1, 1}));
    EXPECT_EQ((std::vector<LONG>{print.margins.left, print.margins.top, print.margins.right,
                                 print.margins.bottom}),
              (std::vector<LONG>{1905, 1905, 1905, 1905}));
    EXPECT_STREQ(print.headerFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(print.headerFont.lfHeight, 80);
    EXPECT_EQ(print.bodyFont.lfHeight, 100);
    EXPECT_EQ(print.headerFont.lfWeight, 0);
    // Of the page texts only kFooterRight has a default; every other one is empty.
    for (int i = 0; i < kPageTextCount; ++i)
        EXPECT_EQ(print.texts[i], i == kFooterRight ? L"[Page #]" : L"") << i;
}

TEST(HostSettings, StoredValuesOfWrongTypeOrSizeKeepTheirDefaults) {
    CScratchKey scratch;
    {
        CRegistryKey printer(HKEY_CURRENT_USER, (scratch.Path() + L"\\Printer").c_str());
        LOGFONTW font = {};
        font.lfHeight = 120;
        lstrcpyW(font.lfFaceName, L"Courier New");
        // One byte longer than a LOGFONTW, so the stored HeaderFont has 93 bytes while BodyFont
        // below has the exact size and is taken.
        std::vector<BYTE> tooLong(sizeof(font) + 1, 0);
        memcpy(tooLong.data(), &font, sizeof(font));
        printer.SetBinary(L"HeaderFont", tooLong.data(), static_cast<DWORD>(tooLong.size()));
        printer.SetBinary(L"BodyFont", &font, sizeof(font));
        // MarginLeft and Width below are strings but are read as DWORDs, so both keep their
        // defaults; MarginTop and Height are DWORDs and are taken.
        printer.SetString(L"MarginLeft", L"10");
        printer.SetDword(L"MarginTop", 2000);
        printer.SetString(L"HeaderLeft", L"Catalog");
        HKEY raw = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, (scratch.Path() + L"\\Printer").c_str(), 0,
                      KEY_SET_VALUE, &raw);
        // Two characters with no terminator, 4 bytes, written through the raw API because
        // SetString stores a terminator, as the byte counts checked above show.
        const wchar_t unterminated[] = {L'X', L'Y'};
        RegSetValueExW(raw, L"FooterRight", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated),
                       sizeof(unterminated));
        RegCloseKey(raw);
        CRegistryKey position(HKEY_CURRENT_USER, (scratch.Path() + L"\\Position").c_str());
        position.SetString(L"Width", L"900");
        position.SetDword(L"Height", 700);
    }
    PRINTSETTINGS print;
    ReadPrintSettings(scratch.Path(), &print);
    EXPECT_EQ(print.headerFont.lfHeight, 80) << "a HeaderFont of 93 bytes is ignored";
    EXPECT_STREQ(print.headerFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(print.bodyFont.lfHeight, 120);
    EXPECT_STREQ(print.bodyFont.lfFaceName, L"Courier New");
    EXPECT_EQ(print.margins.left, 1905);
    EXPECT_EQ(print.margins.top, 2000);
    EXPECT_EQ(print.texts[kHeaderLeft], L"Catalog");
    EXPECT_EQ(print.texts[kFooterRight], L"[Page #]") << "an unterminated text is ignored";
    FRAMESETTINGS frame;
    ReadFrameSettings(scratch.Path(), &frame);
    EXPECT_EQ(frame.width, 500u);
    EXPECT_EQ(frame.height, 700u);
}

TEST(HostSettings, WrittenSectionsReadBackTheSame) {
    CScratchKey scratch;
    FRAMESETTINGS frame;
    frame.zoomed = 1;
    // A negative position is kept in the DWORD field as its two's complement bit pattern and read
    // back through a cast to LONG, so -1200 survives the round trip.
    frame.left = static_cast<DWORD>(-1200);  // a monitor left of the primary one
    frame.treeBarWidth = 321;
    OPTIONSETTINGS options;
    options.showGrid = 1;
    options.checkVersion = 0;
    PRINTSETTINGS print;
    // bottom is the fourth value, so it reads back as 1300.
    print.margins = {1000, 1100, 1200, 1300};
    print.texts[kHeaderMiddle] = L"Disks of 2006";
    print.bodyFont.lfHeight = 90;
    // Fields not set here keep their defaults through the write, as the footer text check below
    // shows.
    WriteFrameSettings(scratch.Path(), frame);
    WriteOptionSettings(scratch.Path(), options);
    WritePrintSettings(scratch.Path(), print);
    FRAMESETTINGS frameBack;
    OPTIONSETTINGS optionsBack;
    PRINTSETTINGS printBack;
    ReadFrameSettings(scratch.Path(), &frameBack);
    ReadOptionSettings(scratch.Path(), &optionsBack);
    ReadPrintSettings(scratch.Path(), &printBack);
    EXPECT_EQ(frameBack.zoomed, 1u);
    EXPECT_EQ(static_cast<LONG>(frameBack.left), -1200);
    EXPECT_EQ(frameBack.treeBarWidth, 321u);
    EXPECT_EQ(optionsBack.showGrid, 1u);
    EXPECT_EQ(optionsBack.checkVersion, 0u);
    EXPECT_EQ(printBack.margins.bottom, 1300);
    EXPECT_EQ(printBack.texts[kHeaderMiddle], L"Disks of 2006");
    EXPECT_EQ(printBack.texts[kFooterRight], L"[Page #]");
    EXPECT_EQ(printBack.bodyFont.lfHeight, 90);
}

}  // namespace
