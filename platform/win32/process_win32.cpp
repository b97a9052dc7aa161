/*
 * Supplies Win32 answers to three process-level questions: the folder that holds the running
 * program, an environment variable's value told apart from its absence, and a task allocator
 * backed by COM task memory. Each function stands alone. The allocator is a static table built on
 * first call and returned by reference for the life of the process.
 */
#include <windows.h>
#include <objbase.h>

#include <string>

#include "platform/process.h"

namespace platform {

std::u16string GetProgramFolder() {
    // A path that does not fit is reported as unknown rather than cut short.
    constexpr DWORD kBufferChars = 259;
    wchar_t buffer[kBufferChars];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, kBufferChars);
    if (n == 0 || n >= kBufferChars) return {};
    std::u16string path(reinterpret_cast<const char16_t*>(buffer), n);
    const size_t backslash = path.rfind(u'\\');
    if (backslash == std::u16string::npos) return {};
    // Cutting at the last backslash drops both the file name and its separator, so
    // C:\Tools\app.exe gives C:\Tools.
    path.resize(backslash);
    return path;
}

bool GetEnvironment(const char* name, std::u16string* value) {
    std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value->clear();  // set but empty
        return true;
    }
    std::wstring text(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), text.data(), needed);
    // needed counts the terminator, and a successful read returns one less. A larger n means the
    // value grew between the two calls, so the read is given up.
    if (n >= needed) return false;
    value->assign(reinterpret_cast<const char16_t*>(text.data()), n);
    return true;
}

namespace {
void* Alloc(std::size_t bytes) { return CoTaskMemAlloc(bytes); }
void* Realloc(void* block, std::size_t bytes) { return CoTaskMemRealloc(block, bytes); }
void Free(void* block) { CoTaskMemFree(block); }
}  // namespace

const TaskAllocator& DefaultTaskAllocator() {
    static const TaskAllocator allocator{Alloc, Realloc, Free};
    return allocator;
}

}  // namespace platform
