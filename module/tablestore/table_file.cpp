/*
 * Gives the table's file cached positional reads and direct writes: reads go through 32 pages of
 * 32 KiB evicted by least recent use, and each successful write is copied into every cached page
 * it overlaps, so the cache keeps matching the file. m_size follows the end as last seen or
 * written and is where Append writes; a failed write forgets the cache and rereads the size.
 * CRecordWalker skips the cache, reading windows of at least 1 MiB through ReadDirect and stepping
 * from record to record by each length word.
 */
#include "module/tablestore/table_file.h"

#include <algorithm>
#include <cstring>

namespace tablestore {

using namespace platform;

bool CTableFile::Open(const char16_t* path, Disposition disposition, uint32_t access,
                      uint32_t share) {
    Close();
    if (!m_file.Open(path, access, share, disposition)) return false;
    // Slots only: each page's bytes are allocated by Load on first use and kept for reuse by
    // Forget.
    m_pages.resize(kPages);
    return RefreshSize();
}

void CTableFile::Close() {
    m_file.Reset();
    m_size = 0;
    Forget();
}

void CTableFile::Forget() {
    for (Page& page : m_pages) {
        page.number = ~0ull;
        page.valid = 0;
    }
    m_pagesEnd = 0;
}

bool CTableFile::RefreshSize() {
    uint64_t size = 0;
    if (!GetFileSize(m_file.Get(), &size)) return false;
    // A size that changed under the table means cached pages may be stale.
    if (size != m_size) Forget();
    m_size = size;
    return true;
}

bool CTableFile::ReadDirect(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    return Files().readAt(m_file.Get(), offset, buffer, n, done);
}

CTableFile::Page* CTableFile::Load(uint64_t number) {
    if (m_pages.empty()) return nullptr;  // never opened
    // Runs of reads hit the page found last, which skips the scan.
    if (m_pages[m_lastPage].number == number) {
        m_pages[m_lastPage].lastUse = ++m_clock;
        return &m_pages[m_lastPage];
    }
    Page* victim = &m_pages[0];
    for (Page& page : m_pages) {
        if (page.number == number) {
            page.lastUse = ++m_clock;
            m_lastPage = std::size_t(&page - m_pages.data());
            return &page;
        }
        if (page.lastUse < victim->lastUse) victim = &page;
    }
    m_lastPage = std::size_t(victim - m_pages.data());
    if (!victim->bytes) victim->bytes.reset(new uint8_t[kPageSize]);
    // Unclaimed during the read, so a failed read leaves no slot holding wrong bytes under a page
    // number.
    victim->number = ~0ull;
    uint32_t got = 0;
    if (!ReadDirect(number * kPageSize, victim->bytes.get(), kPageSize, &got)) return nullptr;
    victim->number = number;
    m_pagesEnd = std::max(m_pagesEnd, (number + 1) * kPageSize);
    // valid falls below kPageSize where the file ends inside the page.
    victim->valid = got;
    victim->lastUse = ++m_clock;
    return victim;
}

const uint8_t* CTableFile::View(uint64_t offset, uint32_t n) {
    const uint32_t inPage = uint32_t(offset % kPageSize);
    // Example: offset 32760 with n 16 leaves only 8 bytes in the page, so the view is refused.
    if (n > kPageSize - inPage) return nullptr;
    const Page* page = Load(offset / kPageSize);
    if (page == nullptr || inPage + n > page->valid) return nullptr;
    return page->bytes.get() + inPage;
}

bool CTableFile::ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Large reads gain nothing from the cache.
    if (n >= kPageSize) return ReadDirect(offset, buffer, n, done);
    while (*done < n) {
        const uint64_t at = offset + *done;
        const Page* page = Load(at / kPageSize);
        if (page == nullptr) return false;
        const uint32_t inPage = uint32_t(at % kPageSize);
        if (inPage >= page->valid) break;  // end of the file
        const uint32_t take = std::min(n - *done, page->valid - inPage);
        std::memcpy(out + *done, page->bytes.get() + inPage, take);
        *done += take;
        // A page cut short by the file's end ends the read instead of loading the page after it.
        if (page->valid < kPageSize && inPage + take == page->valid) break;
    }
    return true;
}

