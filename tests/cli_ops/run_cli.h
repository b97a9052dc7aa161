// Runs the built vornic-cli as a child process with a chosen standard input and collects its
// exit status, stdout and stderr.
#pragma once

#include <string>
#include <vector>

enum class StdinKind {
    NullDevice,  // /dev/null, or NUL on Windows (which the C runtime counts as a character device)
    File,        // a regular file holding the given text
    Terminal,    // a pseudo-terminal with the given text typed into it (POSIX only)
};

struct STDINCHOICE {
    StdinKind kind = StdinKind::NullDevice;
    std::string text;
};

struct CLIRESULT {
    int status = -1;  // exit status; -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

// True when this platform can give the child a terminal as standard input.
bool TerminalStdinAvailable();

// args in UTF-8, without the program name.
CLIRESULT RunCli(const std::vector<std::string>& args, const STDINCHOICE& input = {});
