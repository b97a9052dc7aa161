/*
 * Checks the catalog database without changing it, appending each finding as a TABLEPROBLEM.
 * CheckDatabase verifies the groups table, then the disks table, then reads the disk rows straight
 * from the records and verifies each catalog's file table, and finally lists rows and .tbl files
 * that do not match. A table already held open in this process is verified through that shared
 * object; any other table is opened on its own without indexes. Progress runs on a 0 to 1000
 * scale: 100 after the groups table, 200 after the disks table, the rest spread over the disks,
 * then 1000.
 */
#include "module/catalog/catalog_check.h"

#include <algorithm>
#include <set>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/file.h"
#include "platform/text.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;
using tablestore::TABLECOLUMN;

namespace {

// Goes through UTF-8 decimal text, so 42 becomes u"42".
std::u16string Number(uint64_t n) { return platform::FromUtf8(std::to_string(n)); }

// Only A to Z are lowered, so name matching ignores case for ASCII letters alone.
std::u16string AsciiLower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

}  // namespace

// A code outside the list yields its decimal number in the text, so the user still sees which
// error occurred.
std::u16string DescribeTableError(uint32_t error) {
    switch (error) {
        case platform::kErrorFileNotFound:
        case platform::kErrorPathNotFound: return u"its files are missing";
        case platform::kErrorAccessDenied: return u"it may not be read or written (permission denied)";
        case platform::kErrorSharingViolation: return u"it is in use by another program";
        case platform::kErrorDiskFull: return u"the disk is full";
        case platform::kErrorFileCorrupt: return u"it is damaged or its indexes are stale";
        case platform::kErrorNotEnoughMemory: return u"there is not enough memory";
        default: return u"it cannot be opened (error " + Number(error) + u")";
    }
}

// Any name other than the two fixed tables gets the file-table layout, including stray or mistyped
// names.
void KnownColumns(const std::u16string& name, const TABLECOLUMN** columns, uint32_t* count) {
    if (name == kGroupsTable) {
        *columns = kGroupColumns;
        *count = uint32_t(std::size(kGroupColumns));
    } else if (name == kDisksTable) {
        *columns = kDiskColumns;
        *count = uint32_t(std::size(kDiskColumns));
    } else {
        *columns = kFileColumns;
        *count = uint32_t(std::size(kFileColumns));
    }
}

bool HasKnownColumns(CDataTable& table, const std::u16string& name) {
    const TABLECOLUMN* known;
    uint32_t count;
    KnownColumns(name, &known, &count);
    // Both the column count and each column in order must match, so a reordered layout counts as
    // different.
    if (table.GetColumnCount() != count) return false;
    for (uint32_t c = 0; c < count; ++c) {
        TABLECOLUMN column;
        if (!table.GetColumn(c, &column) || !tablestore::SameColumn(column, known[c])) return false;
    }
    return true;
}

// Only the .tbl file is probed. The folder must end in a separator, because the name is appended
// directly.
bool TableFilesExist(const std::u16string& folder, const std::u16string& name) {
    return platform::GetFileAttributes((folder + name + u".tbl").c_str()) !=
           platform::kInvalidAttributes;
}

void FindStrayTables(const std::u16string& folder, const std::vector<DISKROW>& disks,
                     std::vector<TABLEPROBLEM>* problems) {
    // Lowercased names of valid rows, matched against the folder listing.
    std::set<std::u16string> named;
    for (const DISKROW& disk : disks) {
        // Such a row is reported, kept out of named and never probed on disk.
        if (!IsValidFileTableName(disk.fileTable)) {
            problems->push_back({disk.fileTable, disk.id, disk.name,
                                 u"the catalog's table name is not a plain file name; "
                                 u"'delete disk " + Number(disk.id) + u"' removes the row"});
            continue;
        }
        named.insert(AsciiLower(disk.fileTable));
        if (!TableFilesExist(folder, disk.fileTable))
            problems->push_back({disk.fileTable, disk.id, disk.name,
                                 u"the catalog has no table (its files are missing); "
                                 u"'delete disk " + Number(disk.id) + u"' removes the row"});
    }
    platform::FolderListing listing;
    platform::FindData entry;
    // The listing wants the folder without its trailing backslash, so folder must not be empty.
    const std::u16string bare = folder.substr(0, folder.size() - 1);
    for (bool more = listing.First(bare, &entry); more; more = listing.Next(&entry)) {
        if (entry.attributes & platform::kAttrDirectory) continue;
        const std::u16string lower = AsciiLower(entry.name);
        // A file named just ".tbl" is skipped, because at least one character must precede the
        // extension.
        if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, u".tbl") != 0) continue;
        // table keeps the file's own case for the message; key is lowercased for matching.
        const std::u16string table = entry.name.substr(0, entry.name.size() - 4);
        const std::u16string key = lower.substr(0, lower.size() - 4);
        if (key == kGroupsTable || key == kDisksTable || named.count(key)) continue;
        problems->push_back({table, 0, u"",
                             u"the table belongs to no catalog (no row of \"data_disks\" names "
                             u"it); remove " + table + u".tbl and " + table +
                                 u".idx from the database folder if it is not wanted"});
    }
}

