#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/cli.h"
#include "platform/process.h"

namespace {

// The machine-wide "DatabasePath" of the host's settings, used only when it is a string.
bool ReadDatabasePathSetting(std::u16string* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Ostrel\\Vornic\\Options", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t buffer[260] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    LONG result = RegQueryValueExW(key, L"DatabasePath", nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    *path = reinterpret_cast<const char16_t*>(buffer);
    return true;
}

}  // namespace

// As the host finds it: "DatabasePath" when set, else the program folder + "\Catalogs".
std::u16string DefaultDatabasePath() {
    std::u16string path;
    if (ReadDatabasePathSetting(&path)) return path;
    const std::u16string program = platform::GetProgramFolder();
    if (program.empty()) return {};
    return program + u"\\Catalogs";
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// _isatty answers yes for any character device, NUL included; only a console has a mode.
bool StdinIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// UTF-8 bytes go out unchanged: no text-mode newline translation.
void PrepareConsoleOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::u16string CorePath(const std::u16string& typed) { return typed; }
