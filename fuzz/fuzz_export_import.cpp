// Importing arbitrary export files of both versions into a real database: every listed disk is
// ticked and imported with duplicates allowed. The database is created afresh now and then so
// that it stays small.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_file.h"
#include "module/catalog/catalog_database.h"
#include "module/exchange/exchange.h"

namespace {

class QuietObserver : public IProgressObserver {
public:
    void OnStatusText(const char16_t*) override {}
    void OnProgress(uint32_t) override {}
    void OnErrorText(const char16_t*) override {}
};

const std::u16string& Folder() {
    static const std::u16string folder = MakeScratchFolder("fuzz_export_import");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCatalogDatabase database;
    static unsigned runs = 0;
    if (runs++ % 200 == 0) {
        database.Tables().CloseAll();
        database.SetDatabaseFolder(Folder() + u"\\db");
        if (!database.CreateOrClean()) return 0;
    }
    const std::u16string path = Folder() + u"\\input.vnx";
    if (!WriteInputFile(path, data, size)) return 0;
    CExportFileInfo info;
    if (!info.OpenForExamination(path) || !info.Recognise() || !info.List()) return 0;
    for (CExportDiskEntry& entry : info.m_entries) entry.m_selected = 1;
    info.m_duplicatesMode = kImportDuplicates;
    QuietObserver observer;
    std::atomic<bool> cancel{false};
    RunImport(database, info, observer, cancel, 0);
    return 0;
}
