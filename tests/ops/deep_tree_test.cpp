// The item workers on a tree far deeper than a recursive walk could take on a worker's
// 64 KiB stack.
#include <gtest/gtest.h>

#include <functional>

#include "module/catalog/catalog_workers.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/ops/worker_recorder.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

constexpr size_t kWorkerStack = 64 * 1024;

// Runs work on a thread with the workers' stack size and waits for it.
bool RunOnSmallStack(std::function<void()> work) {
#ifdef _WIN32
    auto entry = [](void* p) -> unsigned {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
    };
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, kWorkerStack, entry, &work, STACK_SIZE_PARAM_IS_A_RESERVATION,
                       nullptr));
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attr, entry, &work) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
#endif
}

TEST(DeepTree, FiveThousandLevelsDeleteOnAWorkerStack) {
    constexpr uint32_t kDepth = 5000;
    CCatalogFixture db;
    std::u16string fileTable;
    const uint32_t disk = db.AddDisk(u"deep", 0, kDiskHard, 0, &fileTable);
    ASSERT_NE(disk, 0u);
    // Held open while filling, so the manager does not reopen the table for every row.
    tablestore::CDataTablePtr open;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(fileTable, open));
    for (uint32_t id = 1; id <= kDepth; ++id) {
        ASSERT_TRUE(db.AddItem(fileTable, id, id - 1, id == kDepth ? kItemFile : kItemFolder,
                               u"d"));
    }

    DELETESEVERALITEMSBLOCK block;
    block.diskId = disk;
    block.itemIds = {1};
    CWorkerRecorder recorder;
    ASSERT_TRUE(RunOnSmallStack([&] { RunDeleteSeveralItemsWorker(block, recorder); }));

    EXPECT_TRUE(block.success);
    EXPECT_EQ(recorder.removed.size(), 1u);
    tablestore::CDataTablePtr table;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(fileTable, table));
    EXPECT_EQ(table->GetRecordCount(), 0u);
}

TEST(DeepTree, ParentLoopEndsTheRunInsteadOfSpinning) {
    CCatalogFixture db;
    std::u16string fileTable;
    ASSERT_NE(db.AddDisk(u"damaged", 0, kDiskHard, 0, &fileTable), 0u);
    // 1 holds 2 and 2 holds 1: a loop that only a damaged table can have.
    ASSERT_TRUE(db.AddItem(fileTable, 1, 2, kItemFolder, u"a"));
    ASSERT_TRUE(db.AddItem(fileTable, 2, 1, kItemFolder, u"b"));
    DELETEITEMSBLOCK block;
    block.itemId = 1;
    block.fileTable = fileTable;
    CWorkerRecorder recorder;
    RunDeleteItemsWorker(block, recorder);
    EXPECT_FALSE(block.success);
    EXPECT_FALSE(block.cancelled);
}

}  // namespace
