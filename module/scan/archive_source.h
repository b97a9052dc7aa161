// The bytes of one archive as the readers see them: positional reads over a file or a block
// of memory, so that a reader never depends on a shared file pointer and tests and fuzz
// targets can hand it bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

class IArchiveSource {
public:
    virtual ~IArchiveSource() = default;
    // Total size in bytes; false when it cannot be learnt.
    virtual bool GetSize(uint64_t* size) = 0;
    // Reads up to n bytes at offset; *done < n only at the end of the bytes. False when the
    // read itself failed.
    virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) = 0;
};

// What a read of an exact length came to.
enum class ReadResult { Ok, Short, Failed };

// Reads exactly n bytes at offset: Short when the bytes end first, Failed on an I/O error.
ReadResult ReadExactAt(IArchiveSource& source, uint64_t offset, void* buffer, uint32_t n);

// An open file read through platform/file.h; the handle stays owned by the caller.
class CFileArchiveSource : public IArchiveSource {
public:
    explicit CFileArchiveSource(platform::FileHandle file) : m_file(file) {}
    bool GetSize(uint64_t* size) override;
    bool ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) override;

private:
    platform::FileHandle m_file;
};

// Bytes in memory that outlive the source.
class CMemoryArchiveSource : public IArchiveSource {
public:
    CMemoryArchiveSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool GetSize(uint64_t* size) override;
    bool ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Little-endian fields of a header already in memory.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32); }
