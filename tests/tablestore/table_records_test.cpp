/*
 * Exercises CDataTable records through the TableTest fixture: automatic ids, refusals of required
 * values, updates that merge rows, deletes across indexes, and raw record reads by offset. The
 * helpers Add and All come from the fixture; All lists rows as "id:name". Each test goes through
 * the table's public calls and then checks the outcome through All, Count, GetRecordCount or the
 * bytes of the .tbl file.
 */
#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

TEST_F(TableTest, AutoNumberStartsAtOneAndReusesTheGreatest) {
    ASSERT_TRUE(Add(u"a", 0));
    ASSERT_TRUE(Add(u"b", 0));
    ASSERT_TRUE(Add(u"c", 0));
    EXPECT_EQ(All(), (std::vector<std::string>{"1:a", "2:b", "3:c"}));
    const uint32_t three = 3;
    ASSERT_TRUE(m_table.Delete(u"id", &three));
    ASSERT_TRUE(Add(u"d", 0));
    // After id 3 is deleted, the greatest remaining id is 2, so the next automatic id is 3 again.
    EXPECT_EQ(All(), (std::vector<std::string>{"1:a", "2:b", "3:d"}));
    // An explicit id is taken as given; 0 in a required column is refused.
    const uint32_t forty = 40, zero = 0;
    // Both "ID" and "id" reach the id column, and the result below is 40, not 3: the first pair
    // for a column is the one used, and the name is matched without regard to case.
    const TABLEVALUE explicitId[] = {{u"ID", &forty}, {u"name", u"e"}, {u"id", &three}};
    ASSERT_TRUE(m_table.Insert(3, explicitId));
    const TABLEVALUE zeroId[] = {{u"id", &zero}, {u"name", u"f"}};
    EXPECT_FALSE(m_table.Insert(2, zeroId));
    EXPECT_EQ(All(), (std::vector<std::string>{"1:a", "2:b", "3:d", "40:e"}));
}

TEST_F(TableTest, RefusalsLeaveTheFilesUnchanged) {
    const TABLECOLUMN columns[] = {Column(u"name", kColumnText, kColumnIndexed | kColumnRequired),
                                   Column(u"size", kColumnByte, kColumnRequired),
                                   Column(u"when", kColumnTime, kColumnRequired)};
    const std::u16string prefix = m_folder / u"req";
    CDataTable table;
    ASSERT_TRUE(table.Create(prefix.c_str(), columns, 3));
    ASSERT_TRUE(table.Open(prefix.c_str(), kOpenLoadIndexes));
    const uint8_t one = 1, zeroByte = 0;
    const platform::FileTime zeroTime;
    // Taken before any insert, so the final comparison shows that the accepted cases did write.
    const std::string before = ReadAll(prefix + u".tbl");
    struct Case {
        const char* what;
        std::vector<TABLEVALUE> values;
        bool inserts;
    } cases[] = {
        {"empty required text", {{u"name", u""}, {u"size", &one}, {u"when", &zeroTime}}, false},
        {"missing required text", {{u"size", &one}, {u"when", &zeroTime}}, false},
        {"zero required byte", {{u"name", u"x"}, {u"size", &zeroByte}, {u"when", &zeroTime}},
         false},
        {"missing required time", {{u"name", u"x"}, {u"size", &one}}, false},
        {"zero time is a value", {{u"name", u"x"}, {u"size", &one}, {u"when", &zeroTime}}, true},
        {"unknown column ignored",
         {{u"nothing", u"?"}, {u"name", u"y"}, {u"size", &one}, {u"when", &zeroTime}}, true},
    };
    for (const Case& c : cases) {
        // Taken fresh for each case, so a refusal is compared against the file as the previous
        // case left it.
        const std::string was = ReadAll(prefix + u".tbl");
        EXPECT_EQ(table.Insert(uint32_t(c.values.size()), c.values.data()) != 0, c.inserts)
            << c.what;
        if (!c.inserts) {
            EXPECT_EQ(ReadAll(prefix + u".tbl"), was) << c.what;
        }
    }
    // Only the two cases marked as inserting add a record: 2.
    EXPECT_EQ(table.GetRecordCount(), 2u);
    EXPECT_NE(before, ReadAll(prefix + u".tbl"));
}

