// CRootFolder: the module's root node, "Vezu Darus". Its children are every group, then every
// catalog that belongs to no group, each run sorted by name without regard to case under the
// user's locale.
#include <algorithm>
#include <new>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/catalog/win/catalog_commands.h"
#include "module/catalog/catalog_operations.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/ui/folder_base.h"
#include "module/ui/icon_table.h"
#include "platform/text.h"

namespace ferrane {

namespace {

// This name is returned when the item is null, which stands for the root itself.
constexpr char16_t kRootName[] = u"Vezu Darus";
constexpr wchar_t kNewCatalogMenuText[] = L"&New Vezu Daru...";
constexpr wchar_t kCreateGroupMenuText[] = L"&Create Group";

// One child of the root, holding the database id and the name used for sorting.
struct ROOTCHILD {
    std::u16string name;
    uint32_t id = 0;
    uint8_t kind = 0;  // kItemKindGroup or kItemKindCatalog
};

class CRootFolder : public CFolderBase {
public:
    // A null item names the root. Otherwise the element's kind decides whether the group row or
    // the disk row supplies the name, and the text then goes through DisplayLabel. Any other kind
    // fails.
    STDMETHODIMP GetDisplayName(DCITEMID* item, LPWSTR* name) override {
        if (name == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            if (item == nullptr)
                return ReturnName(kRootName, name);
            FOLDERELEMENT element;
            if (!ReadElement(item, &element))
                return E_FAIL;
            std::u16string text;
            if (element.kind == kItemKindGroup) {
                GROUPROW row;
                if (!ReadGroupRow(TheCatalogDatabase(), element.id, &row))
                    return E_FAIL;
                text = row.name;
            } else if (element.kind == kItemKindCatalog) {
                DISKROW row;
                if (!ReadDiskRow(TheCatalogDatabase(), element.id, &row))
                    return E_FAIL;
                text = row.name;
            } else {
                return E_FAIL;
            }
            return ReturnName(DisplayLabel(text), name);
        });
    }

    STDMETHODIMP GetAttributes(DCITEMID* item, DWORD* flags) override {
        if (flags == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            // The incoming flags are also the question: the kFolderHasSubfolders bit asks whether
            // subfolders should be checked. When it is clear, no table is read.
            const bool asked = (*flags & kFolderHasSubfolders) != 0;
            if (item == nullptr) {
                // Neither renamed nor deleted, and the host keeps the order given here.
                if (!asked) {
                    *flags = 0;
                    return S_OK;
                }
                // For the root, answering means building the full child list, and that list is
                // then kept for enumeration.
                if (!BuildChildren())
                    return E_FAIL;
                *flags = m_children.empty() ? DWORD(0) : DWORD(kFolderHasSubfolders);
                return S_OK;
            }
            FOLDERELEMENT element;
            if (!ReadElement(item, &element))
                return E_FAIL;
            if (element.kind == kItemKindCatalog) {
                *flags = asked ? kFolderAllBits : kFolderNoSubfolders;
                return S_OK;
            }
            if (element.kind != kItemKindGroup)
                return E_FAIL;
            if (!asked) {
                *flags = kFolderNoSubfolders;
                return S_OK;
            }
            bool hasDisks = false;
            // A group has subfolders only if at least one disk row names it as its group.
            if (!GroupHasDisks(element.id, &hasDisks))
                return E_FAIL;
            *flags = hasDisks ? kFolderAllBits : kFolderNoSubfolders;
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
                closedIcon = openIcon = GetTableIcon(kIconRoot);
            } else {
                FOLDERELEMENT element;
                if (!ReadElement(item, &element))
                    return E_FAIL;
                if (element.kind == kItemKindGroup) {
                    closedIcon = GetTableIcon(kIconFolderClosed);
                    openIcon = GetTableIcon(kIconFolderOpen);
                } else if (element.kind == kItemKindCatalog) {
                    DISKROW row;
                    if (!ReadDiskRow(TheCatalogDatabase(), element.id, &row))
                        return E_FAIL;
                    closedIcon = openIcon = GetDiskTypeIcon(row.type);
                } else {
                    return E_FAIL;
                }
            }
            // Nothing is written to the outputs unless both icons exist. A disk type outside the
            // table yields null here and makes the call fail.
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
            // The list is built on the first call. Running past its end returns E_FAIL, which ends
            // the enumeration.
            if (!BuildChildren() || m_position >= m_children.size())
                return E_FAIL;
            const ROOTCHILD& child = m_children[m_position];
            *item = child.kind == kItemKindGroup ? NewGroupElement(child.id)
                                                 : NewCatalogElement(child.id);
            if (*item == nullptr)
                return E_FAIL;
            // The position advances only after the element was made, so a failed allocation
            // returns the same child on the next call.
            ++m_position;
            return S_OK;
        });
    }

    STDMETHODIMP EnumReset() override {
        // Only the position resets. The child list stays as built, so a reset enumeration shows
        // the same snapshot even if the database has changed.
        m_position = 0;
        return S_OK;
    }

    STDMETHODIMP FillNewMenu(IVornicMenu* menu, DWORD reserved) override {
        if (menu == nullptr || reserved != 0)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            // A null strip is passed through as it is.
            HIMAGELIST strip = CommandImages();
            // If the second append fails, the whole call fails even though the first item is
            // already in the menu.
            if (FAILED(menu->AppendItem(kNewCatalogMenuText, 0, kCmdNewCatalog, strip, 2, 3)))
                return E_FAIL;
            if (FAILED(menu->AppendItem(kCreateGroupMenuText, 0, kCmdCreateGroup, strip, 0, 1)))
                return E_FAIL;
            return S_OK;
        });
    }

    STDMETHODIMP InvokeCommand(UINT command, IVornicBrowser* browser) override {
        return Guard([&]() -> HRESULT {
            if (command == kCmdCreateGroup) {
                if (browser != nullptr)
                    return CreateGroupCommand(browser);
                // Without a browser there is nothing to prompt through, so a group with an empty
                // name is created directly.
                return CreateGroup(u"", nullptr, nullptr) ? S_OK : E_FAIL;
            }
            if (command == kCmdNewCatalog)
                return RunNewCatalogWizard(browser, 0, GetTableIcon);
            return E_FAIL;
        });
    }

    // The root itself can never be dragged; the output is cleared so the caller is not left
    // holding a stale handle.
    STDMETHODIMP GetDragData(HGLOBAL* data) override {
        if (data != nullptr)
            *data = nullptr;
        return E_FAIL;
    }

    STDMETHODIMP DragEnter(HGLOBAL data, DWORD, DWORD* effect) override {
        return DragEnterCatalogs(data, 0, effect);
    }

    STDMETHODIMP DragOver(HGLOBAL data, DWORD keyState, DWORD* effect) override {
        // The effect is recomputed from scratch on every move, using the same rules as on entry.
        return DragEnter(data, keyState, effect);
    }

    STDMETHODIMP Drop(IVornicBrowser* browser, HGLOBAL data, DWORD effect) override {
        // This passes the same 0 as DragEnterCatalogs, so drops land among the ungrouped catalogs.
        return DropCatalogs(browser, data, effect, 0);
    }

