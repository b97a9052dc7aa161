/*
 * Keeps a mutex-guarded list of open tables keyed by exact name, each with a holder count.
 * GetTable finds or opens a table and points a CDataTablePtr at it. ReleaseTable decrements the
 * count and, at zero, flushes, closes and deletes the table.
 */
#include "module/tablestore/table_manager.h"

namespace tablestore {

void CDataTablePtr::Attach(CTableManager* manager, const std::u16string& name) {
    Release();
    m_manager = manager;
    m_name = name;
}

void CDataTablePtr::Release() {
    // Only a holder that got a table through GetTable gives a reference back; one set by Attach
    // alone holds a name but no table.
    if (m_manager != nullptr && m_table != nullptr) m_manager->ReleaseTable(m_name);
    m_manager = nullptr;
    m_table = nullptr;
}

CTableManager::~CTableManager() { CloseAll(); }

int CTableManager::GetTable(const std::u16string& folder, const std::u16string& name,
                            CDataTablePtr& holder) {
    // The old contents are saved before locking because ReleaseTable takes the same non-recursive
    // mutex, and calling it inside the lock would deadlock. Re-getting the name already held keeps
    // the table open by this order: its count goes from 1 to 2 here, then back to 1 below.
    CTableManager* previousManager = holder.m_manager;
    CDataTable* previousTable = holder.m_table;
    const std::u16string previousName = holder.m_name;
    {
        std::lock_guard lock(m_mutex);
        CDataTable* table = nullptr;
        for (TMDATATABLE& entry : m_tables) {
            if (entry.name == name && entry.table != nullptr) {
                ++entry.refCount;
                table = entry.table;
                break;
            }
        }
        if (table == nullptr) {
            auto opened = std::make_unique<CDataTable>();
            // On failure the new object is destroyed on return and the holder keeps what it had.
            if (!opened->Open((folder + name).c_str(), kOpenLoadOnUse, m_readOnly)) return 0;
            table = opened.release();
            m_tables.push_back({name, table, 1});
        }
        holder.m_manager = this;
        holder.m_name = name;
        holder.m_table = table;
    }
    // What the holder held before is given back once this registry is unlocked.
    if (previousManager != nullptr && previousTable != nullptr)
        previousManager->ReleaseTable(previousName);
    return 1;
}

int CTableManager::ReleaseTable(const std::u16string& name) {
    CDataTable* closing = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_tables.begin();
        while (it != m_tables.end() && !(it->name == name && it->table != nullptr)) ++it;
        if (it == m_tables.end()) return 0;
        if (--it->refCount > 0) return 1;
        closing = it->table;
        m_tables.erase(it);
        // Flushed and closed while the registry is locked, so that a new request for the same
        // name opens the files only after they are free.
        closing->FlushAndClose();
    }
    // Deleted after unlocking, once its entry is gone and its files are closed.
    delete closing;
    return 1;
}

void CTableManager::CloseAll() {
    std::lock_guard lock(m_mutex);
    for (TMDATATABLE& entry : m_tables) {
        if (entry.table != nullptr) {
            entry.table->FlushAndClose();
            delete entry.table;
        }
    }
    m_tables.clear();
}

int CTableManager::DeleteTable(const std::u16string& folder, const std::u16string& name) {
    CDataTable::DeleteFiles((folder + name).c_str());
    return 1;
}

void CTableManager::SetReadOnly(bool readOnly) {
    std::lock_guard lock(m_mutex);
    m_readOnly = readOnly;
}

int32_t CTableManager::GetRefCount(const std::u16string& name) {
    std::lock_guard lock(m_mutex);
    for (const TMDATATABLE& entry : m_tables)
        if (entry.name == name && entry.table != nullptr) return entry.refCount;
    return -1;
}

}  // namespace tablestore
