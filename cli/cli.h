// vornic-cli: the command line over the catalog core.
//
// One table lists every command (name, usage line, summary, handler); a later command is one
// more handler and one more row in commands.cpp. Handlers write records to stdout, one a line,
// fields separated by tabs, in UTF-8; errors and progress go to stderr.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "module/catalog/progress_observer.h"

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation itself failed
inline constexpr int kExitUsage = 2;   // the command line was wrong

// What every handler receives.
struct CliContext {
    std::u16string databasePath;  // as the host's database folder; tables live in it + "\Ferranes\"
    std::vector<std::u16string> args;  // the command's own arguments
};

struct CliCommand {
    const char* name;
    const char* usage;    // arguments after the name, "" when none
    const char* summary;  // one line for --help
    int (*run)(CliContext& context);
};

// Every command, in the order --help lists them.
const std::vector<CliCommand>& Commands();
const CliCommand* FindCommand(const std::u16string& name);

// The whole program: parses arguments (UTF-16, without the program name) and runs a command.
int RunCli(const std::vector<std::u16string>& args);

// Output helpers (UTF-8 on every platform).
void WriteOut(const std::u16string& text);          // stdout, as it is
void WriteRecord(const std::vector<std::u16string>& fields);  // stdout, tab-separated + newline
void WriteError(const std::u16string& text);        // stderr, "vornic-cli: " + text + newline
std::u16string FormatUtcTime(uint64_t fileTime);     // "YYYY-MM-DD HH:MM:SS"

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
