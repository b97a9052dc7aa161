// The Win32 side of the workers: reports reach the progress page as WM_USER+2 messages, and an
// import runs on a thread with the 64 KiB stack the wizard gives its workers.
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <string>
#include <vector>

#include "module/exchange/export_file.h"
#include "module/catalog/win/window_progress_observer.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

// One recorded report: the code from wParam, the text it pointed at, and the raw lParam.
struct Message {
    WPARAM code;
    std::u16string text;
    LPARAM value;
};
std::vector<Message> g_messages;

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWorkerProgressMessage) {
        Message m{wParam, u"", lParam};
        // The text is copied while the message is handled because lParam is a pointer. A position
        // report carries the number itself, so its lParam is not dereferenced.
        if (wParam != kProgressPosition) m.text = reinterpret_cast<const char16_t*>(lParam);
        g_messages.push_back(m);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(PageObserverTest, ReportsAreSentAsTheWizardsMessages) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ExchangeTestPage";
    RegisterClassW(&wc);
    // HWND_MESSAGE makes a message-only window; nothing is shown.
    HWND page = CreateWindowW(L"ExchangeTestPage", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(page, nullptr);
    g_messages.clear();
    CWindowProgressObserver observer(page);
    observer.OnStatusText(u"Importing A...");
    observer.OnProgress(333);
    observer.OnErrorText(u"Export file write error.");
    // The messages are checked without pumping, so each report must arrive during the observer's
    // call. Codes are 0 for status, 1 for position and 2 for error.
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0].code, 0u);
    EXPECT_EQ(g_messages[0].text, u"Importing A...");
    EXPECT_EQ(g_messages[1].code, 1u);
    EXPECT_EQ(g_messages[1].value, 333);
    EXPECT_EQ(g_messages[2].code, 2u);
    EXPECT_EQ(g_messages[2].text, u"Export file write error.");
    DestroyWindow(page);
}

class CountingSink : public IFolderTreeSink {
public:
    uint32_t AddItem(uint8_t, const std::u16string&, uint32_t, uint32_t,
                     const platform::FileTime&, uint32_t) override {
        // Ids run 1, 2, ... in call order.
        return ++count;
    }
    uint32_t count = 0;
};

struct DeepRead {
    CExportFileInfo* info;
    bool ok = false;
    uint32_t items = 0;
};

// Runs on the worker thread and hands results back through the job, which the test reads only
// after the thread has ended.
unsigned __stdcall ReadOnSmallStack(void* param) {
    DeepRead* job = static_cast<DeepRead*>(param);
    CountingSink sink;
    job->ok = ReadFolderTree(*job->info, job->info->m_entries[0], sink, nullptr);
    job->items = sink.count;
    return 0;
}

TEST(PageObserverTest, TheDeepestTreeReadsOnAWorkerStack) {
    // 10,000 nested folders, each list holding the next.
    Bytes data;
    data.Raw(std::string(12, '\0'));
    for (uint32_t level = 0; level < kMaxFolderDepth; ++level) {
        // Each level is an 8-byte list header plus one 25-byte record (24 plus the name "f"), so
        // each list starts 33 bytes after the last: 12, 45, 78 and so on. The final record keeps
        // 0xFFFFFFFF, meaning no children.
        const uint32_t next = uint32_t(data.Size()) + 8 + 25;
        data.U32(1).U32(0).U16(25).U8(1).U8(0);
        data.U32(level + 1 < kMaxFolderDepth ? next : 0xFFFFFFFF).U64(0).U64(0).Raw("f");
    }
    ScratchFolder folder;
    Bytes file;
    file.Raw("VN10").Raw("VNCF").U32(uint32_t(data.Size())).U8(1).Raw("d").Raw(data.Str());
    ASSERT_TRUE(WriteWholeFile(folder / u"deep.vnx", file.Str()));
    CExportFileInfo info;
    ASSERT_TRUE(info.OpenForExamination(folder / u"deep.vnx") && info.Recognise() && info.List());
    DeepRead job{&info};
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 65536, ReadOnSmallStack, &job, STACK_SIZE_PARAM_IS_A_RESERVATION,
                       nullptr));
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(job.ok);
    EXPECT_EQ(job.items, kMaxFolderDepth);
}

}  // namespace
