// CDiskFolder: one catalog (item id 0) or one folder, archive or archive folder inside it. Its
// children are the sub-folders of that place in the order of the "p_id" index; files are
// never children.
#include <new>

#include "contract/drag_global.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_types.h"
#include "module/catalog/schema.h"
#include "module/ui/folder_base.h"
#include "module/ui/icon_table.h"

namespace ferrane {

namespace {

// The value the folder column must equal for a row to count as a sub-folder; it is passed by
// address because Count and Select take a pointer to the match value.
constexpr uint8_t kIsFolder = 1;

class CDiskFolder : public CFolderBase {
public:
    // Item id 0 stands for the catalog itself. The disk row and the file table are fetched only
    // when first needed and then kept for the object's life.
    CDiskFolder(uint32_t diskId, uint32_t itemId) : m_diskId(diskId), m_itemId(itemId) {}

    STDMETHODIMP GetDisplayName(DCITEMID* item, LPWSTR* name) override {
        if (name == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            // With no item the folder answers for itself; otherwise the item must be a folder
            // element of this same disk, or the call fails.
            uint32_t itemId = m_itemId;
            if (item != nullptr && !ReadChild(item, &itemId))
                return E_FAIL;
            if (itemId == 0) {
                if (!ReadDisk())
                    return E_FAIL;
                // At catalog level the name comes from the disk row; deeper down it comes from the
                // item's row in the disk's own file table.
                return ReturnName(DisplayLabel(m_disk.name), name);
            }
            ITEMROW row;
            if (!OpenFiles() || !ReadItemRow(*m_files.Get(), itemId, &row))
                return E_FAIL;
            return ReturnName(DisplayLabel(row.name), name);
        });
    }

    STDMETHODIMP GetAttributes(DCITEMID* item, DWORD* flags) override {
        if (flags == nullptr)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            uint32_t itemId = m_itemId;
            if (item != nullptr && !ReadChild(item, &itemId))
                return E_FAIL;
            // The incoming flags are read as a question. Only when kFolderHasSubfolders is set on
            // entry is the table consulted; otherwise the answer is kFolderNoSubfolders with no
            // database access.
            if ((*flags & kFolderHasSubfolders) == 0) {
                *flags = kFolderNoSubfolders;
                return S_OK;
            }
            uint32_t count = 0;
            // Counts rows whose parent id is the item and whose folder column equals kIsFolder.
            // Any nonzero count means at least one sub-folder, so every bit is reported.
            if (!OpenFiles() ||
                !m_files->Count(kColParentId, &itemId, &count, kColFolder, &kIsFolder, 1))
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
            uint32_t itemId = m_itemId;
            if (item != nullptr && !ReadChild(item, &itemId))
                return E_FAIL;
            HICON closedIcon = nullptr, openIcon = nullptr;
            if (itemId == 0) {
                if (!ReadDisk())
                    return E_FAIL;
                // A catalog shows its disk-type icon in both states, and so does an archive with
                // its archive icon. Other items get the closed/open folder pair.
                closedIcon = openIcon = GetDiskTypeIcon(m_disk.type);
            } else {
                ITEMROW row;
                if (!OpenFiles() || !ReadItemRow(*m_files.Get(), itemId, &row))
                    return E_FAIL;
                if (row.type == kItemArchive) {
                    closedIcon = openIcon = GetTableIcon(kIconArchiveItem);
                } else {
                    closedIcon = GetTableIcon(kIconFolderClosed);
                    openIcon = GetTableIcon(kIconFolderOpen);
                }
            }
            // If either lookup gives no icon, the call fails and neither out-pointer is written.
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
            // The child selection is made on the first EnumNext and kept in m_children. Later
            // calls continue the same cursor, and EnumReset rewinds it rather than selecting
            // again.
            if (!m_children) {
                if (!OpenFiles() ||
                    !m_files->Select(kColParentId, &m_itemId, m_children, kColFolder, &kIsFolder))
                    return E_FAIL;
            }
            while (m_children->MoveNext()) {
                uint32_t id = 0;
                // A row whose id cannot be read is skipped and does not end the enumeration.
                if (!GetRowU32(*m_children.Get(), kColId, &id))
                    continue;
                *item = NewFolderElement(id, m_diskId);
                return *item != nullptr ? S_OK : E_FAIL;
            }
            // Running out of children gives E_FAIL, the same code as a failure.
            return E_FAIL;
        });
    }

    STDMETHODIMP EnumReset() override {
        // Before the first EnumNext there is no selection to rewind, and that first call starts
        // from the beginning anyway.
        if (m_children)
            m_children->Reset();
        return S_OK;
    }

    STDMETHODIMP FillNewMenu(IVornicMenu*, DWORD) override { return E_FAIL; }
    STDMETHODIMP InvokeCommand(UINT, IVornicBrowser*) override { return E_FAIL; }

    STDMETHODIMP GetDragData(HGLOBAL* data) override {
        if (data == nullptr)
            return E_FAIL;
        *data = nullptr;
        // Only a whole catalog moves; a folder inside it cannot leave its catalog.
        if (m_itemId != 0)
            return E_FAIL;
        return Guard([&]() -> HRESULT {
            if (!ReadDisk())
                return E_FAIL;
            // One catalog entry carries the disk and the group it is in, taken from the disk row.
            // AcceptsDragBlock compares that group with the target's, so a drop back into the same
            // group is refused.
            DRAGENTRY entry;
            entry.kind = kDragKindCatalog;
            entry.diskId = m_diskId;
            entry.groupId = m_disk.group;
            entry.rowIndex = 0;
            *data = NewDragData(kFerraneClassIdBytes, {entry});
            return *data != nullptr ? S_OK : E_FAIL;
        });
    }

    // A disk folder never takes a drop: the effect is cleared and the call fails.
    STDMETHODIMP DragEnter(HGLOBAL, DWORD, DWORD* effect) override {
        if (effect != nullptr)
            *effect = 0;
        return E_FAIL;
    }
    STDMETHODIMP DragOver(HGLOBAL, DWORD, DWORD* effect) override {
        if (effect != nullptr)
            *effect = 0;
        return E_FAIL;
    }
    STDMETHODIMP Drop(IVornicBrowser*, HGLOBAL, DWORD) override { return E_FAIL; }

