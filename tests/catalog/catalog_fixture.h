// Builds small catalog databases for tests, straight through the table store.
#pragma once

#include <cstdint>
#include <string>

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "tests/catalog/temp_folder.h"

// A database in a temporary folder, made the module-wide database's folder and created empty.
class CCatalogFixture {
public:
    CCatalogFixture();
    ~CCatalogFixture();

    const std::u16string& Path() const { return m_temp.Path(); }  // the database path
    std::u16string TablesFolder() const { return Path() + u"\\Ferranes\\"; }

    // New rows; each returns the new id (0 on failure).
    uint32_t AddGroup(const std::u16string& name);
    // fileTable receives the new disk's file table name (created empty).
    uint32_t AddDisk(const std::u16string& name, uint32_t group, uint32_t type = kDiskHard,
                     uint64_t date = 0, std::u16string* fileTable = nullptr);
    // An item with an explicit id; folder is derived from the item type.
    bool AddItem(const std::u16string& fileTable, uint32_t id, uint32_t parentId, uint8_t type,
                 const std::u16string& name, uint64_t size = 0);

    // Appends a record to the table behind the .idx file's back and leaves it unflushed, as a
    // crash after a write would: the .tbl header stamp moves on, the index sections go stale.
    bool MakeIndexesStale(const std::u16string& table);

private:
    CTempFolder m_temp;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::u16string& path);
bool FileExists(const std::u16string& path);
