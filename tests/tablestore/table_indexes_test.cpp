/*
 * Runs rows through a real table to check, through Select, Count and the raw index entries, where
 * equal keys go and the order in which a select gives rows back. It also covers how text keys fold
 * under the locale and what Select, Insert and Delete do when the .idx is stale or damaged. One
 * test shows that a result keeps its rows after the table is closed and its files are deleted.
 * Another shows that RebuildIndexes, after a reopen with kOpenNoIndexes, brings back every record.
 * Most tests share the TableTest fixture and read record offsets through GetIndexEntry on column 2
 * (p_id) or 1 (name).
 */
#include <clocale>
#include <iterator>

#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

TEST_F(TableTest, EqualKeysStandWhereTheBisectionPutsThem) {
    // p_id values 5, 3, 5: order (3, 5, 5) with the second 5 last.
    ASSERT_TRUE(Add(u"a", 5));
    ASSERT_TRUE(Add(u"b", 3));
    ASSERT_TRUE(Add(u"c", 5));
    std::vector<uint32_t> order;
    for (uint32_t p = 0, offset; m_table.GetIndexEntry(2, p, &offset); ++p) order.push_back(offset);
    // With four columns the records start at 16 + 96 = 112, and each record with a one-letter name
    // takes 26 bytes.
    const uint32_t start = 16 + 24 * 4, size = 26;  // records of one-letter names
    // Record 2 (p_id 3) comes first; the second 5 goes last, because a key not below the last one
    // is appended at the end.
    EXPECT_EQ(order, (std::vector<uint32_t>{start + size, start, start + 2 * size}));
}

TEST_F(TableTest, SelectGivesFoundThenLaterThenEarlierRows) {
    // Index 5, 7, 7, 7, 9 where the bisection lands on the middle 7.
    ASSERT_TRUE(Add(u"five", 5));
    ASSERT_TRUE(Add(u"nine", 9));
    ASSERT_TRUE(Add(u"7a", 7));
    ASSERT_TRUE(Add(u"7b", 7));
    ASSERT_TRUE(Add(u"7c", 7));
    // Each new 7 goes before the 7 the bisection meets: index order 7c, 7b, 7a.
    CSelectResultPtr rows;
    const uint32_t seven = 7;
    ASSERT_TRUE(m_table.Select(u"P_ID", &seven, rows));
    // Over 5, 7c, 7b, 7a, 9 the bisection lands on position 2, 7b. The select gives that row, then
    // the later 7a, then the earlier 7c.
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"4:7b", "3:7a", "5:7c"}));
    // The second column filter compares text without case, so "7C" matches 7c.
    ASSERT_TRUE(m_table.Select(u"p_id", &seven, rows, u"name", u"7C"));
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"5:7c"}));
    uint32_t count = 0;
    // With the trailing 1 the count is 1 instead of the full 3 that the plain call below gets.
    ASSERT_TRUE(m_table.Count(u"p_id", &seven, &count, nullptr, nullptr, 1));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(m_table.Count(u"p_id", &seven, &count));
    EXPECT_EQ(count, 3u);
    const uint32_t six = 6;
    ASSERT_TRUE(m_table.Select(u"p_id", &six, rows));
    EXPECT_EQ(rows->GetCount(), 0u);
    ASSERT_TRUE(m_table.Select(u"note", u"", rows));  // no index: empty, not a failure
    EXPECT_EQ(rows->GetCount(), 0u);
    // An unknown column fails, unlike an unindexed one.
    EXPECT_FALSE(m_table.Select(u"absent", &six, rows));
}

TEST_F(TableTest, TextKeysCompareWithoutCase) {
    for (const char16_t* name : {u"Readme.TXT", u"b", u"README.txt", u"_x", u"\u00C4"})
        ASSERT_TRUE(Add(name, 1));
    CSelectResultPtr rows;
    ASSERT_TRUE(m_table.Select(u"name", u"readme.txt", rows));
    // Both README spellings fold to the probe.
    EXPECT_EQ(rows->GetCount(), 2u);
    ASSERT_TRUE(m_table.Select(u"name", u"\u00E4", rows));  // not folded in the "C" locale
    EXPECT_EQ(rows->GetCount(), 0u);
    const void* last;
    ASSERT_TRUE(m_table.GetLastValue(u"name", &last));
    // Compares the unit and its zero terminator. Ä is both the last row inserted and the greatest
    // folded key.
    EXPECT_EQ(std::memcmp(last, u"\u00C4", 4), 0);
    ASSERT_TRUE(m_table.GetLastValue(u"id", &last));
    EXPECT_EQ(LoadU32(last), 5u);
    // note, which has no index, gives no last value.
    EXPECT_FALSE(m_table.GetLastValue(u"note", &last));
}

