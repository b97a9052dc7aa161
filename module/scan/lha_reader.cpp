#include "module/scan/lha_reader.h"

#include <algorithm>
#include <vector>

#include "platform/time.h"

namespace {

constexpr uint32_t kCommonSize = 22;
constexpr uint32_t kLevel1BaseSize = 27;  // 22 + CRC + OS + first extended header size
constexpr uint32_t kLevel2BaseSize = 26;
constexpr uint8_t kExtFileName = 0x01;
constexpr uint8_t kExtFolderName = 0x02;
constexpr uint8_t kExtLargeSizes = 0x42;
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01

bool IsAcceptedMethod(const uint8_t* h) {
    return h[2] == '-' && h[3] == 'l' && (h[4] == 'h' || h[4] == 'z') && h[6] == '-';
}

bool IsFolderMethod(const uint8_t* h) { return h[3] == 'l' && h[4] == 'h' && h[5] == 'd'; }

ArchiveStatus FromRead(ReadResult r) {
    return r == ReadResult::Failed ? ArchiveStatus::ReadFailed : ArchiveStatus::Damaged;
}

// What the extended headers of one member say.
struct Member {
    std::vector<uint8_t> name;
    std::vector<uint8_t> folder;
    uint64_t packed = 0;
    uint64_t size = 0;
};

// Walks a chain of extended headers starting at `at` with the first size `next`; every header
// must end by `limit`.
ArchiveStatus ReadExtendedHeaders(IArchiveSource& source, uint64_t at, uint32_t next,
                                  uint64_t limit, Member* member) {
    std::vector<uint8_t> ext;
    while (next != 0) {
        if (next < 3 || at > limit || next > limit - at) return ArchiveStatus::Damaged;
        ext.resize(next);
        const ReadResult r = ReadExactAt(source, at, ext.data(), next);
        if (r != ReadResult::Ok) return FromRead(r);
        const uint8_t* data = ext.data() + 1;
        const uint32_t length = next - 3;
        switch (ext[0]) {
            case kExtFileName:
                member->name.assign(data, data + length);
                break;
            case kExtFolderName:
                member->folder.assign(data, data + length);
                for (uint8_t& c : member->folder) {
                    if (c == 0xFF) c = '\\';
                }
                if (!member->folder.empty() && member->folder.back() != '\\' &&
                    member->folder.back() != '/') {
                    member->folder.push_back('\\');
                }
                break;
            case kExtLargeSizes:
                if (length >= 16) {
                    member->packed = Le64(data);
                    member->size = Le64(data + 8);
                }
                break;
            default:
                break;
        }
        at += next;
        next = Le16(ext.data() + next - 2);
    }
    return ArchiveStatus::Listed;
}

platform::FileTime UnixTimeAsLocal(uint32_t seconds) {
    // Other archives carry the local time of their writer taken as UTC; a level-2 header holds
    // true UTC, shown the same way by turning it into local time first.
    const platform::FileTime utc =
        platform::FileTime::FromValue(uint64_t(seconds + kUnixEpochSeconds) * 10'000'000);
    platform::FileTime local;
    return platform::FileTimeToLocalFileTime(utc, &local) ? local : utc;
}

}  // namespace

ArchiveStatus IsLhaArchive(IArchiveSource& source) {
    uint8_t header[kCommonSize];
    const ReadResult r = ReadExactAt(source, 0, header, kCommonSize);
    if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
    if (r != ReadResult::Ok || !IsAcceptedMethod(header)) return ArchiveStatus::NotThisFormat;
    return ArchiveStatus::Listed;
}

ArchiveStatus ReadLhaHeaders(CArchiveCataloger& cataloger, IArchiveSource& source) {
    uint64_t at = 0;
    std::vector<uint8_t> path;
    for (;;) {
        uint8_t h[kCommonSize];
        uint32_t got = 0;
        if (!source.ReadAt(at, h, kCommonSize, &got)) return ArchiveStatus::ReadFailed;
        // The archive ends with a zero byte (or simply ends); anything else is damage.
        if (got == 0) return ArchiveStatus::Listed;
        if (got < kCommonSize || !IsAcceptedMethod(h)) {
            return h[0] == 0 ? ArchiveStatus::Listed : ArchiveStatus::Damaged;
        }

        Member member;
        member.packed = Le32(h + 7);
        member.size = Le32(h + 11);
        const uint32_t stamp = Le32(h + 15);
        const uint8_t level = h[20];
        platform::FileTime time;
        uint64_t dataAt = 0;
        uint64_t skip = member.packed;
        if (level == 0 || level == 1) {
            const uint32_t headerSize = h[0];
            const uint32_t nameLength = h[21];
            const uint32_t base = level == 0 ? kCommonSize + 2 : kLevel1BaseSize;
            if (headerSize + 2 < base + nameLength) return ArchiveStatus::Damaged;
            member.name.resize(nameLength);
            const ReadResult rn = ReadExactAt(source, at + kCommonSize, member.name.data(),
                                              nameLength);
            if (rn != ReadResult::Ok) return FromRead(rn);
            time = DosStampToFileTime(stamp);
            dataAt = at + headerSize + 2;
            if (level == 1) {
                uint8_t next[2];
                const ReadResult rs = ReadExactAt(source, at + headerSize, next, 2);
                if (rs != ReadResult::Ok) return FromRead(rs);
                // The extended headers are counted in the packed size.
                const ArchiveStatus s = ReadExtendedHeaders(source, dataAt, Le16(next),
                                                            dataAt + member.packed, &member);
                if (s != ArchiveStatus::Listed) return s;
            }
        } else if (level == 2) {
            const uint32_t headerSize = Le16(h);
            if (headerSize < kLevel2BaseSize) return ArchiveStatus::Damaged;
            uint8_t next[2];
            const ReadResult rs = ReadExactAt(source, at + 24, next, 2);
            if (rs != ReadResult::Ok) return FromRead(rs);
            const ArchiveStatus s = ReadExtendedHeaders(source, at + kLevel2BaseSize, Le16(next),
                                                        at + headerSize, &member);
            if (s != ArchiveStatus::Listed) return s;
            time = UnixTimeAsLocal(stamp);
            dataAt = at + headerSize;
            skip = member.packed;
        } else {
            return ArchiveStatus::Damaged;
        }

        // A -lhd- member is a folder, or a symbolic link stored as "name|target": the link
        // is listed as a file of its own name, never as a folder named after its target.
        // Level 1 and 2 headers may split "name|target" between the folder and the name.
        path = member.folder;
        path.insert(path.end(), member.name.begin(), member.name.end());
        bool folder = IsFolderMethod(h);
        if (folder) {
            const auto bar = std::find(path.begin(), path.end(), uint8_t('|'));
            if (bar != path.end()) {
                path.erase(bar, path.end());
                folder = false;
            }
        }
        if (folder) {
            cataloger.AddFolderEntry(path.data(), uint32_t(path.size()), time);
        } else {
            cataloger.AddEntry(path.data(), uint32_t(path.size()), member.size, time);
        }
        const uint64_t next = dataAt + skip;
        if (next <= at) return ArchiveStatus::Damaged;
        at = next;
    }
}
