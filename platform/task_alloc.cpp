/*
 * Routes every task allocation through the allocator that ReplaceTaskAllocator last installed, or
 * through DefaultTaskAllocator until one is. A replacement is copied into one static slot and
 * published with a release store, which each call reads with an acquire load.
 */
#include <atomic>

#include "platform/process.h"

namespace platform {

namespace {
// Written only by tests, between operations; read by every allocation.
std::atomic<const TaskAllocator*> g_current{nullptr};
TaskAllocator g_replaced;

const TaskAllocator& Current() {
    const TaskAllocator* a = g_current.load(std::memory_order_acquire);
    return a != nullptr ? *a : DefaultTaskAllocator();
}
}  // namespace

void* TaskAlloc(std::size_t bytes) { return Current().alloc(bytes); }
void* TaskRealloc(void* block, std::size_t bytes) { return Current().realloc(block, bytes); }
void TaskFree(void* block) {
    // Null is dropped here, so the installed free function is never handed null.
    if (block != nullptr) Current().free(block);
}

TaskAllocator ReplaceTaskAllocator(const TaskAllocator& allocator) {
    TaskAllocator previous = Current();
    g_replaced = allocator;
    g_current.store(&g_replaced, std::memory_order_release);
    return previous;
}

}  // namespace platform
