#include "module/scan/win/scan_thread.h"

#include <process.h>

#include "module/scan/catalog_manager.h"

namespace {

// Reports the scan to the page with synchronous messages, so the worker waits while the page
// shows a folder or an error and the texts stay valid for the call.
class CWindowScanObserver : public IScanObserver {
public:
    explicit CWindowScanObserver(HWND window) : m_window(window) {}

    void OnEnterFolder(const char16_t* relativePath) override {
        SendMessageW(m_window, kScanMessage, kScanCodeFolder,
                     reinterpret_cast<LPARAM>(relativePath));
    }
    void OnFileCount(uint32_t files) override {
        SendMessageW(m_window, kScanMessage, kScanCodeFiles, static_cast<LPARAM>(files));
    }
    void OnError(const char16_t* text) override {
        SendMessageW(m_window, kScanMessage, kScanCodeError, reinterpret_cast<LPARAM>(text));
    }

private:
    HWND m_window;
};

constexpr unsigned kScanThreadStack = 64 * 1024;

}  // namespace

bool StartScanThread(SCANTHREADBLOCK* block) {
    if (block == nullptr) return false;
    return _beginthread(ScanThreadProc, kScanThreadStack, block) != static_cast<uintptr_t>(-1);
}

void __cdecl ScanThreadProc(void* parameter) {
    auto* block = static_cast<SCANTHREADBLOCK*>(parameter);
    g_scanBusy = 1;
    uint32_t diskId = 0;
    if (block->database != nullptr) {
        CWindowScanObserver observer(block->window);
        CCatalogManager manager(*block->database);
        manager.CreateDisk(block->options, &observer, &diskId);
        // The manager goes before the end is announced: its file table is flushed and closed
        // by then, so the page may show the new catalog at once.
    }
    PostMessageW(block->window, kScanMessage, kScanCodeDone, static_cast<LPARAM>(diskId));
    g_scanBusy = 0;
}
