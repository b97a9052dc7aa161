// Damaged and cut table files, and failures of the file layer in the middle of an operation.
#include <functional>
#include <thread>

#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

namespace {

// Runs the repair path: open without indexes, rebuild, flush, reopen with indexes, then list the
// ids in SelectAll order. The first step that fails returns a marker string instead, so callers
// compare one vector either way.
std::vector<std::string> Recovered(CDataTable& table, const std::u16string& prefix) {
    if (!table.Open(prefix.c_str(), kOpenNoIndexes)) return {"<open failed>"};
    if (!table.RebuildIndexes()) return {"<rebuild failed>"};
    if (!table.FlushAndClose()) return {"<flush failed>"};
    if (!table.Open(prefix.c_str(), kOpenLoadIndexes)) return {"<reopen failed>"};
    CSelectResultPtr rows;
    if (!table.SelectAll(rows)) return {"<select failed>"};
    std::vector<std::string> out;
    while (rows->MoveNext()) {
        const void* id;
        rows->GetValue(u"id", &id);
        out.push_back(std::to_string(LoadU32(id)));
    }
    table.Close();
    return out;
}

// Fails the k-th write (plain or positional) or the k-th seek, counting from 1.
struct FaultyFiles {
    // Calls left before the fault. A value of 0 means disarmed.
    static inline int s_countdown = 0;
    // Selects which kind of call counts: writes when true, seeks when false.
    static inline bool s_failWrites = true;
    // The default methods, used for every call that does not fail and put back by the destructor.
    static inline platform::FileMethods s_real;

    // Decrements only while armed and is true only on the call that brings the count to zero, so
    // exactly one call fails. With k = 3, calls 1 and 2 pass and call 3 fails.
    static bool Trip() { return s_countdown > 0 && --s_countdown == 0; }
    static bool Write(platform::FileHandle f, const void* b, uint32_t n, uint32_t* done) {
        if (s_failWrites && Trip()) {
            // Half the bytes reach the disk, as on a full disk.
            s_real.write(f, b, n / 2, done);
            platform::SetLastError(platform::kErrorDiskFull);
            return false;
        }
        return s_real.write(f, b, n, done);
    }
    static bool WriteAt(platform::FileHandle f, uint64_t o, const void* b, uint32_t n,
                        uint32_t* done) {
        if (s_failWrites && Trip()) {
            s_real.writeAt(f, o, b, n / 2, done);
            platform::SetLastError(platform::kErrorDiskFull);
            return false;
        }
        return s_real.writeAt(f, o, b, n, done);
    }
    static bool Seek(platform::FileHandle f, int64_t o, platform::SeekFrom from, uint64_t* p) {
        // Seeks count only in seek mode, so each run faults one kind of call.
        if (!s_failWrites && Trip()) {
            platform::SetLastError(platform::kErrorInvalidParameter);
            return false;
        }
        return s_real.seek(f, o, from, p);
    }

    // Installs the wrappers for the lifetime of the object; the destructor disarms them and
    // restores the real methods.
    FaultyFiles(int k, bool writes) {
        s_real = platform::DefaultFileMethods();
        s_countdown = k;
        s_failWrites = writes;
        platform::FileMethods methods = s_real;
        methods.write = Write;
        methods.seek = Seek;
        methods.writeAt = WriteAt;
        platform::ReplaceFileMethods(methods);
    }
    ~FaultyFiles() {
        s_countdown = 0;
        platform::ReplaceFileMethods(s_real);
    }
    // True once the k-th counted call has happened. If the operation made fewer calls, the
    // countdown stays above zero.
    bool Fired() const { return s_countdown == 0; }
};

}  // namespace

TEST_F(TableTest, DamagedLengthWordMovesTheTailAside) {
    for (const char16_t* name : {u"a", u"b", u"c"}) ASSERT_TRUE(Add(name, 0));
    ASSERT_TRUE(m_table.FlushAndClose());
    const std::string good = ReadAll(Tbl());
    // Offset of the second record's length word: the 112 bytes before the first record plus that
    // 26-byte record.
    const std::size_t second = 16 + 96 + 26;
    for (const uint32_t word : {0u, 2u, 0x7FFFFFFFu, 0x80000001u}) {
        std::string damaged = good;
        std::memcpy(damaged.data() + second, &word, 4);
        WriteAll(Tbl(), damaged);
        // Removes the file left by the previous word, so the comparison below sees only this
        // repair's output.
        platform::DeleteFile((m_prefix + u".damaged").c_str());
        ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenNoIndexes));
        CSelectResultPtr rows;
        // Before the rebuild, the damaged word makes a full read fail.
        EXPECT_FALSE(m_table.SelectAll(rows)) << word;
        ASSERT_TRUE(m_table.RebuildIndexes()) << word;
        // Only the first record survives in the table; the rest of the file is set aside.
        EXPECT_EQ(m_table.GetRecordCount(), 1u);
        // Rows appended after the repair are found by the next rebuild too.
        const uint32_t parent = 0;
        const uint32_t id = 7;
        const TABLEVALUE values[] = {{u"id", &id}, {u"name", u"later"}, {u"p_id", &parent}};
        ASSERT_TRUE(m_table.Insert(3, values));
        ASSERT_TRUE(m_table.FlushAndClose());
        // The set-aside file holds exactly the original bytes from the second record to the end,
        // with the damaged word, and not the row added after the repair.
        EXPECT_EQ(ReadAll(m_prefix + u".damaged"), good.substr(second).replace(0, 4,
                  std::string(reinterpret_cast<const char*>(&word), 4)));
        EXPECT_EQ(Recovered(m_table, m_prefix), (std::vector<std::string>{"1", "7"})) << word;
    }
}

