// Builders of small archives in memory, so that each test shows the header layout it feeds
// the readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian, low byte first. Any higher bits are dropped, so
// callers can pass 32-bit lengths and sizes without a cast.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Little-endian by halves: 0x06054B50 comes out as the bytes 50 4B 05 06.
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Writes the low word first. For example, 5ull << 30 is 0x140000000, which comes out as 00 00 00
// 40 then 01 00 00 00.
inline void Put64(Bytes& b, uint64_t v) {
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}
// Copies the characters as they are, with no terminator or length prefix. Embedded NULs are kept,
// which the hostile-name case of the cataloger test needs.
inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// 2004-05-06 07:08:10 as MS-DOS date and time words.
constexpr uint16_t kDosDate = ((2004 - 1980) << 9) | (5 << 5) | 6;
// The hour goes in bits 11 to 15, the minute in bits 5 to 10 and the halved seconds in bits 0 to
// 4, so 7 << 11 | 8 << 5 | 5 = 14597. The date above works out the same way: 24 << 9 | 5 << 5 | 6
// = 12454.
constexpr uint16_t kDosTime = (7 << 11) | (8 << 5) | (10 / 2);
// The date goes in the high word and the time in the low one. ZIP, RAR and LHA levels 0 and 1 all
// write the stamp in this order, and the cataloger test's Stamp helper splits it the same way.
constexpr uint32_t kDosStamp = (uint32_t(kDosDate) << 16) | kDosTime;

// One central-directory entry. size is written as both the compressed and the uncompressed size,
// and extra is appended raw after the name.
struct ZipEntry {
    ZipEntry(std::string n, uint32_t s, uint32_t t = kDosStamp, Bytes e = {})
        : name(std::move(n)), size(s), stamp(t), extra(std::move(e)) {}
    std::string name;
    uint32_t size;
    uint32_t stamp;
    Bytes extra;
};

struct ZipLayout {
    std::string comment;
    // Written to both disk-number fields of the end record, so any nonzero value describes an
    // archive spread over several disks.
    uint16_t disk = 0;
    int64_t directoryOffset = -1;   // -1: where the directory really is
    int32_t commentLength = -1;     // -1: the comment's real length
    int32_t totalEntries = -1;      // -1: the number of entries
};

// Some stand-in file data, then the central directory, then the end record and comment.
inline Bytes MakeZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {}) {
    Bytes b;
    PutText(b, "PK\x03\x04 local headers and data are never read");
    // The directory begins right after the leading text, so its offset equals that text's length.
    const uint32_t directory = uint32_t(b.size());
    for (const ZipEntry& e : entries) {
        // Each central header is 46 fixed bytes in this order: signature, two version words,
        // flags, method, time, date, CRC, both sizes, the name, extra and comment lengths, disk,
        // both attribute fields and the local header offset. The name and the extra field follow.
        Put32(b, 0x02014B50);
        Put16(b, 20);
        Put16(b, 20);
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, e.stamp & 0xFFFF);
        Put16(b, e.stamp >> 16);
        Put32(b, 0);
        Put32(b, e.size);
        Put32(b, e.size);
        Put16(b, uint32_t(e.name.size()));
        Put16(b, uint32_t(e.extra.size()));
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, 0);
        Put32(b, 0);
        Put32(b, 0);
        PutText(b, e.name);
        b.insert(b.end(), e.extra.begin(), e.extra.end());
    }
    // The size is measured from the bytes actually written, so it stays right when the layout
    // overrides the offset or the count.
    const uint32_t directorySize = uint32_t(b.size()) - directory;
    const uint32_t count = layout.totalEntries < 0 ? uint32_t(entries.size())
                                                   : uint32_t(layout.totalEntries);
    // The end record is 22 bytes. With no comment it is exactly the last 22 bytes of the result,
    // which the readers test uses to find the headers before it.
    Put32(b, 0x06054B50);
    Put16(b, layout.disk);
    Put16(b, layout.disk);
    // The same count is written for this disk and for the whole archive.
    Put16(b, count);
    Put16(b, count);
    Put32(b, directorySize);
    Put32(b, layout.directoryOffset < 0 ? directory : uint32_t(layout.directoryOffset));
    // Any commentLength other than -1 claims a length the written comment does not have, for
    // example 40 over a 5-byte comment.
    Put16(b, layout.commentLength < 0 ? uint32_t(layout.comment.size())
                                      : uint32_t(layout.commentLength));
    PutText(b, layout.comment);
    return b;
}