TEST_F(TableTest, ResultsAreSelfContained) {
    ASSERT_TRUE(Add(u"x", 1));
    ASSERT_TRUE(Add(u"y", 1));
    CSelectResultPtr rows;
    const uint32_t one = 1;
    ASSERT_TRUE(m_table.Select(u"p_id", &one, rows));
    m_table.FlushAndClose();
    CDataTable::DeleteFiles(m_prefix.c_str());
    // The rows are read after the files are gone. Over p_id keys 1, 1 the bisection lands on y, so
    // y comes before the earlier x.
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"2:y", "1:x"}));
    rows->Reset();
    ASSERT_TRUE(rows->MoveNext());
    const void* value;
    EXPECT_FALSE(rows->GetValue(u"Name", &value));  // exact names in a result
    EXPECT_TRUE(rows->GetValue(u"name", &value));
    EXPECT_FALSE(m_table.Select(u"p_id", &one, rows));
    // A failed select also leaves the result pointer empty.
    EXPECT_FALSE(rows);
}

TEST_F(TableTest, SelectAllSkipsDeletedRecordsInFileOrder) {
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) ASSERT_TRUE(Add(name, 0));
    const uint32_t two = 2;
    ASSERT_TRUE(m_table.Delete(u"id", &two));
    // Rows follow record order in the file, and id 2's deleted record is skipped.
    EXPECT_EQ(All(), (std::vector<std::string>{"1:a", "3:c", "4:d"}));
}

TEST(TableIndexes, EmptyTableWithoutIndexFileHealsAtFlush) {
    TestFolder folder;
    const std::u16string prefix = folder / u"t";
    const TABLECOLUMN columns[] = {Column(u"v", kColumnInteger, kColumnIndexed)};
    CDataTable table;
    ASSERT_TRUE(table.Create(prefix.c_str(), columns, 1));
    // Without the .idx the table starts from an empty index file and writes the full section at
    // flush.
    ASSERT_TRUE(platform::DeleteFile((prefix + u".idx").c_str()));
    ASSERT_TRUE(table.Open(prefix.c_str(), kOpenLoadOnUse));
    const uint32_t values[] = {4, 2};
    for (const uint32_t& v : values) {
        const TABLEVALUE pair{u"v", &v};
        ASSERT_TRUE(table.Insert(1, &pair));
    }
    ASSERT_TRUE(table.FlushAndClose());
    const std::string idx = ReadAll(prefix + u".idx");
    ASSERT_EQ(idx.size(), 20u);
    EXPECT_EQ(U32At(idx, 8), 2u);
    // Each one-integer record takes 8 bytes after the 16 + 24 byte header, so 4 is at 40 and 2 at
    // 48.
    EXPECT_EQ(U32At(idx, 12), 16u + 24 + 8);  // the 2 first
    EXPECT_EQ(U32At(idx, 16), 16u + 24);
}

