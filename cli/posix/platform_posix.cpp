#include <unistd.h>

#include "cli/cli.h"
#include "platform/process.h"
#include "platform/text.h"

// $XDG_DATA_HOME/vornic/Catalogs, else ~/.local/share/vornic/Catalogs; paths keep the
// backslashes of the core, which the file layer maps to slashes.
std::u16string DefaultDatabasePath() {
    std::u16string base;
    if (platform::GetEnvironment("XDG_DATA_HOME", &base) && !base.empty() && base[0] == u'/') {
        return base + u"\\vornic\\Catalogs";
    }
    std::u16string home;
    if (!platform::GetEnvironment("HOME", &home) || home.empty()) return {};
    return home + u"\\.local\\share\\vornic\\Catalogs";
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

void PrepareConsoleOutput() {}

std::u16string CorePath(const std::u16string& typed) {
    return platform::PathFromPosix(platform::ToUtf8(typed));
}
