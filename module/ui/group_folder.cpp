// CGroupFolder: one group; its children are the group's catalogs in the order of the group
// index of "data_disks".
#include <new>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/ui/folder_base.h"
#include "module/ui/icon_table.h"

namespace ferrane {

namespace {

// The ampersand marks the menu item's access key.
constexpr wchar_t kNewCatalogMenuText[] = L"&New Vezu Daru...";

class CGroupFolder : public CFolderBase {
public:
    explicit CGroupFolder(uint32_t groupId) : m_groupId(groupId) {}

    STDMETHODIMP GetDisplayName(DCITEMID* item, LPWSTR* name) override {
        if (name == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            // With no item the group names itself from its group row. A child must be a catalog
            // element and takes its name from its disk row.
            if (item == nullptr) {
                GROUPROW row;
                if (!ReadGroupRow(TheCatalogDatabase(), m_groupId, &row))
                    return E_FAIL;
                return ReturnName(DisplayLabel(row.name), name);
            }
            FOLDERELEMENT element;
            if (!ReadElement(item, &element) || element.kind != kItemKindCatalog)
                return E_FAIL;
            DISKROW row;
            if (!ReadDiskRow(TheCatalogDatabase(), element.id, &row))
                return E_FAIL;
            return ReturnName(DisplayLabel(row.name), name);
        });
    }

    STDMETHODIMP GetAttributes(DCITEMID* item, DWORD* flags) override {
        if (flags == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            // As in the disk folder, the incoming bit is a question. Without it no table is
            // opened.
            const bool asked = (*flags & kFolderHasSubfolders) != 0;
            if (item != nullptr) {
                FOLDERELEMENT element;
                if (!ReadElement(item, &element) || element.kind != kItemKindCatalog)
                    return E_FAIL;
                *flags = asked ? kFolderAllBits : kFolderNoSubfolders;
                return S_OK;
            }
            if (!asked) {
                *flags = kFolderNoSubfolders;
                return S_OK;
            }
            if (!OpenDisks())
                return E_FAIL;
            uint32_t count = 0;
            // Counts rows of the disks table whose group column equals this group, with no second
            // filter.
            if (!m_disks->Count(kColGroup, &m_groupId, &count, nullptr, nullptr, 1))
                return E_FAIL;
            *flags = count > 0 ? kFolderAllBits : kFolderNoSubfolders;
            return S_OK;
        });
    }

    STDMETHODIMP GetIcons(DCITEMID* item, HICON* normal, HICON* open,
                          BOOL* callerDestroys) override {
        if (normal == nullptr || open == nullptr || callerDestroys == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            *callerDestroys = FALSE;
            HICON closedIcon = nullptr, openIcon = nullptr;
            if (item == nullptr) {
                // The group itself uses the closed/open folder pair. A child catalog uses its
                // disk-type icon for both states.
                closedIcon = GetTableIcon(kIconFolderClosed);
                openIcon = GetTableIcon(kIconFolderOpen);
            } else {
                FOLDERELEMENT element;
                if (!ReadElement(item, &element) || element.kind != kItemKindCatalog)
                    return E_FAIL;
                DISKROW row;
                if (!ReadDiskRow(TheCatalogDatabase(), element.id, &row))
                    return E_FAIL;
                closedIcon = openIcon = GetDiskTypeIcon(row.type);
            }
            if (closedIcon == nullptr || openIcon == nullptr)
                return E_FAIL;
            *normal = closedIcon;
            *open = openIcon;
            return S_OK;
        });
    }

    STDMETHODIMP EnumNext(DCITEMID** item) override {
        if (item == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            *item = nullptr;
            if (!m_children) {
                // The selection by group column is made once and kept. EnumReset rewinds it and
                // later calls continue it.
                if (!OpenDisks() || !m_disks->Select(kColGroup, &m_groupId, m_children))
                    return E_FAIL;
            }
            while (m_children->MoveNext()) {
                uint32_t id = 0;
                // A row whose id cannot be read is skipped rather than ending the enumeration.
                if (!GetRowU32(*m_children.Get(), kColId, &id))
                    continue;
                *item = NewCatalogElement(id);
                return *item != nullptr ? S_OK : E_FAIL;
            }
            // The end of the catalogs is reported as E_FAIL, like a failure.
            return E_FAIL;
        });
    }

    STDMETHODIMP EnumReset() override {
        if (m_children)
            m_children->Reset();
        return S_OK;
    }

    STDMETHODIMP FillNewMenu(IVornicMenu* menu, DWORD reserved) override {
        // Any nonzero reserved value is refused.
        if (menu == nullptr || reserved != 0)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            return menu->AppendItem(kNewCatalogMenuText, 0, kCmdNewCatalog, CommandImages(), 2, 3);
        });
    }

    STDMETHODIMP InvokeCommand(UINT command, IVornicBrowser* browser) override {
        // The new catalog goes into this group; groups create no groups.
        if (command != kCmdNewCatalog)
            return E_FAIL;
        // The wizard gets the browser, this group as the new catalog's home, and GetTableIcon to
        // look up its icons.
        return Guard([&] { return RunNewCatalogWizard(browser, m_groupId, GetTableIcon); });
    }

    STDMETHODIMP GetDragData(HGLOBAL* data) override {
        if (data != nullptr)
            *data = nullptr;
        // Groups cannot be dragged, which matches AcceptsDragBlock refusing entries whose kind's
        // low byte is 0.
        return E_FAIL;
    }

    STDMETHODIMP DragEnter(HGLOBAL data, DWORD, DWORD* effect) override {
        return DragEnterCatalogs(data, m_groupId, effect);
    }

    STDMETHODIMP DragOver(HGLOBAL data, DWORD keyState, DWORD* effect) override {
        // DragOver repeats the full check on each call, locking and reading the block every time.
        return DragEnter(data, keyState, effect);
    }

    STDMETHODIMP Drop(IVornicBrowser* browser, HGLOBAL data, DWORD effect) override {
        return DropCatalogs(browser, data, effect, m_groupId);
    }

private:
    // The short-circuit skips GetTable once the table is held. A failed open leaves m_disks empty,
    // so the next call retries.
    bool OpenDisks() { return m_disks || TheCatalogDatabase().GetTable(kDisksTable, m_disks); }

    uint32_t m_groupId;
    tablestore::CDataTablePtr m_disks;
    tablestore::CSelectResultPtr m_children;
};

}  // namespace

IVornicFolder* NewGroupFolder(uint32_t groupId) {
    // Null when memory is short; otherwise the new object holds the single reference ComObject
    // starts with.
    return new (std::nothrow) CGroupFolder(groupId);
}

}  // namespace ferrane
