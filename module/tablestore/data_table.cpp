// Table files and their lifecycle: create, open, header write, flush, close, deletion.
#include "module/tablestore/data_table.h"

#include <cstring>

#include "module/tablestore/table_file.h"
#include "module/tablestore/table_index.h"
#include "platform/text.h"

namespace tablestore {

using namespace platform;

namespace {

// The top bit of a record's length word marks the record as deleted. The low 31 bits keep the
// length.
constexpr uint32_t kDeletedBit = 0x80000000u;

std::u16string WithExtension(const char16_t* prefix, const char16_t* extension) {
    return std::u16string(prefix) + extension;
}

}  // namespace

// The record file and the key maker are created once and live as long as the object does. Close
// only closes the file and never frees these objects.
CDataTable::CDataTable()
    : m_tbl(std::make_unique<CTableFile>()), m_keys(std::make_unique<KeyMaker>()) {}

// Destruction flushes first, so a dirty index and a batch's deferred header are written before the
// files close.
CDataTable::~CDataTable() { FlushAndClose(); }

// The header layout is the 4-byte column count, 24 bytes per column, then the 12-byte header of
// count, complement and stamp. For example, 3 columns give 4 + 72 + 12 = 88.
uint32_t CDataTable::RecordsStart() const { return 16 + 24 * uint32_t(m_columns.size()); }

// Counts the indexed columns before the given one. For example, with columns 0 and 2 indexed,
// column 3 gives 2.
uint32_t CDataTable::IndexedBefore(uint32_t column) const {
    uint32_t k = 0;
    for (uint32_t i = 0; i < column; ++i)
        if (m_columns[i].column.flags & kColumnIndexed) ++k;
    return k;
}

int CDataTable::Create(const char16_t* prefix, const TABLECOLUMN* columns, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (prefix == nullptr || (columns == nullptr && count != 0)) return 0;
    File tbl, idx;
    if (!tbl.Open(WithExtension(prefix, u".tbl").c_str(), kAccessRead | kAccessWrite, kShareRead,
                  Disposition::CreateAlways))
        return 0;
    if (!idx.Open(WithExtension(prefix, u".idx").c_str(), kAccessRead | kAccessWrite, kShareRead,
                  Disposition::CreateAlways))
        return 0;
    // The .tbl file is written as the column count, each column descriptor, and finally the header
    // {0, ~0, 0}: zero records with a matching complement and a zero stamp.
    if (!WriteExact(tbl.Get(), &count, 4)) return 0;
    // The same triple opens each indexed column's section in the .idx file, describing an empty
    // index whose count and complement agree.
    const uint32_t empty[3] = {0, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < count; ++i) {
        if (!WriteExact(tbl.Get(), &columns[i], sizeof(TABLECOLUMN))) return 0;
        if ((columns[i].flags & kColumnIndexed) && !WriteExact(idx.Get(), empty, sizeof empty))
            return 0;
    }
    return WriteExact(tbl.Get(), empty, sizeof empty) ? 1 : 0;
}

int CDataTable::Open(const char16_t* prefix, uint32_t mode, bool readOnly) {
    std::lock_guard lock(m_lock);
    return OpenLocked(prefix, mode, readOnly);
}

int CDataTable::OpenLocked(const char16_t* prefix, uint32_t mode, bool readOnly) {
    // Opening again first flushes and closes whatever table this object held before.
    FlushLocked();
    CloseLocked();
    if (prefix == nullptr) return 0;
    // A reader lets a writer in and out meanwhile (as a writer lets readers): what it reads
    // is consistent whenever the writer is between operations, and a reader that meets a
    // change under way is told the table is in use (see LoadIndexesFrom).
    const uint32_t access = readOnly ? kAccessRead : kAccessRead | kAccessWrite;
    // A reader shares write access, so a writer can hold the table open at the same time, while a
    // writer admits readers only.
    const uint32_t share = readOnly ? kShareRead | kShareWrite : kShareRead;
    if (!m_tbl->Open(WithExtension(prefix, u".tbl").c_str(), Disposition::OpenExisting, access,
                     share))
        return 0;
    // A writer opens with OpenAlways, so a missing .idx file is created instead of failing the
    // open.
    if (!m_idx.Open(WithExtension(prefix, u".idx").c_str(), access, share,
                    readOnly ? Disposition::OpenExisting : Disposition::OpenAlways)) {
        // Read-only, a missing .idx reads as an empty one.
        const uint32_t error = platform::GetLastError();
        if (!readOnly || error != kErrorFileNotFound) {
            m_tbl->Close();
            return 0;
        }
    }
    m_filesOpen = true;
    m_readOnly = readOnly;
    m_prefix = prefix;
    // A file that is there but whose contents cannot be a table: it needs a repair. A read
    // that failed keeps its own error.
    const auto fail = [this](bool damaged) {
        const uint32_t error = damaged ? uint32_t(kErrorFileCorrupt) : platform::GetLastError();
        CloseLocked();
        platform::SetLastError(error);
        return 0;
    };
    const uint64_t size = m_tbl->Size();
    // An empty .tbl file cannot even hold a column count, so it is reported as damaged.
    if (size == 0) return fail(true);

    // The column count is checked against the bytes there before anything is allocated.
    uint32_t count = 0, done = 0;
    if (!m_tbl->ReadAt(0, &count, 4, &done)) return fail(false);
    // For example, 1000 columns need at least 1000 * 24 + 16 = 24016 bytes. A count larger than
    // the file allows is refused before the vector is sized.
    if (done != 4 || uint64_t(count) * 24 + 16 > size) return fail(true);
    std::vector<TABLECOLUMN> columns(count);
    if (count != 0 && !m_tbl->ReadDirect(4, columns.data(), count * 24, &done)) return fail(false);
    if (count != 0 && done != count * 24) return fail(true);
    for (const TABLECOLUMN& c : columns) {
        // A column type the store cannot step over would make every record unreadable.
        if (c.type > kColumnByte) return fail(true);
        TABLECOLUMNINFO info;
        info.column = c;
        m_columns.push_back(std::move(info));
        // Each name is folded through the lower-case table into 8 zero-padded units, so
        // LookupColumn can compare folded forms unit by unit.
        char16_t folded[8] = {};
        const char16_t* lower = LowerCaseTable();
        for (uint32_t k = 0; k < 8 && c.name[k] != 0; ++k) folded[k] = lower[c.name[k]];
        FoldedName name;
        std::memcpy(name.units, folded, sizeof folded);
        m_foldedNames.push_back(name);
    }
    uint32_t header[3];
    if (!m_tbl->ReadAt(4 + 24 * uint64_t(count), header, 12, &done)) return fail(false);
    if (done != 12) return fail(true);
    // A torn header is refused, except when the table is opened to be rebuilt, which counts
    // the records again and rewrites it.
    m_headerDamaged = header[1] != ~header[0];
    if (m_headerDamaged && mode != kOpenNoIndexes) return fail(true);
    // A damaged header counts zero records, and the rebuild then counts the records again.
    m_recordCount = m_headerDamaged ? 0 : header[0];
    m_headerStamp = header[2];
    m_openMode = mode;
    if (mode == kOpenLoadIndexes) {
        // A corrupt index keeps the file-corrupt error. Any other failure keeps the error it set
        // itself.
        if (!LoadIndexes()) return fail(platform::GetLastError() == kErrorFileCorrupt);
        m_indexesLoaded = true;
    } else {
        // In other modes the indexes are loaded later, through EnsureIndexesLocked.
        m_indexesLoaded = false;
    }
    m_open = true;
    return 1;
}

bool CDataTable::WriteHeader() {
    // Every write moves the stamp, so a .idx file whose header carries the older stamp no longer
    // matches this file.
    ++m_headerStamp;
    return WriteCurrentHeader();
}

bool CDataTable::WriteCurrentHeader() {
    const uint32_t header[3] = {m_recordCount, ~m_recordCount, m_headerStamp};
    // The lagging flag is cleared before the write, so the CloseLocked reached through
    // FailAndClose does not try the same header again.
    m_headerLagging = false;
    if (!m_tbl->WriteAt(4 + 24 * uint64_t(m_columns.size()), header, sizeof header)) {
        FailAndClose();
        return false;
    }
    // Once set, this lets ChangeHeader defer during a batch. The first change after a flush still
    // reaches the disk, and later changes in the batch only move the stamp in memory.
    m_headerWritten = true;
    m_headerDamaged = false;
    return true;
}

bool CDataTable::ChangeHeader() {
    if (m_batch && m_headerWritten) {
        ++m_headerStamp;
        m_headerLagging = true;
        return true;
    }
    return WriteHeader();
}

void CDataTable::BeginBatch() {
    std::lock_guard lock(m_lock);
    m_batch = true;
}

int CDataTable::EndBatch() {
    std::lock_guard lock(m_lock);
    m_batch = false;
    // Writes the header deferred by the batch. A table that is no longer open reports success.
    if (m_open && m_headerLagging && !WriteCurrentHeader()) return 0;
    return 1;
}

void CDataTable::FailAndClose() {
    // The failed operation's error is saved and restored, because the undo writes and the close
    // may set errors of their own. The results of the undo writes are ignored.
    const uint32_t error = platform::GetLastError();
    for (uint32_t offset : m_undoMarks) {
        uint32_t word = 0, done = 0;
        if (m_tbl->ReadAt(offset, &word, 4, &done) && done == 4) {
            word &= ~kDeletedBit;
            m_tbl->WriteAt(offset, &word, 4);
        }
    }
    m_undoMarks.clear();
    // An offset of 0 means no record to undo. A record can never start at 0, because the header
    // comes first.
    if (m_undoAppended != 0) {
        uint32_t word = 0, done = 0;
        if (m_tbl->ReadAt(m_undoAppended, &word, 4, &done) && done == 4) {
            word |= kDeletedBit;
            m_tbl->WriteAt(m_undoAppended, &word, 4);
        }
        m_undoAppended = 0;
    }
    CloseLocked();
    platform::SetLastError(error);
}

int CDataTable::Flush() {
    std::lock_guard lock(m_lock);
    return FlushLocked();
}

int CDataTable::FlushLocked() {
    if (!m_open) return 0;
    if (m_readOnly) return 1;
    // A header deferred by a batch reaches the disk even when no index changed.
    if (m_headerLagging && !WriteCurrentHeader()) return 0;
    if (!m_indexDirty) return 1;
    if (!SeekFile(m_idx.Get(), 0, SeekFrom::Begin)) return 0;
    std::vector<uint8_t> buffer;
    for (const TABLECOLUMNINFO& info : m_columns) {
        if (!(info.column.flags & kColumnIndexed)) continue;
        const CTableIndex* index = info.index.get();
        // An index is written in full only when it holds exactly one entry per counted record.
        const bool whole = index != nullptr && index->Size() == m_recordCount;
        // An index that does not hold every record is written so that it reads as stale.
        const uint32_t header[3] = {whole ? m_recordCount : 0, whole ? ~m_recordCount : 0,
                                    whole ? m_headerStamp : 0};
        if (!WriteExact(m_idx.Get(), header, sizeof header)) return 0;
        if (whole) {
            bool ok = true;
            buffer.clear();
            // Offsets are gathered into chunks of about 1 MiB before writing. Returning false
            // stops the walk after a failed write.
            index->ForEachBlock([&](const uint32_t* offsets, uint32_t n) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(offsets);
                buffer.insert(buffer.end(), bytes, bytes + 4 * n);
                if (buffer.size() >= (1u << 20)) {
                    ok = WriteExact(m_idx.Get(), buffer.data(), uint32_t(buffer.size()));
                    buffer.clear();
                }
                return ok;
            });
            if (ok && !buffer.empty())
                ok = WriteExact(m_idx.Get(), buffer.data(), uint32_t(buffer.size()));
            if (!ok) return 0;
        } else {
            // Writes 4 bytes of zero per record, at most 4 MiB at a time. For example, 3,000,000
            // records give 12,000,000 bytes, written as 4194304 + 4194304 + 3611392.
            const std::vector<uint8_t> zeros(4 * std::size_t(m_recordCount > (1u << 20)
                                                                 ? (1u << 20)
                                                                 : m_recordCount));
            for (uint64_t left = 4ull * m_recordCount; left != 0;) {
                const uint32_t n = uint32_t(left < zeros.size() ? left : zeros.size());
                if (!WriteExact(m_idx.Get(), zeros.data(), n)) return 0;
                left -= n;
            }
        }
    }
    // Cuts the file at the end of what was just written, so a shrunken index leaves no old tail
    // behind.
    if (!SetEndOfFile(m_idx.Get())) return 0;
    // After a flush, the next batch writes its first header change straight to the file again.
    m_headerWritten = false;
    // The arrays now equal the file: a flush right after (an orderly release after an
    // operation flushed to learn whether its writes reached the disk) writes nothing again.
    m_indexDirty = false;
    return 1;
}

