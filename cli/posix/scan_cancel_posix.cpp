#include <csignal>

#include "cli/scan_cancel.h"
#include "module/scan/catalog_manager.h"

namespace {

extern "C" void OnInterrupt(int) {
    // A lock-free atomic store is safe in a signal handler.
    g_scanCancel.store(1);
}

}  // namespace

static_assert(std::atomic<uint32_t>::is_always_lock_free);

void InstallScanCancelHandler() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void RemoveScanCancelHandler() { std::signal(SIGINT, SIG_DFL); }
