// Runs a program as a child process with a chosen standard input and collects its exit status,
// stdout and stderr. Shared by the end-to-end tests of vornic-cli.
#pragma once

#include <string>
#include <vector>

enum class StdinKind {
    Inherit,     // whatever this test process has as standard input
    NullDevice,  // /dev/null, or NUL on Windows (which the C runtime counts as a character device)
    File,        // a regular file holding the given text
    Terminal,    // a pseudo-terminal with the given text typed into it (POSIX only)
};

struct STDINCHOICE {
    StdinKind kind = StdinKind::NullDevice;
    std::string text;
};

struct PROCESSRESULT {
    int status = -1;  // exit status; -1 when the program could not be started or was killed
    std::string out;  // stdout bytes
    std::string err;  // stderr bytes
};

// True when this platform can give the child a terminal as standard input.
bool TerminalStdinAvailable();

// A Unix path of the build or source tree as a program under test must be given it: under Wine
// the Unix file system is drive Z:.
std::string HostPath(std::string path);

// program and arguments in UTF-8; environment changes apply to the child only: each entry is
// "NAME=VALUE" to set or "NAME" to remove. A child still running after a minute is taken as
// hung, killed and reported with status -1.
PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {},
                         const STDINCHOICE& input = {StdinKind::Inherit, ""});
