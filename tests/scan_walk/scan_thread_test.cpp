// The Win32 scan thread and its WM_USER+1 messages, received by a real window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/scan/catalog_manager.h"
#include "module/scan/win/scan_thread.h"
#include "platform/file.h"
#include "tests/catalog/temp_folder.h"

namespace {

// One record per kScanMessage the page window handles, kept in arrival order so the tests can
// check both the sequence of codes and how each one was delivered.
struct Message {
    WPARAM code;
    std::u16string text;  // codes 0 and 3
    LPARAM value;         // codes 1 and 4
    bool sent;            // arrived through SendMessageW (InSendMessage)
};

// Shared by PageProc and the tests without locking, since PageProc runs on the test thread while
// Run pumps messages.
std::vector<Message> g_messages;
bool g_done = false;
bool g_cancelOnFirstFolder = false;

// For the folder and error codes lParam points at text, which is copied into the record because
// the tests read it after PageProc has returned.
LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kScanMessage) return DefWindowProcW(window, message, wParam, lParam);
    Message m{wParam, u"", lParam, InSendMessage() != FALSE};
    if (wParam == kScanCodeFolder || wParam == kScanCodeError)
        m.text = reinterpret_cast<const char16_t*>(lParam);
    // Raising the cancel flag while the first folder message is handled lets the scan thread see
    // it as soon as that send returns.
    if (wParam == kScanCodeFolder && g_cancelOnFirstFolder) g_scanCancel = 1;
    if (wParam == kScanCodeDone) g_done = true;
    g_messages.push_back(m);
    return 0;
}

class ScanThread : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PageProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VornicScanPageTest";
        // Registering the class again in a later test fails and the result is ignored;
        // HWND_MESSAGE makes the window message-only, so it is never shown.
        RegisterClassW(&wc);
        m_window = CreateWindowW(L"VornicScanPageTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_window, nullptr);
        // Every global is reset, since a previous test may have left g_done set, the cancel flag
        // raised or messages recorded.
        g_messages.clear();
        g_done = false;
        g_cancelOnFirstFolder = false;
        g_scanCancel = 0;
        g_scanBusy = 0;
        m_database.SetDatabaseFolder(m_db.Path());
        ASSERT_NE(m_database.CreateOrClean(), 0);
        // source\A\a.txt, source\A\B\b.txt, source\c.txt
        const std::u16string src = m_source.Path();
        ASSERT_TRUE(platform::CreateDirectoryTree(src + u"\\A\\B"));
        for (const char16_t* name : {u"\\A\\a.txt", u"\\A\\B\\b.txt", u"\\c.txt"}) {
            platform::File file;
            ASSERT_TRUE(file.Open((src + name).c_str(), platform::kAccessWrite, 0,
                                  platform::Disposition::CreateNew));
        }
    }
    void TearDown() override {
        if (m_window != nullptr) DestroyWindow(m_window);
        m_database.Tables().CloseAll();
    }

    // Starts the scan and pumps messages until code 4 has arrived.
    void Run() {
        m_options.source = m_source.Path();
        m_options.name = u"thread";
        m_options.includeMask = u"*";
        SCANTHREADBLOCK block{m_window, &m_options, &m_database};
        ASSERT_TRUE(StartScanThread(&block));
        const DWORD start = GetTickCount();
        MSG msg;
        while (!g_done && GetTickCount() - start < 60000) {
            // With no handles this returns WAIT_OBJECT_0 when input is queued; messages sent by
            // the scan thread are handled while this thread pumps, and posted ones are dispatched
            // here.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            }
        }
        ASSERT_TRUE(g_done);
        // The busy flag drops right after the post.
        while (g_scanBusy != 0 && GetTickCount() - start < 60000) Sleep(1);
        EXPECT_EQ(g_scanBusy, 0u);
    }

    CTempFolder m_db;
    CTempFolder m_source;
    CCatalogDatabase m_database;
    SCANOPTIONS m_options;
    HWND m_window = nullptr;
};

TEST_F(ScanThread, ReportsFoldersAndCountsThenPostsTheDiskId) {
    Run();
    // Two folder pairs (code 0 then code 1) plus the posted code 4 make the five messages this
    // test expects.
    ASSERT_GE(g_messages.size(), 5u);
    // Code 0, then code 1 right after it, for each folder walked, all sent.
    const std::vector<std::u16string> folders = {u"\\A\\", u"\\A\\B\\"};
    size_t i = 0;
    for (const std::u16string& folder : folders) {
        ASSERT_LT(i + 1, g_messages.size());
        EXPECT_EQ(g_messages[i].code, kScanCodeFolder);
        EXPECT_EQ(g_messages[i].text, folder);
        EXPECT_TRUE(g_messages[i].sent);
        EXPECT_EQ(g_messages[i + 1].code, kScanCodeFiles);
        EXPECT_TRUE(g_messages[i + 1].sent);
        i += 2;
    }
    // The order of a folder's entries is the file system's: only the totals are fixed.
    ASSERT_EQ(g_messages.size(), i + 1);
    const Message& done = g_messages.back();
    EXPECT_EQ(done.code, kScanCodeDone);
    EXPECT_FALSE(done.sent);
    EXPECT_EQ(done.value, 1);
}

// The disk created before the cancel is kept, so the done message still carries id 1.
TEST_F(ScanThread, CancelEndsWithTheDiskIdAndNoError) {
    g_cancelOnFirstFolder = true;
    Run();
    for (const Message& m : g_messages) EXPECT_NE(m.code, kScanCodeError);
    EXPECT_EQ(g_messages.back().code, kScanCodeDone);
    EXPECT_EQ(g_messages.back().value, 1);
}

TEST_F(ScanThread, FailureSendsTheTextThenPostsZero) {
    // With the database folder removed, exactly two messages arrive: the disks-table error text,
    // then a posted disk id of 0.
    m_database.Tables().CloseAll();
    platform::RemoveDirectoryTree(m_database.GetFolder());
    Run();
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].code, kScanCodeError);
    EXPECT_EQ(g_messages[0].text, kScanErrorDisksTable);
    EXPECT_TRUE(g_messages[0].sent);
    EXPECT_EQ(g_messages[1].code, kScanCodeDone);
    EXPECT_EQ(g_messages[1].value, 0);
}

}  // namespace
