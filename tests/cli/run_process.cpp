/*
 * Runs a program as a child process, sends its stdout and stderr to temporary files and reads them
 * back after the child exits or is killed at the timeout. On Windows the arguments are quoted into
 * one command line, the environment changes are applied to this process around CreateProcessW and
 * then undone, and a start that fails is retried with each error put ahead of stderr. On POSIX a
 * fresh environment array is built from environ, and posix_spawn file actions wire the child's
 * standard streams before WaitChild polls for its end. Standard input is inherited, a null device,
 * a temporary file holding the text, or, on POSIX only, a pseudo-terminal with the text typed in.
 * The temporary files are removed before the result is returned.
 */
#include "tests/cli/run_process.h"

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// Shared by both platforms: WaitForSingleObject takes it in milliseconds, and WaitChild runs 100
// ticks of 10 ms per second.
constexpr int kTimeoutSeconds = 60;

// Binary read, so stderr bytes come back as written; a file that holds nothing gives an empty
// string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// On Windows a leading '/' gets "Z:" and every '/' turns into '\', so "/src/a.zip" becomes
// "Z:\src\a.zip"; elsewhere the path is returned unchanged.
std::string HostPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
#endif
    return path;
}

#ifdef _WIN32

namespace {

// Copies the UTF-16 code units one by one, which relies on wchar_t being 16 bits on Windows.
std::wstring Wide(const std::string& utf8) {
    const std::u16string text = platform::FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

// Quotes one argument the way the C runtime splits the command line again.
std::wstring Quote(const std::wstring& arg) {
    // An argument with no space, tab or quote passes as it is; an empty one still gets quoted, so
    // it becomes "" and is not lost.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled and one more escapes the
        // quote, so a\"b becomes "a\\\"b"; before any other character they are kept as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The handle is made inheritable because CreateProcessW is called with inheritance on;
// INVALID_HANDLE_VALUE comes back on failure.
HANDLE OpenInherited(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The child inherits this process's environment, changed for the duration of one call.
class CEnvironmentChange {
public:
    // An entry without '=' removes the variable; before each change, whether the variable existed
    // and its old value are saved for the destructor.
    explicit CEnvironmentChange(const std::vector<std::string>& changes) {
        for (const std::string& entry : changes) {
            const size_t equals = entry.find('=');
            const std::wstring name = Wide(entry.substr(0, equals));
            wchar_t old[4096];
            const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 4096);
            m_saved.push_back({name, n != 0, n ? std::wstring(old, n) : std::wstring()});
            SetEnvironmentVariableW(name.c_str(), equals == std::string::npos
                                                      ? nullptr
                                                      : Wide(entry.substr(equals + 1)).c_str());
        }
    }
    ~CEnvironmentChange() {
        for (const SAVED& s : m_saved)
            SetEnvironmentVariableW(s.name.c_str(), s.present ? s.value.c_str() : nullptr);
    }
    // Copying is deleted so the saved values are restored only once.
    CEnvironmentChange(const CEnvironmentChange&) = delete;
    CEnvironmentChange& operator=(const CEnvironmentChange&) = delete;

private:
    struct SAVED {
        std::wstring name;
        bool present;
        std::wstring value;
    };
    std::vector<SAVED> m_saved;
};

}  // namespace

// On Windows RunProcess returns the default result, status -1 with no output, for a Terminal
// choice.
bool TerminalStdinAvailable() { return false; }

PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const STDINCHOICE& input) {
    PROCESSRESULT result;
    if (input.kind == StdinKind::Terminal) return result;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id and a counter incremented with an interlocked operation keep the temporary
    // names of each call apart, across threads and across test processes.
    static LONG counter = 0;
    const std::wstring base = std::wstring(temp) + L"vornic-cli-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&counter));
    const std::wstring outPath = base + L".out";
    const std::wstring errPath = base + L".err";
    const std::wstring inPath = base + L".in";

    std::wstring commandLine = Quote(Wide(program));
    for (const std::string& arg : args) commandLine += L" " + Quote(Wide(arg));

    HANDLE in = INVALID_HANDLE_VALUE;
    // Only a handle opened here is closed afterwards; the inherited standard input stays with this
    // process.
    bool ownInput = true;
    switch (input.kind) {
        case StdinKind::Inherit:
            in = GetStdHandle(STD_INPUT_HANDLE);
            ownInput = false;
            break;
        case StdinKind::File:
            // The unnamed ofstream is destroyed at the end of this statement, so the text is
            // flushed and the file closed before it is reopened for reading.
            std::ofstream(std::string(inPath.begin(), inPath.end()), std::ios::binary)
                << input.text;
            in = OpenInherited(inPath, GENERIC_READ, OPEN_EXISTING);
            break;
        case StdinKind::NullDevice:
        // Terminal already returned above, so this case is never reached.
        case StdinKind::Terminal:
            in = OpenInherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
            break;
    }
    HANDLE out = OpenInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = OpenInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::string failure;
    if (ownInput && in == INVALID_HANDLE_VALUE) {
        failure = "RunProcess: standard input could not be opened, error " +
                  std::to_string(GetLastError()) + "\n";
    } else {
        // Lives through the start attempts and the wait, so the variables are restored only after
        // the child has ended.
        const CEnvironmentChange change(environment);
        // Under Wine, starting a process now and then fails for a moment while the emulator's
        // own services start beside the first tests: a few more tries, then the error is told.
        BOOL started = FALSE;
        // Up to five attempts 200 ms apart; the error of each failed attempt is added to failure.
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt > 0) Sleep(200);
            started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                     nullptr, nullptr, &startup, &process);
            if (!started)
                failure += "RunProcess: CreateProcessW failed, error " +
                           std::to_string(GetLastError()) + "\n";
        }
        if (started) {
            // A later success drops the errors of the earlier attempts.
            failure.clear();
            if (WaitForSingleObject(process.hProcess, kTimeoutSeconds * 1000) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(process.hProcess, &code);
                result.status = int(code);
            } else {
                // After the timeout the child is killed and waited for, so its output files are
                // released before they are read; status stays -1.
                TerminateProcess(process.hProcess, 99);
                WaitForSingleObject(process.hProcess, INFINITE);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // This process's copies of the handles are closed before the files are read back.
    if (ownInput && in != INVALID_HANDLE_VALUE) CloseHandle(in);
    for (HANDLE handle : {out, err}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    result.out = ReadWhole(std::string(outPath.begin(), outPath.end()));
    // A start failure is put ahead of the child's stderr, so it shows in test messages.
    result.err = failure + ReadWhole(std::string(errPath.begin(), errPath.end()));
    // inPath is deleted as well, even when no input file was made.
    for (const std::wstring& path : {outPath, errPath, inPath}) DeleteFileW(path.c_str());
    return result;
}

#else

namespace {

// Waits for the child, killing it when it outlives the timeout; its exit status or -1.
int WaitChild(pid_t pid) {
    // Polls every 10 ms, up to kTimeoutSeconds * 100 times; the result is the exit code, or -1 on
    // a signal or a waitpid error.
    int status = 0;
    for (int waited = 0; waited < kTimeoutSeconds * 100; ++waited) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        const timespec tick{0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    // The killed child is reaped so it does not stay a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The standard input of the child: a descriptor to hand over (-1 to keep this process's own)
// and, for a terminal, the master side that must stay open while the child runs.
struct CHILDINPUT {
    int fd = -1;
    int master = -1;
    std::string path;  // a temporary file to remove afterwards
};

// Returns false on any failure, with the fields filled so far left for CloseInput to release.
bool OpenInput(const STDINCHOICE& input, CHILDINPUT* child) {
    switch (input.kind) {
        case StdinKind::Inherit:
            return true;
        case StdinKind::NullDevice:
            child->fd = open("/dev/null", O_RDONLY);
            return child->fd >= 0;
        case StdinKind::File: {
            // mkstemp replaces the X characters in place, so path then holds the created file's
            // name.
            char path[] = "/tmp/vornic-cli-in-XXXXXX";
            child->fd = mkstemp(path);
            if (child->fd < 0) return false;
            child->path = path;
            const ssize_t written = write(child->fd, input.text.data(), input.text.size());
            // The child's copy of the descriptor shares its offset, so the file is rewound for the
            // child to read it from the start.
            return written == ssize_t(input.text.size()) && lseek(child->fd, 0, SEEK_SET) == 0;
        }
        case StdinKind::Terminal: {
            // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling
            // terminal.
            child->master = posix_openpt(O_RDWR | O_NOCTTY);
            if (child->master < 0 || grantpt(child->master) != 0 || unlockpt(child->master) != 0)
                return false;
            const char* name = ptsname(child->master);
            child->fd = name ? open(name, O_RDWR | O_NOCTTY) : -1;
            if (child->fd < 0) return false;
            // Typed ahead: the terminal's line discipline holds it until the child reads.
            const ssize_t written = write(child->master, input.text.data(), input.text.size());
            return written == ssize_t(input.text.size());
        }
    }
    return false;
}

// Each field is checked against its unset value, so a partly filled CHILDINPUT can be passed in.
void CloseInput(const CHILDINPUT& child) {
    if (child.fd >= 0) close(child.fd);
    if (child.master >= 0) close(child.master);
    if (!child.path.empty()) unlink(child.path.c_str());
}

// This process's environment with the changes applied.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    // An entry is dropped when a change names it, for setting or removing; comparing with name
    // plus "=" means a change to VORNIC_DB leaves VORNIC_DB2 alone.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool overridden = false;
        for (const std::string& change : changes) {
            const std::string name = change.substr(0, change.find('='));
            if (entry.compare(0, name.size() + 1, name + "=") == 0) overridden = true;
        }
        if (!overridden) env.push_back(entry);
    }
    // Only changes that set a value are appended; bare names were removals.
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

}  // namespace

bool TerminalStdinAvailable() { return true; }

PROCESSRESULT RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const STDINCHOICE& input) {
    PROCESSRESULT result;
    char outPath[] = "/tmp/vornic-cli-out-XXXXXX";
    char errPath[] = "/tmp/vornic-cli-err-XXXXXX";
    const int out = mkstemp(outPath);
    const int err = mkstemp(errPath);

    // envp points into the strings of env, so env must outlive the call to posix_spawn.
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    CHILDINPUT in;
    // If a temporary file or the input cannot be made, nothing is spawned and status stays -1.
    if (out >= 0 && err >= 0 && OpenInput(input, &in)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // fd is -1 for Inherit, so the child keeps this process's standard input.
        if (in.fd >= 0) posix_spawn_file_actions_adddup2(&actions, in.fd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
        // The child must not hold the master; this process keeps it open until CloseInput.
        if (in.master >= 0) posix_spawn_file_actions_addclose(&actions, in.master);
        pid_t pid = 0;
        // posix_spawn runs argv[0] as a path with no PATH search, so program must name the file to
        // run.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
            result.status = WaitChild(pid);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Called only after the wait, so the terminal's master side stays open while the child reads.
    CloseInput(in);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

#endif