private:
    // The item id of a child element of this catalog.
    bool ReadChild(const DCITEMID* item, uint32_t* itemId) const {
        // Only folder elements of this disk are children. A catalog element is refused here, so
        // item id 0 is reached only through the folder's own m_itemId.
        FOLDERELEMENT element;
        if (!ReadElement(item, &element) || element.kind != kItemKindFolder ||
            element.diskId != m_diskId)
            return false;
        *itemId = element.id;
        return true;
    }

    bool ReadDisk() {
        // A successful read is cached in m_disk. A failed one is not, so the next call tries
        // again.
        if (m_diskRead)
            return true;
        if (!ReadDiskRow(TheCatalogDatabase(), m_diskId, &m_disk))
            return false;
        m_diskRead = true;
        return true;
    }

    bool OpenFiles() {
        if (m_files)
            return true;
        // The file table's name comes from the disk row and must pass IsValidFileTableName before
        // it is opened.
        if (!ReadDisk() || !IsValidFileTableName(m_disk.fileTable))
            return false;
        // On failure m_files stays empty, so the next call retries the open.
        return TheCatalogDatabase().GetTable(m_disk.fileTable, m_files) != 0;
    }

    uint32_t m_diskId;
    uint32_t m_itemId;
    // Meaningful only once m_diskRead is true.
    DISKROW m_disk;
    bool m_diskRead = false;
    tablestore::CDataTablePtr m_files;
    tablestore::CSelectResultPtr m_children;
};

}  // namespace

IVornicFolder* NewDiskFolder(uint32_t diskId, uint32_t itemId) {
    // Null when memory is short; otherwise the new object holds the single reference ComObject
    // starts with.
    return new (std::nothrow) CDiskFolder(diskId, itemId);
}

}  // namespace ferrane
