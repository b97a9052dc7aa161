#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "cli/cli.h"

// Arguments as UTF-16 from the command line itself, so any file name passes unchanged.
int main() {
    PrepareConsoleOutput();
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> args;
    for (int i = 1; argv != nullptr && i < count; ++i) {
        args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    }
    LocalFree(argv);
    return RunCli(args);
}