TEST_F(TableTest, StaleIndexesRefuseWorkUntilRebuilt) {
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(Add(u"n", i));
    ASSERT_TRUE(m_table.FlushAndClose());
    const std::string goodIdx = ReadAll(Idx());
    const std::string tbl = ReadAll(Tbl());
    std::string midRecord = goodIdx;
    // Moving the first offset by 2 points it into the middle of a record.
    const uint32_t wild = U32At(goodIdx, 12) + 2;
    std::memcpy(midRecord.data() + 12, &wild, 4);
    std::string beyond = goodIdx;
    // far lies past the end of the file, and 8 falls inside the header.
    const uint32_t far = uint32_t(tbl.size()) + 40, early = 8;
    std::memcpy(beyond.data() + 12, &far, 4);
    std::string inHeader = goodIdx;
    std::memcpy(inHeader.data() + 12, &early, 4);
    std::string duplicate = goodIdx;
    // The second entry copies the first, so one record is indexed twice.
    std::memcpy(duplicate.data() + 16, goodIdx.data() + 12, 4);
    std::string wrongCount = tbl;
    const uint32_t count = 9, check = ~9u;
    // Count and check agree with each other (9 and ~9), so only the record count is wrong.
    std::memcpy(wrongCount.data() + 16 + 96 - 12, &count, 4);
    std::memcpy(wrongCount.data() + 16 + 96 - 8, &check, 4);
    struct Case {
        const char* what;
        std::string tbl, idx;
    } cases[] = {
        {"empty .idx", tbl, ""},
        {"entry inside a record", tbl, midRecord},
        {"entry twice", tbl, duplicate},
        {"entry past the last record", tbl, beyond},
        {"entry inside the header", tbl, inHeader},
        {"header count wrong", wrongCount, goodIdx},
    };
    for (const Case& c : cases) {
        WriteAll(Tbl(), c.tbl);
        WriteAll(Idx(), c.idx);
        // A load-on-use open still succeeds; the fault shows when an index is first needed.
        ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadOnUse)) << c.what;
        CSelectResultPtr rows;
        const uint32_t one = 1;
        EXPECT_FALSE(m_table.Select(u"id", &one, rows)) << c.what;
        EXPECT_FALSE(Add(u"new", 1)) << c.what;
        EXPECT_FALSE(m_table.Delete(u"id", &one)) << c.what;
        // An open that loads indexes right away rejects the same files.
        EXPECT_FALSE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes)) << c.what;
        ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenNoIndexes)) << c.what;
        // The rebuild reads the records themselves, so all six come back in every case.
        ASSERT_TRUE(m_table.RebuildIndexes()) << c.what;
        EXPECT_EQ(m_table.GetRecordCount(), 6u) << c.what;
        ASSERT_TRUE(m_table.FlushAndClose()) << c.what;
        ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes)) << c.what;
        EXPECT_TRUE(m_table.Select(u"id", &one, rows)) << c.what;
        EXPECT_EQ(rows->GetCount(), 1u) << c.what;
        m_table.Close();
    }
}

TEST_F(TableTest, TextIndexStaysOrderedForShortLongAndWideNames) {
    // Names that sit in the entry, names longer than that, names with wide characters, and
    // names that share long prefixes.
    // Lengths 10, 15 and 16 sit at the edges of what an entry holds in place.
    const std::u16string pieces[] = {u"a",
                                     u"B",
                                     u"readme",
                                     u"Program Files",
                                     u"\u0416\u0436",
                                     u"\u65E5\u672C",
                                     u"abcdefghijklmnop",
                                     u"ABCDEFGHIJKLMNOQ",
                                     u"abcdefghij",
                                     u"abcdefghijklmno"};
    const uint32_t kinds = uint32_t(std::size(pieces));
    std::vector<std::u16string> names;
    uint32_t seed = 1;
    for (int i = 0; i < 400; ++i) {
        // A fixed linear congruential sequence, so every run makes the same 400 names.
        seed = seed * 1103515245 + 12345;
        std::u16string name = pieces[(seed >> 8) % kinds];
        // Two times in three a second piece is appended, giving long names with shared prefixes.
        if ((seed >> 16) % 3) name += pieces[(seed >> 20) % kinds];
        names.push_back(name);
        ASSERT_TRUE(Add(name.c_str(), 0));
    }
    ASSERT_TRUE(m_table.FlushAndClose());
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes));
    std::u16string previous;
    CTableRecord record;
    // The name index is walked in index order after a reopen, so the check covers the order as
    // read back from the file.
    for (uint32_t p = 0, offset; m_table.GetIndexEntry(1, p, &offset); ++p) {
        ASSERT_TRUE(m_table.ReadRecord(offset, &record));
        const void* value;
        ASSERT_TRUE(m_table.GetFieldPtr(record, 1, &value));
        std::u16string name;
        for (auto* b = static_cast<const uint8_t*>(value); b[0] | b[1]; b += 2)
            name += char16_t(b[0] | (b[1] << 8));
        // Each name must not fold above the next one.
        EXPECT_LE(platform::CompareNoCase(previous, name), 0) << p;
        previous = name;
    }
    for (const std::u16string& name : names) {
        uint32_t expected = 0, count = 0;
        // The expected count is a plain scan with the same comparison the index is checked
        // against.
        for (const std::u16string& other : names)
            expected += platform::CompareNoCase(name, other) == 0;
        ASSERT_TRUE(m_table.Count(u"name", name.c_str(), &count));
        EXPECT_EQ(count, expected) << platform::ToUtf8(name);
    }
}

