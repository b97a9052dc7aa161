// The .tbl file of an open table: positional reads through a small page cache, writes
// straight to the file (every write goes out at once, so a reported success is on disk).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file.h"

namespace tablestore {

class CTableFile {
public:
    bool Open(const char16_t* path, platform::Disposition disposition,
              uint32_t access = platform::kAccessRead | platform::kAccessWrite,
              uint32_t share = platform::kShareRead);
    void Close();
    bool IsOpen() const { return m_file.IsValid(); }
    platform::FileHandle Handle() const { return m_file.Get(); }
    // Size as last seen or written.
    uint64_t Size() const { return m_size; }
    bool RefreshSize();

    // Reads up to n bytes at offset; *done < n at the end of the file.
    bool ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done);
    // The n bytes at offset inside the read cache, when they lie in one page of the file;
    // valid until the next read, write or close. nullptr otherwise.
    const uint8_t* View(uint64_t offset, uint32_t n);
    // Reads without the cache, for long sequential walks.
    bool ReadDirect(uint64_t offset, void* buffer, uint32_t n, uint32_t* done);
    bool WriteAt(uint64_t offset, const void* buffer, uint32_t n);
    // Writes at the end; *offset receives where the bytes went.
    bool Append(const void* buffer, uint32_t n, uint64_t* offset);
    // Cuts the file at size.
    bool Truncate(uint64_t size);
    void Forget();

private:
    struct Page {
        uint64_t number = ~0ull;
        uint32_t valid = 0;
        uint64_t lastUse = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };
    static constexpr uint32_t kPageSize = 32 * 1024;
    static constexpr uint32_t kPages = 32;

    Page* Load(uint64_t number);
    void Patch(uint64_t offset, const void* buffer, uint32_t n);

    platform::File m_file;
    uint64_t m_size = 0;
    uint64_t m_clock = 0;
    std::vector<Page> m_pages;
    uint64_t m_pagesEnd = 0;  // no cached page reaches this offset
    std::size_t m_lastPage = 0;  // the page the last look-up found: reads come in runs
};

}  // namespace tablestore

namespace tablestore {

// Walks the records of a .tbl file in file order with large reads, checking each length word
// against the bytes really there.
class CRecordWalker {
public:
    enum Step { kRecord, kEnd, kDamaged, kFailed };
    CRecordWalker(CTableFile& file, uint64_t start) : m_file(file), m_next(start) {}

    Step Next();
    uint64_t Offset() const { return m_offset; }  // of the record just stepped to, or the damage
    const uint8_t* Data() const { return m_buffer.data() + (m_offset - m_bufferStart); }
    uint32_t Length() const { return m_length; }
    bool Deleted() const { return m_deleted; }

private:
    bool Ensure(uint64_t offset, uint32_t n);

    CTableFile& m_file;
    uint64_t m_next;
    uint64_t m_offset = 0;
    uint32_t m_length = 0;
    bool m_deleted = false;
    std::vector<uint8_t> m_buffer;
    uint64_t m_bufferStart = 0;
    uint32_t m_bufferLength = 0;
};

}  // namespace tablestore
