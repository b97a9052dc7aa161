#include "tests/cli/run_process.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    std::u16string text = platform::FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

// Quotes one argument the way CommandLineToArgvW splits it again.
std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE OpenCapture(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
    PROCESSRESULT result;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"vornic-cli-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
    const std::wstring outPath = base + L".out";
    const std::wstring errPath = base + L".err";

    std::wstring commandLine = Quote(Wide(program));
    for (const std::string& arg : args) commandLine += L" " + Quote(Wide(arg));

    // The child inherits this process's environment, changed for the duration of the call.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        const std::wstring name = Wide(entry.substr(0, equals));
        wchar_t old[4096];
        DWORD n = GetEnvironmentVariableW(name.c_str(), old, 4096);
        saved.emplace_back(name, n ? std::wstring(old, n) : std::wstring(1, L'\0'));
        SetEnvironmentVariableW(name.c_str(), equals == std::string::npos
                                                  ? nullptr
                                                  : Wide(entry.substr(equals + 1)).c_str());
    }

    HANDLE out = OpenCapture(outPath);
    HANDLE err = OpenCapture(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = int(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    for (const auto& [name, value] : saved) {
        SetEnvironmentVariableW(name.c_str(), value == std::wstring(1, L'\0') ? nullptr
                                                                             : value.c_str());
    }
    result.out = ReadWhole(std::string(outPath.begin(), outPath.end()));
    result.err = ReadWhole(std::string(errPath.begin(), errPath.end()));
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return result;
}

#else

PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
    PROCESSRESULT result;
    char outPath[] = "/tmp/vornic-cli-out-XXXXXX";
    char errPath[] = "/tmp/vornic-cli-err-XXXXXX";
    const int out = mkstemp(outPath);
    const int err = mkstemp(errPath);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool overridden = false;
        for (const std::string& change : environment) {
            const std::string name = change.substr(0, change.find('='));
            if (entry.compare(0, name.size() + 1, name + "=") == 0) overridden = true;
        }
        if (!overridden) env.push_back(entry);
    }
    for (const std::string& change : environment) {
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    close(err);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

#endif