// A ZIP64 extra field holding the 64-bit uncompressed (and compressed) size.
inline Bytes Zip64Extra(uint64_t size) {
    Bytes b;
    // The extra field has header ID 1 and a data size of 16, followed by the 64-bit uncompressed
    // size and then the compressed size.
    Put16(b, 0x0001);
    Put16(b, 16);
    Put64(b, size);
    Put64(b, size);
    return b;
}

struct RarFile {
    RarFile(std::string n, uint64_t s, uint64_t p, uint16_t f = 0x8000, uint32_t t = kDosStamp,
            int32_t h = -1)
        : name(std::move(n)), size(s), packed(p), flags(f), stamp(t), headerSize(h) {}
    std::string name;
    uint64_t size;
    uint64_t packed;
    uint16_t flags;
    uint32_t stamp;
    int32_t headerSize;  // -1: the real size
};

inline Bytes RarMarker() { return Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}; }

// The archive header is 13 bytes: a 2-byte CRC that is never computed, a type byte, flags, the
// size 13, and six zero bytes.
inline Bytes RarArchiveHeader(uint16_t flags = 0) {
    Bytes b;
    Put16(b, 0x90CF);
    b.push_back(0x73);
    Put16(b, flags);
    Put16(b, 13);
    Put16(b, 0);
    Put32(b, 0);
    return b;
}

// Appends one file header and then its packed data. The header is 7 common bytes, 25 bytes of file
// fields, 8 more when flag 0x0100 is set, and then the name, so the name "one" gives 7 + 25 + 3 =
// 35.
inline void AppendRarFile(Bytes& b, const RarFile& f) {
    const bool large = (f.flags & 0x0100) != 0;
    const uint32_t size = 7 + 25 + (large ? 8 : 0) + uint32_t(f.name.size());
    Put16(b, 0);
    b.push_back(0x74);
    Put16(b, f.flags);
    // A headerSize other than -1 replaces only this field. The bytes written stay the same, so the
    // header then claims a length its content does not have.
    Put16(b, f.headerSize < 0 ? size : uint32_t(f.headerSize));
    Put32(b, uint32_t(f.packed));
    Put32(b, uint32_t(f.size));
    b.push_back(2);  // host OS
    Put32(b, 0);     // CRC
    Put32(b, f.stamp);
    b.push_back(29);
    b.push_back(0x30);
    Put16(b, uint32_t(f.name.size()));
    Put32(b, 0x20);
    // When the flag is set, the high packed word and then the high size word sit between the fixed
    // fields and the name.
    if (large) {
        Put32(b, uint32_t(f.packed >> 32));
        Put32(b, uint32_t(f.size >> 32));
    }
    PutText(b, f.name);
    // Packed data of archives built here is small; huge packed sizes point past the end.
    if (f.packed < 4096) b.insert(b.end(), size_t(f.packed), 0xAA);
}

// Writes the marker, the archive header, each file in turn and then a 7-byte end block. Tests that
// append more headers first cut those 7 bytes off.
inline Bytes MakeRar(const std::vector<RarFile>& files) {
    Bytes b = RarMarker();
    const Bytes header = RarArchiveHeader();
    b.insert(b.end(), header.begin(), header.end());
    for (const RarFile& f : files) AppendRarFile(b, f);
    Put16(b, 0x3DC4);  // end of archive block
    b.push_back(0x7B);
    Put16(b, 0x4000);
    Put16(b, 7);
    return b;
}

