// vornic-cli scan, ls and tree: cataloguing a source and reading a catalog back.
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/cli.h"
#include "cli/errors.h"
#include "cli/errors.h"
#include "cli/scan_cancel.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/scan/catalog_manager.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

namespace {

int ScanUsageError(const std::u16string& message) {
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// Rejects any text that is not all digits and stops as soon as the running value passes limit, so
// "13" with limit 12 fails on its second digit. Leading zeros are allowed: "0012" with limit 12
// gives 12.
bool ParseNumber(const std::u16string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        result = result * 10 + uint64_t(c - u'0');
        if (result > limit) return false;
    }
    *value = result;
    return true;
}

// A local calendar day as YYYY-MM-DD, at the given time of day, converted to UTC as the
// wizard converts its date pickers.
bool ParseLocalDay(const std::u16string& text, uint16_t hour, uint16_t minute, uint16_t second,
                   uint16_t milliseconds, platform::FileTime* utc) {
    uint64_t year = 0, month = 0, day = 0;
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-' ||
        !ParseNumber(text.substr(0, 4), 9999, &year) ||
        !ParseNumber(text.substr(5, 2), 12, &month) || !ParseNumber(text.substr(8, 2), 31, &day))
        return false;
    platform::SystemTime st;
    st.wYear = uint16_t(year);
    st.wMonth = uint16_t(month);
    st.wDay = uint16_t(day);
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = milliseconds;
    platform::FileTime local;
    return platform::SystemTimeToFileTime(st, &local) &&
           platform::LocalFileTimeToFileTime(local, utc);
}

// The progress line: the file count and the folder being walked, rewritten in place when
// stderr is a terminal; nothing otherwise. Errors always go to stderr.
class CCliScanObserver : public IScanObserver {
public:
    // Whether stderr is a terminal is decided once, at construction. When it is not, every
    // progress call returns at once.
    CCliScanObserver() : m_terminal(StderrIsTerminal()) {}
    ~CCliScanObserver() override { EndLine(); }

    void OnEnterFolder(const char16_t* relativePath) override {
        if (m_terminal) m_folder = relativePath;
    }
    void OnFileCount(uint32_t files) override {
        if (!m_terminal) return;
        // Redrawing for every folder would cost more than the scan itself on a fast disk.
        const uint32_t now = platform::GetTickCount();
        // A redraw happens at most every 100 ms, but the first one always happens because m_shown
        // is false. With draws at tick 1000, a call at 1050 is skipped and one at 1100 is drawn.
        // The unsigned subtraction stays correct when the tick count wraps.
        if (m_shown && now - m_lastDraw < 100) return;
        m_lastDraw = now;
        std::string line = std::to_string(files) + " files  " + platform::ToUtf8(m_folder);
        // A line longer than 76 bytes keeps its first 38 and last 35 bytes around "...", which
        // makes exactly 76.
        if (line.size() > 76) line = line.substr(0, 38) + "..." + line.substr(line.size() - 35);
        // The carriage return goes back to the start of the line and ESC[K clears what is left of
        // the old text.
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
        m_shown = true;
    }
    // The progress line is cleared before the error is written, so the two never share a line.
    void OnError(const char16_t* text) override {
        EndLine();
        WriteError(text);
    }
    // Only the details of the last failed write are kept; they are read through WriteFailed and
    // WriteFailureText after the scan.
    bool OnWriteFailed(uint32_t error, uint32_t itemsWritten, bool readable) override {
        EndLine();
        m_writeFailed = true;
        m_writeError = error;
        m_itemsWritten = itemsWritten;
        m_readable = readable;
        return true;
    }
    // The message for a scan that a failed write ended, naming the catalog.
    std::u16string WriteFailureText(const std::u16string& name) const {
        // Gives "(1 item written)" or, for example, "(3 items written)". Whether the catalog is
        // still readable decides between telling the user to rescan and telling them to run
        // repair.
        std::u16string text = CauseText(m_writeError) + u": the catalog \"" + name +
                              u"\" is incomplete (" + Decimal(m_itemsWritten) +
                              (m_itemsWritten == 1 ? u" item written)" : u" items written)");
        if (m_readable) return text + u"; delete it and scan again once there is room";
        return text + u" and needs repair: run 'vornic-cli repair'";
    }
    bool WriteFailed() const { return m_writeFailed; }
    // Does nothing when no progress line is shown, so both the destructor and RunScan can call it.
    void EndLine() {
        if (!m_shown) return;
        std::fputs("\r\x1b[K", stderr);
        m_shown = false;
    }

private:
    static std::u16string Decimal(uint64_t value) {
        return platform::FromUtf8(std::to_string(value));
    }

