// The wizard's first page: the source drive or folder, the group, the name and the disk type.
#include <shlobj.h>
#include <shlwapi.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_types.h"
#include "module/catalog/display_text.h"
#include "module/catalog/schema.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/scan/win/new_catalog_texts.h"

namespace {

// The sheet's icon source is asked for this many icons, indexes 0 to 16, and they are added to the
// image list in that order.
constexpr int kTableIcons = 17;
constexpr int kImageRoot = 0;
constexpr int kImageFolder = 1;
constexpr int kImageFolderOpen = 2;
// Worked example: disk type 2 shows image 6.
constexpr int kFirstDiskTypeImage = 4;  // disk type t shows the image t + 4

struct GROUPENTRY {
    uint32_t id;
    std::wstring name;
};

// Only the first "%s" is replaced, and a format without one comes back unchanged. No printf-style
// formatting takes place, so a source containing % signs is inserted exactly as written.
std::wstring WithSource(const wchar_t* format, const std::wstring& source) {
    std::wstring text = format;
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, source);
    return text;
}

// Adds one entry to an extended combo box; its index.
int AddComboItem(HWND combo, const wchar_t* text, int image, int selectedImage, int indent,
                 LPARAM data) {
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    // -1 appends the entry at the end of the list.
    item.iItem = -1;
    item.pszText = const_cast<wchar_t*>(text);
    item.iImage = image;
    item.iSelectedImage = selectedImage;
    item.iIndent = indent;
    item.lParam = data;
    return int(SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// The item data of the selected entry, or fallback when none is selected.
uint32_t SelectedData(HWND combo, uint32_t fallback) {
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return fallback;
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_LPARAM;
    // The index from CB_GETCURSEL names the same item for CBEM_GETITEMW.
    item.iItem = index;
    if (!SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return fallback;
    return uint32_t(item.lParam);
}

// Selects the entry whose item data is data; false when there is none.
bool SelectData(HWND combo, uint32_t data) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // Linear search from the top: when two entries carry the same data, the earlier one is
    // selected.
    for (LRESULT i = 0; i < count; ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_LPARAM;
        item.iItem = i;
        if (SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
            uint32_t(item.lParam) == data) {
            SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
            return true;
        }
    }
    return false;
}

// The name the shell shows for the chosen item inside its folder ("Photos", "Backup (D:)").
// Some shells hand the browser's caller a whole path as the display name; the item's own name
// is asked from its folder then.
std::wstring ShownName(LPCITEMIDLIST item, const wchar_t* displayName) {
    // A plain name such as "Photos" is used as it is; only a name that holds a backslash is asked
    // from the parent folder.
    if (wcschr(displayName, L'\\') == nullptr)
        return displayName;
    IShellFolder* parent = nullptr;
    LPCITEMIDLIST last = nullptr;
    std::wstring name = displayName;
    // last points into item, so only parent is released here.
    if (SUCCEEDED(
            SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last))) {
        STRRET shown{};
        wchar_t text[MAX_PATH] = {};
        // If any step fails, or gives an empty text, the display name the browser returned is
        // kept.
        if (SUCCEEDED(parent->GetDisplayNameOf(last, SHGDN_INFOLDER, &shown)) &&
            SUCCEEDED(StrRetToBufW(&shown, last, text, MAX_PATH)) && text[0] != 0) {
            name = text;
        }
        parent->Release();
    }
    return name;
}

}  // namespace

CWelcomePage::CWelcomePage(CNewCatalogSheet& sheet)
    : CWizardPage(sheet, IDD_WIZ_WELCOME, kWelcomeSubtitle) {}

CWelcomePage::~CWelcomePage() {
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
}