void CTableFile::Patch(uint64_t offset, const void* buffer, uint32_t n) {
    if (offset >= m_pagesEnd) return;  // past every cached page, as appends usually are
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (Page& page : m_pages) {
        if (page.number == ~0ull) continue;
        const uint64_t start = page.number * kPageSize;
        const uint64_t end = start + kPageSize;
        if (offset + n <= start || offset >= end) continue;
        const uint64_t from = std::max(offset, start);
        const uint64_t to = std::min<uint64_t>(offset + n, end);
        // Example: a page holding 100 bytes and a write starting 200 bytes into it would leave
        // bytes 100 to 199 unknown.
        if (from > start + page.valid) {
            // A gap after the cached bytes: the page no longer knows its contents.
            page.number = ~0ull;
            continue;
        }
        std::memcpy(page.bytes.get() + (from - start), in + (from - offset), size_t(to - from));
        // An append that continues a page's bytes extends valid, so it can be read back from the
        // cache.
        page.valid = std::max<uint32_t>(page.valid, uint32_t(to - start));
    }
}

bool CTableFile::WriteAt(uint64_t offset, const void* buffer, uint32_t n) {
    // The file may hold part of the bytes after a failure, so the cache is dropped and the size
    // read again.
    if (!WriteExactAt(m_file.Get(), offset, buffer, n)) {
        Forget();
        RefreshSize();
        return false;
    }
    Patch(offset, buffer, n);
    m_size = std::max(m_size, offset + n);
    return true;
}

bool CTableFile::Append(const void* buffer, uint32_t n, uint64_t* offset) {
    // The end as last seen: no other writer can open the file while it is held.
    const uint64_t end = m_size;
    *offset = end;
    if (!WriteExactAt(m_file.Get(), end, buffer, n)) {
        Forget();
        RefreshSize();
        return false;
    }
    Patch(end, buffer, n);
    m_size = end + n;
    return true;
}

bool CTableFile::Truncate(uint64_t size) {
    // Forgotten first so no page keeps bytes past the new end, even when the cut fails.
    Forget();
    if (!SeekFile(m_file.Get(), int64_t(size), SeekFrom::Begin) || !SetEndOfFile(m_file.Get())) {
        RefreshSize();
        return false;
    }
    m_size = size;
    return true;
}

}  // namespace tablestore

namespace tablestore {

bool CRecordWalker::Ensure(uint64_t offset, uint32_t n) {
    if (offset >= m_bufferStart && offset + n <= m_bufferStart + m_bufferLength) return true;
    // Example: a 40-byte record outside the window reads 1 MiB from its start, so the records
    // after it come from memory.
    const uint32_t want = n > (1u << 20) ? n : (1u << 20);
    if (m_buffer.size() < want) m_buffer.resize(want);
    uint32_t got = 0;
    if (!m_file.ReadDirect(offset, m_buffer.data(), want, &got)) {
        m_bufferLength = 0;
        return false;
    }
    m_bufferStart = offset;
    m_bufferLength = got;
    // Fewer bytes than asked means the file ended inside them.
    return got >= n;
}

CRecordWalker::Step CRecordWalker::Next() {
    m_offset = m_next;
    const uint64_t size = m_file.Size();
    // Landing exactly on the end is a clean finish; an offset past it counts as damage.
    if (m_offset >= size) return m_offset == size ? kEnd : kDamaged;
    const uint64_t remaining = size - m_offset;
    if (remaining < 4) return kDamaged;
    if (!Ensure(m_offset, 4)) return kFailed;
    uint32_t word;
    std::memcpy(&word, Data(), 4);
    m_deleted = (word & 0x80000000u) != 0;
    m_length = word & 0x7FFFFFFFu;
    // Example: with 6 bytes left, a length word of 8 is damage, not a short read.
    if (m_length < 4 || m_length > remaining) return kDamaged;
    if (!Ensure(m_offset, m_length)) return kFailed;
    m_next = m_offset + m_length;
    return kRecord;
}

}  // namespace tablestore
