#include "module/scan/archive_cataloger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "module/scan/lha_reader.h"
#include "module/scan/rar_reader.h"
#include "module/scan/zip_reader.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

// The find data carries a name of at most this many characters, like cFileName.
constexpr size_t kMaxFindName = 259;

std::u16string ParentKey(const CArchiveItem& item) {
    return item.depth == 0 ? std::u16string() : item.path.substr(0, item.lastSeparator + 1);
}

}  // namespace

platform::FileTime DosStampToFileTime(uint32_t stamp) {
    platform::FileTime time;
    if (!platform::DosDateTimeToVariantFileTime(uint16_t(stamp >> 16), uint16_t(stamp), &time)) {
        return platform::FileTime{};
    }
    return time;
}

CArchiveCataloger::CArchiveCataloger() : m_work(new (std::nothrow) uint8_t[kWorkBufferSize]) {}

CArchiveCataloger::~CArchiveCataloger() { Close(); }

bool CArchiveCataloger::Close() {
    m_entries.clear();
    m_storedFolders.clear();
    m_folderIndex.clear();
    m_indexBuilt = false;
    m_file.Reset();
    return true;
}

bool CArchiveCataloger::Open(const std::u16string& path, uint32_t kind) {
    if (!m_work) return false;
    Close();
    m_status = ArchiveStatus::NotThisFormat;
    if (kind != ARCHIVE_ZIP && kind != ARCHIVE_LHA && kind != ARCHIVE_RAR) return false;
    if (!m_file.Open(path.c_str(), platform::kAccessRead, platform::kShareRead,
                     platform::Disposition::OpenExisting)) {
        m_status = ArchiveStatus::ReadFailed;
        return false;
    }
    CFileArchiveSource source(m_file.Get());
    return OpenSource(source, kind);
}

bool CArchiveCataloger::OpenSource(IArchiveSource& source, uint32_t kind) {
    if (!m_work) return false;
    // Keeps the file that Open has just opened; a direct call starts from a clean list.
    m_entries.clear();
    m_storedFolders.clear();
    m_folderIndex.clear();
    m_indexBuilt = false;
    switch (kind) {
        case ARCHIVE_ZIP: {
            ZipDirectory directory;
            m_status = IsZipArchive(*this, source, &directory);
            if (m_status == ArchiveStatus::Listed) m_status = ReadZipDirectory(*this, source, directory);
            // A damaged central directory refuses the whole archive; what was read stays.
            if (m_status != ArchiveStatus::Listed) return false;
            break;
        }
        case ARCHIVE_LHA:
            m_status = IsLhaArchive(source);
            if (m_status != ArchiveStatus::Listed) return false;
            m_status = ReadLhaHeaders(*this, source);
            break;
        case ARCHIVE_RAR: {
            uint64_t first = 0;
            m_status = IsRarArchive(source, &first);
            if (m_status != ArchiveStatus::Listed) return false;
            m_status = ReadRarHeaders(*this, source, first);
            break;
        }
        default:
            m_status = ArchiveStatus::NotThisFormat;
            return false;
    }
    return (!m_entries.empty() || !m_storedFolders.empty()) && AddImpliedFolders();
}

namespace {

// An entry from a raw name: converted up to its first zero byte, slashes turned into
// backslashes, depth and last separator counted.
CArchiveItem MakeItem(const uint8_t* name, uint32_t length) {
    // A member may have an empty name, and then no name bytes at all (name may be null).
    const auto* end =
        length == 0 ? nullptr : static_cast<const uint8_t*>(std::memchr(name, 0, length));
    const size_t used = end ? size_t(end - name) : length;
    CArchiveItem item;
    if (used > 0) item.path = platform::FromAnsi(reinterpret_cast<const char*>(name), used);
    for (size_t i = 0; i < item.path.size(); ++i) {
        char16_t& c = item.path[i];
        if (c == u'/') c = u'\\';
        if (c == u'\\') {
            ++item.depth;
            item.lastSeparator = uint32_t(i);
        }
    }
    return item;
}

}  // namespace

