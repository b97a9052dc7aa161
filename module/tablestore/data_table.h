// One table of the store: a .tbl file of records and a .idx file of sorted indexes that share
// one path prefix.
//
// .tbl file (little-endian, N columns, C live records):
//
//   OFFSET    SIZE    DESCRIPTION
//   0         4       N
//   4         24*N    N TABLECOLUMN descriptors in column order
//   4+24N     4       C, the number of live records
//   8+24N     4       ~C, check word
//   12+24N    4       header stamp, changed by every record operation
//   16+24N    ...     records back to back. Each starts with a length word: bits 0-30 the
//                     record's total length including the word, bit 31 set = deleted. Then
//                     one field per column (see table_column.h). A record is named by the file
//                     offset of its length word; records are only appended, and only bit 31
//                     of a record ever changes afterwards.
//
// .idx file: one section per indexed column, in column order; section k at k*(C+3)*4:
//
//   OFFSET    SIZE    DESCRIPTION
//   0         4       E, number of entries
//   4         4       ~E, check word
//   8         4       stamp; the section is current only when E = C and the stamp equals the
//                     .tbl header stamp
//   12        4*E     record offsets ordered by the column's value
//
// The .idx file is written only by Flush, so a changed table that was not flushed leaves a
// stale .idx behind; a table with records and stale indexes refuses record operations until
// RebuildIndexes has run.
//
// All functions return nonzero for success and 0 for failure. Each public call holds the
// table's own lock, so one object can be shared by threads.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "module/tablestore/select_result.h"
#include "module/tablestore/table_column.h"
#include "module/tablestore/table_record.h"
#include "platform/file.h"
#include "platform/types.h"

namespace tablestore {

class CTableIndex;
class CTableFile;
class KeyMaker;
struct IndexKey;

// An open column: its descriptor and, for an indexed column, its index.
struct TABLECOLUMNINFO {
    TABLECOLUMN column;
    std::unique_ptr<CTableIndex> index;  // absent without index or before it is loaded
    uint32_t capacity = 0;               // entries the index was sized for
};

// Record status of ReadRecord.
enum : uint32_t { kRecordLive = 0, kRecordDeleted = 1, kRecordMissing = 2 };

// Open modes: how index arrays are obtained.
enum : uint32_t { kOpenLoadIndexes = 0, kOpenLoadOnUse = 1, kOpenNoIndexes = 2 };

class CDataTable {
public:
    CDataTable();
    CDataTable(const CDataTable&) = delete;
    CDataTable& operator=(const CDataTable&) = delete;
    // Flushes and closes.
    virtual ~CDataTable();

    // Files and lifecycle.
    int Create(const char16_t* prefix, const TABLECOLUMN* columns, uint32_t count);
    // readOnly: both files are opened for reading only, sharing reading and writing with other
    // programs; a missing .idx is not created, the .idx is never written, and every record
    // operation that writes fails with kErrorAccessDenied. Indexes found stale while another
    // program holds the table for writing fail with kErrorSharingViolation (a change under
    // way) instead of kErrorFileCorrupt.
    int Open(const char16_t* prefix, uint32_t mode, bool readOnly = false);
    int Flush();
    void Close();
    int FlushAndClose();
    // A batch of inserts (a scan filling a new table): the first change of the header goes to
    // the file at once, which makes the .idx read as stale, and later ones are written by
    // EndBatch, Flush or Close, so each insert costs one write instead of two. The files end
    // byte for byte as without the batch; a batch cut short leaves a stale table that
    // RebuildIndexes recovers whole.
    void BeginBatch();
    int EndBatch();
    static int DeleteFiles(const char16_t* prefix);  // always nonzero
    int GetColumnIndex(const char16_t* name, uint32_t* index);
    uint64_t GetDiskSize();
    int GetModifiedTime(platform::FileTime* time);
    uint32_t GetRecordCount();

