// Small tables on disk for the table store tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/tablestore/data_table.h"
#include "platform/file.h"
#include "tests/platform/file_test_folder.h"

namespace tablestore_test {

using namespace tablestore;

// The name is copied without its terminator into a zeroed entry, so the zero fill ends it; the
// name must fit in c.name.
inline TABLECOLUMN Column(const char16_t* name, uint32_t type, uint32_t flags) {
    TABLECOLUMN c{};
    std::memcpy(c.name, name, 2 * platform::Length(name));
    c.type = type;
    c.flags = flags;
    return c;
}

// Opens with read and write sharing so the files can be read while the table still holds them. A
// file that cannot be opened reads as "<missing>", which tests compare against.
inline std::string ReadAll(const std::u16string& path) {
    platform::File f;
    if (!f.Open(path.c_str(), platform::kAccessRead,
                platform::kShareRead | platform::kShareWrite, platform::Disposition::OpenExisting))
        return "<missing>";
    uint64_t size = 0;
    platform::GetFileSize(f.Get(), &size);
    std::string bytes(size, '\0');
    // The size is narrowed to 32 bits for ReadExact, so test files must stay under 4 GB.
    if (size) platform::ReadExact(f.Get(), bytes.data(), uint32_t(size));
    return bytes;
}

// CreateAlways truncates, so empty bytes leave an empty file. A failed ASSERT here only returns
// from this helper, and the calling test carries on.
inline void WriteAll(const std::u16string& path, const std::string& bytes) {
    platform::File f;
    ASSERT_TRUE(f.Open(path.c_str(), platform::kAccessWrite, 0,
                       platform::Disposition::CreateAlways));
    if (!bytes.empty()) {
        ASSERT_TRUE(platform::WriteExact(f.Get(), bytes.data(), uint32_t(bytes.size())));
    }
}

// Reads in host byte order, matching how the table writes its words; at + 4 must not pass the end
// of bytes.
inline uint32_t U32At(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A table of (id integer indexed auto-number required, name text indexed, p_id integer
// indexed, note text) in a fresh folder.
class TableTest : public ::testing::Test {
protected:
    // Column order fixes the index numbers used by the tests: 0 id, 1 name, 2 p_id, 3 note.
    void SetUp() override {
        m_prefix = m_folder / u"items";
        const TABLECOLUMN columns[] = {
            Column(u"id", kColumnInteger, kColumnIndexed | kColumnAutoNumber | kColumnRequired),
            Column(u"name", kColumnText, kColumnIndexed),
            Column(u"p_id", kColumnInteger, kColumnIndexed),
            Column(u"note", kColumnText, 0),
        };
        ASSERT_TRUE(m_table.Create(m_prefix.c_str(), columns, 4));
        ASSERT_TRUE(m_table.Open(m_prefix.c_str(), kOpenLoadIndexes));
    }

    // id is left out so that auto-numbering gives 1, 2, 3 … in insert order. The result of Insert
    // is passed back unchanged so that tests can expect failure.
    int Add(const char16_t* name, uint32_t parent, const char16_t* note = u"") {
        const TABLEVALUE values[] = {{u"name", name}, {u"p_id", &parent}, {u"note", note}};
        return m_table.Insert(3, values);
    }

    // "id:name" of every row of a result, in row order.
    static std::vector<std::string> Rows(CSelectResultPtr& rows) {
        std::vector<std::string> out;
        // Reset first, so the same result can be read again after an earlier walk.
        rows->Reset();
        while (rows->MoveNext()) {
            const void* id;
            const void* name;
            EXPECT_TRUE(rows->GetValue(u"id", &id));
            EXPECT_TRUE(rows->GetValue(u"name", &name));
            std::u16string text;
            // Names are decoded as little-endian UTF-16 up to the first zero unit.
            for (auto* p = static_cast<const uint8_t*>(name); p[0] | p[1]; p += 2)
                text += char16_t(p[0] | (p[1] << 8));
            out.push_back(std::to_string(LoadU32(id)) + ":" + platform::ToUtf8(text));
        }
        return out;
    }

    std::vector<std::string> All() {
        CSelectResultPtr rows;
        // "<failed>" stands in the list so that a failed SelectAll shows up in the comparison.
        if (!m_table.SelectAll(rows)) return {"<failed>"};
        return Rows(rows);
    }

    std::u16string Tbl() const { return m_prefix + u".tbl"; }
    std::u16string Idx() const { return m_prefix + u".idx"; }

    // Members are destroyed in reverse order, so m_table is destroyed before m_folder.
    TestFolder m_folder;
    std::u16string m_prefix;
    CDataTable m_table;
};

}  // namespace tablestore_test
