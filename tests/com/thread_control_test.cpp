// CThreadControl: the worker's guard clears the running flag and posts its message once.
#include <windows.h>
#include <process.h>

#include <gtest/gtest.h>

#include "contract/thread_control.h"

namespace {

// The completion message the guard is told to post. It sits at WM_USER + 1, in the range left to a
// window class's own messages.
constexpr UINT kDone = WM_USER + 1;

// Shared by the test thread and the worker. seenRunning starts at -1, which tells a worker that
// never ran apart from one that saw the flag down.
struct Worker {
    THREADPARAMS params{};
    LONG seenRunning = -1;
    bool leaveEarly = false;
    HANDLE finished = nullptr;
};

// The guard lives in the inner scope so that it is destroyed before finished is set. Its
// destruction clears the flag and posts kDone, and RunUntilDone waits on finished only after that.
void __cdecl WorkerMain(void* argument) {
    auto* w = static_cast<Worker*>(argument);
    {
        CThreadControl guard(&w->params.running, w->params.window, kDone);
        w->seenRunning = w->params.running;
        if (!w->leaveEarly) {
            // The loop stops early if cancel is raised. SendMessageW blocks until the test
            // thread's pump handles each report, so all three are counted before the guard posts
            // kDone.
            for (int step = 0; step < 3 && !w->params.cancel; ++step) {
                SendMessageW(w->params.window, kWmWorkerReport, kReportPosition, step * 100);
            }
        }
    }
    SetEvent(w->finished);
}

// A message-only window of the test thread that counts completion messages and records the
// running flag at the moment each arrives.
struct Page {
    HWND window = nullptr;
    int doneMessages = 0;
    LONG runningAtDone = -1;
    int reports = 0;
    Worker* worker = nullptr;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        // GWLP_USERDATA is set only after CreateWindowExW returns, so messages sent during
        // creation see null and go to DefWindowProcW.
        auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (page != nullptr && msg == kDone) {
            ++page->doneMessages;
            // The flag is read when the message is handled. A 0 shows the guard cleared it before
            // posting.
            page->runningAtDone = page->worker->params.running;
            EXPECT_EQ(wp, 0u);
            EXPECT_EQ(lp, 0);
            return 0;
        }
        if (page != nullptr && msg == kWmWorkerReport) {
            ++page->reports;
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    Page() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VornicThreadControlTest";
        RegisterClassW(&wc);
        // HWND_MESSAGE makes a message-only window: it can receive sent and posted messages but is
        // never shown.
        window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Page() { DestroyWindow(window); }

    // Pumps messages until the worker has ended and its completion message was handled.
    void RunUntilDone(Worker& w) {
        worker = &w;
        const DWORD start = GetTickCount();
        // Unsigned subtraction of tick counts stays correct across their wraparound. The loop
        // gives up after ten seconds.
        while (doneMessages == 0 && GetTickCount() - start < 10000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        // Waits until the worker has left its guard's scope, then drains the queue once more so
        // that a second kDone would be counted.
        WaitForSingleObject(w.finished, 10000);
        // Anything still queued would be a second completion.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
};

TEST(ThreadControl, GuardRaisesTheFlagThenClearsItAndPostsOnce) {
    for (bool leaveEarly : {false, true}) {
        Page page;
        ASSERT_NE(page.window, nullptr);
        Worker w;
        w.params.window = page.window;
        w.leaveEarly = leaveEarly;
        w.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // _beginthread reports failure as -1, not as 0.
        ASSERT_NE(_beginthread(WorkerMain, 65536, &w), uintptr_t(-1L));
        page.RunUntilDone(w);
        CloseHandle(w.finished);

        EXPECT_EQ(w.seenRunning, 1) << "running while the guard lives";
        EXPECT_EQ(w.params.running, 0) << "cleared at the end, early=" << leaveEarly;
        EXPECT_EQ(page.doneMessages, 1) << "posted exactly once, early=" << leaveEarly;
        EXPECT_EQ(page.runningAtDone, 0) << "the flag is down before the message arrives";
        EXPECT_EQ(page.reports, leaveEarly ? 0 : 3) << "sent reports arrive before the end";
    }
}

TEST(ThreadControl, GuardOnlyTouchesItsOwnFlag) {
    THREADPARAMS params{};
    // cancel is raised only to show that the guard leaves it alone.
    params.cancel = 1;
    {
        CThreadControl guard(&params.running, nullptr, kDone);
        EXPECT_EQ(params.running, 1);
    }
    EXPECT_EQ(params.running, 0);
    EXPECT_EQ(params.cancel, 1);
}

}  // namespace
