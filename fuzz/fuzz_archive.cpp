// Feeds arbitrary bytes to the archive readers. The first byte picks the reader (ZIP, LHA or
// RAR), the rest is the archive; a listed archive is also walked folder by folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/scan/archive_cataloger.h"

namespace {

void Walk(CArchiveCataloger& c, const std::u16string& folder, int depth) {
    uint32_t cursor = 0;
    platform::FindData data;
    std::vector<std::u16string> folders;
    while (c.FindNext(folder, &cursor, &data)) {
        if (data.attributes & platform::kAttrDirectory) folders.push_back(data.name);
    }
    if (depth >= 64) return;
    for (const std::u16string& name : folders) Walk(c, folder + name + u"\\", depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const uint32_t kKinds[3] = {ARCHIVE_ZIP, ARCHIVE_LHA, ARCHIVE_RAR};
    CMemoryArchiveSource source(data + 1, size - 1);
    CArchiveCataloger cataloger;
    if (cataloger.OpenSource(source, kKinds[data[0] % 3])) Walk(cataloger, u"", 0);
    return 0;
}
