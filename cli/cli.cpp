/*
 * Parses the vornic-cli command line and runs one command from the Commands() table against the
 * catalog database. RunCli reads the global options and the command name, picks the database
 * folder from --db, VORNIC_DB or the platform default, and marks the database read-only for Read
 * commands. It then hands control to RunWithRetries. That function calls RunHoldingTables in a
 * loop while a handler throws CRetryCommand, closing every table and pausing between tries.
 * RunHoldingTables holds the groups and disks tables open around a Change command and flushes them
 * afterwards. The shared state is TheCatalogDatabase() and the CliContext, whose startTick and
 * waitMs bound the retries through WaitTimeLeft.
 */
#include "cli/cli.h"

#include <cstdio>

#include "cli/errors.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

namespace {

void PrintHelp() {
    std::string text =
        "Usage: vornic-cli [--db DIR] [--wait SECONDS] [--json] COMMAND [ARGUMENTS]\n"
        "\n"
        "A command line over the Vornic catalog database.\n"
        "\n"
        "Commands:\n";
    for (const CliCommand& command : Commands()) {
        // Usages are padded to 26 columns so the summaries line up. For example, "  init" gets 20
        // spaces. A longer line gets two spaces instead.
        std::string line = std::string("  ") + command.name;
        if (*command.usage) line += std::string(" ") + command.usage;
        if (line.size() < 26) line.resize(26, ' ');
        else line += "  ";
        text += line + command.summary + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  --db DIR                the database folder; the tables live in DIR/Ferranes/\n"
        "                          (default: $VORNIC_DB, else the program's own default)\n"
        "  --wait SECONDS          when another program holds the database, try again until\n"
        "                          SECONDS have passed instead of failing at once\n"
        "  --json                  listings as one JSON object a line, every field exact\n"
        "  -h, --help              show this help\n"
        "\n"
        "Output is UTF-8, one record a line, fields separated by tabs; dates are UTC as\n"
        "YYYY-MM-DD HH:MM:SS. In a field a tab shows as \\t, a line break as \\n or \\r,\n"
        "another control character as \\xHH (\\u0080..\\u009f), a backslash of a name as\n"
        "\\\\ (in the paths of tree and list-archive it is the separator), an invalid\n"
        "sequence as U+FFFD. A search pattern may hold at most 255 characters.\n"
        "Errors and progress go to stderr; every error names its cause.\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  the operation failed, or check found problems\n"
        "  2  usage error\n"
        "  3  search: some catalogs could not be searched (named on stderr); the hits are\n"
        "     those of the other catalogs\n";
    // Help goes to stdout, not stderr, because it is asked for and is not an error.
    std::fputs(text.c_str(), stdout);
}

int UsageError(const std::u16string& message) {
    // Returning kExitUsage lets every caller write "return UsageError(...)" directly.
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// "--wait" SECONDS: a whole number of seconds, at most a day.
bool ParseSeconds(const std::u16string& text, uint32_t* ms) {
    // Rejecting more than five digits before parsing keeps seconds below 100,000, so nothing
    // overflows. The largest accepted value, 86,400 s, gives 86,400,000 ms, which fits in 32 bits.
    // "0" is accepted and means no waiting.
    if (text.empty() || text.size() > 5) return false;
    uint32_t seconds = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        seconds = seconds * 10 + uint32_t(c - u'0');
    }
    if (seconds > 86400) return false;
    *ms = seconds * 1000;
    return true;
}

// Runs the command, for a change with the two fixed tables held open around it.
int RunHoldingTables(const CliCommand& command, CliContext& context) {
    // Only Change commands hold tables; Read, Write and None commands run as they are.
    if (command.use != DatabaseUse::Change) return command.run(context);
    CCatalogDatabase& database = TheCatalogDatabase();
    // The folder must be set before GetTable opens the first table.
    database.SetDatabaseFolder(CorePath(context.databasePath));
    tablestore::CDataTablePtr groups;
    tablestore::CDataTablePtr disks;
    // Clearing the last error means a nonzero code after a failed open comes from that open. When
    // no code is set, the failure is reported as a corrupt file.
    platform::SetLastError(0);
    if (!database.GetTable(kGroupsTable, groups) || !database.GetTable(kDisksTable, disks)) {
        const uint32_t error = platform::GetLastError();
        return ReportDatabaseFailure(context, u"cannot open the database",
                                     error != 0 ? error : platform::kErrorFileCorrupt);
    }
    int status = command.run(context);
    // The last changes of the two lists reach their files here, while they are still held; a
    // failure to write them is a failure of the command. A command that closed every table
    // itself has written them already, and then the holders have nothing to give back.
    const auto held = [&](const char16_t* name, const tablestore::CDataTablePtr& holder) {
        // A reference count of 0 or less means the table was closed. A registered table that
        // differs from the holder means the command closed the table and another one was opened
        // under that name; in either case the holder is not flushed.
        if (database.Tables().GetRefCount(name) <= 0) return false;
        tablestore::CDataTablePtr registered;
        return database.GetTable(name, registered) && registered.Get() == holder.Get();
    };
    const bool stillHeld = held(kGroupsTable, groups) && held(kDisksTable, disks);
    if (stillHeld) {
        platform::SetLastError(0);
        // A flush failure only overrides a successful status, so a failed command keeps its own
        // exit status and message.
        if ((!groups->Flush() || !disks->Flush()) && status == kExitOk) {
            const uint32_t error = platform::GetLastError();
            WriteError(u"the changes could not all be written: " +
                       CauseText(error != 0 ? error : platform::kErrorWriteFault));
            status = kExitFailed;
        }
    }
    // Both holders are released whether or not they were flushed.
    groups.Release();
    disks.Release();
    return status;
}

// Runs the command; with --wait, runs it again while another program holds the database.
// The pause between tries grows from 50 ms to half a second: short enough that a waiting
// command starts soon after the holder ends, long enough not to keep a processor busy.
int RunWithRetries(const CliCommand& command, CliContext& context) {
    uint32_t pause = 50;
    for (;;) {
        try {
            // The handler decides when to throw CRetryCommand. This loop retries for as long as it
            // does.
            return RunHoldingTables(command, context);
        } catch (const CRetryCommand&) {
            // Closing every table lets the next try open the database afresh, as the first try
            // did.
            TheCatalogDatabase().Tables().CloseAll();
            // The subtraction is unsigned 32-bit, so elapsed stays right across a wrap of the tick
            // count.
            const uint32_t elapsed = platform::GetTickCount() - context.startTick;
            const uint32_t left = context.waitMs > elapsed ? context.waitMs - elapsed : 0;
            // The sleep never passes the deadline. Once it is reached, the pause is 0 and the next
            // try follows at once.
            platform::Sleep(pause < left ? pause : left);
            // The pause doubles each try and is capped at half a second: 50, 100, 200, 400, 500,
            // 500 ms.
            pause = pause * 2 > 500 ? 500 : pause * 2;
        }
    }
}

}  // namespace

bool WaitTimeLeft(const CliContext& context) {
    // waitMs 0 means no --wait, so no time is ever left. Otherwise the time is measured from
    // startTick, which covers every try so far.
    return context.waitMs != 0 && platform::GetTickCount() - context.startTick < context.waitMs;
}

const CliCommand* FindCommand(const std::u16string& name) {
    for (const CliCommand& command : Commands()) {
        // The ASCII table names are converted to UTF-16 for the comparison, and the first match
        // wins.
        if (platform::FromUtf8(command.name) == name) return &command;
    }
    return nullptr;
}

bool ExpectNoArguments(const CliContext& context, const char* command) {
    if (context.args.empty()) return true;
    const std::u16string& first = context.args.front();
    // A single "-" is treated as an argument, not as an option.
    if (first.size() > 1 && first[0] == u'-') {
        UsageError(u"unknown option '" + first + u"'");
    } else {
        std::u16string message = u"'";
        message += platform::FromUtf8(command);
        message += u"' takes no arguments, got '" + first + u"'";
        UsageError(message);
    }
    return false;
}

int RunCli(const std::vector<std::u16string>& args) {
    CliContext context;
    bool haveDatabase = false;
    bool help = false;
    bool json = false;
    const CliCommand* command = nullptr;
    bool optionsEnded = false;

    // Global options are taken anywhere until "--", even after the command. The first "--" is
    // consumed. For example, "vornic-cli ls --json" sets json, while "vornic-cli ls -- --json"
    // hands --json to ls.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == u"--db") {
            if (i + 1 >= args.size()) return UsageError(u"option '--db' needs a folder");
            context.databasePath = args[++i];
            haveDatabase = true;
        } else if (!optionsEnded && arg.starts_with(u"--db=")) {
            context.databasePath = arg.substr(5);
            haveDatabase = true;
        } else if (!optionsEnded && arg == u"--wait") {
            if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], &context.waitMs))
                return UsageError(u"option '--wait' needs a number of seconds (0 to 86400)");
            // This skips the seconds value that was just parsed.
            ++i;
        } else if (!optionsEnded && arg.starts_with(u"--wait=")) {
            if (!ParseSeconds(arg.substr(7), &context.waitMs))
                return UsageError(u"option '--wait' needs a number of seconds (0 to 86400)");
        } else if (!optionsEnded && arg == u"--json") {
            json = true;
        } else if (!optionsEnded && (arg == u"--help" || arg == u"-h")) {
            help = true;
        } else if (command == nullptr && !optionsEnded && arg.size() > 1 && arg[0] == u'-') {
            return UsageError(u"unknown option '" + arg + u"'");
        } else if (command == nullptr) {
            command = FindCommand(arg);
            if (command == nullptr) return UsageError(u"unknown command '" + arg + u"'");
        } else {
            // The command's own arguments and options; it rejects what it does not know.
            context.args.push_back(arg);
        }
    }

    // Help is checked after all arguments are read, so "--help" together with any known command
    // still prints the general help.
    if (help) {
        PrintHelp();
        return kExitOk;
    }
    if (command == nullptr) return UsageError(u"no command given");
    // --json is refused for commands not marked lists, before anything is run.
    if (json && !command->lists) {
        return UsageError(u"'" + platform::FromUtf8(command->name) +
                          u"' writes no listing: --json does not apply");
    }
    SetJsonOutput(json);
    // "--db=" with nothing after it is a usage error, just like a missing --db value.
    if (haveDatabase && context.databasePath.empty()) {
        return UsageError(u"option '--db' needs a folder");
    }
    if (!haveDatabase) {
        // An empty VORNIC_DB counts as unset.
        if (!platform::GetEnvironment("VORNIC_DB", &context.databasePath) ||
            context.databasePath.empty()) {
            context.databasePath = DefaultDatabasePath();
        }
    }
    // The platform default may itself be empty, and then no folder is known at all.
    if (context.databasePath.empty()) {
        WriteError(u"no database folder: give --db DIR or set VORNIC_DB");
        return kExitFailed;
    }
    context.use = command->use;
    // Set before the first table opens: read-only commands never ask for write access.
    if (command->use == DatabaseUse::Read) TheCatalogDatabase().SetReadOnly(true);
    // startTick is taken once, so --wait bounds the whole run, including every retry.
    context.startTick = platform::GetTickCount();
    return RunWithRetries(*command, context);
}
