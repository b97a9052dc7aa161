// The process-wide registry of open tables: one open CDataTable per table name, shared by
// counted holders, flushed and closed when the last holder lets go.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "module/tablestore/data_table.h"

namespace tablestore {

class CTableManager;

// One registry entry.
struct TMDATATABLE {
    std::u16string name;  // as the first requester gave it, without folder and extension
    CDataTable* table = nullptr;
    int32_t refCount = 0;
};

// Holds one reference to a table of a manager; gives it back when destroyed.
class CDataTablePtr {
public:
    CDataTablePtr() = default;
    CDataTablePtr(const CDataTablePtr&) = delete;
    CDataTablePtr& operator=(const CDataTablePtr&) = delete;
    virtual ~CDataTablePtr() { Release(); }

    // Releases what the holder held, then records the manager and the name.
    void Attach(CTableManager* manager, const std::u16string& name);
    // Gives the reference back (when there is one) and empties the holder.
    void Release();

    CDataTable* Get() const { return m_table; }
    CDataTable* operator->() const { return m_table; }
    explicit operator bool() const { return m_table != nullptr; }
    const std::u16string& GetName() const { return m_name; }

private:
    friend class CTableManager;
    std::u16string m_name;
    CTableManager* m_manager = nullptr;
    CDataTable* m_table = nullptr;
};

class CTableManager {
public:
    CTableManager() = default;
    CTableManager(const CTableManager&) = delete;
    CTableManager& operator=(const CTableManager&) = delete;
    virtual ~CTableManager();

    // folder ends in a backslash. Nonzero when the holder now refers to the open table; the
    // table is opened in mode 1 on its first request. Names compare exactly.
    int GetTable(const std::u16string& folder, const std::u16string& name, CDataTablePtr& holder);
    // Drops one reference; the last one flushes, closes and forgets the table.
    int ReleaseTable(const std::u16string& name);
    // Flushes, closes and forgets every table, holders notwithstanding.
    void CloseAll();
    // Deletes the two files of folder + name without looking at the registry; always nonzero.
    int DeleteTable(const std::u16string& folder, const std::u16string& name);

    // Number of holders of a registered name, -1 when it is not registered (for checks).
    int32_t GetRefCount(const std::u16string& name);

    // Tables opened from now on are opened for reading only (sharing writing with others).
    void SetReadOnly(bool readOnly);

private:
    bool m_readOnly = false;
    std::vector<TMDATATABLE> m_tables;
    std::mutex m_mutex;
};

}  // namespace tablestore
