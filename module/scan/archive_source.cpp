#include "module/scan/archive_source.h"

#include <cstring>

ReadResult ReadExactAt(IArchiveSource& source, uint64_t offset, void* buffer, uint32_t n) {
    uint32_t done = 0;
    if (!source.ReadAt(offset, buffer, n, &done)) return ReadResult::Failed;
    return done == n ? ReadResult::Ok : ReadResult::Short;
}

bool CFileArchiveSource::GetSize(uint64_t* size) { return platform::GetFileSize(m_file, size); }

bool CFileArchiveSource::ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    if (offset > uint64_t(INT64_MAX)) return true;  // past any real end: nothing to read
    if (!platform::SeekFile(m_file, int64_t(offset), platform::SeekFrom::Begin)) return false;
    // The file layer may hand out less than asked before the end; keep reading until the
    // request is met or a read returns nothing.
    auto* out = static_cast<uint8_t*>(buffer);
    while (*done < n) {
        uint32_t got = 0;
        if (!platform::Files().read(m_file, out + *done, n - *done, &got)) return false;
        if (got == 0) break;
        *done += got;
    }
    return true;
}

bool CMemoryArchiveSource::GetSize(uint64_t* size) {
    *size = m_size;
    return true;
}

bool CMemoryArchiveSource::ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    if (offset >= m_size) return true;
    const size_t available = m_size - size_t(offset);
    const size_t take = n < available ? n : available;
    if (take) std::memcpy(buffer, m_data + offset, take);
    *done = uint32_t(take);
    return true;
}
