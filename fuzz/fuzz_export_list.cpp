// Export file listing and the readers behind an import: recognising and listing both versions,
// reading every 2.1 folder tree and copying every 3.0 block pair back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_file.h"
#include "module/exchange/export_file.h"

namespace {

// Accepts every item the folder tree reader hands over and returns 1, 2, 3 and so on for
// successive items.
class CountingSink : public IFolderTreeSink {
public:
    uint32_t AddItem(uint8_t, const std::u16string&, uint32_t, uint32_t,
                     const platform::FileTime&, uint32_t) override {
        return ++m_count;
    }

private:
    uint32_t m_count = 0;
};

// Made once per process by the function-local static and reused by every run.
const std::u16string& Folder() {
    static const std::u16string folder = MakeScratchFolder("fuzz_export_list");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = Folder() + u"\\input.vnx";
    if (!WriteInputFile(path, data, size)) return 0;
    CExportFileInfo info;
    if (!info.OpenForExamination(path) || !info.Recognise()) return 0;
    // The listing's result is not checked: whatever entries it produced are still read below.
    info.List();
    // Reopens the file only when listing left it closed; a failed reopen ends the run.
    if (!info.IsOpen() && !info.OpenForExamination(path)) return 0;
    const std::u16string copy = Folder() + u"\\copy";
    for (const CExportDiskEntry& entry : info.m_entries) {
        // Version 2.1 entries have their folder trees read; every other version goes through
        // CopyBlocksBack.
        if (info.m_version == kExportVersion21) {
            CountingSink sink;
            ReadFolderTree(info, entry, sink, nullptr);
        } else if (CopyBlocksBack(info, entry, copy) == 0) {
            platform::DeleteFile((copy + u".tbl").c_str());
            platform::DeleteFile((copy + u".idx").c_str());
        }
    }
    return 0;
}
