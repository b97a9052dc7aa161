/*
 * Turns the UTF-8 arguments, program name skipped, into UTF-16 and runs RunCli on them.
 */
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(platform::FromUtf8(argv[i]));
    return RunCli(args);
}
