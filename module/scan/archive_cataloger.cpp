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
    if (!platform::DosDateTimeToFileTime(uint16_t(stamp >> 16), uint16_t(stamp), &time)) {
        return platform::FileTime{};
    }
    return time;
}

CArchiveCataloger::CArchiveCataloger() : m_work(new (std::nothrow) uint8_t[kWorkBufferSize]) {}

CArchiveCataloger::~CArchiveCataloger() { Close(); }

bool CArchiveCataloger::Close() {
    m_entries.clear();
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
    return !m_entries.empty() && AddImpliedFolders();
}

void CArchiveCataloger::AddEntry(const uint8_t* name, uint32_t length, uint64_t size,
                                 const platform::FileTime& time) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(name, 0, length));
    const size_t used = end ? size_t(end - name) : length;
    CArchiveItem item;
    item.path = platform::FromAnsi(reinterpret_cast<const char*>(name), used);
    for (size_t i = 0; i < item.path.size(); ++i) {
        char16_t& c = item.path[i];
        if (c == u'/') c = u'\\';
        if (c == u'\\') {
            ++item.depth;
            item.lastSeparator = uint32_t(i);
        }
    }
    item.kind = 0;
    item.size = size;
    item.lastWriteTime = time;
    m_entries.push_back(std::move(item));
}

bool CArchiveCataloger::AddImpliedFolders() {
    const size_t n = m_entries.size();
    if (n == 0) return false;
    std::unordered_set<std::u16string> folders;
    for (size_t i = 0; i < n; ++i) {
        if (m_entries[i].depth == 0) continue;
        const platform::FileTime time = m_entries[i].lastWriteTime;
        std::u16string p = m_entries[i].path.substr(0, m_entries[i].lastSeparator);
        uint32_t level = m_entries[i].depth - 1;
        // Walks up towards the root; a folder already listed has its parents listed too.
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
    }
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
