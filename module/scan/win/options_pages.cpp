// The wizard's second and third pages: masks and filters, then the archive option with the
// extraction options that are kept but never shown.
#include <cwchar>

#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/scan/win/new_catalog_texts.h"

namespace {

// A count of KB that fits both the int range of UDM_SETRANGE32 and the uint32_t fields it bounds.
constexpr int kSizeLimit = 1000000000;  // KB, the spin buttons' upper end

// The wording matches ReadSize: digits only, and a value from 0 to kSizeLimit.
constexpr wchar_t kSizeNotNumber[] = L"The sizes must be whole numbers of KB from 0 to 1000000000.";

// The picker's day at the given time of day, local time converted to UTC.
platform::FileTime DayBound(HWND picker, WORD hour, WORD minute, WORD second, WORD millis) {
    SYSTEMTIME day{};
    // A picker without a valid date (no date, or an error) falls back to today's local date, so
    // the bound is never left zeroed.
    if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day)) != GDT_VALID) {
        GetLocalTime(&day);
    }
    // The time of day widens the day into a bound; for example, "to" gets 23:59:59.999, so every
    // file from the last chosen day still passes.
    day.wHour = hour;
    day.wMinute = minute;
    day.wSecond = second;
    day.wMilliseconds = millis;
    FILETIME local{}, utc{};
    // The fields are taken as local time, then shifted to UTC with the current local bias.
    SystemTimeToFileTime(&day, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return platform::FileTime{utc.dwLowDateTime, utc.dwHighDateTime};
}

// A size field: decimal digits only, within the spin range.
bool ReadSize(const std::wstring& text, uint32_t* value) {
    // More than 10 digits can never be within 1000000000, and the limit also keeps the uint64_t
    // sum from overflowing; "1000000001" passes this length check but fails the range check below.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + uint64_t(c - L'0');
    }
    if (number > uint64_t(kSizeLimit))
        return false;
    *value = uint32_t(number);
    return true;
}

}  // namespace

// ---- masks and filters ---------------------------------------------------------------------

COptionsPage::COptionsPage(CNewCatalogSheet& sheet)
    : CWizardPage(sheet, IDD_WIZ_OPTIONS, kOptionsSubtitle) {}

// Each time the page's dialog is created, the masks are reset to include everything and exclude
// nothing, subfolders are on, and both filters are off.
BOOL COptionsPage::OnInitDialog() {
    SetDlgItemTextW(m_window, IDC_WIZ_INCLUDE, L"*");
    SetDlgItemTextW(m_window, IDC_WIZ_EXCLUDE, L"");
    Check(IDC_WIZ_SUBFOLDERS, true);
    Check(IDC_WIZ_CHECK_DATE, false);
    Check(IDC_WIZ_CHECK_SIZE, false);
    SetDlgItemTextW(m_window, IDC_WIZ_SIZE_FROM, L"0");
    SetDlgItemTextW(m_window, IDC_WIZ_SIZE_TO, L"0");
    // Both spins run from 0 to kSizeLimit and start at 0, matching the "0" texts above.
    for (int spin : {IDC_WIZ_SIZE_FROM_SPIN, IDC_WIZ_SIZE_TO_SPIN}) {
        SendDlgItemMessageW(m_window, spin, UDM_SETRANGE32, 0, kSizeLimit);
        SendDlgItemMessageW(m_window, spin, UDM_SETPOS32, 0, 0);
    }
    FollowChecks();
    return TRUE;
}

// Called at init and on every click of either filter box, so the date and size controls are
// enabled exactly when their check box is checked.
void COptionsPage::FollowChecks() {
    const bool date = Checked(IDC_WIZ_CHECK_DATE);
    EnableWindow(Item(IDC_WIZ_DATE_FROM), date);
    EnableWindow(Item(IDC_WIZ_DATE_TO), date);
    const bool size = Checked(IDC_WIZ_CHECK_SIZE);
    for (int id :
         {IDC_WIZ_SIZE_FROM, IDC_WIZ_SIZE_FROM_SPIN, IDC_WIZ_SIZE_TO, IDC_WIZ_SIZE_TO_SPIN}) {
        EnableWindow(Item(id), size);
    }
}

void COptionsPage::OnCommand(WORD id, WORD code, HWND) {
    if ((id == IDC_WIZ_CHECK_DATE || id == IDC_WIZ_CHECK_SIZE) && code == BN_CLICKED) {
        FollowChecks();
    }
}

