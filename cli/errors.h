// Why something failed, named the same way by every command.
//
// The core reports failures as Win32 error codes (platform::GetLastError()). The commands turn
// them into one short cause text each, and for the database folder they also look at the folder
// itself, so that a mistyped --db, a folder the user may not read, a database on a read-only
// medium, one held by another program and one that needs `repair` each get their own message.
// The module's own message texts (the ones the windows show) are left as they are.
#pragma once

#include <cstdint>
#include <string>

struct CliContext;

// The cause of a Win32 error as a short lower-case phrase, e.g. "permission denied",
// "disk full", "in use by another program"; "error N" for codes without a text of their own.
std::u16string CauseText(uint32_t win32Error);

// Why the database in databasePath (the --db folder, tables in its "Ferranes" subfolder) could
// not be used, decided from the error of the failed call and from a look at the folder: "no
// such folder: ...", "not a database folder: ...", "permission denied: ...", "the database is
// read-only: ..." (writing only), "the database is in use by another program", "disk full",
// "the database needs repair: run 'vornic-cli repair'", else CauseText(win32Error).
std::u16string DatabaseCauseText(const std::u16string& databasePath, uint32_t win32Error,
                                 bool writing);

// True for the errors that mean another program holds the files (sharing or lock violation).
bool IsInUseError(uint32_t win32Error);

// Reports a failed use of the database of context on stderr as "vornic-cli: WHAT: CAUSE" and
// gives kExitFailed. win32Error is the error of the failed call, normally
// platform::GetLastError() read right after it. With --wait and time left, a failure because
// another program holds the database instead ends the command here (by throwing
// CRetryCommand, which RunCli catches) and the whole command runs again a moment later; call
// it only from a command's handler, never from inside a callback of the core, and only
// before the command has written records to stdout (afterwards the failure is reported).
int ReportDatabaseFailure(const CliContext& context, const std::u16string& what,
                          uint32_t win32Error);

// Thrown by ReportDatabaseFailure to run the command again (see there).
struct CRetryCommand {};
