// The running program, its environment, and the task allocator.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Folder of the running executable without trailing backslash (GetModuleFileNameW into a
// buffer of 259 characters, file name stripped); empty when unknown.
std::u16string GetProgramFolder();

// Value of an environment variable; false when it is not set.
bool GetEnvironment(const char* name, std::u16string* value);

// The component task allocator: CoTaskMemAlloc/Realloc/Free on Windows, malloc elsewhere.
// Item identifier lists and strings handed across the module boundary use it.
void* TaskAlloc(std::size_t bytes);
void* TaskRealloc(void* block, std::size_t bytes);
void TaskFree(void* block);

// The calls behind the three above, replaceable so that tests can make an allocation fail.
struct TaskAllocator {
    void* (*alloc)(std::size_t bytes);
    void* (*realloc)(void* block, std::size_t bytes);
    void (*free)(void* block);
};
const TaskAllocator& DefaultTaskAllocator();
TaskAllocator ReplaceTaskAllocator(const TaskAllocator& allocator);  // returns the previous one

}  // namespace platform
