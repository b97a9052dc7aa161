/*
 * Reads and writes the host's three settings sections through CRegistryKey. Each section lives
 * under hostPath plus "\Position", "\Options" or "\Printer" in the current user's hive. Frame and
 * option values come from tables that pair a stored value name with a pointer to a DWORD member,
 * so one loop serves both reading and writing. Readers rely on the getters leaving their output
 * untouched on failure, which keeps each default for a missing or mistyped value. Print settings
 * add margins as DWORDs, fonts as whole LOGFONTW blobs and page texts as strings.
 */
#include "host/Settings.h"

#include "host/RegistryKey.h"

namespace {

// Longest header or footer text kept, in characters with the terminator; a longer stored text
// is refused like any value that does not fit, and the default stays.
constexpr int kPageTextChars = 256;

// Pairs a stored value name with the FRAMESETTINGS member it fills. The name is what is stored, so
// renaming an entry stops it finding values written under the old name.
struct DwordValue {
    const wchar_t* name;
    DWORD FRAMESETTINGS::*field;
};

const DwordValue kFrameValues[] = {
    {L"Zoomed", &FRAMESETTINGS::zoomed},
    {L"Width", &FRAMESETTINGS::width},
    {L"Height", &FRAMESETTINGS::height},
    {L"PositionX", &FRAMESETTINGS::left},
    {L"PositionY", &FRAMESETTINGS::top},
    {L"ShowTreeBar", &FRAMESETTINGS::showTreeBar},
    {L"ShowSearchBar", &FRAMESETTINGS::showSearchBar},
    {L"ShowStatusBar", &FRAMESETTINGS::showStatusBar},
    {L"ShowToolBar", &FRAMESETTINGS::showToolBar},
    {L"TreeBarWidth", &FRAMESETTINGS::treeBarWidth},
    {L"SearchBarWidth", &FRAMESETTINGS::searchBarWidth},
};

struct OptionValue {
    const wchar_t* name;
    DWORD OPTIONSETTINGS::*field;
};

const OptionValue kOptionValues[] = {
    {L"ShowGrid", &OPTIONSETTINGS::showGrid},
    {L"CheckVersion", &OPTIONSETTINGS::checkVersion},
    {L"DoubleClickProp", &OPTIONSETTINGS::doubleClickProp},
};

// Stored value names for the margins, in the same order in which MarginField maps indexes to RECT
// members.
const wchar_t* const kMarginNames[4] = {L"MarginLeft", L"MarginTop", L"MarginRight",
                                        L"MarginBottom"};

// Maps index 0 to 3 onto left, top, right and bottom, so the margins can be looped together with
// kMarginNames. The index must stay in that range.
LONG* MarginField(RECT& margins, int index) {
    LONG* fields[4] = {&margins.left, &margins.top, &margins.right, &margins.bottom};
    return fields[index];
}

// Only lfHeight and the face are set, and everything else stays zero. lfHeight holds tenths of a
// point as PRINTSETTINGS declares, so 80 means 8 point.
LOGFONTW DefaultFont(LONG tenthsOfPoint) {
    LOGFONTW font = {};
    font.lfHeight = tenthsOfPoint;
    lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    return font;
}

}  // namespace

const wchar_t* const kPageTextNames[kPageTextCount] = {L"HeaderLeft", L"HeaderMiddle",
                                                       L"HeaderRight", L"FooterLeft",
                                                       L"FooterMiddle", L"FooterRight"};

// Only the right footer gets a default text; the other five page texts start empty.
PRINTSETTINGS::PRINTSETTINGS() : headerFont(DefaultFont(80)), bodyFont(DefaultFont(100)) {
    texts[kFooterRight] = L"[Page #]";
}

std::wstring HostSettingsPath() {
    return std::wstring(kVendorKeyPath) + kHostApplication;
}

void ReadFrameSettings(const std::wstring& hostPath, FRAMESETTINGS* settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Position").c_str());
    if (!key.IsOpen())
        return;
    for (const DwordValue& value : kFrameValues)
        key.GetDword(value.name, &(settings->*value.field));
}

void WriteFrameSettings(const std::wstring& hostPath, const FRAMESETTINGS& settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Position").c_str());
    if (!key.IsOpen())
        return;
    for (const DwordValue& value : kFrameValues)
        key.SetDword(value.name, settings.*value.field);
}

void ReadOptionSettings(const std::wstring& hostPath, OPTIONSETTINGS* settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Options").c_str());
    if (!key.IsOpen())
        return;
    for (const OptionValue& value : kOptionValues)
        key.GetDword(value.name, &(settings->*value.field));
}

void WriteOptionSettings(const std::wstring& hostPath, const OPTIONSETTINGS& settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Options").c_str());
    if (!key.IsOpen())
        return;
    for (const OptionValue& value : kOptionValues)
        key.SetDword(value.name, settings.*value.field);
}

void ReadPrintSettings(const std::wstring& hostPath, PRINTSETTINGS* settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Printer").c_str());
    if (!key.IsOpen())
        return;
    for (int i = 0; i < 4; ++i) {
        // A separate DWORD is read so that a missing margin keeps its default. The cast back to
        // LONG restores negatives: a stored 0xFFFFFFFF becomes -1.
        DWORD margin = 0;
        if (SUCCEEDED(key.GetDword(kMarginNames[i], &margin)))
            *MarginField(settings->margins, i) = static_cast<LONG>(margin);
    }
    LOGFONTW font;
    if (SUCCEEDED(key.GetBinary(L"HeaderFont", &font, sizeof(font)))) {
        // The blob is arbitrary stored bytes, so the face name is forced to end in a zero before
        // it is used as text.
        font.lfFaceName[LF_FACESIZE - 1] = L'\0';
        settings->headerFont = font;
    }
    if (SUCCEEDED(key.GetBinary(L"BodyFont", &font, sizeof(font)))) {
        font.lfFaceName[LF_FACESIZE - 1] = L'\0';
        settings->bodyFont = font;
    }
    for (int i = 0; i < kPageTextCount; ++i)
        key.ReadText(kPageTextNames[i], &settings->texts[i], kPageTextChars);
}

void WritePrintSettings(const std::wstring& hostPath, const PRINTSETTINGS& settings) {
    CRegistryKey key(HKEY_CURRENT_USER, (hostPath + L"\\Printer").c_str());
    if (!key.IsOpen())
        return;
    // Copied because MarginField takes a non-const RECT.
    RECT margins = settings.margins;
    for (int i = 0; i < 4; ++i)
        key.SetDword(kMarginNames[i], static_cast<DWORD>(*MarginField(margins, i)));
    // Exactly sizeof(LOGFONTW) bytes are written, which is the size GetBinary demands when the
    // value is read back.
    key.SetBinary(L"HeaderFont", &settings.headerFont, sizeof(LOGFONTW));
    key.SetBinary(L"BodyFont", &settings.bodyFont, sizeof(LOGFONTW));
    for (int i = 0; i < kPageTextCount; ++i)
        key.SetString(kPageTextNames[i], settings.texts[i].c_str());
}