private:
    bool GroupHasDisks(uint32_t groupId, bool* hasDisks) {
        // The disks table is opened on first use and kept in m_disks for later calls.
        if (!m_disks && !TheCatalogDatabase().GetTable(kDisksTable, m_disks))
            return false;
        uint32_t count = 0;
        // This counts the disk rows whose group column equals groupId.
        if (!m_disks->Count(kColGroup, &groupId, &count, nullptr, nullptr, 1))
            return false;
        *hasDisks = count > 0;
        return true;
    }

    // Reads the child list once per object.
    bool BuildChildren() {
        if (m_built)
            return true;
        if (!m_groups && !TheCatalogDatabase().GetTable(kGroupsTable, m_groups))
            return false;
        if (!m_disks && !TheCatalogDatabase().GetTable(kDisksTable, m_disks))
            return false;
        // Groups and catalogs are gathered apart so each run can be sorted on its own before
        // groups are placed first.
        std::vector<ROOTCHILD> groups, disks;
        tablestore::CSelectResultPtr rows;
        if (!m_groups->SelectAll(rows))
            return false;
        while (rows->MoveNext()) {
            ROOTCHILD child;
            child.kind = kItemKindGroup;
            if (!GetRowU32(*rows.Get(), kColId, &child.id) ||
                !GetRowText(*rows.Get(), kColName, &child.name))
                continue;
            groups.push_back(std::move(child));
        }
        // Catalogs whose group column is 0 are the ones that belong to no group and so sit
        // directly under the root.
        const uint32_t noGroup = 0;
        if (!m_disks->Select(kColGroup, &noGroup, rows))
            return false;
        while (rows->MoveNext()) {
            ROOTCHILD child;
            child.kind = kItemKindCatalog;
            if (!GetRowU32(*rows.Get(), kColId, &child.id) ||
                !GetRowText(*rows.Get(), kColName, &child.name))
                continue;
            disks.push_back(std::move(child));
        }
        const auto byName = [](const ROOTCHILD& a, const ROOTCHILD& b) {
            return platform::CompareNoCase(a.name, b.name) < 0;
        };
        // A stable sort keeps database order for names that compare equal without regard to case.
        std::stable_sort(groups.begin(), groups.end(), byName);
        std::stable_sort(disks.begin(), disks.end(), byName);
        m_children = std::move(groups);
        m_children.insert(m_children.end(), std::make_move_iterator(disks.begin()),
                          std::make_move_iterator(disks.end()));
        // The flag is set only when every step succeeded. After a failure the partial lists are
        // dropped, and the next call reads the tables again.
        m_built = true;
        return true;
    }

    // Both tables are opened lazily; GroupHasDisks and BuildChildren share the disks table.
    tablestore::CDataTablePtr m_groups;
    tablestore::CDataTablePtr m_disks;
    // Index order here is enumeration order, with all groups first and then all ungrouped
    // catalogs.
    std::vector<ROOTCHILD> m_children;
    bool m_built = false;
    // This is the next child EnumNext returns.
    size_t m_position = 0;
};

}  // namespace

IVornicFolder* NewRootFolder() {
    // Returns null instead of throwing when memory runs out.
    return new (std::nothrow) CRootFolder();
}

}  // namespace ferrane