void CDataTable::Close() {
    std::lock_guard lock(m_lock);
    CloseLocked();
}

void CDataTable::CloseLocked() {
    // A batch's last header goes out even when the table closes after a failure.
    if (m_open && m_headerLagging) {
        const uint32_t header[3] = {m_recordCount, ~m_recordCount, m_headerStamp};
        m_tbl->WriteAt(4 + 24 * uint64_t(m_columns.size()), header, sizeof header);
    }
    m_headerLagging = false;
    m_headerWritten = false;
    m_batch = false;
    m_scratch.Clear();
    m_viewed.Clear();
    m_building.Clear();
    m_filesOpen = false;
    m_readOnly = false;
    m_open = false;
    m_indexDirty = false;
    m_indexesLoaded = false;
    m_recordCount = 0;
    m_columns.clear();
    m_foldedNames.clear();
    m_tbl->Close();
    m_idx.Reset();
}

int CDataTable::FlushAndClose() {
    std::lock_guard lock(m_lock);
    const int flushed = m_open ? FlushLocked() : 1;
    CloseLocked();
    return flushed;
}

int CDataTable::DeleteFiles(const char16_t* prefix) {
    // A null prefix succeeds, and the results of DeleteFile are ignored, so this always returns 1.
    if (prefix == nullptr) return 1;
    DeleteFile(WithExtension(prefix, u".tbl").c_str());
    DeleteFile(WithExtension(prefix, u".idx").c_str());
    return 1;
}