    // Records.
    int ReadRecord(uint32_t offset, CTableRecord* record, uint32_t* status = nullptr);
    int GetFieldPtr(const CTableRecord& record, uint32_t column, const void** value);
    int Insert(uint32_t count, const TABLEVALUE* values);
    int Update(const char16_t* keyColumn, const void* key, uint32_t count,
               const TABLEVALUE* values);
    int Delete(const char16_t* keyColumn, const void* key);

    // Indexes.
    int EnsureIndexes();
    int LoadIndexes();
    int LoadIndex(uint32_t column);
    int CompareRecord(uint32_t column, uint32_t offset, const void* key, int* result,
                      uint32_t column2 = kNoColumn, const void* key2 = nullptr,
                      int* result2 = nullptr);
    int FindInsertPosition(uint32_t column, const void* key, uint32_t* position);
    int InsertEntry(uint32_t column, uint32_t offset, const void* key);
    int Find(uint32_t column, const void* key, uint32_t* position);
    int RemoveEntry(uint32_t column, uint32_t offset, uint32_t count);
    int RebuildIndexes();

    // Checks the files of the open table without changing them: every record walked to the
    // end of the file, every field of a live record inside it, the live records against the
    // header's count, values of numbering columns named once, and each index section current,
    // naming each live record once, in order. Appends one line for each problem found;
    // changes made in memory and not flushed read as a stale index. Nonzero when the check
    // could be made, 0 when a read failed.
    int Verify(std::vector<std::u16string>* problems);
    // Gives the .tbl file of a closed table the column count and descriptors its owner knows
    // it has, when they differ (bytes after a name's terminator not counted); the records and
    // header stay where they are since the layout keeps its size. *changed tells whether
    // anything was written. Nonzero when the file now carries them.
    static int RestoreColumns(const char16_t* prefix, const TABLECOLUMN* columns, uint32_t count,
                              bool* changed);

    // Queries. Rows of Select come in this order: the found record, the later equal ones in
    // index order, then the earlier equal ones in reverse index order.
    int Select(const char16_t* column, const void* key, CSelectResultPtr& result,
               const char16_t* column2 = nullptr, const void* key2 = nullptr);
    int SelectAll(CSelectResultPtr& result);
    // Every live record whose fields can be read, in file order, walked up to the end of the
    // file or the first damage whatever the header counts; needs no indexes. For checks of a
    // table that may need a repair.
    int SelectReadable(CSelectResultPtr& result);
    int Count(const char16_t* column, const void* key, uint32_t* count,
              const char16_t* column2 = nullptr, const void* key2 = nullptr, uint32_t limit = 0);
    // Points at the greatest value of an indexed column (a zero value for an empty table);
    // valid until the next call on this table.
    int GetLastValue(const char16_t* column, const void** value);

    // State, for callers and checks.
    bool IsOpen();
    bool IsReadOnly();
    uint32_t GetOpenMode();
    uint32_t GetHeaderStamp();
    uint32_t GetColumnCount();
    int GetColumn(uint32_t index, TABLECOLUMN* column);
    // Offset of the index entry at a position, for checks of the index order.
    int GetIndexEntry(uint32_t column, uint32_t position, uint32_t* offset);
    // Bytes held in memory for the indexes (entries, keys and their bookkeeping).
    uint64_t GetIndexMemory();

