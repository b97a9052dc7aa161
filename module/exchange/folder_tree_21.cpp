// Reading the folder tree of a version 2.1 disk record (layout in export_file.h).
//
// The tree is walked with an explicit stack rather than recursion: the workers run on 64 KiB
// stacks and a damaged file may nest lists arbitrarily deep or in a circle.
#include <unordered_set>
#include <vector>

#include "module/exchange/export_file.h"
#include "platform/text.h"

using platform::FileHandle;

namespace {

constexpr uint32_t kEmptyList = 0xFFFFFFFF;
constexpr uint32_t kRootListOffset = 12;
constexpr uint32_t kListHeadSize = 8;
constexpr uint32_t kItemHeadSize = 24;
constexpr uint32_t kMaxItemName = 259;

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct ListCursor {
    uint64_t next;  // offset of the next item record, relative to the data block
    uint32_t left;  // items still to read
    uint32_t parentId;
    bool inArchive;
};

class CFolderTreeReader {
public:
    CFolderTreeReader(const CExportFileInfo& info, const CExportDiskEntry& entry)
        : m_file(info.Handle()), m_base(entry.m_dataPosition) {
        // Items must lie inside the data block and inside the file.
        const uint64_t inFile = info.FileSize() > m_base ? info.FileSize() - m_base : 0;
        m_limit = inFile < entry.m_dataSize ? inFile : entry.m_dataSize;
        // Every item record of a genuine tree has bytes of its own.
        m_itemBudget = m_limit / kItemHeadSize;
    }

    bool Read(IFolderTreeSink& sink, const std::atomic<bool>* cancel) {
        if (!OpenList(kRootListOffset, 0, false)) return false;
        while (!m_stack.empty()) {
            ListCursor& list = m_stack.back();
            if (list.left == 0) {
                m_stack.pop_back();
                continue;
            }
            uint8_t head[kItemHeadSize];
            char name[kMaxItemName];
            if (list.next + kItemHeadSize > m_limit || !ReadAt(list.next, head, kItemHeadSize)) {
                return false;
            }
            const uint32_t recordLength = uint32_t(head[0] | head[1] << 8);
            if (recordLength < kItemHeadSize || recordLength - kItemHeadSize > kMaxItemName) {
                return false;
            }
            const uint32_t nameLength = recordLength - kItemHeadSize;
            if (list.next + recordLength > m_limit ||
                !ReadAt(list.next + kItemHeadSize, name, nameLength)) {
                return false;
            }
            list.next += recordLength;
            --list.left;
            if (m_itemBudget == 0) return false;
            --m_itemBudget;

            uint8_t type = 0;
            switch (head[2]) {
                case 0: type = list.inArchive ? 4 : 2; break;
                case 1: type = list.inArchive ? 3 : 1; break;
                // An archive inside an archive becomes a folder of the outer one: there is no
                // item type for it, and its entries still belong to an archive.
                case 3: type = list.inArchive ? 3 : 5; break;
                default: return false;
            }
            const bool hasChildren = (head[2] | head[3]) != 0;
            const bool childrenInArchive = list.inArchive || type == 5;
            const uint32_t parentId = list.parentId;
            const uint32_t id =
                sink.AddItem(type, platform::FromAnsi(name, nameLength), LoadU32(head + 8),
                             LoadU32(head + 12),
                             platform::FileTime{LoadU32(head + 16), LoadU32(head + 20)}, parentId);
            if (id == 0) return false;
            // list may dangle from here on: OpenList grows the stack.
            if (hasChildren && !OpenList(LoadU32(head + 4), id, childrenInArchive)) return false;
            if (cancel && cancel->load()) return true;
        }
        return true;
    }

private:
    bool ReadAt(uint64_t offset, void* buffer, uint32_t n) {
        uint64_t landed = 0;
        const uint64_t position = m_base + offset;
        uint32_t done = 0;
        return platform::SeekFile(m_file, int64_t(position), platform::SeekFrom::Begin, &landed) &&
               landed == position && platform::Files().read(m_file, buffer, n, &done) && done == n;
    }

    bool OpenList(uint32_t offset, uint32_t parentId, bool inArchive) {
        if (offset == kEmptyList) return true;
        if (uint64_t(offset) + kListHeadSize > m_limit) return false;
        // A list reached a second time means the offsets loop (or share lists, which would
        // multiply the tree): neither happens in a file written from a real disk.
        if (!m_visited.insert(offset).second) return false;
        if (m_stack.size() >= kMaxFolderDepth) return false;
        uint8_t head[kListHeadSize];
        if (!ReadAt(offset, head, kListHeadSize)) return false;
        const uint32_t count = LoadU32(head);
        const uint64_t room = m_limit - offset - kListHeadSize;
        if (count > room / kItemHeadSize) return false;
        m_stack.push_back(ListCursor{uint64_t(offset) + kListHeadSize, count, parentId, inArchive});
        return true;
    }

    FileHandle m_file;
    uint64_t m_base;
    uint64_t m_limit = 0;
    uint64_t m_itemBudget = 0;
    std::vector<ListCursor> m_stack;
    std::unordered_set<uint32_t> m_visited;
};

}  // namespace

bool ReadFolderTree(const CExportFileInfo& info, const CExportDiskEntry& entry,
                    IFolderTreeSink& sink, const std::atomic<bool>* cancel) {
    CFolderTreeReader reader(info, entry);
    return reader.Read(sink, cancel);
}
