#include "cli/cli.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/text.h"

namespace {

void PrintHelp() {
    std::string text =
        "Usage: vornic-cli [--db DIR] COMMAND [ARGUMENTS]\n"
        "\n"
        "A command line over the Vornic catalog database.\n"
        "\n"
        "Commands:\n";
    for (const CliCommand& command : Commands()) {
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
        "  -h, --help              show this help\n"
        "\n"
        "Output is UTF-8, one record a line, fields separated by tabs; dates are UTC as\n"
        "YYYY-MM-DD HH:MM:SS. Errors and progress go to stderr. Exit status 0 on success,\n"
        "1 when the operation failed, 2 for a usage error.\n";
    std::fputs(text.c_str(), stdout);
}

int UsageError(const std::u16string& message) {
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

}  // namespace

const CliCommand* FindCommand(const std::u16string& name) {
    for (const CliCommand& command : Commands()) {
        if (platform::FromUtf8(command.name) == name) return &command;
    }
    return nullptr;
}

bool ExpectNoArguments(const CliContext& context, const char* command) {
    if (context.args.empty()) return true;
    const std::u16string& first = context.args.front();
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
    const CliCommand* command = nullptr;
    bool optionsEnded = false;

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

    if (help) {
        PrintHelp();
        return kExitOk;
    }
    if (command == nullptr) return UsageError(u"no command given");
    if (haveDatabase && context.databasePath.empty()) {
        return UsageError(u"option '--db' needs a folder");
    }
    if (!haveDatabase) {
        if (!platform::GetEnvironment("VORNIC_DB", &context.databasePath) ||
            context.databasePath.empty()) {
            context.databasePath = DefaultDatabasePath();
        }
    }
    if (context.databasePath.empty()) {
        WriteError(u"no database folder: give --db DIR or set VORNIC_DB");
        return kExitFailed;
    }
    return command->run(context);
}