    bool m_terminal;
    bool m_shown = false;
    bool m_writeFailed = false;
    bool m_readable = false;
    uint32_t m_writeError = 0;
    uint32_t m_itemsWritten = 0;
    uint32_t m_lastDraw = 0;
    std::u16string m_folder;
};

// The error of the core call that just failed; one that failed without saying why met a
// damaged row.
uint32_t FailureError() {
    const uint32_t error = platform::GetLastError();
    return error != 0 ? error : platform::kErrorFileCorrupt;
}

// Opens the file table of a disk given by its id text; a message and false when it cannot.
bool OpenDiskTable(const CliContext& context, CCatalogDatabase& database,
                   const std::u16string& diskText, tablestore::CDataTablePtr& table,
                   int* status) {
    // A missing, non-numeric or zero id is a usage error. *status always holds the exit code the
    // caller should return when this function gives false.
    uint64_t diskId = 0;
    if (!ParseNumber(diskText, 0xFFFFFFFF, &diskId) || diskId == 0) {
        *status = ScanUsageError(u"'" + diskText + u"' is not a disk id");
        return false;
    }
    DISKROW disk;
    platform::SetLastError(0);
    // With the last error cleared, a false result with error 0 means the row is absent
    // (kExitFailed). A nonzero error means the catalog list could not be read.
    if (!ReadDiskRow(database, uint32_t(diskId), &disk)) {
        // No error: the catalog list was read and has no such row.
        if (platform::GetLastError() == 0) {
            WriteError(u"no disk with id " + diskText);
            *status = kExitFailed;
        } else {
            *status = ReportDatabaseFailure(context, u"cannot read the catalogs",
                                            platform::GetLastError());
        }
        return false;
    }
    platform::SetLastError(0);
    // FailureError maps a failure that set no error to kErrorFileCorrupt.
    if (!database.GetTable(disk.fileTable, table)) {
        *status = ReportDatabaseFailure(context, u"cannot open the file table of disk " + diskText,
                                        FailureError());
        return false;
    }
    return true;
}

// The rows whose p_id is parentId, in the order the p_id index gives them.
bool SelectChildren(tablestore::CDataTable& table, uint32_t parentId, std::vector<ITEMROW>* out) {
    // The output is cleared first, so a failure partway leaves only the rows read so far. One
    // unreadable row fails the whole selection.
    out->clear();
    tablestore::CSelectResultPtr rows;
    if (!table.Select(kColParentId, &parentId, rows)) return false;
    while (rows->MoveNext()) {
        ITEMROW row;
        if (!ReadItemRow(*rows.Get(), &row)) return false;
        out->push_back(std::move(row));
    }
    return true;
}

std::u16string Decimal(uint64_t value) { return platform::FromUtf8(std::to_string(value)); }

// Sets the folder of the shared database and returns that database, for the caller to use
// directly.
CCatalogDatabase& OpenDatabase(const CliContext& context) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    return database;
}

}  // namespace