int CDataTable::LookupColumn(const char16_t* name, uint32_t* index,
                             const char16_t* lower) const {
    if (name == nullptr) return 0;
    // A stored name has at most 8 units, so a longer one matches nothing.
    char16_t units[8] = {};
    if (lower == nullptr) lower = LowerCaseTable();
    // For example, a 9-unit name fails when k reaches 8, while a name of exactly 8 units ends at
    // its terminator and is still compared.
    for (uint32_t k = 0;; ++k) {
        if (name[k] == 0) break;
        if (k == 8) return 0;
        units[k] = lower[name[k]];
    }
    FoldedName folded;
    std::memcpy(folded.units, units, sizeof units);
    for (uint32_t i = 0; i < m_foldedNames.size(); ++i) {
        // The first column whose folded name matches is returned.
        if (m_foldedNames[i] == folded) {
            if (index) *index = i;
            return 1;
        }
    }
    return 0;
}

int CDataTable::GetColumnIndex(const char16_t* name, uint32_t* index) {
    std::lock_guard lock(m_lock);
    return LookupColumn(name, index);
}

uint64_t CDataTable::GetDiskSize() {
    std::lock_guard lock(m_lock);
    if (!m_open) return 0;
    uint64_t tbl = 0, idx = 0;
    // A size that cannot be read counts as 0 instead of failing the sum.
    if (!GetFileSize(m_tbl->Handle(), &tbl)) tbl = 0;
    if (!GetFileSize(m_idx.Get(), &idx)) idx = 0;
    return tbl + idx;
}

