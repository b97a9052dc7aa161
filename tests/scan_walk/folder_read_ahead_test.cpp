// The read-ahead of folder listings on its own: every folder the walk asks for comes back with
// its own entries, whether the reader got there first, the walk skipped subtrees, or the
// reader stopped early and left the walk to read for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "module/scan/folder_read_ahead.h"
#include "platform/text.h"
#include "tests/scan_walk/virtual_tree.h"

namespace {

constexpr uint64_t kTime = 0x01DA000000000000ull;

std::vector<std::u16string> Names(const FolderListing& listing) {
    std::vector<std::u16string> names;
    for (const LISTEDENTRY& entry : listing.entries)
        names.emplace_back(listing.NameOf(entry), entry.nameLength);
    return names;
}

// Walks the whole tree as the scan does, depth first, and gives every folder's path with its
// entries' names, in the order the folders were taken.
std::vector<std::u16string> WalkAll(CFolderReadAhead& reader, std::u16string path) {
    struct Level {
        std::unique_ptr<FolderListing> listing;
        size_t next;
        size_t pathLength;
    };
    std::vector<std::u16string> seen;
    auto describe = [&](const FolderListing& listing) {
        std::u16string line = path + u":";
        for (const std::u16string& name : Names(listing)) line += u" " + name;
        seen.push_back(line);
    };
    std::vector<Level> levels;
    levels.push_back({reader.Take(0, 0, path), 0, path.size()});
    describe(*levels.back().listing);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.listing->entries.size()) {
            reader.Recycle(std::move(level.listing));
            levels.pop_back();
            if (!levels.empty()) path.resize(levels.back().pathLength);
            continue;
        }
        const size_t index = level.next++;
        const LISTEDENTRY& entry = level.listing->entries[index];
        if (!IsEnteredFolder(entry)) continue;
        path.append(level.listing->NameOf(entry), entry.nameLength);
        path.push_back(u'\\');
        const uint64_t serial = level.listing->serial;
        levels.push_back({reader.Take(serial, index, path), 0, path.size()});
        describe(*levels.back().listing);
    }
    return seen;
}

TEST(FolderReadAhead, GivesEveryFolderInWalkOrder) {
    CVirtualTree tree;
    tree.AddFile(u"V:\\S", u"top.txt", 1, kTime);
    tree.AddFile(u"V:\\S\\A\\A1", u"a1.txt", 1, kTime);
    tree.AddFile(u"V:\\S\\A", u"a.txt", 1, kTime);
    tree.AddFolder(u"V:\\S", u"Link", platform::kAttrDirectory | platform::kAttrReparsePoint);
    tree.AddFile(u"V:\\S\\B", u"b.txt", 1, kTime);
    tree.AddFolder(u"V:\\S\\B", u"Empty");
    const std::vector<std::u16string> expected = {
        u"V:\\S\\: top.txt A Link B",
        u"V:\\S\\A\\: A1 a.txt",
        u"V:\\S\\A\\A1\\: a1.txt",
        u"V:\\S\\B\\: b.txt Empty",
        u"V:\\S\\B\\Empty\\:",
    };
    // Raised before the reader starts, cancel stops it at once: the walk reads every listing
    // itself and sees the same.
    for (const uint32_t cancelled : {0u, 1u}) {
        std::atomic<uint32_t> cancel{cancelled};
        {
            CFolderReadAhead reader(u"V:\\S", u"\\", cancel);
            EXPECT_EQ(WalkAll(reader, u"V:\\S\\"), expected) << "cancel " << cancelled;
        }
        if (cancelled) continue;
        // Read ahead, each folder once; the link never.
        for (const char16_t* folder : {u"V:\\S", u"V:\\S\\A", u"V:\\S\\A\\A1", u"V:\\S\\B"})
            EXPECT_EQ(tree.ListingsOf(folder), 1) << platform::ToUtf8(folder);
        EXPECT_EQ(tree.ListingsOf(u"V:\\S\\Link"), 0);
    }
}

// The walk passes over a subtree far bigger than the reader may queue: the reader's listings
// of it are dropped, and the next folder the walk asks for is the right one.
TEST(FolderReadAhead, SkippedSubtreeIsDropped) {
    CVirtualTree tree;
    for (int i = 0; i < 700; ++i) {
        const std::u16string folder = u"V:\\S\\Skipped\\F" + platform::FromUtf8(std::to_string(i));
        tree.AddFile(folder + u"\\Deeper", u"x.txt", 1, kTime);
    }
    tree.AddFile(u"V:\\S\\Wanted", u"w1.txt", 1, kTime);
    tree.AddFile(u"V:\\S\\Wanted", u"w2.txt", 1, kTime);
    std::atomic<uint32_t> cancel{0};
    CFolderReadAhead reader(u"V:\\S", u"\\", cancel);
    std::u16string path = u"V:\\S\\";
    std::unique_ptr<FolderListing> top = reader.Take(0, 0, path);
    ASSERT_EQ(Names(*top), (std::vector<std::u16string>{u"Skipped", u"Wanted"}));
    path += u"Wanted\\";
    std::unique_ptr<FolderListing> wanted = reader.Take(top->serial, 1, path);
    EXPECT_EQ(Names(*wanted), (std::vector<std::u16string>{u"w1.txt", u"w2.txt"}));
    EXPECT_EQ(path, u"V:\\S\\Wanted\\");
}

}  // namespace
