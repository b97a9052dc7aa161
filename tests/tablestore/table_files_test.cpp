/*
 * Builds the .tbl and .idx files of a fresh table, damages them byte by byte and checks what Open,
 * Flush and Close make of them. The offsets used show a .tbl of a 16-byte header plus one 24-byte
 * entry per column. For four columns, records start at 112 and the header's last twelve bytes sit
 * just before that. Each indexed column has a section in the .idx. In that section, the first
 * three words are the count, its complement and the stamp, followed by one 4-byte record offset
 * per entry. The last test shows that a close without a flush leaves the two stamps disagreeing.
 */
#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

TEST(TableFiles, CreateWritesTheEmptyLayout) {
    TestFolder folder;
    const std::u16string prefix = folder / u"t";
    const TABLECOLUMN columns[] = {Column(u"a", kColumnInteger, kColumnIndexed),
                                   Column(u"b", kColumnText, 0),
                                   Column(u"c", kColumnTime, kColumnIndexed)};
    CDataTable table;
    ASSERT_TRUE(table.Create(prefix.c_str(), columns, 3));
    const std::string tbl = ReadAll(prefix + u".tbl");
    // 88 bytes is the 4-byte column count, 3 × 24 bytes of columns and the 12 bytes checked below.
    ASSERT_EQ(tbl.size(), 88u);
    EXPECT_EQ(U32At(tbl, 0), 3u);
    EXPECT_EQ(tbl.substr(4 + 24, 24), std::string(reinterpret_cast<const char*>(&columns[1]), 24));
    EXPECT_EQ(tbl.substr(76), std::string("\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0", 12));
    EXPECT_EQ(ReadAll(prefix + u".idx"),
              std::string("\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0", 24));
}

TEST(TableFiles, OpenRefusesDamagedHeaders) {
    TestFolder folder;
    const std::u16string prefix = folder / u"t";
    const TABLECOLUMN columns[] = {Column(u"a", kColumnInteger, kColumnIndexed)};
    CDataTable table;
    ASSERT_TRUE(table.Create(prefix.c_str(), columns, 1));
    const std::string good = ReadAll(prefix + u".tbl");
    std::string badCheck = good;
    // With one column the trailer starts at 4 + 24 = 28, so byte 32 is the second trailer word,
    // the one this case calls the check word.
    badCheck[32] = 1;
    std::string hugeCount = good;
    // Byte 3 is the high byte of the column count, which makes the count far larger than the file
    // could hold.
    hugeCount[3] = '\x7F';
    std::string badType = good;
    // Byte 16 of the first 24-byte column entry, the field this case names as the type.
    badType[4 + 16] = 9;
    struct Case {
        const char* what;
        std::string tbl;
        bool opens;
    } cases[] = {
        {"as created", good, true},
        {"empty file", "", false},
        {"check word disagrees", badCheck, false},
        {"column count beyond the file", hugeCount, false},
        {"unknown column type", badType, false},
        {"header cut short", good.substr(0, 30), false},
    };
    for (const Case& c : cases) {
        WriteAll(prefix + u".tbl", c.tbl);
        // Open on a bad header must fail and leave the table closed, so each case starts from the
        // same closed state.
        EXPECT_EQ(table.Open(prefix.c_str(), kOpenLoadIndexes) != 0, c.opens) << c.what;
        EXPECT_EQ(table.IsOpen(), c.opens) << c.what;
        table.Close();
    }
    // A missing .idx is made afresh.
    WriteAll(prefix + u".tbl", good);
    ASSERT_TRUE(platform::DeleteFile((prefix + u".idx").c_str()));
    EXPECT_TRUE(table.Open(prefix.c_str(), kOpenLoadOnUse));
    // Open in load-on-use mode creates the missing .idx but writes nothing into it.
    EXPECT_EQ(ReadAll(prefix + u".idx"), "");
}

TEST_F(TableTest, FlushWritesSectionsThatMatchTheHeader) {
    ASSERT_TRUE(Add(u"ab", 0));
    ASSERT_TRUE(Add(u"c", 1));
    EXPECT_EQ(m_table.GetHeaderStamp(), 2u);
    ASSERT_TRUE(m_table.Flush());
    const std::string tbl = ReadAll(Tbl());
    const uint32_t start = 16 + 24 * 4;
    EXPECT_EQ(U32At(tbl, start - 12), 2u);
    EXPECT_EQ(U32At(tbl, start - 4), 2u);
    // Record 1: length, id 1, "ab", p_id 0, empty note.
    EXPECT_EQ(tbl.substr(start, 28),
              std::string("\x1C\0\0\0\x01\0\0\0\x06\0\0\0a\0b\0\0\0\0\0\0\0\x02\0\0\0\0\0", 28));
    const std::string idx = ReadAll(Idx());
    // One 20-byte section for each of the three indexed columns: 12 bytes of words plus two 4-byte
    // offsets.
    ASSERT_EQ(idx.size(), 3u * 20);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(U32At(idx, 20 * k), 2u);
        EXPECT_EQ(U32At(idx, 20 * k + 4), ~2u);
        EXPECT_EQ(U32At(idx, 20 * k + 8), 2u);
    }
    // Closing after a change without a flush leaves a stale stamp behind.
    ASSERT_TRUE(Add(u"d", 1));
    m_table.Close();
    EXPECT_EQ(U32At(ReadAll(Idx()), 8), 2u);
    EXPECT_EQ(U32At(ReadAll(Tbl()), start - 4), 3u);
    // The .tbl trailer still says 3 records, so the count comes back, but the index stamps (2) no
    // longer match the table stamp (3), so inserts are refused.
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadOnUse));
    EXPECT_EQ(m_table.GetRecordCount(), 3u);
    EXPECT_FALSE(Add(u"e", 1));
}

TEST_F(TableTest, DiskSizeTimeAndColumns) {
    ASSERT_TRUE(Add(u"x", 0));
    // The size is the sum of the two files as they stand on disk.
    EXPECT_EQ(m_table.GetDiskSize(), ReadAll(Tbl()).size() + ReadAll(Idx()).size());
    platform::FileTime time;
    EXPECT_TRUE(m_table.GetModifiedTime(&time));
    EXPECT_FALSE(m_table.GetModifiedTime(nullptr));
    uint32_t index = 9;
    // Column names match without case, but only whole names: "p_i" is not a prefix match.
    EXPECT_TRUE(m_table.GetColumnIndex(u"P_ID", &index));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(m_table.GetColumnIndex(u"p_i", &index));
    m_table.FlushAndClose();
    EXPECT_EQ(m_table.GetDiskSize(), 0u);
    EXPECT_FALSE(m_table.GetModifiedTime(&time));
    EXPECT_TRUE(CDataTable::DeleteFiles(m_prefix.c_str()));
    EXPECT_EQ(ReadAll(Tbl()), "<missing>");
    // Deleting files that are already gone still succeeds.
    EXPECT_TRUE(CDataTable::DeleteFiles(m_prefix.c_str()));
}