// Removes a trailing five-character drive tag " (X:)", so "Backup (D:)" becomes "Backup". Names
// shorter than five characters, or ending in anything else (such as "Disk (DD:)"), come back
// unchanged.
std::wstring CWelcomePage::StripDriveTag(const std::wstring& name) {
    const size_t n = name.size();
    if (n < 5)
        return name;
    const wchar_t letter = name[n - 3];
    const bool isLetter = (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
    if (name[n - 5] == L' ' && name[n - 4] == L'(' && isLetter && name[n - 2] == L':' &&
        name[n - 1] == L')') {
        return name.substr(0, n - 5);
    }
    return name;
}

// An empty result means the source may be scanned; otherwise the result is the message to show,
// with the source put in place of %s. Errors saying the path or drive does not exist give the
// missing text; any other failure gives the unreadable text.
std::wstring CWelcomePage::CheckSource(const std::wstring& source) {
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
            error == ERROR_INVALID_DRIVE || error == ERROR_BAD_PATHNAME) {
            return WithSource(kSourceMissing, source);
        }
        return WithSource(kSourceUnreadable, source);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return WithSource(kSourceNotFolder, source);
    // The same listing the scan starts with: a folder that refuses it would give an empty
    // catalog.
    std::wstring pattern = source;
    // A trailing slash of either kind is kept, so "D:\" gives "D:\*" and not "D:\\*". The source
    // is never empty here, because GetFileAttributesW has already failed on an empty path.
    if (pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entries at all, which is not a refusal.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return {};
        return WithSource(kSourceUnreadable, source);
    }
    FindClose(find);
    return {};
}

BOOL CWelcomePage::OnInitDialog() {
    // LR_SHARED means the system owns the icon, so it is never destroyed here.
    HICON browse =
        static_cast<HICON>(LoadImageW(WizardResourceInstance(), MAKEINTRESOURCEW(IDI_WIZARD_BROWSE),
                                      IMAGE_ICON, 16, 16, LR_SHARED));
    SendDlgItemMessageW(m_window, IDC_WIZ_BROWSE, BM_SETIMAGE, IMAGE_ICON,
                        reinterpret_cast<LPARAM>(browse));
    // The image list is built only when the sheet supplies an icon source; otherwise neither combo
    // box shows images. The destructor frees the list.
    if (TableIconSource icons = m_sheet.Icons()) {
        m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, kTableIcons, 0);
        for (int i = 0; i < kTableIcons && m_images != nullptr; ++i) {
            HICON icon = icons(i, false);
            if (icon != nullptr)
                ImageList_ReplaceIcon(m_images, -1, icon);
            else
                ImageList_Add(m_images, nullptr, nullptr);
        }
        SendDlgItemMessageW(m_window, IDC_WIZ_GROUP, CBEM_SETIMAGELIST, 0, LPARAM(m_images));
        SendDlgItemMessageW(m_window, IDC_WIZ_TYPE, CBEM_SETIMAGELIST, 0, LPARAM(m_images));
    }
    // A group preset by the sheet wins. A zero preset falls back to the saved default, and to 0
    // (the root entry) when no default was saved.
    DWORD group = m_sheet.PresetGroup();
    if (group == 0 && !m_sheet.ReadDefault(kDefaultGroup, &group))
        group = 0;
    DWORD type = 0;
    // When the saved type matches no entry, FillTypes selects the first entry.
    if (!m_sheet.ReadDefault(kDefaultType, &type))
        type = 0;
    FillGroups(group);
    FillTypes(type);
    return TRUE;
}

