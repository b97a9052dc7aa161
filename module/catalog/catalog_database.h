// The catalog module's database: its folder, its one table manager, and the operations that
// create, check and repair it.
//
// Module-wide state lives in one CCatalogDatabase (TheCatalogDatabase()), made when the module
// loads; at that moment the C library locale becomes the user's default, since text order in
// the table store and the thousands separator of sizes depend on it. Tests may make their own
// instances.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "module/catalog/catalog_check.h"
#include "module/catalog/progress_observer.h"
#include "module/tablestore/table_manager.h"

// Database states reported by GetState.
enum : uint32_t {
    kStateSound = 0,        // both fixed tables open
    kStateOneMissing = 1,   // "data_groups" or "data_disks" cannot be opened
    kStateBothMissing = 2,  // neither can
    kStateUnchecked = 3,    // no check has run yet
};

class CCatalogDatabase {
public:
    CCatalogDatabase();
    CCatalogDatabase(const CCatalogDatabase&) = delete;
    CCatalogDatabase& operator=(const CCatalogDatabase&) = delete;
    virtual ~CCatalogDatabase();

    // The folder of the tables becomes path + "\Ferranes\" (a path ending in a backslash gives
    // two, which the file system reads as one). Opens, closes and checks nothing.
    void SetDatabaseFolder(const std::u16string& path);
    // The folder of the tables, ending in a backslash.
    std::u16string GetFolder() const;

    tablestore::CTableManager& Tables() { return m_tables; }
    // Opens a table of the database folder through the manager; nonzero on success.
    int GetTable(const std::u16string& name, tablestore::CDataTablePtr& holder);

    // With allowCached and a state already computed, returns it unchanged; otherwise checks
    // which fixed tables open (their files and .tbl headers, not their indexes) and keeps the
    // answer.
    uint32_t GetState(bool allowCached);

    // Removes the database folder with everything in it, creates it again (missing parents
    // first) and creates empty "data_disks" and "data_groups". Nonzero when both were created;
    // fails when a table of the folder is held open.
    int CreateOrClean();

    // Checks every table and rebuilds the indexes of those whose indexes cannot be loaded (or
    // whose files the manager cannot open). Progress goes to observer (may be null): status
    // texts, and positions 100 after the groups, 200 after the disk table, then up to 1000
    // over the file tables. Nonzero when the checks ran to the end. Every table it could not
    // make usable, and every "data_disks" row without a table or table without a row, is
    // appended to unrepaired (may be null) with what is wrong.
    int CheckAndRepair(IProgressObserver* observer,
                       std::vector<TABLEPROBLEM>* unrepaired = nullptr);

    // Read-only use (a database on a CD or a share the user may not write): tables opened
    // from now on are opened for reading only, sharing writing with other programs, and every
    // write to them fails. Set before the first table is opened.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;

private:
    // Makes one table usable: its column descriptors as the catalog knows them, then the whole
    // table verified and, when anything is wrong, its indexes and count rebuilt (in place for a
    // table the manager opens, in a private object for one it cannot) and verified again.
    // Nonzero when the table is usable and verifies clean.
    // Problems that remain are appended to unrepaired (may be null) under the table's name,
    // disk id and catalog name.
    int CheckTable(const std::u16string& name, uint32_t diskId, const std::u16string& catalog,
                   std::vector<TABLEPROBLEM>* unrepaired);

    mutable std::mutex m_lock;  // guards m_folder and m_state
    std::u16string m_folder;
    uint32_t m_state = kStateUnchecked;
    bool m_readOnly = false;
    tablestore::CTableManager m_tables;
};

// The module-wide database.
CCatalogDatabase& TheCatalogDatabase();
