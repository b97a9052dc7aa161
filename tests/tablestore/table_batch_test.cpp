#include <algorithm>
#include <cctype>
#include <random>

#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

namespace {

// Where the table has always put a new entry: a bisection that compares entries one by one and
// stops at the first equal one it meets. keys holds the index's keys in index order.
template <typename Key>
std::size_t ModelInsertPosition(const std::vector<Key>& keys, const Key& key) {
    const std::size_t m = keys.size();
    if (m == 0 || !(key < keys[m - 1])) return m;
    if (!(keys[0] < key)) return 0;
    std::size_t lo = 0, hi = m - 1;
    if (hi < 2) return hi;
    do {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (keys[mid] == key) return mid;
        if (key < keys[mid])
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 1);
    return hi;
}

std::string Folded(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Long runs of equal p_ids and of names equal but for case, over several index blocks: every
// entry stands exactly where the entry-by-entry bisection puts it.
TEST_F(TableTest, EqualKeysLandWhereTheBisectionPutsThemOverManyBlocks) {
    const char* spellings[] = {"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma.txt",
                               "a rather long name beyond the entry", "A RATHER LONG NAME BEYOND THE ENTRY",
                               "z", "Z", "m"};
    std::mt19937 random(7);
    std::vector<uint32_t> parentModel;
    std::vector<std::string> nameModel;
    std::vector<uint32_t> parentOrder, nameOrder;  // insertion ordinals in index order
    const uint32_t rows = 2600;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t parent = random() % 24;
        const std::string name = spellings[random() % std::size(spellings)];
        std::u16string wide(name.begin(), name.end());
        ASSERT_TRUE(Add(wide.c_str(), parent));
        const std::size_t p = ModelInsertPosition(parentModel, parent);
        parentModel.insert(parentModel.begin() + std::ptrdiff_t(p), parent);
        parentOrder.insert(parentOrder.begin() + std::ptrdiff_t(p), i);
        const std::size_t n = ModelInsertPosition(nameModel, Folded(name));
        nameModel.insert(nameModel.begin() + std::ptrdiff_t(n), Folded(name));
        nameOrder.insert(nameOrder.begin() + std::ptrdiff_t(n), i);
    }
    // Records are appended, so a record's ordinal is its rank among the offsets.
    const auto ordinals = [&](uint32_t column) {
        std::vector<uint32_t> offsets;
        for (uint32_t p = 0, offset; m_table.GetIndexEntry(column, p, &offset); ++p)
            offsets.push_back(offset);
        std::vector<uint32_t> sorted = offsets, out;
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t offset : offsets)
            out.push_back(uint32_t(std::lower_bound(sorted.begin(), sorted.end(), offset) -
                                   sorted.begin()));
        return out;
    };
    EXPECT_EQ(ordinals(2), parentOrder);
    EXPECT_EQ(ordinals(1), nameOrder);

    // The same order comes back from the file, and a select walks the run from where the
    // bisection finds it.
    ASSERT_TRUE(m_table.FlushAndClose());
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadOnUse));
    const uint32_t parent = 5;
    uint32_t count = 0;
    ASSERT_TRUE(m_table.Count(u"p_id", &parent, &count));
    EXPECT_EQ(count, uint32_t(std::count(parentModel.begin(), parentModel.end(), parent)));
    EXPECT_EQ(ordinals(2), parentOrder);
    const uint32_t fresh = 5;
    ASSERT_TRUE(Add(u"ALPHA", fresh));
    const std::size_t p = ModelInsertPosition(parentModel, fresh);
    parentOrder.insert(parentOrder.begin() + std::ptrdiff_t(p), rows);
    EXPECT_EQ(ordinals(2), parentOrder);
}

// A batch of inserts, flushed once in the middle, leaves the same bytes as the same inserts
// made one by one.
TEST_F(TableTest, BatchEndsWithTheSameFilesAsSingleInserts) {
    CDataTable other;
    const std::u16string otherPrefix = m_folder / u"other";
    std::vector<TABLECOLUMN> columns(4);
    for (uint32_t c = 0; c < 4; ++c) ASSERT_TRUE(m_table.GetColumn(c, &columns[c]));
    ASSERT_TRUE(other.Create(otherPrefix.c_str(), columns.data(), 4));
    ASSERT_TRUE(other.Open(otherPrefix.c_str(), kOpenLoadIndexes));

    m_table.BeginBatch();
    for (uint32_t i = 0; i < 40; ++i) {
        const std::u16string name = u"item " + std::u16string(1, char16_t(u'a' + i % 26));
        const uint32_t parent = i % 7;
        const TABLEVALUE values[] = {{u"name", name.c_str()}, {u"p_id", &parent}};
        ASSERT_TRUE(m_table.Insert(2, values));
        ASSERT_TRUE(other.Insert(2, values));
        if (i == 20) {
            ASSERT_TRUE(m_table.Flush());
            ASSERT_TRUE(other.Flush());
            EXPECT_EQ(ReadAll(Tbl()), ReadAll(otherPrefix + u".tbl"));
        }
    }
    EXPECT_EQ(m_table.GetHeaderStamp(), other.GetHeaderStamp());
    ASSERT_TRUE(m_table.EndBatch());
    EXPECT_EQ(ReadAll(Tbl()), ReadAll(otherPrefix + u".tbl"));
    ASSERT_TRUE(m_table.FlushAndClose());
    ASSERT_TRUE(other.FlushAndClose());
    EXPECT_EQ(ReadAll(Tbl()), ReadAll(otherPrefix + u".tbl"));
    EXPECT_EQ(ReadAll(Idx()), ReadAll(otherPrefix + u".idx"));
}

// Files taken in the middle of a batch, after a flush and more inserts, as a crash would leave
// them: the indexes read as stale and a rebuild gives back every row.
TEST_F(TableTest, BatchCutShortIsRecoveredWhole) {
    m_table.BeginBatch();
    for (uint32_t i = 0; i < 30; ++i) ASSERT_TRUE(Add(u"early", i));
    ASSERT_TRUE(m_table.Flush());
    for (uint32_t i = 0; i < 12; ++i) ASSERT_TRUE(Add(u"late", i));
    const std::string tbl = ReadAll(Tbl());
    const std::string idx = ReadAll(Idx());
    m_table.Close();

    WriteAll(Tbl(), tbl);
    WriteAll(Idx(), idx);
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadOnUse));
    CSelectResultPtr rows;
    const uint32_t one = 1;
    EXPECT_FALSE(m_table.Select(u"id", &one, rows));
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenNoIndexes));
    ASSERT_TRUE(m_table.RebuildIndexes());
    EXPECT_EQ(m_table.GetRecordCount(), 42u);
    ASSERT_TRUE(m_table.FlushAndClose());
    ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes));
    uint32_t count = 0;
    ASSERT_TRUE(m_table.Count(u"name", u"LATE", &count));
    EXPECT_EQ(count, 12u);
}