int CheckDatabase(CCatalogDatabase& database, std::vector<TABLEPROBLEM>* problems,
                  IProgressObserver* observer) {
    const std::u16string folder = database.GetFolder();
    const auto status = [&](const std::u16string& text) {
        if (observer) observer->OnStatusText(text.c_str());
    };
    const auto position = [&](uint32_t at) {
        if (observer) observer->OnProgress(at);
    };
    // Verifies one table; false when its files could not be opened at all.
    const auto verify = [&](const std::u16string& name, uint32_t diskId,
                            const std::u16string& catalog) {
        std::vector<std::u16string> found;
        bool opened;
        bool known = true;
        if (database.Tables().GetRefCount(name) >= 0) {
            // Held open in this process: its own object tells, once its changes are written.
            CDataTablePtr held;
            // When the held table cannot be fetched, opened stays false and the problem is
            // reported below.
            opened = database.GetTable(name, held) != 0;
            if (opened) {
                held->Flush();
                known = HasKnownColumns(*held.Get(), name);
                opened = held->Verify(&found) != 0;
            }
        } else {
            CDataTable table;
            opened = table.Open((folder + name).c_str(), tablestore::kOpenNoIndexes, true) != 0;
            if (opened) {
                known = HasKnownColumns(table, name);
                opened = table.Verify(&found) != 0;
            }
        }
        // The error text reads GetLastError right after the failed call, so no call may come in
        // between.
        if (!opened) {
            problems->push_back(
                {name, diskId, catalog,
                 u"the table cannot be checked: " + DescribeTableError(platform::GetLastError())});
            return false;
        }
        // A column mismatch does not stop the check: Verify's findings are still appended after
        // it.
        if (!known)
            problems->push_back({name, diskId, catalog,
                                 u"the column descriptors differ from the catalog's layout"});
        for (const std::u16string& text : found) problems->push_back({name, diskId, catalog, text});
        return true;
    };

    status(u"Checking group table...");
    // A failure here is recorded but does not stop the check. A failure on the disks table below
    // ends it with 0, because the catalogs cannot be listed.
    verify(kGroupsTable, 0, u"");
    position(100);
    status(u"Checking disk table...");
    if (!verify(kDisksTable, 0, u"")) return 0;
    position(200);

    // The rows are read straight from the records, so that a disk table whose indexes are
    // stale still names its catalogs.
    std::vector<DISKROW> disks;
    {
        CDataTable table;
        CSelectResultPtr rows;
        // The table is reopened on its own without indexes, even when verify used the held object.
        if (!table.Open((folder + kDisksTable).c_str(), tablestore::kOpenNoIndexes, true) ||
            !table.SelectReadable(rows)) {
            problems->push_back({kDisksTable, 0, u"",
                                 u"the catalogs cannot be listed: " +
                                     DescribeTableError(platform::GetLastError())});
            return 0;
        }
        while (rows->MoveNext()) {
            DISKROW disk;
            // Rows that ReadDiskRow rejects are skipped without a problem.
            if (ReadDiskRow(*rows.Get(), &disk)) disks.push_back(disk);
        }
    }
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const DISKROW& disk = disks[i];
        status(u"Checking " + disk.name + u"...");
        // Catalogs with bad names or missing files are skipped here; FindStrayTables reports them.
        if (IsValidFileTableName(disk.fileTable) && TableFilesExist(folder, disk.fileTable))
            verify(disk.fileTable, disk.id, disk.name);
        // The 64-bit product keeps (i + 1) * 800 from overflowing. For example, with 4 disks the
        // first step gives 200 + 1 * 800 / 4 = 400 and the last reaches 1000. Inside the loop
        // size() is at least 1, so the division cannot be by zero.
        position(200 + uint32_t(uint64_t(i + 1) * 800 / disks.size()));
    }
    // Runs even when there are no disks, so stray .tbl files are still reported.
    FindStrayTables(folder, disks, problems);
    position(1000);
    return 1;
}