void CWelcomePage::FillGroups(uint32_t select) {
    HWND combo = Item(IDC_WIZ_GROUP);
    // The root entry always comes first, with data 0 and no indent, so a selection of 0 or an
    // unknown id lands on index 0.
    AddComboItem(combo, kRootGroupName, kImageRoot, kImageRoot, 0, 0);
    std::vector<GROUPENTRY> groups;
    tablestore::CDataTablePtr table;
    tablestore::CSelectResultPtr rows;
    // If the table cannot be opened, only the root entry is listed. Rows that fail to read are
    // skipped.
    if (m_sheet.Database().GetTable(kGroupsTable, table) && table->SelectAll(rows)) {
        while (rows->MoveNext()) {
            GROUPROW row;
            if (!ReadGroupRow(*rows.Get(), &row))
                continue;
            groups.push_back({row.id, std::wstring(row.name.begin(), row.name.end())});
        }
    }
    // Names are compared without regard to case. Because the sort is stable, groups with equal
    // names keep their table order.
    std::stable_sort(groups.begin(), groups.end(), [](const GROUPENTRY& a, const GROUPENTRY& b) {
        return _wcsicmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (const GROUPENTRY& group : groups) {
        AddComboItem(combo, group.name.c_str(), kImageFolder, kImageFolderOpen, 1, group.id);
    }
    if (!SelectData(combo, select))
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void CWelcomePage::FillTypes(uint32_t select) {
    HWND combo = Item(IDC_WIZ_TYPE);
    // Covers the first to the last type inclusive. The item data is the code itself, which is what
    // SelectedData and SelectData compare.
    for (uint32_t code = kDiskTypeFirst; code <= kDiskTypeLast; ++code) {
        const int image = int(code) + kFirstDiskTypeImage;
        AddComboItem(combo, reinterpret_cast<const wchar_t*>(GetDiskTypeName(code)), image, image,
                     0, code);
    }
    if (!SelectData(combo, select))
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void CWelcomePage::UpdateButtons() {
    const bool ready = GetWindowTextLengthW(Item(IDC_WIZ_SOURCE)) > 0 &&
                       GetWindowTextLengthW(Item(IDC_WIZ_NAME)) > 0;
    // Only PSWIZB_NEXT is ever passed, so Back and Finish stay disabled on this page. Next is
    // enabled only when the source and the name both hold text.
    PropSheet_SetWizButtons(GetParent(m_window), ready ? PSWIZB_NEXT : 0);
}

void CWelcomePage::OnCommand(WORD id, WORD code, HWND) {
    // Typing in either field re-evaluates the Next button.
    if ((id == IDC_WIZ_SOURCE || id == IDC_WIZ_NAME) && code == EN_CHANGE)
        UpdateButtons();
    else if (id == IDC_WIZ_BROWSE && code == BN_CLICKED)
        Browse();
}

void CWelcomePage::Browse() {
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = GetParent(m_window);
    info.pszDisplayName = displayName;
    info.lpszTitle = kBrowseTitle;
    // Only file-system folders can be chosen. A cancel returns null and leaves both fields
    // unchanged.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr)
        return;
    wchar_t path[MAX_PATH] = {};
    SHGetPathFromIDListW(chosen, path);
    const std::wstring name = ShownName(chosen, displayName);
    // Freed only after ShownName has copied the name into its own string.
    CoTaskMemFree(chosen);
    // The name is set before the source. Each change to an edit control's text sends EN_CHANGE, so
    // the buttons are updated through OnCommand.
    SetDlgItemTextW(m_window, IDC_WIZ_NAME, StripDriveTag(name).c_str());
    SetDlgItemTextW(m_window, IDC_WIZ_SOURCE, path);
}

LRESULT CWelcomePage::OnSetActive() {
    // The buttons follow the fields every time the page becomes active, including on a return from
    // a later page.
    CWizardPage::OnSetActive();
    UpdateButtons();
    return 0;
}

LRESULT CWelcomePage::OnWizNext() {
    const std::wstring source = Text(IDC_WIZ_SOURCE);
    const std::wstring problem = CheckSource(source);
    if (!problem.empty()) {
        Refuse(problem.c_str());
        SetFocus(Item(IDC_WIZ_SOURCE));
        // -1 keeps the wizard on this page, so nothing is written to the options until the source
        // passes CheckSource.
        return -1;
    }
    SCANOPTIONS& options = m_sheet.Options();
    // With no selection, the type falls back to 1 and the group to 0, the root. The name and
    // source are then copied element by element into the option strings.
    options.type = SelectedData(Item(IDC_WIZ_TYPE), 1);
    options.group = SelectedData(Item(IDC_WIZ_GROUP), 0);
    const std::wstring name = Text(IDC_WIZ_NAME);
    options.name.assign(name.begin(), name.end());
    options.source.assign(source.begin(), source.end());
    return 0;
}
