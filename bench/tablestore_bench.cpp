// The table store against SQLite on a catalog file table of 1,000,000 rows inserted in the
// order a directory walk produces them. Run by hand from an optimised build:
//   tablestore_bench --benchmark_filter=. (rows: VORNIC_BENCH_ROWS, default 1000000)
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "module/tablestore/data_table.h"
#include "platform/file.h"
#include "platform/text.h"

using namespace tablestore;

namespace {

// One catalog row as the walk makes it. For a folder, type is 1 and sizel is 0; for a file, type
// is 2 and sizel is below 5,000,000. sizeh is always 0.
struct Row {
    uint32_t id, pid, sizel, sizeh;
    uint8_t folder, type;
    uint64_t date;
    std::u16string name;
};

// The rows are in insertion order. folders holds the p_id values that the children benchmarks
// select by. Every row's pid is one of them, so selecting each folder's children visits every row
// exactly once.
struct Walk {
    std::vector<Row> rows;
    std::vector<uint32_t> folders;  // ids of every folder, the root (0) included
};

// A depth-first walk: each folder lists 5-50 entries (ids ascending, p_id = the folder), about
// one in six a subfolder while the depth is below 12, then its subfolders are walked in turn.
const Walk& Rows() {
    // The function-local static builds the walk on the first call only. Every benchmark then reads
    // the same rows, and the cost of building them falls on whichever benchmark calls Rows()
    // first.
    static Walk walk = [] {
        const char* env = std::getenv("VORNIC_BENCH_ROWS");
        // Without VORNIC_BENCH_ROWS the walk stops at 1,000,000 rows. atoi gives 0 for text that
        // is not a number, and then no rows are made.
        const uint32_t total = env ? uint32_t(std::atoi(env)) : 1000000;
        Walk w;
        // The fixed seed gives the same rows on every run, so the table store and SQLite are timed
        // on the same data.
        std::mt19937 random(2006);
        static const char16_t* stems[] = {u"readme", u"setup", u"IMG_", u"Track ", u"report",
                                          u"data", u"Invoice", u"photo", u"backup", u"notes"};
        static const char16_t* extensions[] = {u".txt", u".exe", u".jpg", u".mp3", u".doc",
                                               u".dat", u".pdf", u".zip", u".log", u""};
        // A folder whose entries are still to be made. The root has id 0 and depth 0, and it is
        // not a row itself, so row ids start at 1.
        struct Pending {
            uint32_t id, depth;
        };
        std::vector<Pending> stack{{0, 0}};
        w.folders.push_back(0);
        uint32_t next = 1;
        while (!stack.empty() && w.rows.size() < total) {
            const Pending folder = stack.back();
            stack.pop_back();
            // random() % 46 lies in 0..45, so a folder lists 5 to 50 entries.
            const uint32_t entries = 5 + random() % 46;
            std::vector<Pending> subfolders;
            for (uint32_t e = 0; e < entries && w.rows.size() < total; ++e) {
                Row r;
                r.id = next++;
                r.pid = folder.id;
                // Only folders above depth 12 get subfolders, each entry with a chance of one in
                // six. This bounds the tree's depth at 12 levels below the root.
                r.folder = (folder.depth < 12 && random() % 6 == 0) ? 1 : 0;
                r.type = r.folder ? 1 : 2;
                r.sizel = r.folder ? 0 : random() % 5000000;
                r.sizeh = 0;
                // The date is a fixed base plus one 32-bit mt19937 draw, so all dates lie within
                // about 2^32 units of each other.
                r.date = 127000000000000000ull + random();
                // Each name is a stem, a number from 0 to 4999 and, for files only, an extension.
                // For example, "IMG_" + "417" + ".jpg" gives IMG_417.jpg. Names repeat across
                // rows, so a count by name can find several matches.
                r.name = stems[random() % 10] + platform::FromUtf8(std::to_string(random() % 5000)) +
                         (r.folder ? u"" : extensions[random() % 10]);
                if (r.folder) {
                    subfolders.push_back({r.id, folder.depth + 1});
                    w.folders.push_back(r.id);
                }
                w.rows.push_back(std::move(r));
            }
            // Walked in listing order: the first subfolder on top of the stack.
            stack.insert(stack.end(), subfolders.rbegin(), subfolders.rend());
            // When every folder has been walked before total is reached, the root is pushed again.
            // Its new entries also get p_id 0, and the root is not added to folders a second time.
            if (stack.empty() && w.rows.size() < total) stack.push_back({0, 0});
        }
        return w;
    }();
    return walk;
}

std::u16string Folder() {
    // The folder path is built once. The temp path's slashes become backslashes, matching the
    // "\\files" prefixes that the table benchmarks append.
    static std::u16string folder = [] {
        std::u16string base = std::filesystem::temp_directory_path().u16string();
        for (char16_t& c : base)
            if (c == u'/') c = u'\\';
        base += u"\\vornic_bench";
        platform::CreateDirectoryTree(base);
        return base;
    }();
    return folder;
}

std::string SqlitePath() {
    // This is the same vornic_bench folder, built with std::filesystem's own separators for
    // sqlite3_open and remove.
    return (std::filesystem::temp_directory_path() / "vornic_bench" / "files.db").string();
}

// The name is copied up to its terminating zero. Because c is zero-initialised first, a name
// shorter than the array stays zero-terminated.
TABLECOLUMN Column(const char16_t* name, uint32_t type, uint32_t flags) {
    TABLECOLUMN c{};
    for (int i = 0; name[i]; ++i) c.name[i] = name[i];
    c.type = type;
    c.flags = flags;
    return c;
}

// Ten columns. desc and icon are never given by the inserts, just as the SQLite insert writes ''
// for them.
const TABLECOLUMN kColumns[] = {
    Column(u"id", kColumnInteger, 15),  Column(u"folder", kColumnByte, 0),
    Column(u"type", kColumnByte, 8),    Column(u"sizel", kColumnInteger, 0),
    Column(u"sizeh", kColumnInteger, 0), Column(u"name", kColumnText, 9),
    Column(u"desc", kColumnText, 0),    Column(u"icon", kColumnText, 0),
    Column(u"date", kColumnTime, 8),    Column(u"p_id", kColumnInteger, 1),
};

// Inserts one by one, each writing the header and its record, or as one batch as a scan
// fills its file table (the header written when the batch starts and ends).
void TableInsertAndFlush(benchmark::State& state, bool batch) {
    const Walk& walk = Rows();  // made before the clock starts
    const std::u16string prefix = Folder() + u"\\files";
    for (auto _ : state) {
        // Each iteration starts from a fresh table: DeleteFiles removes the files of an earlier
        // run before Create makes new ones.
        CDataTable table;
        CDataTable::DeleteFiles(prefix.c_str());
        if (!table.Create(prefix.c_str(), kColumns, 10) ||
            !table.Open(prefix.c_str(), kOpenLoadIndexes))
            state.SkipWithError("create failed");
        if (batch) table.BeginBatch();
        for (const Row& r : walk.rows) {
            // These eight values cover every column except desc and icon, each pointing into the
            // row. The count 8 passed to Insert is the length of this array.
            const TABLEVALUE values[] = {
                {u"id", &r.id},       {u"folder", &r.folder}, {u"type", &r.type},
                {u"sizel", &r.sizel}, {u"sizeh", &r.sizeh},   {u"name", r.name.c_str()},
                {u"date", &r.date},   {u"p_id", &r.pid},
            };
            if (!table.Insert(8, values)) {
                state.SkipWithError("insert failed");
                break;
            }
        }
        // Both counters are taken while the table is still open, before the batch ends and the
        // files are written.
        const double rows = double(walk.rows.size());
        state.counters["index_bytes_per_row"] = double(table.GetIndexMemory()) / rows;
        // Beyond the three arrays of 4-byte record offsets themselves.
        state.counters["extra_bytes_per_row"] = double(table.GetIndexMemory()) / rows - 12;
        // In batch mode EndBatch must come before FlushAndClose, and a failure of either skips the
        // result.
        if ((batch && !table.EndBatch()) || !table.FlushAndClose())
            state.SkipWithError("flush failed");
    }
    // The file size is read once, after the last iteration, from files.tbl in the bench folder.
    state.counters["tbl_bytes_per_row"] =
        double(std::filesystem::file_size(std::filesystem::temp_directory_path() /
                                          "vornic_bench" / "files.tbl")) /
        double(walk.rows.size());
}

void BM_TableInsertAndFlush(benchmark::State& state) { TableInsertAndFlush(state, false); }
void BM_TableBatchInsertAndFlush(benchmark::State& state) { TableInsertAndFlush(state, true); }

void Check(benchmark::State& state, int rc, const char* what) {
    // SQLITE_DONE and SQLITE_ROW are the successful results of sqlite3_step, so they pass
    // alongside SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) state.SkipWithError(what);
}

void BM_SqliteInsert(benchmark::State& state) {
    const Walk& walk = Rows();
    for (auto _ : state) {
        // Removing the database file makes each iteration insert into an empty database.
        std::filesystem::remove(SqlitePath());
        sqlite3* db = nullptr;
        Check(state, sqlite3_open(SqlitePath().c_str(), &db), "open");
        // The schema, the indexes and BEGIN go in one exec, so every insert falls into a single
        // transaction that the COMMIT below ends. The indexes serve the lookups by p_id and by
        // case-insensitive name that the other benchmarks make.
        Check(state,
              sqlite3_exec(db,
                           "CREATE TABLE files(id INTEGER, folder INTEGER, type INTEGER, sizel "
                           "INTEGER, sizeh INTEGER, name TEXT, desc TEXT, icon TEXT, date "
                           "INTEGER, p_id INTEGER);"
                           "CREATE INDEX files_id ON files(id);"
                           "CREATE INDEX files_name ON files(name COLLATE NOCASE);"
                           "CREATE INDEX files_pid ON files(p_id);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              "schema");
        sqlite3_stmt* insert = nullptr;
        Check(state,
              sqlite3_prepare_v2(db,
                                 "INSERT INTO files VALUES(?1,?2,?3,?4,?5,?6,'','',?7,?8)", -1,
                                 &insert, nullptr),
              "prepare");
        for (const Row& r : walk.rows) {
            sqlite3_bind_int64(insert, 1, r.id);
            sqlite3_bind_int(insert, 2, r.folder);
            sqlite3_bind_int(insert, 3, r.type);
            sqlite3_bind_int64(insert, 4, r.sizel);
            sqlite3_bind_int64(insert, 5, r.sizeh);
            // The length is in bytes, two per UTF-16 unit. SQLITE_STATIC works because the name
            // lives in the static walk for as long as the statement uses it.
            sqlite3_bind_text16(insert, 6, r.name.data(), int(2 * r.name.size()), SQLITE_STATIC);
            // SQLite integers are signed 64-bit, and every generated date is far below 2^63.
            sqlite3_bind_int64(insert, 7, int64_t(r.date));
            sqlite3_bind_int64(insert, 8, r.pid);
            Check(state, sqlite3_step(insert), "insert");
            // reset lets the statement run again. The next row's binds replace every parameter.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(state, sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "commit");
        sqlite3_close(db);
    }
}

// This reads the files left by the table insert benchmarks, which run earlier in registration
// order. Opening the table is part of the timed work.
void BM_TableSelectChildren(benchmark::State& state) {
    const Walk& walk = Rows();
    const std::u16string prefix = Folder() + u"\\files";
    for (auto _ : state) {
        CDataTable table;
        if (!table.Open(prefix.c_str(), kOpenLoadOnUse)) state.SkipWithError("open failed");
        uint64_t rows = 0;
        // There is one select per folder, the root included. When every select succeeds, the rows
        // counter equals the number of generated rows.
        for (uint32_t id : walk.folders) {
            CSelectResultPtr result;
            if (!table.Select(u"p_id", &id, result)) {
                state.SkipWithError("select failed");
                break;
            }
            while (result->MoveNext()) {
                const void* name;
                // Each name is fetched so that row access is timed, matching sqlite3_column_text16
                // on the SQLite side.
                result->GetValue(u"name", &name);
                ++rows;
            }
        }
        state.counters["rows"] = double(rows);
    }
}

void BM_SqliteSelectChildren(benchmark::State& state) {
    const Walk& walk = Rows();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        Check(state, sqlite3_open(SqlitePath().c_str(), &db), "open");
        sqlite3_stmt* select = nullptr;
        Check(state, sqlite3_prepare_v2(db, "SELECT * FROM files WHERE p_id = ?1", -1, &select,
                                        nullptr),
              "prepare");
        uint64_t rows = 0;
        for (uint32_t id : walk.folders) {
            sqlite3_bind_int64(select, 1, id);
            while (sqlite3_step(select) == SQLITE_ROW) {
                // Column 5 is name, counting from 0 in the CREATE TABLE order. DoNotOptimize keeps
                // the fetch from being dropped.
                benchmark::DoNotOptimize(sqlite3_column_text16(select, 5));
                ++rows;
            }
            // reset runs before the next folder id is bound, since the statement has to be reset
            // before it can run again.
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        state.counters["rows"] = double(rows);
    }
}

void BM_TableSelectAll(benchmark::State& state) {
    const std::u16string prefix = Folder() + u"\\files";
    for (auto _ : state) {
        CDataTable table;
        if (!table.Open(prefix.c_str(), kOpenLoadOnUse)) state.SkipWithError("open failed");
        CSelectResultPtr result;
        if (!table.SelectAll(result)) state.SkipWithError("select failed");
        // Only the result's count is read here, and no row is visited. A null result counts as 0
        // rows.
        state.counters["rows"] = result ? double(result->GetCount()) : 0;
    }
}

void BM_SqliteSelectAll(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        Check(state, sqlite3_open(SqlitePath().c_str(), &db), "open");
        sqlite3_stmt* select = nullptr;
        Check(state, sqlite3_prepare_v2(db, "SELECT * FROM files", -1, &select, nullptr),
              "prepare");
        uint64_t rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text16(select, 5));
            ++rows;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        state.counters["rows"] = double(rows);
    }
}

// Counts by 20,000 names taken from the rows, in upper case so that case folding is used.
std::vector<std::u16string> CountNames() {
    const Walk& walk = Rows();
    std::vector<std::u16string> names;
    // Every 37th row is taken, up to 20,000 names. With 1,000,000 rows that gives 20,000 names,
    // the last from row 739,963. With 37,000 rows it gives 1,000 names.
    for (std::size_t i = 0; i < walk.rows.size() && names.size() < 20000; i += 37) {
        std::u16string name = walk.rows[i].name;
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        names.push_back(std::move(name));
    }
    return names;
}

void BM_TableCountByName(benchmark::State& state) {
    const std::u16string prefix = Folder() + u"\\files";
    const auto names = CountNames();
    // The table is opened once, outside the timed loop, so only the 20,000 counts are timed in
    // each of the three iterations.
    CDataTable table;
    if (!table.Open(prefix.c_str(), kOpenLoadIndexes)) state.SkipWithError("open failed");
    for (auto _ : state) {
        uint64_t total = 0;
        for (const auto& name : names) {
            uint32_t count = 0;
            // Every name comes from a row, so a lookup that folds case finds it at least once.
            table.Count(u"name", name.c_str(), &count);
            total += count;
        }
        state.counters["matches"] = double(total);
    }
}

void BM_SqliteCountByName(benchmark::State& state) {
    const auto names = CountNames();
    sqlite3* db = nullptr;
    Check(state, sqlite3_open(SqlitePath().c_str(), &db), "open");
    sqlite3_stmt* count = nullptr;
    Check(state,
          sqlite3_prepare_v2(db, "SELECT count(*) FROM files WHERE name = ?1 COLLATE NOCASE", -1,
                             &count, nullptr),
          "prepare");
    for (auto _ : state) {
        uint64_t total = 0;
        for (const auto& name : names) {
            sqlite3_bind_text16(count, 1, name.data(), int(2 * name.size()), SQLITE_STATIC);
            // count(*) always yields exactly one row.
            if (sqlite3_step(count) == SQLITE_ROW) total += sqlite3_column_int64(count, 0);
            sqlite3_reset(count);
        }
        state.counters["matches"] = double(total);
    }
    sqlite3_finalize(count);
    sqlite3_close(db);
}

}  // namespace

// Benchmarks run in registration order, so the inserts write the files that the selects and counts
// read. The million-row passes run once each, and the counts run three times.
BENCHMARK(BM_TableInsertAndFlush)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableBatchInsertAndFlush)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableSelectChildren)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteSelectChildren)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableSelectAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteSelectAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableCountByName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteCountByName)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
