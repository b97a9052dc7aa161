/*
 * Checks the catalog item functions against a small fixture database: BuildItemId's byte lists for
 * each object kind, GetObjectName and GetItemPath, GetParentId and IsFileItem, and failure on a
 * parent loop. Expected lists are assembled from hand-written byte vectors by Root, Group, Disk,
 * Folder and List. Take makes a copy of each returned list before freeing it, and that copy is
 * what gets compared. Each test gets a fresh CCatalogFixture, so ids start at 1, and the SetUp
 * assertions pin them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/catalog/catalog_items.h"
#include "module/tablestore/data_table.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"

using tablestore::CDataTablePtr;

namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// Item bytes, written out by hand from the documented layouts.
std::vector<uint8_t> Root() {
    // In each helper the first byte equals the vector's own length; here that is 3 leading bytes
    // plus ten two-byte characters plus the final 0, which makes 24.
    std::vector<uint8_t> b{24, 0, 3};
    // Each character is written as its byte followed by 0, which is correct for this ASCII name.
    for (char c : std::string("Vezu Darus")) b.insert(b.end(), {uint8_t(c), 0});
    b.push_back(0);
    return b;
}
// The id takes one byte followed by three zeros, so these helpers can only express ids up to 255.
std::vector<uint8_t> Group(uint8_t id) { return {7, 0, 0, id, 0, 0, 0}; }
std::vector<uint8_t> Disk(uint8_t id) { return {7, 0, 1, id, 0, 0, 0}; }
std::vector<uint8_t> Folder(uint8_t item, uint8_t disk) {
    return {11, 0, 2, item, 0, 0, 0, disk, 0, 0, 0};
}
std::vector<uint8_t> List(std::initializer_list<std::vector<uint8_t>> items) {
    std::vector<uint8_t> list;
    for (const auto& item : items) list.insert(list.end(), item.begin(), item.end());
    // Two zero bytes close every list, so List({}) gives just {0, 0}.
    list.insert(list.end(), {0, 0});
    return list;
}

// Takes a list handed out by BuildItemId; empty for null.
std::vector<uint8_t> Take(DCITEMID* list) {
    if (list == nullptr) return {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(list);
    // The copy spans GetItemIdListSize bytes and is taken before TaskFree releases the list, which
    // must not be read afterwards.
    std::vector<uint8_t> copy(bytes, bytes + GetItemIdListSize(list));
    platform::TaskFree(list);
    return copy;
}

// Group 1 "Backups" holds disk 2 "Photos"; disk 1 "Loose" sits under the root. Photos holds
// 2006 (1) / summer (2) / beach.jpg (3) and an archive pics.zip (4) with inner.jpg (5).
class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each Add asserts its id, so a change in how ids are handed out stops the fixture here
        // and not somewhere in the cases.
        ASSERT_EQ(db.AddGroup(u"Backups"), 1u);
        // Disk 1 has group 0, which puts it directly under the root in the expected lists.
        ASSERT_EQ(db.AddDisk(u"Loose", 0), 1u);
        // Only Photos needs its file table name, which is kept in file for the items below.
        ASSERT_EQ(db.AddDisk(u"Photos", 1, kDiskDvdR, 0, &file), 2u);
        ASSERT_TRUE(db.AddItem(file, 1, 0, kItemFolder, u"2006"));
        ASSERT_TRUE(db.AddItem(file, 2, 1, kItemFolder, u"summer"));
        ASSERT_TRUE(db.AddItem(file, 3, 2, kItemFile, u"beach.jpg", 5000));
        ASSERT_TRUE(db.AddItem(file, 4, 2, kItemArchive, u"pics.zip"));
        ASSERT_TRUE(db.AddItem(file, 5, 4, kItemArchiveFile, u"inner.jpg"));
    }
    CCatalogFixture db;
    std::u16string file;
};

TEST_F(ItemsTest, BuildsTheListOfEveryKind) {
    // An empty expected vector means BuildItemId returned null, because Take maps null to an empty
    // vector.
    const struct {
        const char* what;
        uint32_t kind, id, disk;
        bool startAtParent;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"root", kObjectRoot, 0, 0, false, List({Root()})},
        {"group 0 is the root", kObjectGroup, 0, 0, false, List({Root()})},
        {"group", kObjectGroup, 1, 0, false, List({Root(), Group(1)})},
        {"catalog without group", kObjectCatalog, 1, 0, false, List({Root(), Disk(1)})},
        {"catalog in a group", kObjectCatalog, 2, 0, false, List({Root(), Group(1), Disk(2)})},
        {"top folder", kObjectItem, 1, 2, false, List({Root(), Group(1), Disk(2), Folder(1, 2)})},
        {"file", kObjectItem, 3, 2, false,
         List({Root(), Group(1), Disk(2), Folder(1, 2), Folder(2, 2), Folder(3, 2)})},
        {"file from its folder", kObjectItem, 3, 2, true,
         List({Root(), Group(1), Disk(2), Folder(1, 2), Folder(2, 2)})},
        {"folder from its parent keeps itself", kObjectItem, 2, 2, true,
         List({Root(), Group(1), Disk(2), Folder(1, 2), Folder(2, 2)})},
        {"archive entry", kObjectItem, 5, 2, true,
         List({Root(), Group(1), Disk(2), Folder(1, 2), Folder(2, 2), Folder(4, 2)})},
        {"missing catalog", kObjectCatalog, 9, 0, false, {}},
        {"missing item", kObjectItem, 9, 2, false, {}},
        {"item of a missing catalog", kObjectItem, 1, 9, false, {}},
        {"unknown kind", 4, 1, 0, false, {}},
    };
    for (const auto& c : cases) {
        // With startAtParent, file 3 ends at its folder Folder(2, 2), while folder 2 keeps itself
        // and also ends at Folder(2, 2). Archive entry 5 ends at its archive Folder(4, 2).
        EXPECT_EQ(Take(BuildItemId(c.kind, c.id, c.disk, c.startAtParent)), c.expected) << c.what;
    }
}

TEST_F(ItemsTest, NamesAndPaths) {
    const struct {
        uint32_t kind, id;
        std::u16string table;
        int ok;
        const char* name;
    } names[] = {
        {kObjectGroup, 1, u"", 1, "Backups"}, {kObjectCatalog, 2, u"", 1, "Photos"},
        {kObjectItem, 3, file, 1, "beach.jpg"}, {kObjectGroup, 7, u"", 0, ""},
        {kObjectItem, 9, file, 0, ""},          {kObjectRoot, 0, u"", 0, ""},
    };
    for (const auto& c : names) {
        // text is preloaded with the file table name, which item lookups take as input; for groups
        // and catalogs it starts empty, and on success it holds the name.
        std::u16string text = c.table;
        EXPECT_EQ(GetObjectName(c.id, c.kind, &text), c.ok) << c.kind << "/" << c.id;
        // On failure the text is not checked, so whatever GetObjectName leaves in it is allowed.
        if (c.ok) {
            EXPECT_EQ(Utf8(text), c.name);
        }
    }

    const struct {
        uint32_t item, disk;
        int ok;
        const char* path;
    } paths[] = {
        {0, 1, 1, "Loose"},
        {0, 2, 1, "Backups/Photos"},
        {3, 2, 1, "Backups/Photos/2006/summer/beach.jpg"},
        {5, 2, 1, "Backups/Photos/2006/summer/pics.zip/inner.jpg"},
        {9, 2, 0, "Backups/Photos"},  // failure keeps what was found
        {0, 9, 0, ""},
    };
    // Group 0 adds no prefix, as disk 1 shows. A missing item still leaves the disk's path found
    // so far, and a missing disk leaves the text empty.
    for (const auto& c : paths) {
        std::u16string text;
        EXPECT_EQ(GetItemPath(c.item, c.disk, &text), c.ok) << c.item << "/" << c.disk;
        EXPECT_EQ(Utf8(text), c.path);
    }
}

TEST_F(ItemsTest, ParentsAndFiles) {
    CDataTablePtr table;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(file, table));
    // The starting value 77 shows whether the call really overwrote parent.
    uint32_t parent = 77;
    EXPECT_TRUE(GetParentId(*table.Get(), 3, &parent));
    EXPECT_EQ(parent, 2u);
    EXPECT_TRUE(GetParentId(*table.Get(), 1, &parent));
    EXPECT_EQ(parent, 0u);
    // An unknown id returns false, and parent is not checked afterwards.
    EXPECT_FALSE(GetParentId(*table.Get(), 42, &parent));
    EXPECT_TRUE(IsFileItem(*table.Get(), 3));
    // Archive entry 5 counts as a file, while archive 4 does not.
    EXPECT_TRUE(IsFileItem(*table.Get(), 5));
    EXPECT_FALSE(IsFileItem(*table.Get(), 4));  // an archive holds items
    EXPECT_FALSE(IsFileItem(*table.Get(), 42));
}

TEST_F(ItemsTest, ALoopOfParentsFailsInsteadOfHanging) {
    // Items 10 and 11 name each other as parent, as only a damaged table can.
    ASSERT_TRUE(db.AddItem(file, 10, 11, kItemFolder, u"x"));
    ASSERT_TRUE(db.AddItem(file, 11, 10, kItemFolder, u"y"));
    // Following parents from 10 would cycle between 10 and 11 forever; the test requires a null
    // result instead.
    EXPECT_EQ(BuildItemId(kObjectItem, 10, 2, false), nullptr);
    std::u16string path;
    EXPECT_FALSE(GetItemPath(11, 2, &path));
}

TEST(CatalogIds, FirstGroupOfAnEmptyDatabaseGetsIdOne) {
    // A fresh fixture in the same process still starts at 1, so ids do not carry over from earlier
    // databases.
    CCatalogFixture fresh;
    EXPECT_EQ(fresh.AddGroup(u"First"), 1u);
    EXPECT_EQ(fresh.AddGroup(u"Second"), 2u);
}

}  // namespace