int CDataTable::GetModifiedTime(FileTime* time) {
    std::lock_guard lock(m_lock);
    if (!m_open || time == nullptr) return 0;
    return GetFileWriteTime(m_tbl->Handle(), time) ? 1 : 0;
}

uint32_t CDataTable::GetRecordCount() {
    std::lock_guard lock(m_lock);
    return m_recordCount;
}

bool CDataTable::IsOpen() {
    std::lock_guard lock(m_lock);
    return m_open;
}

bool CDataTable::IsReadOnly() {
    std::lock_guard lock(m_lock);
    return m_open && m_readOnly;
}

uint32_t CDataTable::GetOpenMode() {
    std::lock_guard lock(m_lock);
    return m_openMode;
}

uint32_t CDataTable::GetHeaderStamp() {
    std::lock_guard lock(m_lock);
    return m_headerStamp;
}

uint32_t CDataTable::GetColumnCount() {
    std::lock_guard lock(m_lock);
    return uint32_t(m_columns.size());
}

int CDataTable::GetColumn(uint32_t index, TABLECOLUMN* column) {
    std::lock_guard lock(m_lock);
    if (index >= m_columns.size() || column == nullptr) return 0;
    *column = m_columns[index].column;
    return 1;
}

int CDataTable::GetIndexEntry(uint32_t column, uint32_t position, uint32_t* offset) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || !m_columns[column].index) return 0;
    const CTableIndex& index = *m_columns[column].index;
    // The position is checked against the index's current size, which changes with every insert
    // and erase.
    if (position >= index.Size()) return 0;
    *offset = index.OffsetAt(position);
    return 1;
}

uint64_t CDataTable::GetIndexMemory() {
    std::lock_guard lock(m_lock);
    uint64_t bytes = 0;
    for (const TABLECOLUMNINFO& info : m_columns)
        if (info.index) bytes += info.index->MemoryBytes();
    return bytes;
}

}  // namespace tablestore
