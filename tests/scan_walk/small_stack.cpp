/*
 * Starts one thread with a 64 KiB stack, runs the given function on it and blocks until that
 * thread ends, with one branch for Windows threads and one for POSIX threads. Both branches hand
 * the thread the address of fn itself; that stays valid only because the caller waits for the
 * thread before returning.
 */
#include "tests/scan_walk/small_stack.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <pthread.h>
#endif

namespace {

constexpr unsigned kStack = 64 * 1024;

}  // namespace

#ifdef _WIN32
bool RunOnSmallStack(const std::function<void()>& fn) {
    auto body = [](void* arg) -> unsigned {
        (*static_cast<const std::function<void()>*>(arg))();
        return 0;
    };
    // The reservation is the whole stack, as for the scan thread's _beginthread.
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, kStack, body, const_cast<std::function<void()>*>(&fn),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}
#else
bool RunOnSmallStack(const std::function<void()>& fn) {
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStack);
    pthread_t thread;
    const bool started =
        pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    // The join must come before returning, since fn is borrowed by address; when creation failed
    // no thread exists, and false is returned.
    if (started) pthread_join(thread, nullptr);
    return started;
}
#endif