int RunScan(CliContext& context) {
    SCANOPTIONS options;
    options.type = kDiskHard;
    // Without --type or --include, the scan uses kDiskHard and matches every file.
    options.includeMask = u"*";
    bool haveName = false, haveSource = false, haveDateTo = false, haveSizeTo = false;
    const std::vector<std::u16string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        // Takes the next argument as the value and advances i past it, so the outer loop does not
        // see the value again.
        auto value = [&](std::u16string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::u16string text;
        uint64_t number = 0;
        if (arg == u"--no-archives") {
            options.archives = 0;
        } else if (arg == u"--name" || arg == u"--type" || arg == u"--group" ||
                   arg == u"--include" || arg == u"--exclude" || arg == u"--date-from" ||
                   arg == u"--date-to" || arg == u"--size-from" || arg == u"--size-to") {
            if (!value(&text)) return ScanUsageError(u"option '" + arg + u"' needs a value");
            if (arg == u"--name") {
                options.name = text;
                haveName = true;
            } else if (arg == u"--type") {
                // The type must lie between kDiskTypeFirst and kDiskTypeLast, which the message
                // gives as 1 to 12.
                if (!ParseNumber(text, kDiskTypeLast, &number) || number < kDiskTypeFirst)
                    return ScanUsageError(u"--type must be a disk type from 1 to 12");
                options.type = uint32_t(number);
            } else if (arg == u"--group") {
                if (!ParseNumber(text, 0xFFFFFFFF, &number))
                    return ScanUsageError(u"--group must be a group id");
                options.group = uint32_t(number);
            } else if (arg == u"--include") {
                // As in the wizard, an empty include field means every file.
                options.includeMask = text.empty() ? u"*" : text;
            } else if (arg == u"--exclude") {
                options.excludeMask = text;
            } else if (arg == u"--date-from" || arg == u"--date-to") {
                const bool from = arg == u"--date-from";
                // A from-date starts at 00:00:00.000 and a to-date ends at 23:59:59.999 local
                // time, so the to-date includes its whole day.
                if (!ParseLocalDay(text, from ? 0 : 23, from ? 0 : 59, from ? 0 : 59,
                                   from ? 0 : 999, from ? &options.dateFrom : &options.dateTo))
                    return ScanUsageError(arg + u" must be a date YYYY-MM-DD");
                options.dateFilter = 1;
                if (!from) haveDateTo = true;
            } else {
                if (!ParseNumber(text, 0xFFFFFFFF, &number))
                    return ScanUsageError(arg + u" must be a size in KB from 0 to 4294967295");
                (arg == u"--size-from" ? options.sizeFrom : options.sizeTo) = uint32_t(number);
                options.sizeFilter = 1;
                if (arg == u"--size-to") haveSizeTo = true;
            }
        } else if (arg.size() > 1 && arg[0] == u'-') {
            return ScanUsageError(u"unknown option '" + arg + u"'");
        } else if (!haveSource) {
            options.source = arg;
            haveSource = true;
        } else {
            return ScanUsageError(u"scan takes one SOURCE, got '" + arg + u"' as well");
        }
    }
    // Both a source and a name are required, and an empty one such as --name "" is rejected.
    if (!haveSource || options.source.empty()) return ScanUsageError(u"scan needs a SOURCE");
    if (!haveName || options.name.empty()) return ScanUsageError(u"scan needs --name NAME");
    // A bound given alone leaves the other side open.
    if (options.dateFilter && !haveDateTo) options.dateTo = platform::FileTime::FromValue(~0ull);
    // For example, "--size-from 100" alone gives the range 100 to 0xFFFFFFFF.
    if (options.sizeFilter && !haveSizeTo) options.sizeTo = 0xFFFFFFFF;
    // Linux users type slashes; the trailing-separator rule and the walk speak backslashes.
    options.source = CorePath(options.source);

    CCatalogDatabase& database = OpenDatabase(context);
    // The flag is cleared before the handler is installed, so a value left from before cannot read
    // as a cancel.
    g_scanCancel = 0;
    InstallScanCancelHandler();
    uint32_t diskId = 0;
    int ok = 0;
    CCliScanObserver observer;
    {
        CCatalogManager manager(database);
        ok = manager.CreateDisk(&options, &observer, &diskId);
    }
    observer.EndLine();
    // The cancel flag is read before the handler is removed.
    const bool cancelled = g_scanCancel != 0;
    RemoveScanCancelHandler();
    database.Tables().CloseAll();
    // No id when nothing at all could be read from the source: the disk was taken back.
    if (diskId != 0) WriteRecord({u"disk", Decimal(diskId)});
    // A failed write is checked before cancellation, so its message wins when both happened.
    if (observer.WriteFailed()) {
        WriteError(observer.WriteFailureText(options.name));
        return kExitFailed;
    }
    if (cancelled) {
        WriteError(u"scan cancelled; the catalog keeps what was scanned");
        return kExitFailed;
    }
    return ok ? kExitOk : kExitFailed;
}