TEST(TableIndexes, TextKeysFoldUnderTheLocaleInForce) {
    // The same rows and probe under two locales: "C" folds only A-Z, a UTF-8 locale folds
    // other letters too. Each table folds under the locale in force while it is used.
    struct Case {
        const char* locale;
        uint32_t matches;
    } cases[] = {{"C", 0}, {"C.UTF-8", 1}, {"C", 0}};
    TestFolder folder;
    for (const Case& c : cases) {
        // Locales missing on this machine are skipped.
        if (std::setlocale(LC_ALL, c.locale) == nullptr) continue;  // not installed here
        // The same prefix is reused, and each pass gets a new table object.
        const std::u16string prefix = folder / u"fold";
        const TABLECOLUMN columns[] = {Column(u"name", kColumnText, kColumnIndexed)};
        CDataTable table;
        ASSERT_TRUE(table.Create(prefix.c_str(), columns, 1));
        ASSERT_TRUE(table.Open(prefix.c_str(), kOpenLoadIndexes));
        // Column names in values also match without case.
        const TABLEVALUE values[] = {{u"NAME", u"\u00C4rger"}};
        ASSERT_TRUE(table.Insert(1, values));
        uint32_t count = 0;
        ASSERT_TRUE(table.Count(u"name", u"\u00E4RGER", &count));
        EXPECT_EQ(count, c.matches) << c.locale;
        // The table's answer has to agree with platform::CompareNoCase under the same locale.
        EXPECT_EQ(platform::CompareNoCase(u"\u00C4", u"\u00E4") == 0, c.matches == 1) << c.locale;
    }
    // Puts the process back in the "C" locale for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST_F(TableTest, SelectedRowsMatchTheFileWhereRecordsCrossReadPages) {
    // Notes of 1 to 12 KB put records across the read cache's 32 KB pages; a selection by
    // parent and a select filtered by name both give each record's bytes as the file holds
    // them, also after deletions mark records in cached pages.
    std::vector<std::u16string> notes;
    for (uint32_t i = 0; i < 40; ++i) {
        // The length is 512 + (577·i mod 6000) units: 512 to 6511 units, about 1 to 13 KB.
        notes.emplace_back(512 + 577 * i % 6000, char16_t(u'a' + i % 26));
        ASSERT_TRUE(Add((u"n" + platform::FromUtf8(std::to_string(i))).c_str(), i % 3,
                        notes.back().c_str()));
    }
    const uint32_t two = 2;
    // Deletion by name folds case, so "N5" removes n5, which has p_id 2.
    ASSERT_TRUE(m_table.Delete(u"name", u"N5"));
    for (uint32_t parent = 0; parent < 3; ++parent) {
        CSelectResultPtr rows;
        ASSERT_TRUE(m_table.Select(u"p_id", &parent, rows));
        EXPECT_EQ(rows->GetCount(), 14u - parent) << parent;  // 14, 13, and 13 less "n5"
        while (rows->MoveNext()) {
            const void* id;
            const void* note;
            ASSERT_TRUE(rows->GetValue(u"id", &id));
            ASSERT_TRUE(rows->GetValue(u"note", &note));
            // Ids start at 1 in insert order, so id − 1 indexes notes.
            const std::u16string& expected = notes[LoadU32(id) - 1];
            // The terminator is part of the comparison, so a note cut short fails too.
            EXPECT_EQ(std::memcmp(note, expected.data(), 2 * expected.size() + 2), 0)
                << "id " << LoadU32(id);
        }
    }
    CSelectResultPtr rows;
    ASSERT_TRUE(m_table.Select(u"p_id", &two, rows, u"name", u"N38"));
    // n38 is the 39th insert and has p_id 38 mod 3 = 2.
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"39:n38"}));
    // 40 rows less the deleted n5.
    EXPECT_EQ(All().size(), 39u);
}
