/*
 * Exercises the platform file layer through its public calls: opening files under each disposition
 * and reading back the error codes, reading, writing, seeking and truncating, sharing rules
 * between handles in one process, folder listings, and making and removing directory trees,
 * including a very deep one and one that holds a symbolic link. Each test makes its files inside a
 * TestFolder, and paths join with a backslash whatever the host. The last test swaps the method
 * table with ReplaceFileMethods and restores the previous table before it asserts.
 */
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/platform/file_test_folder.h"

using namespace platform;

namespace {

// Leaves the file with exactly these bytes; CreateAlways empties any earlier content, and the
// handle closes at the end of the function so later opens see no writer.
void WriteFileBytes(const std::u16string& path, const std::string& bytes) {
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), kAccessWrite, 0, Disposition::CreateAlways));
    ASSERT_TRUE(WriteExact(f.Get(), bytes.data(), uint32_t(bytes.size())));
}

// Gives ~0ull when the file cannot be opened, so the tables below use that value to mean "nothing
// is there afterwards"; sharing read and write lets it look at a file that another handle still
// holds for writing.
uint64_t SizeOf(const std::u16string& path) {
    File f;
    if (!f.Open(path.c_str(), kAccessRead, kShareRead | kShareWrite, Disposition::OpenExisting))
        return ~0ull;
    uint64_t size = 0;
    GetFileSize(f.Get(), &size);
    return size;
}

}  // namespace

// Walks one handle through write, seek, read, truncate and time, with each position traced from
// the ten bytes "0123456789".
TEST(FileIo, ReadWriteSeekTruncate) {
    TestFolder dir;
    const std::u16string path = dir / u"data.bin";
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), kAccessRead | kAccessWrite, kShareRead,
                       Disposition::CreateAlways));
    ASSERT_TRUE(WriteExact(f.Get(), "0123456789", 10));
    uint64_t pos = 0;
    // Seeking to 4 and reading 3 bytes yields bytes 4 to 6, "456", and leaves the position at 7.
    ASSERT_TRUE(SeekFile(f.Get(), 4, SeekFrom::Begin, &pos));
    EXPECT_EQ(pos, 4u);
    char buf[8] = {};
    ASSERT_TRUE(ReadExact(f.Get(), buf, 3));
    EXPECT_EQ(std::string(buf, 3), "456");
    // Two back from the end of a 10-byte file is offset 8, so only "89" remain for the 4-byte read
    // below.
    ASSERT_TRUE(SeekFile(f.Get(), -2, SeekFrom::End, &pos));
    EXPECT_EQ(pos, 8u);
    // A read past the end reports the bytes that were there.
    EXPECT_FALSE(ReadExact(f.Get(), buf, 4));
    EXPECT_EQ(GetLastError(), kErrorHandleEof);
    // Preset to 99 so the check shows the raw read really wrote the count: at the end of the file
    // it succeeds and reports 0 bytes, unlike ReadExact.
    uint32_t done = 99;
    ASSERT_TRUE(Files().read(f.Get(), buf, 4, &done));
    EXPECT_EQ(done, 0u);
    // SetEndOfFile cuts at the current position, so seeking to 6 first leaves "012345".
    ASSERT_TRUE(SeekFile(f.Get(), 6, SeekFrom::Begin));
    ASSERT_TRUE(SetEndOfFile(f.Get()));
    uint64_t size = 0;
    ASSERT_TRUE(GetFileSize(f.Get(), &size));
    EXPECT_EQ(size, 6u);
    // A target before the start of the file is refused rather than clamped to 0.
    EXPECT_FALSE(SeekFile(f.Get(), -1, SeekFrom::Begin));
    FileTime written;
    ASSERT_TRUE(GetFileWriteTime(f.Get(), &written));
    // Some time after 2020-01-01 (FILETIME 132223104000000000).
    EXPECT_GT(written.Value(), 132223104000000000ull);
}

