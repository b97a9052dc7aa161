// Runs a program with arguments and collects its exit status, stdout and stderr.
#pragma once

#include <string>
#include <vector>

struct PROCESSRESULT {
    int status = -1;  // exit status; -1 when the program could not be started
    std::string out;  // stdout bytes
    std::string err;  // stderr bytes
};

// program and arguments in UTF-8; environment changes apply to the child only:
// each entry is "NAME=VALUE" to set or "NAME" to remove.
PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});
