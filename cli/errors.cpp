/*
 * Turns the numeric errors of failed operations into short texts for stderr, and decides how a
 * database failure is reported. ReportDatabaseFailure is the entry point for the database
 * commands. On an in-use error it asks for the command to be run again, as long as waiting time
 * remains and nothing has been printed. Otherwise it builds its message with DatabaseCauseText.
 * That function first looks at the database folder on disk, its Ferranes subfolder and the two
 * fixed table files, so a wrong path or a missing table is named as such; what it cannot explain
 * falls to CauseText.
 */
#include "cli/errors.h"

#include <string>

#include "cli/cli.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/types.h"

namespace {

std::u16string Quoted(const std::u16string& path) { return u"'" + path + u"'"; }

// Both helpers treat the invalid-attributes value as neither, so a path that could not be looked
// at is never a folder and never a file.
bool IsFolder(uint32_t attributes) {
    return attributes != platform::kInvalidAttributes &&
           (attributes & platform::kAttrDirectory) != 0;
}

bool IsFile(uint32_t attributes) {
    return attributes != platform::kInvalidAttributes &&
           (attributes & platform::kAttrDirectory) == 0;
}

// The folder path without the separators it may end in (a root keeps its own).
std::u16string Trimmed(std::u16string path) {
    // For example, "D:\db\\" becomes "D:\db", "C:\" stays as it is because of the drive test, and
    // "/" keeps its single character.
    while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/') &&
           !(path.size() == 3 && path[1] == u':'))
        path.pop_back();
    return path;
}

// The path as the file layer takes it: backslashes (on Linux users type slashes).
std::u16string LayerPath(const std::u16string& path) { return Trimmed(CorePath(path)); }

// Whether the file can be opened as asked; the error when it cannot.
bool CanOpen(const std::u16string& path, uint32_t access, uint32_t* error) {
    // Opened with every sharing flag, so the probe does not fail just because another program has
    // the file open. OpenExisting means it never creates the file.
    const platform::FileHandle file =
        platform::OpenFile(path.c_str(), access,
                           platform::kShareRead | platform::kShareWrite | platform::kShareDelete,
                           platform::Disposition::OpenExisting);
    if (file == platform::kInvalidFile) {
        *error = platform::GetLastError();
        return false;
    }
    // The handle is only a probe and is closed at once.
    platform::CloseFile(file);
    return true;
}

}  // namespace

// These are the only errors for which ReportDatabaseFailure may ask for a retry.
bool IsInUseError(uint32_t win32Error) {
    return win32Error == platform::kErrorSharingViolation || win32Error == 33;  // lock violation
}

// The bare numbers sit beside the named constants whose texts they share. Case labels must be
// distinct or the switch does not compile, so a new label must not repeat the value of any named
// constant.
std::u16string CauseText(uint32_t win32Error) {
    switch (win32Error) {
        case platform::kErrorFileNotFound: return u"no such file";
        case platform::kErrorPathNotFound: return u"no such folder";
        case platform::kErrorAccessDenied: return u"permission denied";
        case platform::kErrorNotEnoughMemory:
        case 14: return u"not enough memory";
        case 19: return u"the medium is write-protected";
        case 21: return u"the drive is not ready";
        case platform::kErrorWriteFault: return u"the device could not be written";
        case platform::kErrorReadFault: return u"the device could not be read";
        case platform::kErrorSharingViolation:
        case 33: return u"in use by another program";
        case platform::kErrorHandleEof: return u"the file ends too early";
        case 39:
        case platform::kErrorDiskFull: return u"disk full";
        case platform::kErrorFileExists:
        case platform::kErrorAlreadyExists: return u"it already exists";
        case platform::kErrorInvalidName: return u"the name is not valid";
        case platform::kErrorDirNotEmpty: return u"the folder is not empty";
        case platform::kErrorFilenameTooLong: return u"the name is too long";
        case 1117: return u"an I/O device error";
        case platform::kErrorFileCorrupt: return u"damaged, needs 'vornic-cli repair'";
        // A failure that left no error code gets this text, not "error" and a number.
        case platform::kErrorSuccess: return u"reason unknown";
        default: break;
    }
    // Any other code gives "error " followed by its decimal value.
    return u"error " + platform::FromUtf8(std::to_string(win32Error));
}

