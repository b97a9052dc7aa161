// vornic-cli: the command line over the catalog core.
//
// One table lists every command (name, usage line, summary, handler); a later command is one
// more handler and one more row in commands.cpp. Handlers write records to stdout, one a line,
// fields separated by tabs, in UTF-8; errors and progress go to stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "module/catalog/progress_observer.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;      // the operation itself failed
inline constexpr int kExitUsage = 2;       // the command line was wrong
inline constexpr int kExitIncomplete = 3;  // search: some catalogs could not be searched

// How a command uses the database. Read: every table opened for reading only, so the command
// works on a read-only medium and while another program writes. Write: the command manages the
// files itself (init, repair). Change: the catalog list and the group list are held open for
// writing from the start to the end of the command, so two changes never interleave, and
// another program that holds them is met (and waited for) before anything is done.
enum class DatabaseUse { None, Read, Write, Change };

// What every handler receives.
struct CliContext {
    std::u16string databasePath;  // as the host's database folder; tables live in it + "\Ferranes\"
    std::vector<std::u16string> args;  // the command's own arguments
    DatabaseUse use = DatabaseUse::None;
    uint32_t waitMs = 0;     // --wait: how long to wait for a database another program holds
    uint32_t startTick = 0;  // when the command started (platform::GetTickCount)
};

struct CliCommand {
    const char* name;
    const char* usage;    // arguments after the name, "" when none
    const char* summary;  // one line for --help
    int (*run)(CliContext& context);
    DatabaseUse use = DatabaseUse::None;
    bool lists = false;  // writes records and takes --json
};

// True while --wait leaves time to try again.
bool WaitTimeLeft(const CliContext& context);

// Every command, in the order --help lists them.
const std::vector<CliCommand>& Commands();
const CliCommand* FindCommand(const std::u16string& name);

// The whole program: parses arguments (UTF-16, without the program name) and runs a command.
int RunCli(const std::vector<std::u16string>& args);

// Output helpers (UTF-8 on every platform).
void WriteOut(const std::u16string& text);          // stdout, as it is
// stdout, tab-separated + newline, each field written as PlainField writes a name.
void WriteRecord(const std::vector<std::u16string>& fields);
void WriteError(const std::u16string& text);        // stderr, "vornic-cli: " + text + newline
std::u16string FormatUtcTime(uint64_t fileTime);     // "YYYY-MM-DD HH:MM:SS"
// True once a record or other text went to stdout (a command that printed is not run again).
bool RecordsWritten();

// --json: records as one JSON object a line instead of tab-separated fields.
void SetJsonOutput(bool json);
bool JsonOutput();

// A field as plain output shows it, in UTF-8: a tab, line break or other control character as
// an escape (\t, \n, \r, \xHH, \u0085 for the C1 controls), a lone surrogate as U+FFFD, and
// a backslash as \\ so the text stays reversible. In a path (path = true) the backslash is the
// separator of the names and is kept as it is: no name of a catalog holds one.
std::string PlainField(std::u16string_view text, bool path = false);
// A JSON string literal of the exact UTF-16 text, quotes included: a lone surrogate is kept
// as its \uD800-style escape, so nothing is lost.
std::string JsonString(std::u16string_view text);

// One output record: its fields in order, each with the key it has in JSON. Plain output
// writes the values tab-separated; --json writes {"key":value,...}.
class CRecord {
public:
    CRecord& Number(const char* key, uint64_t value);
    CRecord& Text(const char* key, std::u16string_view value);  // a name: backslash escaped
    CRecord& Path(const char* key, std::u16string_view value);  // backslash separators kept
    // Plain: "YYYY-MM-DD HH:MM:SS" in UTC ("-" when it has no date); JSON: that text as key
    // and the exact value (100 ns units since 1601) as key + "_filetime".
    CRecord& Time(const char* key, uint64_t fileTime);
    // The record's line, newline included, in the output form in force.
    std::string Line() const;
    void Write() const;  // to stdout

private:
    std::string m_plain;
    std::string m_json;
};

// Reports progress on stderr: each status text on a line of its own; positions only as a
// percentage that rewrites itself when stderr is a terminal.
class CStderrProgress : public IProgressObserver {
public:
    CStderrProgress();
    ~CStderrProgress() override;
    void OnStatusText(const char16_t* text) override;
    void OnProgress(uint32_t position) override;
    void OnErrorText(const char16_t* text) override;

private:
    void EndPercentLine();
    bool m_terminal;
    bool m_percentShown = false;
};

// Rejects extra arguments of commands that take none; true when there were none.
bool ExpectNoArguments(const CliContext& context, const char* command);

// Platform parts (cli/posix, cli/win).
std::u16string DefaultDatabasePath();  // without --db and VORNIC_DB
// A path as the user typed it, in the form the core takes: on Linux '/' separates and every
// other character, a backslash included, belongs to a name (the file layer maps it back); on
// Windows the path as it is.
std::u16string CorePath(const std::u16string& typed);
bool StderrIsTerminal();
// True only for an interactive terminal (a console on Windows, where the C runtime also counts
// the NUL device as one), the only place a confirmation may be asked.
bool StdinIsTerminal();
void PrepareConsoleOutput();           // binary-mode standard streams on Windows

// Command handlers.
int RunInit(CliContext& context);
int RunState(CliContext& context);
int RunRepair(CliContext& context);
int RunGroups(CliContext& context);
int RunDisks(CliContext& context);
int RunSearchCommand(CliContext& context);
int RunScan(CliContext& context);
int RunLs(CliContext& context);
int RunTree(CliContext& context);
int RunExportFile(CliContext& context);
int RunInspectFile(CliContext& context);
int RunImportFile(CliContext& context);
int RunCheck(CliContext& context);
