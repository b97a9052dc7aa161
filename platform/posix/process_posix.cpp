#include <cstdlib>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "platform/text.h"

namespace platform {

std::u16string GetProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || size_t(n) >= path.size()) return {};
    path.resize(size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
    // The core spells paths the Windows way; the file layer maps them back.
    return PathFromPosix(path);
}

bool GetEnvironment(const char* name, std::u16string* value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return false;
    *value = FromUtf8(text);
    return true;
}

namespace {
// malloc(0) may answer null; the task allocator hands out a block for every size.
void* Alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void* Realloc(void* block, std::size_t bytes) { return std::realloc(block, bytes == 0 ? 1 : bytes); }
void Free(void* block) { std::free(block); }
}  // namespace

const TaskAllocator& DefaultTaskAllocator() {
    static const TaskAllocator allocator{Alloc, Realloc, Free};
    return allocator;
}

}  // namespace platform