    static constexpr uint32_t kNoColumn = 0xFFFFFFFF;

private:
    int OpenLocked(const char16_t* prefix, uint32_t mode, bool readOnly);
    int FlushLocked();
    void CloseLocked();
    // lower: the case table in force, when the caller already has it.
    int LookupColumn(const char16_t* name, uint32_t* index,
                     const char16_t* lower = nullptr) const;
    uint32_t RecordsStart() const;
    bool WriteHeader();
    bool WriteCurrentHeader();
    // Records a change of the header: at once, or in memory inside a batch once the header in
    // the file already differs from the .idx.
    bool ChangeHeader();
    // Clears the deleted marks of m_undoMarks and marks m_undoAppended (best effort), then
    // closes: a failed operation gives back the records it had already marked.
    void FailAndClose();
    int LoadIndexesFrom(const std::vector<uint32_t>& columns);
    int EnsureIndexesLocked();
    int ReadRecordLocked(uint32_t offset, CTableRecord* record, uint32_t* status);
    bool FieldPtr(const uint8_t* record, uint32_t size, uint32_t column, const void** value,
                  uint32_t* length = nullptr) const;
    int BuildRecord(uint32_t count, const TABLEVALUE* values, const CTableRecord* base,
                    CTableRecord* out);
    // The index entries of the records equal to a key, from position first.
    struct RUN {
        uint32_t first = 0;
        std::vector<uint32_t> offsets;
    };
    int WriteNewRecord(const CTableRecord& record, uint32_t* offset);
    int IndexNewRecord(const CTableRecord& record, uint32_t offset);
    void PrefetchKeys(const CTableRecord& record);
    int FindRun(uint32_t column, const void* key, RUN* run);
    int MarkDeleted(const RUN& run);
    void UnindexRun(uint32_t column, const RUN& run);
    // True (with the last error set) when the table was opened for reading only.
    bool RefuseWrite() const;
    int FindKey(uint32_t column, const IndexKey& key, uint32_t* position);
    int FindInsertPositionKey(uint32_t column, const IndexKey& key, uint32_t* position);
    int SelectLocked(uint32_t column, const void* key, uint32_t column2, const void* key2,
                     CSelectResult* result, uint32_t* count, uint32_t limit);
    int CompareField(const uint8_t* record, uint32_t size, uint32_t column, const IndexKey& key,
                     int* result);
    // A live record's bytes as ReadRecord gives them, pointed at in the read cache where they
    // lie in one page (valid until the next read) or copied into m_viewed.
    bool ViewRecord(uint32_t offset, const uint8_t** data, uint32_t* length);
    int RebuildLocked();
    bool RecordFits(const uint8_t* record, uint32_t size) const;
    // Whether another program holds the .tbl file open for writing.
    bool WriterElsewhere() const;
    bool FindSuperseded(std::vector<uint32_t>* superseded);
    // Indexed auto-numbered integer or byte columns: their values name one row each.
    std::vector<uint32_t> NumberingColumns() const;
    // A fitting record's value in such a column above its offset, so that sorting groups the
    // records sharing a value in file order.
    uint64_t NumberAndOffset(const uint8_t* record, uint32_t size, uint32_t column,
                             uint32_t offset) const;
    bool MoveDamagedTail(uint64_t damagedAt);
    void Descriptors(std::vector<TABLECOLUMN>* out) const;
    uint32_t IndexedBefore(uint32_t column) const;

    std::recursive_mutex m_lock;
    std::u16string m_prefix;
    std::unique_ptr<CTableFile> m_tbl;
    platform::File m_idx;
    bool m_filesOpen = false;
    bool m_open = false;
    bool m_indexDirty = false;
    bool m_indexesLoaded = false;
    uint32_t m_openMode = kOpenLoadOnUse;
    uint32_t m_recordCount = 0;
    uint32_t m_headerStamp = 0;
    CTableRecord m_scratch;
    CTableRecord m_viewed;
    // Reused by every insert, so that building a record and its keys allocates nothing.
    CTableRecord m_building;
    std::unique_ptr<KeyMaker> m_keys;
    uint8_t m_lastValue[16] = {};
    std::vector<TABLECOLUMNINFO> m_columns;
    std::vector<uint32_t> m_undoMarks;
    uint32_t m_undoAppended = 0;  // a record to mark deleted should the operation fail
    // Column names lower-cased once at open, so a look-up folds only the asked name.
    // Each as its eight units (zero after the end) in two numbers, compared whole.
    struct FoldedName {
        uint64_t units[2];
        bool operator==(const FoldedName& o) const {
            return units[0] == o.units[0] && units[1] == o.units[1];
        }
    };
    std::vector<FoldedName> m_foldedNames;
    bool m_headerDamaged = false;
    bool m_readOnly = false;
    bool m_batch = false;
    bool m_headerWritten = false;  // the header was written since the .idx last was
    bool m_headerLagging = false;  // the header in the file is behind the one in memory
};

}  // namespace tablestore