void CArchiveCataloger::AddEntry(const uint8_t* name, uint32_t length, uint64_t size,
                                 const platform::FileTime& time) {
    CArchiveItem item = MakeItem(name, length);
    item.kind = 0;
    item.size = size;
    item.lastWriteTime = time;
    m_entries.push_back(std::move(item));
}

void CArchiveCataloger::AddFolderEntry(const uint8_t* name, uint32_t length,
                                       const platform::FileTime& time) {
    CArchiveItem item = MakeItem(name, length);
    // "docs/" and "docs" name the same folder.
    while (!item.path.empty() && item.path.back() == u'\\') {
        item.path.pop_back();
        --item.depth;
    }
    if (item.path.empty()) return;
    const size_t cut = item.path.rfind(u'\\');
    item.lastSeparator = cut == std::u16string::npos ? 0 : uint32_t(cut);
    item.kind = 1;
    item.size = 0;
    item.lastWriteTime = time;
    m_storedFolders.push_back(std::move(item));
}

bool CArchiveCataloger::AddImpliedFolders() {
    const size_t n = m_entries.size();
    if (n == 0 && m_storedFolders.empty()) return false;
    std::unordered_set<std::u16string> folders;
    // Adds the folder at path p (depth level) and the folders above it that are not listed
    // yet; a folder already listed has its parents listed too.
    // The time is taken by value: it may come from an entry of the list the loop appends to.
    const auto addWithParents = [&](std::u16string p, uint32_t level,
                                    platform::FileTime time) {
        while (folders.insert(p).second) {
            CArchiveItem folder;
            folder.kind = 1;
            folder.depth = level;
            folder.lastWriteTime = time;
            folder.size = 0;
            const size_t cut = p.rfind(u'\\');
            folder.lastSeparator = level == 0 || cut == std::u16string::npos ? 0 : uint32_t(cut);
            folder.path = p;
            m_entries.push_back(std::move(folder));
            if (level == 0) break;
            p.resize(cut);
            --level;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        if (m_entries[i].depth == 0) continue;
        addWithParents(m_entries[i].path.substr(0, m_entries[i].lastSeparator),
                       m_entries[i].depth - 1, m_entries[i].lastWriteTime);
    }
    // Folders stored in the archive come after every folder its files imply: a folder that a
    // file implies keeps that file's time, and one that nothing implies (an empty folder, or
    // an archive of folders only) is listed with its own time, once.
    for (const CArchiveItem& stored : m_storedFolders) {
        addWithParents(stored.path, stored.depth, stored.lastWriteTime);
    }
    m_storedFolders.clear();
    return true;
}

void CArchiveCataloger::BuildFolderIndex() {
    m_folderIndex.clear();
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        m_folderIndex[ParentKey(m_entries[i])].push_back(i);
    }
    m_indexBuilt = true;
}

bool CArchiveCataloger::FindNext(const std::u16string& folder, uint32_t* cursor,
                                 platform::FindData* data) {
    if (!cursor || !data) return false;
    // An entry lies directly inside the folder exactly when its path begins with the folder
    // and holds as many separators: then the folder is the path up to its last separator.
    if (!m_indexBuilt) BuildFolderIndex();
    const auto found = m_folderIndex.find(folder);
    if (found == m_folderIndex.end()) return false;
    const std::vector<uint32_t>& members = found->second;
    const auto next = std::lower_bound(members.begin(), members.end(), *cursor);
    if (next == members.end()) return false;
    const CArchiveItem& item = m_entries[*next];
    *data = platform::FindData{};
    data->name = item.path.substr(folder.size(), kMaxFindName);
    data->attributes = item.kind == 1 ? uint32_t(platform::kAttrDirectory) : 0u;
    data->size = item.size;
    data->lastWriteTime = item.lastWriteTime;
    *cursor = *next + 1;
    return true;
}