TEST_F(TableTest, UpdateCollapsesEqualKeysIntoOneNewRecord) {
    ASSERT_TRUE(Add(u"a", 7, u"first"));
    ASSERT_TRUE(Add(u"b", 7, u"second"));
    ASSERT_TRUE(Add(u"c", 8));
    CSelectResultPtr rows;
    const uint32_t seven = 7;
    const TABLEVALUE values[] = {{u"name", u"renamed"}};
    ASSERT_TRUE(m_table.Update(u"p_id", &seven, 1, values));
    // The rows with ids 1 and 2 (p_id 7) become one record with the first row's id 1, and All now
    // lists it after 3:c.
    EXPECT_EQ(All(), (std::vector<std::string>{"3:c", "1:renamed"}));
    // Columns without a pair keep the first selected row's values.
    ASSERT_TRUE(m_table.Select(u"p_id", &seven, rows));
    ASSERT_TRUE(rows->MoveNext());
    const void* note;
    ASSERT_TRUE(rows->GetValue(u"note", &note));
    // The 12 bytes are "first": 5 UTF-16 units plus the terminator, at 2 bytes each.
    EXPECT_EQ(std::memcmp(note, u"first", 12), 0);
    const uint32_t nine = 9;
    // No row has p_id 9, so Update reports failure and the count stays 2 (the merged row and c).
    EXPECT_FALSE(m_table.Update(u"p_id", &nine, 1, values));
    EXPECT_EQ(m_table.GetRecordCount(), 2u);
}

TEST_F(TableTest, DeleteRemovesTheWholeRunFromEveryIndex) {
    // Fifty rows with names alternating "even" and "odd" and p_id i % 5, so each p_id value from 0
    // to 4 holds 10 rows.
    for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(Add(i % 2 ? u"odd" : u"even", i % 5));
    const uint32_t three = 3;
    const std::string stamp = std::to_string(m_table.GetHeaderStamp());
    ASSERT_TRUE(m_table.Delete(u"p_id", &three));
    // p_id 3 matches i = 3, 8, ..., 48, which is 10 rows, leaving 50 - 10 = 40.
    EXPECT_EQ(m_table.GetRecordCount(), 40u);
    uint32_t count = 99;
    // "ODD" finds "odd", so the name lookup ignores case. Five of the deleted rows have odd i (3,
    // 13, 23, 33, 43), so 25 - 5 = 20 remain.
    ASSERT_TRUE(m_table.Count(u"name", u"ODD", &count));
    EXPECT_EQ(count, 20u);
    ASSERT_TRUE(m_table.Count(u"p_id", &three, &count));
    EXPECT_EQ(count, 0u);
    // Nothing matching, or a column without index: success, nothing written.
    const uint32_t stampBefore = m_table.GetHeaderStamp();
    const std::string before = ReadAll(Tbl());
    EXPECT_TRUE(m_table.Delete(u"p_id", &three));
    EXPECT_TRUE(m_table.Delete(u"note", u""));
    EXPECT_EQ(ReadAll(Tbl()), before);
    EXPECT_EQ(m_table.GetHeaderStamp(), stampBefore);
    EXPECT_FALSE(m_table.Delete(u"nope", &three));
    // The indexes still agree with the records after a flush and a reload.
    ASSERT_TRUE(m_table.FlushAndClose());
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes));
    ASSERT_TRUE(m_table.Count(u"name", u"even", &count));
    EXPECT_EQ(count, 20u);
}

TEST_F(TableTest, ReadRecordAndFieldLookUp) {
    ASSERT_TRUE(Add(u"ab", 5));
    // The first record starts at 16 + 24 * 4 = 112, the same offset the recovery tests reach as 16
    // + 96.
    const uint32_t start = 16 + 24 * 4;
    CTableRecord record;
    uint32_t status = 9;
    ASSERT_TRUE(m_table.ReadRecord(start, &record, &status));
    EXPECT_EQ(status, kRecordLive);
    const void* value;
    ASSERT_TRUE(m_table.GetFieldPtr(record, 1, &value));
    // Field 1 holds the name: "ab" plus its terminator is 6 bytes.
    EXPECT_EQ(std::memcmp(value, u"ab", 6), 0);
    ASSERT_TRUE(m_table.GetFieldPtr(record, 2, &value));
    EXPECT_EQ(LoadU32(value), 5u);
    // Field index 4 is refused.
    EXPECT_FALSE(m_table.GetFieldPtr(record, 4, &value));
    // Past the end of the file, the read succeeds only when a status pointer can report
    // kRecordMissing; without one it fails.
    ASSERT_TRUE(m_table.ReadRecord(start + 1000, &record, &status));
    EXPECT_EQ(status, kRecordMissing);
    EXPECT_FALSE(m_table.ReadRecord(start + 1000, &record));
    const uint32_t one = 1;
    ASSERT_TRUE(m_table.Delete(u"id", &one));
    // A deleted record fails a plain read. With a status pointer, the read reports kRecordDeleted
    // and the record keeps its size.
    EXPECT_FALSE(m_table.ReadRecord(start, &record));
    ASSERT_TRUE(m_table.ReadRecord(start, &record, &status));
    EXPECT_EQ(status, kRecordDeleted);
    // A record with a one-character name is 26 bytes (the recovery tests step by 26), so "ab" adds
    // 2 bytes, giving 28.
    EXPECT_EQ(record.GetSize(), 28u);
}
