/*
 * Builds the table of subcommands that the command line dispatches on. Each entry pairs a name
 * with its argument synopsis, a one-line description, the function that runs it and how it uses
 * the database. The trailing true on some entries is a flag whose meaning is set by CliCommand. It
 * is given to groups, disks, search, ls, tree, inspect, list-archive and check.
 */
#include "cli/cli.h"
#include "cli/cmd_ops.h"

// Declared before the table, which takes its address as the handler of list-archive.
int RunListArchive(CliContext& context);  // cmd_archive.cpp

// Entries keep this order. The search synopsis repeats the usage text printed by Usage in
// cmd_search.cpp, so the two must be changed together.
const std::vector<CliCommand>& Commands() {
    // A function-local static is built on the first call, and that initialization is thread-safe
    // in C++11. So the table exists before any command looks it up, whatever order the static
    // objects of other files are built in.
    static const std::vector<CliCommand> commands = {
        {"init", "", "create the database, or wipe it and start empty", RunInit,
         DatabaseUse::Write},
        {"state", "", "print the database state: 0 sound, 1 one fixed table unusable, 2 both",
         RunState, DatabaseUse::Read},
        {"repair", "", "check and repair every table, progress on stderr", RunRepair,
         DatabaseUse::Write},
        {"groups", "", "list the groups: id TAB name", RunGroups, DatabaseUse::Read, true},
        {"disks", "", "list the catalogs: id TAB group TAB type TAB date TAB name TAB dfile",
         RunDisks, DatabaseUse::Read, true},
        {"search",
         "[PATTERN] [--group ID] [--disk ID] [--folder ID] [--case] [--no-subfolders] "
         "[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--at-least KB | --at-most KB] [--ext .htm,.html]",
         "find items: disk TAB id TAB type TAB size TAB date TAB in-folder TAB name",
         RunSearchCommand, DatabaseUse::Read, true},
        {"scan",
         "SOURCE --name NAME [--type 1..12] [--group ID] [--include MASK] [--exclude MASK] "
         "[--no-archives] [--date-from YYYY-MM-DD] [--date-to YYYY-MM-DD] [--size-from KB] "
         "[--size-to KB]",
         "catalog a drive or folder as a new disk; prints: disk TAB id", RunScan,
         DatabaseUse::Change},
        {"ls", "DISK [FOLDER_ID]",
         "list a folder of a disk: id TAB type TAB size TAB date TAB name", RunLs,
         DatabaseUse::Read, true},
        {"tree", "DISK", "every row of a disk: id TAB p_id TAB type TAB size TAB date TAB path",
         RunTree, DatabaseUse::Read, true},
        {"export", "FILE [--group ID | --disk ID]",
         "write all disks, a group's or one disk to a new export file", RunExportFile,
         DatabaseUse::Read},
        {"inspect", "FILE",
         "describe an export file: type, disk count, date, then index TAB type TAB group TAB name",
         RunInspectFile, DatabaseUse::None, true},
        {"import", "FILE [--skip-duplicates] [--only 0,2,...]",
         "import the disks of an export file (all, or the listed indexes)", RunImportFile,
         DatabaseUse::Change},
        {"group-create", "[--name NAME]",
         "add a group, by default the first free \"New Group\" name; prints: group TAB name",
         RunGroupCreate, DatabaseUse::Change},
        {"rename", "group ID NAME | disk ID NAME | item DISK ID NAME",
         "rename a group, a disk or an item of a disk", RunRename, DatabaseUse::Change},
        {"delete", "group ID | disk ID | item DISK ID [--yes]",
         "delete a group with its disks, a disk, or an item with everything below it; asks "
         "first unless --yes",
         RunDelete, DatabaseUse::Change},
        {"move", "DISK... --to GROUP", "move disks into a group (0 = no group)", RunMove,
         DatabaseUse::Change},
        {"list-archive", "FILE [--kind zip|rar|lha]",
         "list an archive as the scan sees it: depth TAB type TAB size TAB date TAB path",
         RunListArchive, DatabaseUse::None, true},
        {"check", "",
         "verify every table without changing anything; prints each problem: table TAB disk "
         "TAB catalog TAB problem; status 1 when there is any",
         RunCheck, DatabaseUse::Read, true},
    };
    // The reference is to the one static vector and stays valid until the program exits.
    return commands;
}