LRESULT COptionsPage::OnSetActive() {
    CWizardPage::OnSetActive();
    PropSheet_SetWizButtons(GetParent(m_window), PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

// Works on a copy: the sheet's options change only when every check passes, and a refusal returns
// -1 so the wizard stays on this page.
LRESULT COptionsPage::OnWizNext() {
    SCANOPTIONS next = m_sheet.Options();
    const std::wstring include = Text(IDC_WIZ_INCLUDE);
    const std::wstring exclude = Text(IDC_WIZ_EXCLUDE);
    next.includeMask.assign(include.begin(), include.end());
    // An empty include mask is stored as "*", so a cleared field still lists every file.
    if (next.includeMask.empty())
        next.includeMask = u"*";
    next.excludeMask.assign(exclude.begin(), exclude.end());
    next.subfolders = Checked(IDC_WIZ_SUBFOLDERS) ? 1 : 0;
    next.dateFilter = Checked(IDC_WIZ_CHECK_DATE) ? 1 : 0;
    // Both dates are stored even when the date filter is off.
    next.dateFrom = DayBound(Item(IDC_WIZ_DATE_FROM), 0, 0, 0, 0);
    next.dateTo = DayBound(Item(IDC_WIZ_DATE_TO), 23, 59, 59, 999);
    next.sizeFilter = Checked(IDC_WIZ_CHECK_SIZE) ? 1 : 0;
    if (next.sizeFilter) {
        if (!ReadSize(Text(IDC_WIZ_SIZE_FROM), &next.sizeFrom) ||
            !ReadSize(Text(IDC_WIZ_SIZE_TO), &next.sizeTo)) {
            Refuse(kSizeNotNumber);
            SetFocus(Item(IDC_WIZ_SIZE_FROM));
            return -1;
        }
        if (next.sizeFrom > next.sizeTo) {
            Refuse(kSizeRangeReversed);
            SetFocus(Item(IDC_WIZ_SIZE_FROM));
            return -1;
        }
    } else {
        // With the size filter off, the fields are read without checks; text that is not a number
        // gives 0.
        next.sizeFrom = uint32_t(_wtol(Text(IDC_WIZ_SIZE_FROM).c_str()));
        next.sizeTo = uint32_t(_wtol(Text(IDC_WIZ_SIZE_TO).c_str()));
    }
    // Compared as UTC file times; for example, a range from 5 March to 4 March is refused.
    if (next.dateFilter && next.dateFrom.Value() > next.dateTo.Value()) {
        Refuse(kDateRangeReversed);
        SetFocus(Item(IDC_WIZ_DATE_FROM));
        return -1;
    }
    m_sheet.Options() = next;
    return 0;
}

// ---- archives and the kept extraction options ----------------------------------------------

namespace {

// Ties a check box, its "WizDefaults" value name and its SCANOPTIONS field together, so page 3
// init, OnWizNext and StoreScanFlags all walk one table.
struct FLAGCONTROL {
    int control;
    const wchar_t* setting;
    uint32_t SCANOPTIONS::*field;
};

constexpr FLAGCONTROL kFlagControls[] = {
    {IDC_WIZ_ARCHIVES, kScanArchives, &SCANOPTIONS::archives},
    {IDC_WIZ_AUDIO, kScanAudio, &SCANOPTIONS::audio},
    {IDC_WIZ_DOC, kScanDoc, &SCANOPTIONS::doc},
    {IDC_WIZ_EXEC, kScanExec, &SCANOPTIONS::executable},
    {IDC_WIZ_HTML, kScanHtml, &SCANOPTIONS::hypertext},
    {IDC_WIZ_IMAGES, kScanImages, &SCANOPTIONS::image},
    {IDC_WIZ_PDF, kScanPdf, &SCANOPTIONS::pdf},
    {IDC_WIZ_VIDEO, kScanVideo, &SCANOPTIONS::video},
};

}  // namespace

COptions2Page::COptions2Page(CNewCatalogSheet& sheet)
    : CWizardPage(sheet, IDD_WIZ_OPTIONS2, kOptions2Subtitle) {}

// A flag whose value cannot be read, or is missing, starts checked; any nonzero stored value also
// checks it.
BOOL COptions2Page::OnInitDialog() {
    for (const FLAGCONTROL& flag : kFlagControls) {
        DWORD stored = 1;
        if (!m_sheet.ReadDefault(flag.setting, &stored))
            stored = 1;
        Check(flag.control, stored != 0);
    }
    return TRUE;
}

LRESULT COptions2Page::OnSetActive() {
    CWizardPage::OnSetActive();
    PropSheet_SetWizButtons(GetParent(m_window), PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

// Never refuses: each of the eight fields simply becomes 1 or 0 from its box.
LRESULT COptions2Page::OnWizNext() {
    SCANOPTIONS& options = m_sheet.Options();
    for (const FLAGCONTROL& flag : kFlagControls) {
        options.*flag.field = Checked(flag.control) ? 1 : 0;
    }
    return 0;
}

// The settings the scan page stores, in the order of kFlagControls; shared with scan_page.cpp.
void StoreScanFlags(CNewCatalogSheet& sheet) {
    // Run when the scan page is created, before its thread starts, so the flags are stored even if
    // that scan is later cancelled.
    const SCANOPTIONS& options = sheet.Options();
    for (const FLAGCONTROL& flag : kFlagControls) {
        sheet.WriteDefault(flag.setting, options.*flag.field ? 1 : 0);
    }
}
