// Verifying a table's files without changing them, and giving a table back the column
// descriptors its owner knows it must have.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "module/tablestore/data_table.h"
#include "module/tablestore/table_file.h"
#include "module/tablestore/table_index.h"
#include "platform/text.h"

namespace tablestore {

using namespace platform;

namespace {

// Decimal text of a count or offset, used in the problem lines.
std::u16string Number(uint64_t n) { return FromUtf8(std::to_string(n)); }

// Copies the stored name up to its first zero unit, or the whole array when there is none, and
// puts it in quotes so problem lines name the column as the file holds it.
std::u16string ColumnName(const TABLECOLUMN& column) {
    std::u16string name;
    for (char16_t c : column.name) {
        if (c == 0) break;
        name += c;
    }
    return u"\"" + name + u"\"";
}

}  // namespace

// Works in two passes. One walk of the records collects the offsets of live records in ascending
// file order, which the binary search further down relies on, along with the values of each
// numbering column. Each indexed column's section is then checked against those offsets.
int CDataTable::Verify(std::vector<std::u16string>* problems) {
    std::lock_guard lock(m_lock);
    if (!m_filesOpen || problems == nullptr) return 0;
    const auto problem = [&](const std::u16string& text) { problems->push_back(text); };
    // A damaged count word makes m_recordCount untrustworthy, so only the count comparison after
    // the walk is skipped.
    if (m_headerDamaged) problem(u"the record count in the header does not match its check word");

    // Every record, live or deleted, must lie inside the file and the walk must end exactly
    // at its end; every field of a live record must lie inside it.
    std::vector<uint32_t> live;
    const std::vector<uint32_t> autoColumns = NumberingColumns();
    // One list per numbering column, each entry holding a value above its record's offset.
    std::vector<std::vector<uint64_t>> autoValues(autoColumns.size());
    uint32_t malformed = 0;
    uint64_t firstMalformed = 0;
    CRecordWalker walker(*m_tbl, RecordsStart());
    for (;;) {
        const CRecordWalker::Step step = walker.Next();
        if (step == CRecordWalker::kEnd) break;
        if (step == CRecordWalker::kFailed) return 0;
        // Index entries are four-byte offsets, so a record lying beyond 32 bits counts as a
        // damaged tail. For example, a 1000-byte file that breaks at offset 990 reports 10 bytes.
        if (step == CRecordWalker::kDamaged || walker.Offset() > 0xFFFFFFFFull) {
            problem(u"the records end in " + Number(m_tbl->Size() - walker.Offset()) +
                    u" bytes that are no whole record, at offset " + Number(walker.Offset()));
            break;
        }
        // A deleted record only has to lie inside the file; its fields are never read.
        if (walker.Deleted()) continue;
        // Malformed records are not added to live, so an index entry naming one is reported as not
        // naming a live record.
        if (!RecordFits(walker.Data(), walker.Length())) {
            if (malformed++ == 0) firstMalformed = walker.Offset();
            continue;
        }
        live.push_back(uint32_t(walker.Offset()));
        for (std::size_t a = 0; a < autoColumns.size(); ++a)
            autoValues[a].push_back(NumberAndOffset(walker.Data(), walker.Length(),
                                                    autoColumns[a], uint32_t(walker.Offset())));
    }
    if (malformed != 0)
        problem(Number(malformed) + u" record(s) with a field that runs past the record or a " +
                u"text without its terminator, the first at offset " + Number(firstMalformed));
    // Malformed records still have bit 31 clear, so the header's count includes them.
    const uint64_t counted = uint64_t(live.size()) + malformed;
    if (!m_headerDamaged && counted != m_recordCount)
        problem(u"the header counts " + Number(m_recordCount) + u" live records, the file holds " +
                Number(counted));
    for (std::size_t a = 0; a < autoColumns.size(); ++a) {
        std::vector<uint64_t>& values = autoValues[a];
        // Sorting the value-above-offset numbers puts equal values next to each other. Three live
        // records with value 7 give two equal neighbouring pairs, so shared is 2.
        std::sort(values.begin(), values.end());
        uint32_t shared = 0;
        for (std::size_t i = 0; i + 1 < values.size(); ++i)
            if ((values[i] >> 32) == (values[i + 1] >> 32)) ++shared;
        if (shared != 0)
            problem(Number(shared) + u" live record(s) repeat a value of the numbering column " +
                    ColumnName(m_columns[autoColumns[a]].column) +
                    u" (an update cut short)");
    }

    // Each index section: current, and naming each live record once, in order of its values.
    uint64_t idxSize = 0;
    // A missing .idx, or one whose size cannot be read, is treated as empty, so every section
    // reads as missing.
    if (!m_idx.IsValid() || !GetFileSize(m_idx.Get(), &idxSize)) idxSize = 0;
    const uint64_t count = m_recordCount;
    KeyMaker keys;
    std::vector<uint32_t> entries;
    std::vector<uint8_t> seen;
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        const TABLECOLUMN& column = m_columns[c].column;
        if (!(column.flags & kColumnIndexed)) continue;
        const std::u16string name = u"the index of column " + ColumnName(column);
        // Sections follow one another, one per indexed column. With C = 10, the second indexed
        // column starts at 1*13*4 = 52.
        const uint64_t start = uint64_t(IndexedBefore(c)) * (count + 3) * 4;
        uint32_t header[3] = {};
        if (start + 12 > idxSize) {
            // An empty table without its sections heals at the next write.
            if (count != 0) problem(name + u" is missing");
            continue;
        }
        if (!ReadExactAt(m_idx.Get(), start, header, 12)) return 0;
        if (header[0] != count || header[1] != ~header[0] || header[2] != m_headerStamp) {
            // A table with no records counted and none found has nothing for a stale section to
            // misstate.
            if (count != 0 || live.size() != 0) problem(name + u" is stale (written before the last change)");
            continue;
        }
        if (start + 12 + 4 * count > idxSize) {
            problem(name + u" is cut short");
            continue;
        }
        entries.resize(std::size_t(count));
        if (count != 0 && !ReadExactAt(m_idx.Get(), start + 12, entries.data(), uint32_t(4 * count)))
            return 0;
        // seen marks each live record once it has been named, which catches a record named twice.
        seen.assign(live.size(), 0);
        bool reported = false;
        bool ordered = true;
        IndexKey previous;
        std::u16string previousText;
        // The first naming problem ends the checks of this section.
        for (std::size_t i = 0; i < entries.size() && !reported; ++i) {
            const auto it = std::lower_bound(live.begin(), live.end(), entries[i]);
            if (it == live.end() || *it != entries[i] || seen[std::size_t(it - live.begin())]) {
                problem(name + u" names offset " + Number(entries[i]) +
                        u", which is not a live record or is named twice");
                reported = true;
                break;
            }
            seen[std::size_t(it - live.begin())] = 1;
            // Once the order has failed, only naming is still checked, so each section reports its
            // order at most once.
            if (!ordered) continue;
            const uint8_t* data;
            uint32_t length;
            const void* field;
            uint32_t bytes;
            // A record that cannot be viewed or split into fields here is a failed read, not a
            // finding.
            if (!ViewRecord(entries[i], &data, &length) || !FieldPtr(data, length, c, &field, &bytes))
                return 0;
            IndexKey key = keys.FromField(column.type, field, bytes);
            if (key.text != nullptr) {
                // The maker's text changes with the next key: the previous one is kept aside.
                const std::u16string text(key.text, key.length);
                // Equal neighbours are allowed; only an earlier key greater than a later one
                // breaks the order.
                if (i != 0 && CompareKeys(column.type, previous, key) > 0) ordered = false;
                previousText = text;
                previous = key;
                previous.text = previousText.data();
            } else {
                if (i != 0 && CompareKeys(column.type, previous, key) > 0) ordered = false;
                previous = key;
            }
            if (!ordered) problem(name + u" is out of order at entry " + Number(i));
        }
    }
    return 1;
}