// Each row opens with read and write access under one disposition and states whether the open
// succeeds, which error it leaves, and the size that SizeOf finds afterwards, where ~0ull means no
// file.
TEST(FileIo, DispositionsAndErrors) {
    TestFolder dir;
    const std::u16string existing = dir / u"existing";
    WriteFileBytes(existing, "abc");
    struct Case {
        const char* what;
        std::u16string path;
        Disposition disp;
        bool opens;
        uint32_t error;
        uint64_t sizeAfter;
    } cases[] = {
        {"create new over a file", existing, Disposition::CreateNew, false, kErrorFileExists, 3},
        {"open missing", dir / u"missing", Disposition::OpenExisting, false, kErrorFileNotFound,
         ~0ull},
        {"folder missing", dir / u"nowhere\\x", Disposition::OpenAlways, false,
         kErrorPathNotFound, ~0ull},
        {"open existing", existing, Disposition::OpenExisting, true, 0, 3},
        {"open always creates", dir / u"new1", Disposition::OpenAlways, true, 0, 0},
        {"create new", dir / u"new2", Disposition::CreateNew, true, 0, 0},
        {"truncate missing", dir / u"missing", Disposition::TruncateExisting, false,
         kErrorFileNotFound, ~0ull},
        {"a folder is no file", dir.Path(), Disposition::OpenExisting, false, kErrorAccessDenied,
         ~0ull},
    };
    // The failing rows run before the succeeding ones for the same path, so "open missing" and
    // "truncate missing" also check that a failed open creates nothing.
    for (const Case& c : cases) {
        File f;
        const bool opened =
            f.Open(c.path.c_str(), kAccessRead | kAccessWrite, kShareRead, c.disp);
        EXPECT_EQ(opened, c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        // Closes the handle before SizeOf runs, so the size is read from a file this loop no
        // longer holds.
        f.Reset();
        EXPECT_EQ(SizeOf(c.path), c.sizeAfter) << c.what;
    }
    // Rewrites three bytes so that TruncateExisting has something to empty: the size goes from 3
    // to 0.
    WriteFileBytes(existing, "abc");
    File t;
    ASSERT_TRUE(t.Open(existing.c_str(), kAccessWrite, 0, Disposition::TruncateExisting));
    t.Reset();
    EXPECT_EQ(SizeOf(existing), 0u);
}

// The writer opens with read and write access and shares only read, so any later open that needs
// write access, or that refuses to share write with it, must fail.
TEST(FileIo, SharingRulesHoldWithinTheProcess) {
    TestFolder dir;
    const std::u16string path = dir / u"table.tbl";
    File writer;
    ASSERT_TRUE(writer.Open(path.c_str(), kAccessRead | kAccessWrite, kShareRead,
                            Disposition::CreateAlways));
    struct Case {
        const char* what;
        uint32_t access;
        uint32_t share;
        bool opens;
    } cases[] = {
        {"second writer", kAccessRead | kAccessWrite, kShareRead, false},
        {"reader that refuses the writer", kAccessRead, kShareRead, false},
        {"reader that allows the writer", kAccessRead, kShareRead | kShareWrite, true},
    };
    for (const Case& c : cases) {
        File other;
        EXPECT_EQ(other.Open(path.c_str(), c.access, c.share, Disposition::OpenExisting), c.opens)
            << c.what;
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), kErrorSharingViolation) << c.what;
        }
    }
    // Creating over it or deleting it is refused while it is open.
    File over;
    // CreateAlways would truncate the held file, and the writer shares no delete, so both calls
    // here are refused.
    EXPECT_FALSE(over.Open(path.c_str(), kAccessWrite, kShareRead, Disposition::CreateAlways));
    EXPECT_FALSE(DeleteFile(path.c_str()));
    // Once the only holder closes, the same open and the delete both succeed, and the attributes
    // then report the file as not found.
    writer.Reset();
    File again;
    EXPECT_TRUE(again.Open(path.c_str(), kAccessRead | kAccessWrite, kShareRead,
                           Disposition::OpenExisting));
    again.Reset();
    EXPECT_TRUE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetFileAttributes(path.c_str()), kInvalidAttributes);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// Checks that listings include "." and ".." first, sizes and the directory bit, names outside the