// level selects the layout AppendLha writes. Levels 0 and 1 keep the name in the fixed header,
// while level 2 moves it to an extended header.
struct LhaMember {
    LhaMember(std::string n, std::string f, std::string m, uint32_t s, uint32_t p, uint8_t l,
              uint32_t t = kDosStamp)
        : name(std::move(n)), folder(std::move(f)), method(std::move(m)), size(s), packed(p),
          level(l), stamp(t) {}
    std::string name;    // level 0/1: the name field; level 2: the name extended header
    std::string folder;  // level 1/2: the folder extended header, parts joined by 0xFF
    std::string method;
    uint32_t size;
    uint32_t packed;
    uint8_t level;
    uint32_t stamp;  // level 2: Unix time
};

inline void PutExtended(Bytes& b, uint8_t type, const std::string& data) {
    // The size field before this header was written by the caller; this writes type, data and
    // leaves the next size to the caller.
    b.push_back(type);
    PutText(b, data);
}

// Builds the header in h, then appends it followed by packed bytes of filler. Each extended header
// takes its data length plus 3 bytes (a 2-byte size and a type byte), and the chain ends with a
// zero size.
inline void AppendLha(Bytes& b, const LhaMember& m) {
    std::vector<std::pair<uint8_t, std::string>> ext;
    if (m.level >= 1 && !m.folder.empty()) ext.push_back({0x02, m.folder});
    if (m.level == 2) ext.push_back({0x01, m.name});
    uint32_t extTotal = 0;
    for (auto& e : ext) extTotal += uint32_t(e.second.size()) + 3;
    const std::string baseName = m.level == 2 ? std::string() : m.name;

    Bytes h;
    // The level 2 fixed part is 26 bytes: size 2, method 5, packed 4, size 4, time 4, attribute 1,
    // level 1, CRC 2, OS 1 and the first extended size 2.
    const uint32_t level2Size = 26 + extTotal;
    if (m.level == 2) {
        Put16(h, level2Size);
    } else {
        // After the size and checksum bytes, level 0 holds 22 bytes plus the name. Level 1 adds an
        // OS byte and the first extended size, 3 more, so "a.txt" gives 27 at level 0 and 30 at
        // level 1.
        const uint32_t headerSize = 22 + uint32_t(baseName.size()) + (m.level == 1 ? 5 : 2) - 2;
        h.push_back(uint8_t(headerSize));
        h.push_back(0);
    }
    PutText(h, m.method);
    // At level 1 the packed size also counts the extended headers that follow the header. For
    // example, the 10-byte folder "dir\xFFinner\xFF" adds 13.
    Put32(h, m.packed + (m.level == 1 ? extTotal : 0));
    Put32(h, m.size);
    Put32(h, m.stamp);
    h.push_back(0x20);
    h.push_back(m.level);
    if (m.level == 2) {
        Put16(h, 0);  // CRC
        h.push_back('U');
    } else {
        h.push_back(uint8_t(baseName.size()));
        PutText(h, baseName);
        Put16(h, 0);  // CRC
        if (m.level == 1) h.push_back('U');
    }
    if (m.level >= 1) {
        // Each size comes before its own extended header, so each data block is followed by the
        // size of the next one, and a final 0 ends the chain.
        Put16(h, ext.empty() ? 0 : uint32_t(ext[0].second.size()) + 3);
        for (size_t i = 0; i < ext.size(); ++i) {
            PutExtended(h, ext[i].first, ext[i].second);
            Put16(h, i + 1 < ext.size() ? uint32_t(ext[i + 1].second.size()) + 3 : 0);
        }
    }
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), m.packed, 0x55);
}

inline Bytes MakeLha(const std::vector<LhaMember>& members) {
    Bytes b;
    for (const LhaMember& m : members) AppendLha(b, m);
    // A zero byte where the next header size would be ends the archive. Tests drop it with
    // pop_back before appending more members.
    b.push_back(0);
    return b;
}