std::u16string DatabaseCauseText(const std::u16string& databasePath, uint32_t win32Error,
                                 bool writing) {
    // shown keeps the path as the user typed it, for messages. folder is the form the file layer
    // takes.
    const std::u16string shown = Trimmed(databasePath);
    const std::u16string folder = LayerPath(databasePath);
    const uint32_t attributes = platform::GetFileAttributes(folder.c_str());
    // The state of the path outranks the error code: when the folder itself cannot be looked at,
    // this is the message whatever the code was.
    if (attributes == platform::kInvalidAttributes) {
        const uint32_t lookError = platform::GetLastError();
        if (lookError == platform::kErrorAccessDenied)
            return u"permission denied: " + Quoted(shown) + u" cannot be looked into";
        return u"no such folder: " + Quoted(shown);
    }
    if (!IsFolder(attributes)) return u"not a database folder: " + Quoted(shown) + u" is a file";

    // Only once the folder is known to exist do the in-use, disk-full and damage codes decide the
    // message.
    if (IsInUseError(win32Error)) return u"the database is in use by another program";
    if (win32Error == platform::kErrorDiskFull || win32Error == 39)
        return u"disk full: the database in " + Quoted(shown) + u" cannot grow";
    if (win32Error == platform::kErrorFileCorrupt)
        return u"the database needs repair: run 'vornic-cli repair'";

    // The folder counts as a database when Ferranes is a folder and at least one of the two fixed
    // table files is a file.
    const std::u16string tables = folder + u"\\Ferranes";
    const uint32_t tablesAttributes = platform::GetFileAttributes(tables.c_str());
    if (tablesAttributes == platform::kInvalidAttributes &&
        platform::GetLastError() == platform::kErrorAccessDenied)
        return u"permission denied: " + Quoted(shown) + u" cannot be looked into";
    const std::u16string disks = tables + u"\\data_disks.tbl";
    const std::u16string groups = tables + u"\\data_groups.tbl";
    const uint32_t disksAttributes = platform::GetFileAttributes(disks.c_str());
    const uint32_t groupsAttributes = platform::GetFileAttributes(groups.c_str());
    if (!IsFolder(tablesAttributes) || (!IsFile(disksAttributes) && !IsFile(groupsAttributes))) {
        return u"not a database folder: " + Quoted(shown) +
               u" holds no catalog tables ('vornic-cli init' creates them)";
    }

    // A refused access is narrowed down by opening an existing table file for reading. An
    // unreadable table gives a read message. A readable one means only writing was refused, which
    // is named when the command writes.
    if (win32Error == platform::kErrorAccessDenied || win32Error == 19) {
        uint32_t error = 0;
        const std::u16string& probe = IsFile(disksAttributes) ? disks : groups;
        if (!CanOpen(probe, platform::kAccessRead, &error))
            return u"permission denied: the tables in " + Quoted(shown) + u" cannot be read";
        if (writing) {
            return u"the database is read-only: " + Quoted(shown) +
                   u" can be read but not written";
        }
        return u"permission denied: " + Quoted(shown);
    }
    if (win32Error == platform::kErrorFileNotFound || win32Error == platform::kErrorPathNotFound) {
        // If either fixed table is missing, the message points at repair. With both present, the
        // missing file is some other table, which check can name.
        if (!IsFile(disksAttributes) || !IsFile(groupsAttributes))
            return u"a table of the database is missing: run 'vornic-cli repair'";
        return u"a table file is missing: run 'vornic-cli check' to see which";
    }
    return CauseText(win32Error);
}

int ReportDatabaseFailure(const CliContext& context, const std::u16string& what,
                          uint32_t win32Error) {
    // Throwing hands the whole command back to be run again. This happens only while waiting time
    // remains and before any record was written, so no output is repeated.
    if (IsInUseError(win32Error) && WaitTimeLeft(context) && !RecordsWritten())
        throw CRetryCommand{};
    const std::u16string cause =
        DatabaseCauseText(context.databasePath, win32Error, context.use == DatabaseUse::Write ||
                                              context.use == DatabaseUse::Change);
    // An empty what gives the cause alone, with no prefix.
    WriteError(what.empty() ? cause : what + u": " + cause);
    return kExitFailed;
}
