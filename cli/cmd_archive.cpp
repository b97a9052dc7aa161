// list-archive: the entries of a ZIP, LHA or RAR archive as the scan would catalog them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "module/catalog/wildcard.h"
#include "module/scan/archive_cataloger.h"
#include "platform/text.h"

namespace {

// This writes the same hint and returns the same status as the usage errors of the main command
// line.
int Usage(const std::u16string& message) {
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// The kind a name given with --kind stands for; -1 when it is none of them.
int KindByName(const std::u16string& name) {
    // Kind names match exactly and in lower case only; for example, "ZIP" is refused.
    if (name == u"zip") return ARCHIVE_ZIP;
    if (name == u"lha") return ARCHIVE_LHA;
    if (name == u"rar") return ARCHIVE_RAR;
    return -1;
}

// The kind the scan opens a file as, by the extension of its own name (lower-cased).
int KindByExtension(const std::u16string& path) {
    // Both separators are accepted, so "C:\a\b.zip" and "a/b.zip" both yield the name b.zip.
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string_view name =
        slash == std::u16string::npos ? std::u16string_view(path)
                                      : std::u16string_view(path).substr(slash + 1);
    std::u16string extension;
    if (!GetExtension(name, &extension)) return -1;
    return KindByName(extension);
}

const char16_t* KindText(int kind) {
    switch (kind) {
        case ARCHIVE_ZIP: return u"a ZIP";
        case ARCHIVE_LHA: return u"an LHA";
        // The callers pass only the three kinds, so the default stands for RAR.
        default: return u"a RAR";
    }
}

std::u16string OpenFailure(const CArchiveCataloger& cataloger, const std::u16string& path,
                           int kind) {
    switch (cataloger.Status()) {
        case ArchiveStatus::ReadFailed:
            return u"cannot read '" + path + u"'";
        case ArchiveStatus::NotThisFormat:
            return u"'" + path + u"' is not " + KindText(kind) + u" archive";
        case ArchiveStatus::Damaged:
            return u"'" + path + u"': the archive's directory is damaged";
        // When Open fails while the status is Listed, the archive was read but holds no entries.
        case ArchiveStatus::Listed:
            break;
    }
    return u"'" + path + u"' holds no entries";
}

// Prints the archive depth first, each folder followed by its contents.
void PrintTree(CArchiveCataloger& cataloger) {
    WalkArchiveEntries(cataloger, [](const CArchiveItem& item) {
        CRecord()
            .Number("depth", item.depth)
            .Number("type", item.kind)
            .Number("size", item.size)
            .Time("date", item.lastWriteTime.Value())
            .Path("path", item.path)
            .Write();
    });
}

}  // namespace

int RunListArchive(CliContext& context) {
    std::u16string path;
    int kind = -1;
    // A single path and an optional --kind are accepted. --kind, given anywhere, takes precedence
    // over the extension.
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::u16string& arg = context.args[i];
        if (arg == u"--kind") {
            if (i + 1 >= context.args.size()) return Usage(u"option '--kind' needs zip, rar or lha");
            kind = KindByName(context.args[++i]);
            if (kind < 0) {
                return Usage(u"unknown archive kind '" + context.args[i] +
                             u"': give zip, rar or lha");
            }
        } else if (arg.size() > 1 && arg[0] == u'-') {
            return Usage(u"unknown option '" + arg + u"'");
        } else if (!path.empty()) {
            return Usage(u"'list-archive' takes one file, got '" + arg + u"' too");
        } else {
            path = arg;
        }
    }
    if (path.empty()) return Usage(u"'list-archive' needs the archive to list");
    if (kind < 0) kind = KindByExtension(path);
    if (kind < 0) {
        return Usage(u"'" + path + u"' is not named .zip, .lha or .rar: give --kind zip|rar|lha");
    }
    // The core receives the converted path, while every message shows the path as the user typed
    // it.
    const std::u16string filePath = CorePath(path);
    CArchiveCataloger cataloger;
    if (!cataloger.Open(filePath, uint32_t(kind))) {
        WriteError(OpenFailure(cataloger, path, kind));
        return kExitFailed;
    }
    PrintTree(cataloger);
    // A directory that ends in damage is reported after the entries before it have been printed,
    // and the exit status stays 0.
    if (cataloger.Status() == ArchiveStatus::Damaged) {
        WriteError(u"'" + path + u"': the archive's directory ends in damage; the entries "
                                 u"before it were listed");
    }
    // fflush catches a failed write to stdout, such as a closed pipe, and turns it into a failure.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}
