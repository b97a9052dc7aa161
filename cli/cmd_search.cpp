// search: finds items of the catalogs by name, date, size and type, one line per hit.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/errors.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/schema.h"
#include "module/search/search_engine.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

using tablestore::CDataTablePtr;

namespace {

void OnInterrupt(int) {
    // Like Stop Search: the walk ends before its next record and the hits so far stay printed.
    TheSearchState().stop.store(1);
}

// Prints hits as they are handed over; shows the folder being searched on a terminal.
class CCliSearchObserver : public ISearchObserver {
public:
    CCliSearchObserver() : m_terminal(StderrIsTerminal()), m_json(JsonOutput()) {}

    void OnFolderText(const char16_t* text) override {
        if (!m_terminal)
            return;
        std::string line = platform::ToUtf8(text);
        if (line.size() > 70)
            line = "..." + line.substr(line.size() - 67);
        std::fprintf(stderr, "\r\x1b[KSearching %s", line.c_str());
        std::fflush(stderr);
        m_statusShown = true;
    }

    // Lines are written by hand straight into the output buffer as hits come: a search can
    // print hundreds of thousands of them.
    bool OnHit(const SEARCHHIT& hit) override {
        if (m_json) {
            const std::string line =
                CRecord()
                    .Number("disk", hit.disk)
                    .Number("id", hit.id)
                    .Number("type", hit.type)
                    .Number("size", (uint64_t(hit.sizeHigh) << 32) | hit.sizeLow)
                    .Time("date", hit.date.Value())
                    .Text("folder", hit.inFolder)
                    .Text("name", hit.name)
                    .Line();
            std::memcpy(Room(line.size()), line.data(), line.size());
            m_used += line.size();
            ++m_count;
            return true;
        }
        // Hits of one folder often follow each other; its text is converted once.
        if (!m_haveFolder || hit.inFolderSerial != m_folderSerial) {
            m_haveFolder = true;
            m_folderSerial = hit.inFolderSerial;
            m_lastFolderUtf8.resize(hit.inFolder.size());
            if (!PutPrintableAscii(m_lastFolderUtf8.data(), hit.inFolder))
                m_lastFolderUtf8 = PlainField(hit.inFolder);
        }
        // Four numbers of at most 20 digits, the time, the folder, the name if it is
        // printable ASCII, and the separators.
        char* out = Room(4 * 21 + 20 + m_lastFolderUtf8.size() + 1 + hit.name.size() + 1);
        out = PutNumber(out, hit.disk);
        out = PutNumber(out, hit.id);
        out = PutNumber(out, hit.type);
        out = PutNumber(out, (uint64_t(hit.sizeHigh) << 32) | hit.sizeLow);
        out = PutUtcTime(out, hit.date);
        std::memcpy(out, m_lastFolderUtf8.data(), m_lastFolderUtf8.size());
        out += m_lastFolderUtf8.size();
        *out++ = '\t';
        if (!PutPrintableAscii(out, hit.name)) {
            m_used = size_t(out - m_lines.get());
            const std::string name = PlainField(hit.name);
            out = Room(name.size() + 1);
            std::memcpy(out, name.data(), name.size());
            out += name.size();
        } else {
            out += hit.name.size();
        }
        *out++ = '\n';
        m_used = size_t(out - m_lines.get());
        ++m_count;
        return true;
    }

    void OnFlush() override {
        // Written in large pieces, and at least every few tenths of a second while hits come
        // so a watcher still sees them arrive.
        const uint32_t now = platform::GetTickCount();
        if (m_used >= kWriteAtBytes || now - m_lastWriteTick >= kWriteEveryMs)
            WriteLines(now);
        // Every hit was taken as it came; the command prints and forgets.
        TheSearchState().pending.clear();
    }

    void OnSearchEnd() override {
        WriteLines(platform::GetTickCount());
        std::fflush(stdout);
        if (m_statusShown)
            std::fputs("\r\x1b[K", stderr);
    }

    void OnCatalogSkipped(uint32_t disk, const std::u16string& name, uint32_t reason) override {
        // Told on stderr as it happens; the hits of the other catalogs go on.
        if (m_statusShown) {
            std::fputs("\r\x1b[K", stderr);
            m_statusShown = false;
        }
        WriteError(u"not searched: disk " + platform::FromUtf8(std::to_string(disk)) + u" \"" +
                   platform::FromUtf8(PlainField(name)) + u"\": " + CauseText(reason));
        ++m_skipped;
    }

    uint64_t Count() const { return m_count; }
    uint64_t Skipped() const { return m_skipped; }

private:
    static constexpr size_t kWriteAtBytes = 1 << 16;
    static constexpr uint32_t kWriteEveryMs = 200;

