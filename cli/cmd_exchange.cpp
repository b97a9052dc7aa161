// export, inspect and import: catalogs to and from export files.
#include <atomic>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/errors.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "module/exchange/exchange.h"
#include "platform/text.h"
#include "platform/types.h"

namespace {

std::u16string Ascii(const char* text) { return platform::FromUtf8(text); }

// Writes the message and the hint to stderr, then returns kExitUsage so that a caller can return
// the result directly as its exit status.
int Usage(const std::u16string& message) {
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// Accepts only 1 to 10 decimal digits, with no sign or spaces. The 64-bit accumulator cannot
// overflow at ten digits, so the range check below catches the rest: "4294967295" passes, while
// "4294967296" is ten digits but is rejected. On failure *value is left as it was.
bool ParseNumber(const std::u16string& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + uint32_t(c - u'0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *value = uint32_t(v);
    return true;
}

// Decimal text of a count, built from std::to_string and passed through Ascii.
std::u16string Number(uint64_t value) { return Ascii(std::to_string(value).c_str()); }

// Opens, recognises and lists an export file; the type text tells what was found.
bool Examine(const std::u16string& path, CExportFileInfo& info) {
    // Open, Recognise and List run in that order and stop at the first failure. Each stage has its
    // own message, so the user can tell whether the file could not be read, was not an export
    // file, or failed while listing.
    if (!info.OpenForExamination(CorePath(path))) {
        WriteError(u"cannot open '" + path + u"'");
        return false;
    }
    if (!info.Recognise()) {
        WriteError(u"'" + path + u"' is not an export file");
        return false;
    }
    if (!info.List()) {
        // When listing fails, the type text that recognition left in info serves as the reason.
        WriteError(u"'" + path + u"': " + info.m_typeText);
        return false;
    }
    return true;
}

// Passes everything on and remembers whether an error was reported.
class CErrorCatcher : public IProgressObserver {
public:
    // Keeps a reference to the next observer, so that observer must outlive this one.
    // RunExportFile declares the progress object first for this reason.
    explicit CErrorCatcher(IProgressObserver& next) : m_next(next) {}
    void OnStatusText(const char16_t* text) override { m_next.OnStatusText(text); }
    void OnProgress(uint32_t position) override { m_next.OnProgress(position); }
    // Any error text marks the run as failed, even if the export goes on afterwards. RunExportFile
    // judges the whole export by this flag alone.
    void OnErrorText(const char16_t* text) override {
        m_failed = true;
        m_next.OnErrorText(text);
    }
    bool Failed() const { return m_failed; }

private:
    IProgressObserver& m_next;
    bool m_failed = false;
};

// The catalog list opens, as export and import need it; otherwise a message naming the cause
// (the module's own message would only say to check the database).
bool CanOpenCatalogList(const CliContext& context, CCatalogDatabase& database) {
    tablestore::CDataTablePtr disks;
    // The last error is cleared first. If it is still 0 after a failed GetTable, the cause is
    // reported as kErrorFileCorrupt instead of as no error.
    platform::SetLastError(0);
    if (database.GetTable(kDisksTable, disks)) return true;
    const uint32_t error = platform::GetLastError();
    ReportDatabaseFailure(context, u"cannot open the catalog list",
                          error != 0 ? error : platform::kErrorFileCorrupt);
    return false;
}

}  // namespace

int RunExportFile(CliContext& context) {
    CExportRequest request;
    bool haveFile = false;
    bool haveScope = false;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::u16string& arg = context.args[i];
        if (arg == u"--group" || arg == u"--disk") {
            if (haveScope) return Usage(u"give at most one of --group and --disk");
            // The id must be the very next argument. "--disk 7" sets m_id to 7, and the index then
            // skips past the 7.
            if (i + 1 >= context.args.size() || !ParseNumber(context.args[i + 1], &request.m_id)) {
                return Usage(u"option '" + arg + u"' needs a numeric id");
            }
            ++i;
            request.m_scope = arg == u"--group" ? kExportGroup : kExportDisk;
            haveScope = true;
        } else if (arg.size() > 1 && arg[0] == u'-') {
            return Usage(u"unknown option '" + arg + u"'");
        } else if (!haveFile) {
            request.m_fileName = CorePath(arg);
            haveFile = true;
        } else {
            return Usage(u"'export' takes one file, got '" + arg + u"' too");
        }
    }
    if (!haveFile) return Usage(u"'export' needs the export file to write");

    // The shared catalog database is pointed at the configured folder before the catalog list is
    // checked. The list is checked so that an unreadable database gets a precise message before
    // any export begins.
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    if (!CanOpenCatalogList(context, database)) return kExitFailed;
    CStderrProgress progress;
    std::atomic<bool> cancel{false};
    CErrorCatcher errors(progress);
    // The return value of RunExport is not read. Success depends on whether any error text reached
    // the catcher, and request.m_exported supplies the count that is printed afterwards.
    RunExport(database, request, errors, cancel);
    if (errors.Failed()) return kExitFailed;
    WriteOut(u"Exported " + Number(request.m_exported) + u" disk(s)\n");
    return kExitOk;
}

int RunInspectFile(CliContext& context) {
    // Exactly one argument, and it must not look like an option; a lone "-" counts as a file name.
    if (context.args.size() != 1 || (context.args[0].size() > 1 && context.args[0][0] == u'-')) {
        return Usage(u"'inspect' takes exactly one export file");
    }
    CExportFileInfo info;
    const std::u16string& path = context.args[0];
    // Only a failure to open ends the command here. A file that is not recognised or not fully
    // listed still has its type text printed before the command fails.
    if (!info.OpenForExamination(CorePath(path))) {
        WriteError(u"cannot open '" + path + u"'");
        return kExitFailed;
    }
    // List runs only when Recognise succeeds, because && short-circuits.
    const bool listed = info.Recognise() && info.List();
    // With an unknown version, only the type text is printed and the exit status is kExitFailed.
    // With a known version, the disk count and export date follow, and then the entries.
    const bool known = info.m_version != kExportVersionUnknown;
    if (JsonOutput()) {
        // The file first, then its disks, each a JSON object of its own.
        CRecord file;
        file.Text("file_type", info.m_typeText);
        if (known) {
            file.Number("disks", uint32_t(info.m_diskCount)).Text("date", info.m_exportDateText);
        }
        file.Write();
    } else {
        WriteOut(info.m_typeText + u"\n");
        if (known) {
            WriteOut(Number(uint32_t(info.m_diskCount)) + u" disk(s)\n");
            WriteOut(info.m_exportDateText + u"\n");
        }
    }
    if (!known) return kExitFailed;
    // Entries are printed even when listing failed partway. The rows that were read still appear,
    // but the exit status reflects the failure.
    for (size_t i = 0; i < info.m_entries.size(); ++i) {
        const CExportDiskEntry& entry = info.m_entries[i];
        CRecord()
            .Number("index", i)
            .Number("type", entry.m_type)
            .Text("group", entry.m_group)
            .Text("name", entry.m_name)
            .Write();
    }
    return listed ? kExitOk : kExitFailed;
}

// Imports from one export file. --only picks entries by the index that inspect prints, and
// --skip-duplicates sets the duplicates mode. Both options may be given in any order around the
// file name.
int RunImportFile(CliContext& context) {
    std::u16string path;
    bool haveFile = false;
    bool skipDuplicates = false;
    bool haveOnly = false;
    std::vector<uint32_t> only;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::u16string& arg = context.args[i];
        if (arg == u"--skip-duplicates") {
            skipDuplicates = true;
        } else if (arg == u"--only") {
            if (i + 1 >= context.args.size()) return Usage(u"option '--only' needs indexes");
            // Indexes are separated by commas. For "0,2,5" the parts are "0", "2" and "5"; on the
            // last part, comma is npos and substr takes the rest. An empty part, as in "0,,2" or
            // "3,", fails ParseNumber. A second --only adds to the same list.
            const std::u16string& list = context.args[++i];
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(u',', start);
                uint32_t index = 0;
                if (!ParseNumber(list.substr(start, comma - start), &index)) {
                    return Usage(u"option '--only' takes indexes like 0,2,5, got '" + list + u"'");
                }
                only.push_back(index);
                if (comma == std::u16string::npos) break;
                start = comma + 1;
            }
            haveOnly = true;
        } else if (arg.size() > 1 && arg[0] == u'-') {
            return Usage(u"unknown option '" + arg + u"'");
        } else if (!haveFile) {
            path = arg;
            haveFile = true;
        } else {
            return Usage(u"'import' takes one file, got '" + arg + u"' too");
        }
    }
    if (!haveFile) return Usage(u"'import' needs the export file to read");

    CExportFileInfo info;
    // The file is examined before indexes are checked, because their range is the number of
    // entries the listing found.
    if (!Examine(path, info)) return kExitFailed;
    // Without --only every entry is selected. With it, all entries are cleared and only the named
    // ones are set again, so a repeated index does no harm.
    for (CExportDiskEntry& entry : info.m_entries) entry.m_selected = haveOnly ? 0 : 1;
    for (uint32_t index : only) {
        // An index past the end is a usage error, and it is caught before the database is touched.
        // With 3 entries, indexes 0 to 2 are valid and 3 is rejected.
        if (index >= info.m_entries.size()) {
            return Usage(u"index " + Number(index) + u" is not listed in the file (" +
                         Number(info.m_entries.size()) + u" disk(s))");
        }
        info.m_entries[index].m_selected = 1;
    }
    info.m_duplicatesMode = skipDuplicates ? kSkipDuplicates : kImportDuplicates;

    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    if (!CanOpenCatalogList(context, database)) return kExitFailed;
    CStderrProgress progress;
    std::atomic<bool> cancel{false};
    // The result of RunImport is not read. The counts printed and the exit status come from the
    // counters it leaves in info.
    RunImport(database, info, progress, cancel);
    WriteOut(u"Imported " + Number(info.m_imported) + u" disk(s)\n");
    WriteOut(u"Not Imported " + Number(info.m_notImported) + u" disk(s)\n");
    WriteOut(u"Errors " + Number(info.m_errors) + u" disk(s)\n");
    // The stop message is written only when a write error was recorded and m_writeErrorEntry
    // indexes a real entry, so a negative or out-of-range value is never used as an index.
    if (info.m_writeError != 0 && info.m_writeErrorEntry >= 0 &&
        size_t(info.m_writeErrorEntry) < info.m_entries.size()) {
        const CExportDiskEntry& entry = info.m_entries[size_t(info.m_writeErrorEntry)];
        WriteError(CauseText(info.m_writeError) + u": the import stopped at \"" + entry.m_name +
                   u"\" (index " + Number(uint32_t(info.m_writeErrorEntry)) + u"); the " +
                   Number(info.m_imported) +
                   u" disk(s) imported before it are complete; 'vornic-cli check' tells whether "
                   u"the database needs repair");
    }
    // Skipped or not-imported disks do not fail the command; only m_errors does.
    return info.m_errors == 0 ? kExitOk : kExitFailed;
}