// Opens the existing .tbl for reading and writing, letting others only read. It compares the
// column count word and each descriptor through SameColumn, and writes the count and the
// descriptors at offset 0 only when something differs.
int CDataTable::RestoreColumns(const char16_t* prefix, const TABLECOLUMN* columns,
                               uint32_t count, bool* changed) {
    if (changed) *changed = false;
    if (prefix == nullptr || columns == nullptr) return 0;
    File tbl;
    if (!tbl.Open((std::u16string(prefix) + u".tbl").c_str(), kAccessRead | kAccessWrite,
                  kShareRead, Disposition::OpenExisting))
        return 0;
    uint64_t size = 0;
    // The file must hold at least the header for count columns, 16+24N bytes. For two columns that
    // is 64.
    if (!GetFileSize(tbl.Get(), &size) || size < 16 + 24 * uint64_t(count)) return 0;
    std::vector<uint8_t> wanted(4 + 24 * std::size_t(count));
    std::memcpy(wanted.data(), &count, 4);
    std::memcpy(wanted.data() + 4, columns, 24 * std::size_t(count));
    std::vector<uint8_t> there(wanted.size());
    if (!ReadExactAt(tbl.Get(), 0, there.data(), uint32_t(there.size()))) return 0;
    // When the count words differ, the descriptors are not compared and the whole block is
    // rewritten.
    bool same = std::memcmp(there.data(), wanted.data(), 4) == 0;
    for (uint32_t c = 0; c < count && same; ++c) {
        TABLECOLUMN column;
        std::memcpy(&column, there.data() + 4 + 24 * c, 24);
        same = SameColumn(column, columns[c]);
    }
    // Everything matches, so the file is left untouched and *changed stays false.
    if (same) return 1;
    if (!WriteExactAt(tbl.Get(), 0, wanted.data(), uint32_t(wanted.size()))) return 0;
    if (changed) *changed = true;
    return 1;
}

}  // namespace tablestore