    void WriteLines(uint32_t now) {
        // Nothing to write (a search without hits has no buffer at all).
        if (m_used != 0) std::fwrite(m_lines.get(), 1, m_used, stdout);
        m_used = 0;
        m_lastWriteTick = now;
    }
    // Where more bytes of lines go: at least room of them after the ones so far.
    char* Room(size_t room) {
        if (m_capacity - m_used < room) {
            const size_t capacity = std::max(2 * m_capacity, m_used + room);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            if (m_used != 0)
                std::memcpy(larger.get(), m_lines.get(), m_used);
            m_lines = std::move(larger);
            m_capacity = capacity;
        }
        return m_lines.get() + m_used;
    }
    static char* PutNumber(char* out, uint64_t value) {
        out = std::to_chars(out, out + 20, value).ptr;
        *out++ = '\t';
        return out;
    }
    // "YYYY-MM-DD HH:MM:SS" in UTC, "-" for a time that has no calendar date.
    static char* PutUtcTime(char* out, const platform::FileTime& time) {
        platform::SystemTime st;
        if (!platform::FileTimeToSystemTime(time, &st)) {
            *out++ = '-';
            *out++ = '\t';
            return out;
        }
        const unsigned parts[] = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
        const int widths[] = {4, 2, 2, 2, 2, 2};
        const char after[] = {'-', '-', ' ', ':', ':', '\t'};
        for (int i = 0; i < 6; ++i) {
            unsigned v = parts[i];
            for (int d = widths[i] - 1; d >= 0; --d, v /= 10)
                out[d] = char('0' + v % 10);
            out += widths[i];
            *out++ = after[i];
        }
        return out;
    }
    // Printable ASCII other than the backslash is its own output: copied in one pass that also
    // notes, without branching, whether anything else was met. False when it was: the caller
    // starts over with PlainField. (The folder of a hit separates its names with '/'.)
    static bool PutPrintableAscii(char* out, std::u16string_view text) {
        char16_t farthest = 0;  // from the space, the first printable character
        bool backslash = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            farthest = std::max(farthest, char16_t(c - 0x20));
            backslash |= c == u'\\';
            out[i] = char(c);
        }
        return farthest < 0x5F && !backslash;  // 0x7F (DEL) is a control character
    }
    std::unique_ptr<char[]> m_lines;  // lines not written yet
    size_t m_used = 0;                // bytes of them
    size_t m_capacity = 0;
    uint32_t m_lastWriteTick = platform::GetTickCount();
    bool m_haveFolder = false;
    uint64_t m_folderSerial = 0;  // of the text in m_lastFolderUtf8
    std::string m_lastFolderUtf8;
    bool m_terminal;
    bool m_json;
    bool m_statusShown = false;
    uint64_t m_count = 0;
    uint64_t m_skipped = 0;
};

bool ParseNumber(const std::u16string& text, uint32_t* value) {
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    *value = uint32_t(v);
    return true;
}

// A local day "YYYY-MM-DD" at the given local time of day, as UTC.
bool ParseDay(const std::u16string& text, bool endOfDay, platform::FileTime* utc) {
    const std::string s = platform::ToUtf8(text);
    unsigned year = 0, month = 0, day = 0;
    char tail = 0;
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4u-%2u-%2u%c", &year, &month, &day, &tail) != 3)
        return false;
    platform::SystemTime st;
    st.wYear = uint16_t(year);
    st.wMonth = uint16_t(month);
    st.wDay = uint16_t(day);
    if (endOfDay) {
        st.wHour = 23;
        st.wMinute = 59;
        st.wSecond = 59;
        st.wMilliseconds = 999;
    }
    platform::FileTime local;
    platform::SystemTime check;
    // SystemTimeToFileTime accepts only real dates; the round trip refuses 2023-02-30 too.
    if (!platform::SystemTimeToFileTime(st, &local) ||
        !platform::FileTimeToSystemTime(local, &check) || check.wDay != st.wDay ||
        check.wMonth != st.wMonth) {
        return false;
    }
    return platform::LocalFileTimeToFileTime(local, utc);
}

int Usage(const std::u16string& message) {
    WriteError(message);
    WriteError(
        u"usage: vornic-cli search [PATTERN] [--group ID] [--disk ID] [--folder ID] "
        u"[--case] [--no-subfolders] [--from YYYY-MM-DD] [--to YYYY-MM-DD] "
        u"[--at-least KB | --at-most KB] [--ext .htm,.html]");
    return kExitUsage;
}

}  // namespace