TEST_F(TableTest, EveryCutInsideTheLastRecordKeepsTheEarlierRows) {
    for (const char16_t* name : {u"a", u"b", u"cc"}) ASSERT_TRUE(Add(name, 0));
    ASSERT_TRUE(m_table.FlushAndClose());
    const std::string good = ReadAll(Tbl());
    // Start of the third record, past two 26-byte records; the third is longer because of its
    // two-character name.
    const std::size_t last = 16 + 96 + 2 * 26;
    // Tries every length that cuts the last record anywhere from its first byte to one byte before
    // its end.
    for (std::size_t cut = last; cut < good.size(); ++cut) {
        WriteAll(Tbl(), good.substr(0, cut));
        EXPECT_EQ(Recovered(m_table, m_prefix), (std::vector<std::string>{"1", "2"})) << cut;
        // Recovery shortens the file back to where the cut record began.
        EXPECT_EQ(ReadAll(Tbl()).size(), last) << cut;
    }
}

TEST_F(TableTest, FailedWritesAndSeeksLoseOnlyTheFailedOperation) {
    ASSERT_TRUE(Add(u"a", 1));
    ASSERT_TRUE(Add(u"b", 1));
    ASSERT_TRUE(Add(u"c", 2));
    ASSERT_TRUE(m_table.FlushAndClose());
    const std::string tbl = ReadAll(Tbl()), idx = ReadAll(Idx());

    struct Operation {
        const char* what;
        std::function<int(CDataTable&)> run;
        std::vector<std::string> after;   // rows when it succeeded
        std::vector<std::string> before;  // rows when it failed
    };
    const uint32_t one = 1, two = 2;
    const Operation operations[] = {
        {"insert",
         [&](CDataTable& t) {
             const TABLEVALUE v[] = {{u"name", u"d"}, {u"p_id", &two}};
             return t.Insert(2, v);
         },
         {"1", "2", "3", "4"},
         {"1", "2", "3"}},
        {"update",
         [&](CDataTable& t) {
             const TABLEVALUE v[] = {{u"name", u"renamed"}};
             // Rows 1 and 2 have p_id 1, so a successful update merges them into id 1, listed
             // after 3.
             return t.Update(u"p_id", &one, 1, v);
         },
         {"3", "1"},
         {"1", "2", "3"}},
        {"delete", [&](CDataTable& t) { return t.Delete(u"p_id", &one); }, {"3"},
         {"1", "2", "3"}},
    };
    for (const Operation& op : operations) {
        for (bool writes : {true, false}) {
            // Raises k one call at a time until the operation makes fewer than k calls of the
            // faulted kind, so every call position is tried.
            for (int k = 1;; ++k) {
                // Each run starts from the same table and index files.
                WriteAll(Tbl(), tbl);
                WriteAll(Idx(), idx);
                ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes));
                int ok;
                bool fired;
                {
                    FaultyFiles faults(k, writes);
                    ok = op.run(m_table);
                    fired = faults.Fired();
                    // The flush runs while the faults are still installed, so it can hit the fault
                    // too; its result is not checked.
                    m_table.FlushAndClose();
                }
                // Recovery runs after the real file methods are back.
                const std::vector<std::string> rows = Recovered(m_table, m_prefix);
                const std::string where = std::string(op.what) + (writes ? " write " : " seek ") +
                                          std::to_string(k);
                if (ok) {
                    EXPECT_EQ(rows, op.after) << where;
                } else {
                    // A failed operation leaves the rows as they were, except that a record
                    // written whole stays (an update then keeps its old rows as well).
                    EXPECT_TRUE(rows == op.before || rows == op.after ||
                                (std::string(op.what) == "update" &&
                                 rows == std::vector<std::string>{"1", "2", "3", "4"}))
                        << where << ": " << ::testing::PrintToString(rows);
                }
                if (!fired) break;  // the operation made fewer than k calls
            }
        }
    }
}

TEST_F(TableTest, ThreadsSharingATableSeeConsistentResults) {
    constexpr int kRows = 300;
    std::thread writer([&] {
        for (int i = 0; i < kRows; ++i) EXPECT_TRUE(Add(u"w", 1));
    });
    std::thread reader([&] {
        for (int i = 0; i < 100; ++i) {
            CSelectResultPtr rows;
            const uint32_t one = 1;
            ASSERT_TRUE(m_table.Select(u"p_id", &one, rows));
            uint32_t count = 0;
            ASSERT_TRUE(m_table.Count(u"p_id", &one, &count));
            // The writer can add rows between Select and Count, so the later count is at least the
            // number selected.
            EXPECT_GE(count, rows->GetCount());
        }
    });
    writer.join();
    reader.join();
    // After both threads finish, each of the 300 writes is present exactly once.
    EXPECT_EQ(m_table.GetRecordCount(), uint32_t(kRows));
    EXPECT_EQ(All().size(), size_t(kRows));
}