// Basic Multilingual Plane, and the error codes at the end and on a missing folder.
TEST(FileIo, FolderListingReportsEntriesLikeFindFirstFile) {
    TestFolder dir;
    WriteFileBytes(dir / u"file.txt", "12345");
    ASSERT_TRUE(CreateDirectory((dir / u"sub").c_str()));
    EXPECT_FALSE(CreateDirectory((dir / u"sub").c_str()));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    // The final character is above U+FFFF, so in UTF-16 it is a surrogate pair, and the set
    // comparison below shows it comes back whole.
    const std::u16string unusual = u"\u00E9t\u00E9 \U0001F600.txt";
    WriteFileBytes(dir / unusual, "");

    FolderListing listing;
    FindData data;
    std::set<std::u16string> names;
    std::u16string first, second;
    // First fills data with the first entry; Next returns false at the end, and the last error
    // then says why.
    for (bool more = listing.First(dir.Path(), &data); more; more = listing.Next(&data)) {
        if (first.empty())
            first = data.name;
        else if (second.empty())
            second = data.name;
        names.insert(data.name);
        if (data.name == u"file.txt") {
            EXPECT_EQ(data.size, 5u);
            EXPECT_EQ(data.attributes & kAttrDirectory, 0u);
        }
        if (data.name == u"sub") {
            EXPECT_NE(data.attributes & kAttrDirectory, 0u);
        }
    }
    // A loop that ran to the end, and not one that stopped on a real fault, leaves
    // kErrorNoMoreFiles.
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
    EXPECT_EQ(first, u".");
    EXPECT_EQ(second, u"..");
    // Exactly these five names, so no stray entry and no mangled name passes.
    EXPECT_EQ(names, (std::set<std::u16string>{u".", u"..", u"file.txt", u"sub", unusual}));

    FolderListing missing;
    EXPECT_FALSE(missing.First(dir / u"absent", &data));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

// CreateDirectoryTree takes a trailing separator, accepts a tree that already exists, and fails
// when a file stands where a folder is needed; RemoveDirectoryTree takes files and subfolders with
// it and fails on a tree that is already gone.
TEST(FileIo, DirectoryTreesAreMadeAndRemovedWhole) {
    TestFolder dir;
    const std::u16string deep = dir / u"a\\b\\c\\d";
    ASSERT_TRUE(CreateDirectoryTree(deep + u"\\"));
    EXPECT_TRUE(CreateDirectoryTree(deep));  // already there
    WriteFileBytes(deep + u"\\f1", "x");
    WriteFileBytes(dir / u"a\\f2", "y");
    ASSERT_TRUE(CreateDirectoryTree(dir / u"a\\b2"));
    // f2 is a file, so no folder can be made below it.
    EXPECT_FALSE(CreateDirectoryTree(dir / u"a\\f2\\below"));  // a file on the way
    ASSERT_TRUE(RemoveDirectoryTree(dir / u"a"));
    EXPECT_EQ(GetFileAttributes((dir / u"a").c_str()), kInvalidAttributes);
    EXPECT_FALSE(RemoveDirectoryTree(dir / u"a"));
}

// Builds thousands of nested folders under "deep", drops a file in the innermost one, and removes
// the whole tree from a worker thread.
TEST(FileIo, VeryDeepTreeIsMadeAndRemovedWithoutRecursion) {
    TestFolder dir;
    std::u16string path = dir / u"deep";
#ifdef _WIN32
    // Wine maps a path to one Unix path (at most 4,096 bytes) and looks up every component of
    // it on each call, so deep paths are short and slow there; the native build goes deep.
    constexpr int kDepth = 300;
#else
    constexpr int kDepth = 5000;
#endif
    // Each step adds two code units, so with kDepth 5000 the path grows by 10,000 units beyond dir
    // / u"deep".
    for (int i = 0; i < kDepth; ++i) path += u"\\d";
    // On a thread of its own, as the module's workers run.
    bool made = false, removed = false;
    std::thread worker([&] {
        made = CreateDirectoryTree(path);
        if (made) {
            File f;
            // The result is not checked; the file only gives the removal a non-empty innermost
            // folder when the open succeeds.
            f.Open((path + u"\\leaf.txt").c_str(), kAccessWrite, 0, Disposition::CreateAlways);
        }
        removed = RemoveDirectoryTree(dir / u"deep");
    });
    worker.join();
    EXPECT_TRUE(made);
    EXPECT_TRUE(removed);
    EXPECT_EQ(GetFileAttributes((dir / u"deep").c_str()), kInvalidAttributes);
}

#ifndef _WIN32
#include <unistd.h>

// A link inside the tree points at a second TestFolder holding keep.txt; removing the tree must
// take away the link and leave the file it reaches untouched.
TEST(FileIo, SymbolicLinksAreReportedAndNeverFollowed) {
    TestFolder outside;
    WriteFileBytes(outside / u"keep.txt", "keep");
    TestFolder dir;
    ASSERT_TRUE(CreateDirectory((dir / u"tree").c_str()));
    // symlink needs host paths, so both strings have their backslash separators turned into '/'.
    const std::string target = ToUtf8(outside.Path());
    std::string link = ToUtf8(dir / u"tree\\link");
    for (char& c : link)
        if (c == '\\') c = '/';
    std::string t = target;
    for (char& c : t)
        if (c == '\\') c = '/';
    ASSERT_EQ(symlink(t.c_str(), link.c_str()), 0);

    const uint32_t attributes = GetFileAttributes((dir / u"tree\\link").c_str());
    // The link shows as a reparse point and as a directory, because its target is a folder.
    EXPECT_NE(attributes & kAttrReparsePoint, 0u);
    EXPECT_NE(attributes & kAttrDirectory, 0u);
    ASSERT_TRUE(RemoveDirectoryTree(dir / u"tree"));
    // Still 4 bytes, so the removal did not reach through the link.
    EXPECT_EQ(SizeOf(outside / u"keep.txt"), 4u);
}
#endif

// Installs a write method that always moves half of what it is asked and counts its calls, then
// checks how WriteExact copes.
TEST(FileIo, ReplacedMethodsSeeEveryCall) {
    // Static so the lambda below can count without capturing anything.
    static int writes = 0;
    FileMethods faulty = DefaultFileMethods();
    faulty.write = [](FileHandle, const void*, uint32_t n, uint32_t* done) {
        ++writes;
        *done = n / 2;
        // Asked for 4 bytes it reports 2 and success; WriteExact ends after this single short
        // write with kErrorDiskFull instead of calling again.
        return true;
    };
    TestFolder dir;
    File f;
    // Opened before the swap, so the open itself goes through the regular methods.
    ASSERT_TRUE(f.Open((dir / u"x").c_str(), kAccessWrite, 0, Disposition::CreateAlways));
    const FileMethods previous = ReplaceFileMethods(faulty);
    const bool ok = WriteExact(f.Get(), "abcd", 4);
    // Read before the previous methods are restored, so nothing run by that call can change it
    // before the check.
    const uint32_t error = GetLastError();
    ReplaceFileMethods(previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, kErrorDiskFull);
    EXPECT_EQ(writes, 1);
}