int RunSearchCommand(CliContext& context) {
    SEARCHCRITERIA criteria;
    std::u16string typed;
    bool havePattern = false, haveFrom = false, haveTo = false;
    const std::vector<std::u16string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        auto value = [&](std::u16string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::u16string text;
        if (arg == u"--case") {
            criteria.caseSensitive = 1;
        } else if (arg == u"--no-subfolders") {
            criteria.subfolders = 0;
        } else if (arg == u"--group" || arg == u"--disk" || arg == u"--folder") {
            uint32_t* target = arg == u"--group"  ? &criteria.group
                               : arg == u"--disk" ? &criteria.disk
                                                  : &criteria.folder;
            if (!value(&text) || !ParseNumber(text, target))
                return Usage(arg + u" needs a number");
        } else if (arg == u"--from" || arg == u"--to") {
            const bool to = arg == u"--to";
            if (!value(&text) || !ParseDay(text, to, to ? &criteria.dateTo : &criteria.dateFrom))
                return Usage(arg + u" needs a day as YYYY-MM-DD");
            (to ? haveTo : haveFrom) = true;
        } else if (arg == u"--at-least" || arg == u"--at-most") {
            if (criteria.sizeCondition)
                return Usage(u"give only one of --at-least and --at-most");
            if (!value(&text) || !ParseNumber(text, &criteria.size))
                return Usage(arg + u" needs a size in KB");
            criteria.sizeCondition = 1;
            criteria.sizeMode = arg == u"--at-most" ? kSizeAtMost : kSizeAtLeast;
        } else if (arg == u"--ext") {
            if (!value(&text))
                return Usage(u"--ext needs a list such as .htm,.html");
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find(u',', start);
                if (end == std::u16string::npos)
                    end = text.size();
                std::u16string extension = text.substr(start, end - start);
                if (!extension.empty()) {
                    if (extension[0] != u'.')
                        extension.insert(extension.begin(), u'.');
                    for (char16_t& c : extension)
                        c = platform::ToLowerLocale(c);
                    criteria.extensions.push_back(extension);
                }
                start = end + 1;
            }
            if (criteria.extensions.empty())
                return Usage(u"--ext needs at least one extension");
            criteria.typeCondition = 1;
        } else if (arg.size() > 1 && arg[0] == u'-' && arg[1] == u'-') {
            return Usage(u"unknown option " + arg);
        } else if (!havePattern) {
            // The search keeps 255 characters of a pattern; a longer one would be cut short
            // and find more than was asked for.
            if (arg.size() > kMaxNamePattern) {
                return Usage(u"the name pattern has " +
                             platform::FromUtf8(std::to_string(arg.size())) +
                             u" characters; at most " +
                             platform::FromUtf8(std::to_string(kMaxNamePattern)) + u" are allowed");
            }
            typed = arg;
            havePattern = true;
        } else {
            return Usage(u"only one name pattern may be given");
        }
    }
    if (criteria.folder != 0 && criteria.disk == 0)
        return Usage(u"--folder needs --disk");
    if (haveFrom || haveTo) {
        // An open end of the range reaches as far as a time can.
        if (!haveFrom)
            criteria.dateFrom = platform::FileTime{};
        if (!haveTo)
            criteria.dateTo = platform::FileTime::FromValue(~uint64_t(0));
        criteria.dateCondition = 1;
    }
    SetNamePattern(&criteria, typed);

    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    {
        CDataTablePtr disks;
        platform::SetLastError(0);
        if (!database.GetTable(kDisksTable, disks)) {
            return ReportDatabaseFailure(context, u"cannot search",
                                         platform::GetLastError() != 0
                                             ? platform::GetLastError()
                                             : platform::kErrorFileCorrupt);
        }
    }
    platform::SetLastError(0);
    if (criteria.disk != 0 && !GetItemPath(criteria.folder, criteria.disk, &criteria.scopePath)) {
        const uint32_t error = platform::GetLastError();
        if (error != 0 && error != platform::kErrorFileNotFound)
            return ReportDatabaseFailure(context, u"cannot search", error);
        WriteError(criteria.folder != 0 ? u"no such folder in that catalog" : u"no such catalog");
        return kExitFailed;
    }

    SEARCHENVIRONMENT environment;
    environment.tables = &database.Tables();
    environment.folder = database.GetFolder();
    environment.displayTexts = false;  // the lines carry the raw size and a UTC date
    CCliSearchObserver observer;
    auto previous = std::signal(SIGINT, OnInterrupt);
    RunSearch(criteria, observer, environment);
    std::signal(SIGINT, previous);
    if (std::ferror(stdout)) {
        WriteError(u"cannot write the hits");
        return kExitFailed;
    }
    if (observer.Skipped() != 0) {
        WriteError(u"the result is incomplete: " +
                   platform::FromUtf8(std::to_string(observer.Skipped())) +
                   u" catalog(s) could not be searched; 'vornic-cli check' tells what is wrong");
        return kExitIncomplete;
    }
    return kExitOk;
}
