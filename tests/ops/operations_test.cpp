/*
 * Tests the catalog operations against a fixture database. It covers default names and reused ids
 * in CreateGroup, and how GetLastObject decodes the last element of a hand-made identifier list.
 * It also covers renaming, deleting and listing through OperationsTest, whose fixture holds one
 * group, one catalog in it, and a folder with a file. The helpers read names back from the stored
 * rows, so each check sees what was written and not only the return code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_operations.h"
#include "module/catalog/catalog_rows.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"

namespace {

// Narrow strings let EXPECT_EQ compare the values and also print them readably when a check fails.
std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// Returns the sentinel "<missing>" when the row cannot be read, so a deleted group compares
// unequal to every real name.
std::u16string GroupName(uint32_t id) {
    GROUPROW row;
    return ReadGroupRow(TheCatalogDatabase(), id, &row) ? row.name : u"<missing>";
}

// Writes a list by hand: each element as (kind, ids...).
std::vector<uint8_t> MakeList(const std::vector<std::vector<uint8_t>>& elements) {
    // Each element gets a little-endian 16-bit size that counts its own two size bytes: payload
    // {0,5,0,0,0} becomes 7,0,0,5,0,0,0. A pair of zero bytes ends the list, so an empty element
    // vector yields just {0,0}.
    std::vector<uint8_t> bytes;
    for (const auto& payload : elements) {
        const uint16_t cb = uint16_t(payload.size() + 2);
        bytes.push_back(uint8_t(cb));
        bytes.push_back(uint8_t(cb >> 8));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The returned pointer views the vector's storage and is valid only while that vector lives
// unchanged.
const DCITEMID* AsList(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const DCITEMID*>(bytes.data());
}

TEST(CreateGroup, TakesTheFirstFreeNameIgnoringCase) {
    struct Case {
        std::vector<std::u16string> existing;
        const char* expected;
    };
    // Names are compared without case, and the lowest free number wins rather than one past the
    // highest. With "NEW GROUP", "new group (1)" and "New Group (3)" taken, the result is "New
    // Group (2)". With only "(1)" taken, the plain name is still free.
    const Case cases[] = {
        {{}, "New Group"},
        {{u"New Group", u"New Group (1)"}, "New Group (2)"},
        {{u"new group"}, "New Group (1)"},
        {{u"NEW GROUP", u"new group (1)", u"New Group (3)"}, "New Group (2)"},
        {{u"New Group (1)"}, "New Group"},
        {{u"Photos"}, "New Group"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh database, so ids start over and the new group's id is one past
        // the groups the case added.
        CCatalogFixture db;
        for (const auto& name : c.existing) ASSERT_NE(db.AddGroup(name), 0u);
        uint32_t id = 0;
        std::u16string name;
        ASSERT_TRUE(CreateGroup(u"", &id, &name)) << c.expected;
        EXPECT_EQ(Utf8(name), c.expected);
        EXPECT_EQ(id, c.existing.size() + 1) << c.expected;
        EXPECT_EQ(Utf8(GroupName(id)), c.expected);
    }
}

TEST(CreateGroup, FailsWhenAllThousandNamesAreTaken) {
    CCatalogFixture db;
    // Every candidate from 0 through kLastNewGroupNumber inclusive is taken, leaving CreateGroup
    // no default name to choose.
    for (uint32_t n = 0; n <= kLastNewGroupNumber; ++n) {
        ASSERT_NE(db.AddGroup(NewGroupCandidate(n)), 0u) << n;
    }
    uint32_t id = 0;
    EXPECT_FALSE(CreateGroup(u"", &id, nullptr));
    // On failure the id is left at 0.
    EXPECT_EQ(id, 0u);
    // A name given by the caller is still accepted.
    EXPECT_TRUE(CreateGroup(u"Archive", &id, nullptr));
    EXPECT_EQ(Utf8(GroupName(id)), "Archive");
}

// B has the highest id; once its row is deleted, CreateGroup hands out that same id again rather
// than a new one.
TEST(CreateGroup, ReusesTheIdOfTheLastDeletedGroup) {
    CCatalogFixture db;
    const uint32_t a = db.AddGroup(u"A");
    const uint32_t b = db.AddGroup(u"B");
    ASSERT_TRUE(DeleteGroupRow(b));
    uint32_t id = 0;
    ASSERT_TRUE(CreateGroup(u"", &id, nullptr));
    EXPECT_EQ(id, b);
    EXPECT_NE(id, a);
}

TEST(GetLastObject, ReadsTheLastElement) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> elements;
        bool ok;
        uint32_t kind, id, diskId;
    };
    // Every list starts with the same root element. GetLastObject reads only the final element.
    const std::vector<uint8_t> root = {3, 'V', 0, 0};
    // In each payload, the first byte is the kind (0 for a group, 1 for a catalog, 2 for an item),
    // followed by a little-endian 32-bit id; 0x34,0x12 reads as 0x1234. An item element carries
    // its disk id as a second 32-bit value. Elements too short for their kind, unknown kinds, a
    // root-only list and an empty list all fail.
    const Case cases[] = {
        {"group", {root, {0, 5, 0, 0, 0}}, true, kObjectGroup, 5, 0},
        {"catalog in group", {root, {0, 5, 0, 0, 0}, {1, 0x34, 0x12, 0, 0}}, true,
         kObjectCatalog, 0x1234, 0},
        {"item", {root, {1, 7, 0, 0, 0}, {2, 9, 0, 0, 0, 7, 0, 0, 0}}, true, kObjectItem, 9, 7},
        {"root only", {root}, false, 0, 0, 0},
        {"empty list", {}, false, 0, 0, 0},
        {"short group element", {root, {0, 5, 0}}, false, 0, 0, 0},
        {"short item element", {root, {2, 9, 0, 0, 0, 7}}, false, 0, 0, 0},
        {"unknown kind", {root, {9, 1, 0, 0, 0}}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> list = MakeList(c.elements);
        OBJECTREF object;
        // Any non-zero return counts as success.
        EXPECT_EQ(GetLastObject(AsList(list), &object) != 0, c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(object.kind, c.kind) << c.what;
        EXPECT_EQ(object.id, c.id) << c.what;
        EXPECT_EQ(object.diskId, c.diskId) << c.what;
    }
    OBJECTREF object;
    EXPECT_FALSE(GetLastObject(nullptr, &object));
}

class OperationsTest : public ::testing::Test {
protected:
    // Item 2, "song.mp3", is a child of folder 1, and its fourth argument is 4000.
    void SetUp() override {
        group = db.AddGroup(u"Music");
        disk = db.AddDisk(u"Disk one", group, kDiskCdR, 0, &fileTable);
        ASSERT_NE(disk, 0u);
        ASSERT_TRUE(db.AddItem(fileTable, 1, 0, kItemFolder, u"Albums"));
        ASSERT_TRUE(db.AddItem(fileTable, 2, 1, kItemFile, u"song.mp3", 4000));
    }

    // For items, the in/out argument carries the catalog's file table into GetObjectName and comes
    // back holding the name. On failure the sentinel "<missing>" is returned instead.
    std::u16string Name(uint32_t kind, uint32_t id) {
        std::u16string name = kind == kObjectItem ? fileTable : u"";
        return GetObjectName(id, kind, &name) ? name : u"<missing>";
    }

    CCatalogFixture db;
    uint32_t group = 0;
    uint32_t disk = 0;
    std::u16string fileTable;
};

TEST_F(OperationsTest, RenamesEachKindOfObject) {
    struct Case {
        OBJECTREF object;
        const char16_t* newName;
    };
    const Case cases[] = {
        {{kObjectGroup, group, 0}, u"Songs"},
        {{kObjectCatalog, disk, 0}, u"Disk 1"},
        {{kObjectItem, 2, disk}, u"tune.mp3"},
        {{kObjectItem, 1, disk}, u"Records"},
    };
    for (const Case& c : cases) {
        // ASSERT so that a refused rename stops the loop before the name check reads a stale
        // value.
        ASSERT_TRUE(RenameObject(c.object, c.newName)) << Utf8(c.newName);
        EXPECT_EQ(Utf8(Name(c.object.kind, c.object.id)), Utf8(c.newName));
    }
    // The item kept its place in the tree: its identifier still builds through its folder.
    DCITEMID* list = BuildItemId(kObjectItem, 2, disk, false);
    // BuildItemId still succeeds for the renamed item. The list it returns is task memory and must
    // be released with platform::TaskFree.
    EXPECT_NE(list, nullptr);
    platform::TaskFree(list);
}

TEST_F(OperationsTest, RefusesEmptyNamesAndMissingObjects) {
    struct Case {
        const char* what;
        OBJECTREF object;
        const char16_t* newName;
    };
    const Case cases[] = {
        {"empty group name", {kObjectGroup, group, 0}, u""},
        {"empty catalog name", {kObjectCatalog, disk, 0}, u""},
        {"empty item name", {kObjectItem, 2, disk}, u""},
        {"missing group", {kObjectGroup, 99, 0}, u"X"},
        {"missing catalog", {kObjectCatalog, 99, 0}, u"X"},
        {"item of a missing catalog", {kObjectItem, 2, 99}, u"X"},
        {"missing item", {kObjectItem, 99, disk}, u"X"},
    };
    for (const Case& c : cases) {
        // Every refused call must leave the stored names untouched, as the three reads after the
        // loop confirm.
        EXPECT_FALSE(RenameObject(c.object, c.newName)) << c.what;
    }
    EXPECT_EQ(Utf8(Name(kObjectGroup, group)), "Music");
    EXPECT_EQ(Utf8(Name(kObjectCatalog, disk)), "Disk one");
    EXPECT_EQ(Utf8(Name(kObjectItem, 2)), "song.mp3");
}

TEST_F(OperationsTest, DeleteCatalogRemovesRowAndFiles) {
    // A catalog's file table lives under the tables folder as two files sharing this prefix,
    // ".tbl" and ".idx".
    const std::u16string prefix = db.TablesFolder() + fileTable;
    ASSERT_TRUE(FileExists(prefix + u".tbl"));
    {
        // While the file table is held it stays, and so does the row.
        tablestore::CDataTablePtr held;
        ASSERT_TRUE(TheCatalogDatabase().GetTable(fileTable, held));
        // An open handle to the file table makes DeleteCatalog fail and keep the catalog row too,
        // not only the files.
        EXPECT_FALSE(DeleteCatalog(disk));
        EXPECT_EQ(Utf8(Name(kObjectCatalog, disk)), "Disk one");
    }
    ASSERT_TRUE(DeleteCatalog(disk));
    EXPECT_FALSE(FileExists(prefix + u".tbl"));
    EXPECT_FALSE(FileExists(prefix + u".idx"));
    EXPECT_EQ(Utf8(Name(kObjectCatalog, disk)), "<missing>");
    // Deleting an id that no longer exists fails.
    EXPECT_FALSE(DeleteCatalog(disk));
}

TEST_F(OperationsTest, ListsTheCatalogsOfAGroup) {
    std::u16string other;
    const uint32_t second = db.AddDisk(u"Disk two", group, kDiskCdR, 0, &other);
    // A catalog in no group (group 0) must not appear in the group's list.
    db.AddDisk(u"Loose", 0);
    std::vector<CATALOGENTRY> catalogs;
    ASSERT_TRUE(ListGroupCatalogs(group, &catalogs));
    ASSERT_EQ(catalogs.size(), 2u);
    // The order of ListGroupCatalogs is not relied on; the ids are sorted before comparing.
    std::vector<uint32_t> ids{catalogs[0].id, catalogs[1].id};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{disk, second}));
    for (const auto& c : catalogs) {
        EXPECT_EQ(c.kind, kObjectCatalog);
        EXPECT_EQ(c.fileTable, c.id == disk ? fileTable : other);
    }
    const uint32_t empty = db.AddGroup(u"Empty");
    // The vector still holds the two entries from before, so this also checks that a group with no
    // catalogs clears it and still returns true.
    ASSERT_TRUE(ListGroupCatalogs(empty, &catalogs));
    EXPECT_TRUE(catalogs.empty());
}

TEST_F(OperationsTest, MoveTargets) {
    // Group 0 (no group) and an existing group are valid targets; group + 1 exists nowhere in this
    // fixture.
    EXPECT_TRUE(IsMoveTarget(0));
    EXPECT_TRUE(IsMoveTarget(group));
    EXPECT_FALSE(IsMoveTarget(group + 1));
}

}  // namespace
