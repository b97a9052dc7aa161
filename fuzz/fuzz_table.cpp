// Opens a table from fuzzed .tbl/.idx bytes and runs a rebuild, a full walk, a select and an
// insert on it. After a rebuild that succeeded the table must verify clean and every read of
// every row must succeed; anything else stops the fuzzer. Input: 4-byte little-endian length of the .tbl part, the .tbl bytes, then the
// .idx bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module/tablestore/data_table.h"
#include "platform/file.h"
#include "platform/text.h"

using namespace tablestore;

namespace {

std::u16string Prefix() {
    static const std::u16string prefix = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("vornic_fuzz_table_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::u16string p = platform::FromUtf8((dir / "t").string());
        for (char16_t& c : p)
            if (c == u'/') c = u'\\';
        return p;
    }();
    return prefix;
}

void Write(const std::u16string& path, const uint8_t* data, size_t n) {
    platform::File f;
    if (!f.Open(path.c_str(), platform::kAccessWrite, 0, platform::Disposition::CreateAlways))
        return;
    if (n) platform::WriteExact(f.Get(), data, uint32_t(n));
}

void Exercise(CDataTable& table) {
    CSelectResultPtr rows;
    if (table.SelectAll(rows)) {
        while (rows->MoveNext()) {
            for (uint32_t c = 0; c < rows->GetColumnCount(); ++c) {
                const void* value;
                rows->GetFieldPtr(c, &value);
            }
        }
    }
    const uint32_t columns = table.GetColumnCount();
    for (uint32_t c = 0; c < columns && c < 4; ++c) {
        TABLECOLUMN column;
        table.GetColumn(c, &column);
        char16_t name[9] = {};
        std::memcpy(name, column.name, 16);
        // Two columns may share a name, so a key must be readable as any column type: 16 bytes
        // that hold 1 as a number and "a" as a text.
        static const uint64_t number[2] = {1, 0};
        static const char16_t text[8] = {u'a'};
        const void* key = column.type == kColumnText ? static_cast<const void*>(text)
                                                     : static_cast<const void*>(number);
        table.Select(name, key, rows);
        uint32_t count;
        table.Count(name, key, &count, nullptr, nullptr, 2);
        const void* last;
        table.GetLastValue(name, &last);
        const TABLEVALUE values[] = {{name, key}};
        table.Insert(1, values);
        table.Delete(name, key);
    }
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// Every read a repaired table must answer: the whole walk, every field of every row, and a
// select and count by each indexed column's value of the first rows.
void RequireEveryRead(CDataTable& table) {
    std::vector<std::u16string> problems;
    Require(table.Verify(&problems) && problems.empty());
    CSelectResultPtr rows;
    Require(table.SelectAll(rows) && rows->GetCount() == table.GetRecordCount());
    const uint32_t columns = table.GetColumnCount();
    for (uint32_t r = 0; rows->MoveNext(); ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const void* value;
            Require(rows->GetFieldPtr(c, &value));
            TABLECOLUMN column;
            table.GetColumn(c, &column);
            if (r >= 16 || !(column.flags & kColumnIndexed)) continue;
            char16_t name[9] = {};
            std::memcpy(name, column.name, 16);
            uint32_t position;
            if (table.GetColumnIndex(name, &position) && position != c) continue;  // a twin name
            std::u16string text;
            if (column.type == kColumnText)
                for (auto* p = static_cast<const char16_t*>(value); *p; ++p) text += *p;
            uint64_t number[2] = {};
            std::memcpy(number, value, column.type == kColumnInteger ? 4
                                       : column.type == kColumnTime  ? 8
                                       : column.type == kColumnByte  ? 1
                                                                     : 0);
            const void* key = column.type == kColumnText ? static_cast<const void*>(text.c_str())
                                                         : static_cast<const void*>(number);
            CSelectResultPtr found;
            Require(table.Select(name, key, found) && found->GetCount() >= 1);
            uint32_t count = 0;
            Require(table.Count(name, key, &count) && count >= 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t tblSize;
    std::memcpy(&tblSize, data, 4);
    data += 4;
    size -= 4;
    if (tblSize > size) tblSize = uint32_t(size);
    const std::u16string prefix = Prefix();
    Write(prefix + u".tbl", data, tblSize);
    Write(prefix + u".idx", data + tblSize, size - tblSize);

    {
        CDataTable table;
        if (table.Open(prefix.c_str(), kOpenLoadOnUse)) Exercise(table);
    }
    {
        CDataTable table;
        if (table.Open(prefix.c_str(), kOpenNoIndexes) && table.RebuildIndexes() &&
            table.FlushAndClose()) {
            Require(table.Open(prefix.c_str(), kOpenLoadIndexes));
            RequireEveryRead(table);
            Exercise(table);
        }
    }
    CDataTable::DeleteFiles(prefix.c_str());
    platform::DeleteFile((prefix + u".damaged").c_str());
    return 0;
}