int RunLs(CliContext& context) {
    // DISK is required. FOLDER_ID defaults to 0, which lists the rows whose p_id is 0; RunTree
    // starts from the same parent.
    if (context.args.empty() || context.args.size() > 2)
        return ScanUsageError(u"usage: ls DISK [FOLDER_ID]");
    uint64_t folderId = 0;
    if (context.args.size() == 2 && !ParseNumber(context.args[1], 0xFFFFFFFF, &folderId))
        return ScanUsageError(u"'" + context.args[1] + u"' is not a folder id");
    CCatalogDatabase& database = OpenDatabase(context);
    tablestore::CDataTablePtr table;
    int status = kExitOk;
    if (!OpenDiskTable(context, database, context.args[0], table, &status)) return status;
    std::vector<ITEMROW> rows;
    if (!SelectChildren(*table.Get(), uint32_t(folderId), &rows)) {
        WriteError(u"cannot read the file table. Please check and repair database if needed.");
        return kExitFailed;
    }
    // One record per child, in the order SelectChildren returned them.
    for (const ITEMROW& row : rows) {
        CRecord()
            .Number("id", row.id)
            .Number("type", row.type)
            .Number("size", row.size)
            .Time("date", row.date.Value())
            .Text("name", row.name)
            .Write();
    }
    return kExitOk;
}

int RunTree(CliContext& context) {
    if (context.args.size() != 1) return ScanUsageError(u"usage: tree DISK");
    CCatalogDatabase& database = OpenDatabase(context);
    tablestore::CDataTablePtr table;
    int status = kExitOk;
    if (!OpenDiskTable(context, database, context.args[0], table, &status)) return status;

    // Depth first without recursion: each level keeps its children and the next to print.
    struct Level {
        std::vector<ITEMROW> rows;
        size_t next = 0;
        size_t pathLength = 0;  // length of the path prefix of this level's rows
    };
    // The first level holds the top-level rows, those whose p_id is 0, and has an empty path
    // prefix.
    std::vector<Level> levels(1);
    std::u16string path;
    // A damaged table could make a folder its own descendant; each folder is listed once.
    std::unordered_set<uint32_t> listed;
    if (!SelectChildren(*table.Get(), 0, &levels[0].rows)) {
        WriteError(u"cannot read the file table. Please check and repair database if needed.");
        return kExitFailed;
    }
    while (!levels.empty()) {
        // The reference is taken again on each pass because the push_back below can reallocate
        // levels.
        Level& level = levels.back();
        if (level.next == level.rows.size()) {
            levels.pop_back();
            continue;
        }
        // The row is moved into a local before any push_back, so it stays valid after levels
        // grows.
        const ITEMROW row = std::move(level.rows[level.next++]);
        // The path is cut back to this level's prefix before the name is added. With prefix "docs"
        // and row "a.txt" it becomes "docs\a.txt"; a top-level row gets no leading backslash.
        path.resize(level.pathLength);
        if (!path.empty()) path.push_back(u'\\');
        path += row.name;
        CRecord()
            .Number("id", row.id)
            .Number("parent", row.parentId)
            .Number("type", row.type)
            .Number("size", row.size)
            .Time("date", row.date.Value())
            .Path("path", path)
            .Write();
        // Every row is printed, but only a container seen for the first time is expanded. A
        // repeated id is printed again without its children, so a cycle cannot loop forever.
        if (!IsContainerItemType(row.type) || !listed.insert(row.id).second) continue;
        Level child;
        // The child level's prefix is this container's full path.
        child.pathLength = path.size();
        if (!SelectChildren(*table.Get(), row.id, &child.rows)) {
            WriteError(u"cannot read the file table. Please check and repair database if needed.");
            return kExitFailed;
        }
        // An empty container adds no level, so the loop goes straight on to the next sibling.
        if (!child.rows.empty()) levels.push_back(std::move(child));
    }
    return kExitOk;
}
