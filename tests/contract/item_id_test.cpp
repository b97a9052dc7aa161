/*
 * Tests item identifier lists: items that each begin with a 16-bit little-endian size cb counting
 * itself, followed by a two-byte zero terminator. Item and List build such bytes, AsId
 * reinterprets them in place, and Held copies a CItemId's list out for comparison. The free
 * functions measure, compare and validate lists. CItemId holds one list, walks it with Next, grows
 * it through the task allocator, and hands ownership on with Attach, Detach and Free.
 * FailingRealloc swaps in an allocator whose realloc fails, to show that failed growth leaves the
 * list unchanged.
 */
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contract/item_id.h"
#include "platform/process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One item of cb bytes: the size field, then payload bytes fill, fill+1, ...
Bytes Item(uint16_t cb, uint8_t fill = 0xA0) {
    // cb is stored little-endian, and the byte at offset i holds fill + i. Items of different size
    // or fill therefore differ in their bytes.
    Bytes b(cb);
    b[0] = uint8_t(cb);
    b[1] = uint8_t(cb >> 8);
    for (size_t i = 2; i < cb; ++i) b[i] = uint8_t(fill + i);
    return b;
}

Bytes List(std::initializer_list<Bytes> items) {
    Bytes out;
    for (const Bytes& i : items) out.insert(out.end(), i.begin(), i.end());
    // The two zero bytes end the list, so List({}) is a bare two-byte terminator.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// This is not a copy: the pointer is valid only while the vector lives unchanged.
const DCITEMID* AsId(const Bytes& b) { return reinterpret_cast<const DCITEMID*>(b.data()); }

// A task-allocated copy, as lists cross the contract.
DCITEMID* TaskCopy(const Bytes& b) {
    // Taken from the task allocator, so a CItemId or platform::TaskFree can release it.
    void* p = platform::TaskAlloc(b.size());
    std::memcpy(p, b.data(), b.size());
    return static_cast<DCITEMID*>(p);
}

Bytes Held(const CItemId& id) {
    // Copies exactly the measured list, terminator included, so spare bytes in the held block
    // never reach the comparison.
    const uint32_t n = GetItemIdListSize(id.Get());
    const auto* p = reinterpret_cast<const uint8_t*>(id.Get());
    return Bytes(p, p + n);
}

// Owns a CItemId's list for the length of a test.
struct OwnedId : CItemId {
    // A plain CItemId frees nothing when destroyed, as CItemIdOwnership shows, so this holder
    // frees its list to avoid a leak.
    ~OwnedId() override { Free(); }
};

TEST(ItemIdList, SizeIsSumOfItemsPlusTerminator) {
    struct Case {
        const char* what;
        Bytes list;
        uint32_t size;
    };
    // A size adds every cb and the 2-byte terminator, for example 3 + 24 + 11 + 2 = 40. An item
    // whose cb is below 2 makes the whole result 0.
    const Case cases[] = {
        {"terminator only", List({}), 2},
        {"one item", List({Item(7)}), 9},
        {"three items", List({Item(3), Item(24), Item(11)}), 40},
        {"bytes after the terminator do not count", [] {
             Bytes b = List({Item(4)});
             b.insert(b.end(), {9, 9, 9});
             return b;
         }(), 6},
        {"item whose cb cannot hold itself", List({Item(5), {1, 0}}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetItemIdListSize(AsId(c.list)), c.size) << c.what;
    }
    // A null list measures 0, not the 2 of a bare terminator.
    EXPECT_EQ(GetItemIdListSize(nullptr), 0u);
}

TEST(ItemIdList, EqualityComparesBytesUpToTheTerminator) {
    const Bytes terminator = List({});
    const Bytes twoItems = List({Item(5), Item(7)});
    Bytes twoItemsTail = twoItems;
    twoItemsTail.insert(twoItemsTail.end(), {1, 2, 3});
    Bytes changedLastByte = twoItems;
    // The second item covers bytes 5 to 11, so byte 11 is its last payload byte.
    changedLastByte[11] ^= 1;  // inside the second item
    // The same items in the other order give the same 14 bytes in total, so the list size alone
    // cannot tell them apart.
    const Bytes otherSplit = List({Item(7), Item(5)});

    struct Case {
        const char* what;
        const Bytes* a;
        const Bytes* b;
        bool equal;
    };
    const Case cases[] = {
        {"two bare terminators", &terminator, &terminator, true},
        {"same items", &twoItems, &twoItems, true},
        {"tail after the terminator ignored", &twoItems, &twoItemsTail, true},
        {"one byte differs", &twoItems, &changedLastByte, false},
        {"same total size, other items", &twoItems, &otherSplit, false},
        {"different sizes", &terminator, &twoItems, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEqualItemIdList(AsId(*c.a), AsId(*c.b)), c.equal) << c.what;
        EXPECT_EQ(IsEqualItemIdList(AsId(*c.b), AsId(*c.a)), c.equal) << c.what << " (swapped)";
    }
    // A null on either side compares unequal, even null against null.
    EXPECT_FALSE(IsEqualItemIdList(nullptr, nullptr));
    EXPECT_FALSE(IsEqualItemIdList(AsId(terminator), nullptr));
    EXPECT_FALSE(IsEqualItemIdList(nullptr, AsId(terminator)));
}

TEST(ItemIdList, SingleItemEqualityLooksOnlyAtTheFirstCbBytes) {
    // The same first item followed by different items: equal as items, not as lists.
    const Bytes a = List({Item(6, 0x10), Item(4, 0x20)});
    const Bytes b = List({Item(6, 0x10), Item(8, 0x30)});
    // IsEqualItemId compares only the first item's cb bytes, so the differing second items do not
    // matter.
    EXPECT_TRUE(IsEqualItemId(AsId(a), AsId(b)));
    EXPECT_FALSE(IsEqualItemIdList(AsId(a), AsId(b)));

    const Bytes otherPayload = List({Item(6, 0x11)});
    const Bytes otherSize = List({Item(7, 0x10)});
    EXPECT_FALSE(IsEqualItemId(AsId(a), AsId(otherPayload)));
    EXPECT_FALSE(IsEqualItemId(AsId(a), AsId(otherSize)));
    EXPECT_FALSE(IsEqualItemId(AsId(a), nullptr));
    EXPECT_FALSE(IsEqualItemId(nullptr, nullptr));
}

TEST(ItemIdList, ValidationKeepsEveryReadInsideTheBytesGiven) {
    const Bytes good = List({Item(5), Item(9)});
    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
        uint32_t size;
    };
    // The good list is 5 + 9 + 2 = 16 bytes, and a valid list reports that size even with a
    // trailing byte. In "item runs past the end", the second item starts at 5 with cb 9 and needs
    // 14 bytes, but only 10 are given.
    const Case cases[] = {
        {"well formed", good, true, 16},
        {"well formed with a tail", [&] {
             Bytes b = good;
             b.push_back(7);
             return b;
         }(), true, 16},
        {"bare terminator", List({}), true, 2},
        {"terminator cut off", Bytes(good.begin(), good.end() - 1), false, 0},
        {"no terminator at all", Bytes(good.begin(), good.end() - 2), false, 0},
        {"item runs past the end", Bytes(good.begin(), good.begin() + 10), false, 0},
        {"item of size 1", Bytes{1, 0, 0, 0}, false, 0},
        {"one byte", Bytes{0}, false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        // Validate a heap copy of exactly the bytes, so that a read past them is caught by
        // the address sanitizer.
        std::vector<uint8_t> exact(c.bytes);
        // Requests capacity equal to size, so the allocation ends where the bytes do.
        exact.shrink_to_fit();
        EXPECT_EQ(IsValidItemIdList(exact.data(), exact.size(), &size), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(size, c.size) << c.what;
        }
    }
    // A null buffer is invalid whatever length is claimed.
    EXPECT_FALSE(IsValidItemIdList(nullptr, 10));
}

TEST(CItemIdWalk, NextVisitsEachItemThenStaysAtTheEnd) {
    const Bytes list = List({Item(4, 1), Item(10, 2), Item(6, 3)});
    CItemId walker;
    // A walker with no list returns null from Next.
    EXPECT_EQ(walker.Next(), nullptr) << "no list held";

    walker.Attach(const_cast<DCITEMID*>(AsId(list)));
    const uint8_t* base = list.data();
    EXPECT_EQ(reinterpret_cast<uint8_t*>(walker.Next()), base);
    // Next returns the current item and steps past it by its cb: offset 0, then 4, then 4 + 10 =
    // 14.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(walker.Next()), base + 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(walker.Next()), base + 14);
    EXPECT_EQ(walker.Next(), nullptr);
    // At the terminator, Next keeps returning null instead of stepping further.
    EXPECT_EQ(walker.Next(), nullptr) << "stays at the terminator";

    // Attaching again starts a new walk.
    walker.Attach(const_cast<DCITEMID*>(AsId(list)));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(walker.Next()), base);
    // Detach returns the pointer that Attach was given and empties the holder.
    EXPECT_EQ(walker.Detach(), AsId(list)) << "an attached list is handed back untouched";
    EXPECT_EQ(walker.Get(), nullptr);
    EXPECT_EQ(walker.Next(), nullptr);
}

TEST(CItemIdWalk, BareTerminatorHasNoItems) {
    const Bytes list = List({});
    CItemId walker;
    walker.Attach(const_cast<DCITEMID*>(AsId(list)));
    EXPECT_EQ(walker.Next(), nullptr);
    walker.Detach();
}

TEST(CItemIdBuild, AppendPrependAndAppendListLayItemsOutInOrder) {
    const Bytes a = Item(5, 0x10), b = Item(8, 0x20), c = Item(3, 0x30), d = Item(6, 0x40);
    OwnedId id;
    // Append on an empty holder creates the list: the item followed by a terminator.
    ASSERT_TRUE(id.Append(AsId(a))) << "an empty holder starts a list";
    EXPECT_EQ(Held(id), List({a}));
    ASSERT_TRUE(id.Append(AsId(b)));
    ASSERT_TRUE(id.Prepend(AsId(c)));
    EXPECT_EQ(Held(id), List({c, a, b}));

    const Bytes other = List({d, a});
    ASSERT_TRUE(id.AppendList(AsId(other)));
    // AppendList adds the other list's items and keeps a single terminator at the end.
    EXPECT_EQ(Held(id), List({c, a, b, d, a})) << "one terminator at the end";

    // Only the first cb bytes of an item are taken, even when it sits inside a longer list.
    const Bytes longer = List({d, b});
    // Prepend copies only d, the first item of longer, not the whole list.
    ASSERT_TRUE(id.Prepend(AsId(longer)));
    EXPECT_EQ(Held(id), List({d, c, a, b, d, a}));
}

TEST(CItemIdBuild, AppendListOfABareTerminator) {
    const Bytes terminator = List({});
    OwnedId empty;
    ASSERT_TRUE(empty.AppendList(AsId(terminator)));
    // Even appending nothing leaves an empty holder with a 2-byte list rather than null.
    EXPECT_EQ(GetItemIdListSize(empty.Get()), 2u) << "an empty holder gets a bare terminator";

    OwnedId one;
    const Bytes a = Item(4);
    ASSERT_TRUE(one.Append(AsId(a)));
    ASSERT_TRUE(one.AppendList(AsId(terminator)));
    EXPECT_EQ(Held(one), List({a}));
}

TEST(CItemIdBuild, RefusesNullAndMalformedInputWithoutTouchingTheList) {
    const Bytes a = Item(6);
    const Bytes badItem = {1, 0, 0, 0};
    const Bytes badList = List({a, {1, 0}});
    OwnedId id;
    ASSERT_TRUE(id.Append(AsId(a)));
    const Bytes before = Held(id);
    // Each refusal returns false and leaves the held bytes as they were: null arguments, an item
    // with cb 1, and a list that contains such an item.
    EXPECT_FALSE(id.Append(nullptr));
    EXPECT_FALSE(id.Prepend(nullptr));
    EXPECT_FALSE(id.AppendList(nullptr));
    EXPECT_FALSE(id.Append(AsId(badItem)));
    EXPECT_FALSE(id.Prepend(AsId(badItem)));
    EXPECT_FALSE(id.AppendList(AsId(badList)));
    EXPECT_EQ(Held(id), before);
}

TEST(CItemIdBuild, AppendingItsOwnItemSurvivesTheListMoving) {
    OwnedId id;
    const Bytes a = Item(300, 1), b = Item(200, 2);
    ASSERT_TRUE(id.Append(AsId(a)));
    ASSERT_TRUE(id.Append(AsId(b)));
    // The argument points into the held block, which each growth may move.
    for (int i = 0; i < 20; ++i) {
        const DCITEMID* first = id.Get();
        ASSERT_TRUE(i % 2 ? id.Append(first) : id.Prepend(first)) << i;
    }
    // Even steps prepend and odd steps append the current first item, which stays a throughout.
    // The result is 1 + 10 copies of a before b, then 10 after it, then the terminator.
    Bytes expected;
    for (int i = 0; i < 11; ++i) expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    for (int i = 0; i < 10; ++i) expected.insert(expected.end(), a.begin(), a.end());
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(Held(id), expected);
}

TEST(CItemIdBuild, WalkCursorFollowsTheListWhenItGrows) {
    const Bytes a = Item(4, 1), b = Item(5, 2), c = Item(6, 3);
    OwnedId id;
    ASSERT_TRUE(id.Append(AsId(a)));
    ASSERT_TRUE(id.Append(AsId(b)));
    // Next moves the walk cursor past a to b, and that position must survive the growth below.
    ASSERT_TRUE(IsEqualItemId(id.Next(), AsId(a)));
    ASSERT_TRUE(id.Prepend(AsId(c)));
    ASSERT_TRUE(id.Append(AsId(c)));
    // Prepending c shifts b within the block, yet the walk resumes at b and then reaches the
    // appended c.
    const DCITEMID* next = id.Next();
    EXPECT_TRUE(IsEqualItemId(next, AsId(b))) << "the walk goes on after the item it was at";
    EXPECT_TRUE(IsEqualItemId(id.Next(), AsId(c)));
    EXPECT_EQ(id.Next(), nullptr);
}

TEST(CItemIdOwnership, DetachHandsOverAndFreeReleases) {
    CItemId id;
    const Bytes a = Item(9);
    ASSERT_TRUE(id.Append(AsId(a)));
    DCITEMID* list = id.Detach();
    EXPECT_EQ(id.Get(), nullptr);
    // An item of 9 bytes plus the 2-byte terminator is 11.
    EXPECT_EQ(GetItemIdListSize(list), 11u);

    // A holder that is destroyed frees nothing: the list stays valid with its new owner.
    {
        CItemId other;
        // Attach takes the pointer, but this holder's destruction does not free it.
        other.Attach(list);
    }
    EXPECT_EQ(GetItemIdListSize(list), 11u);

    CItemId owner;
    owner.Attach(list);
    owner.Free();
    EXPECT_EQ(owner.Get(), nullptr);
    owner.Free();  // freeing nothing is harmless
}

TEST(CItemIdOwnership, AttachDropsThePreviousListWithoutFreeingIt) {
    DCITEMID* first = TaskCopy(List({Item(4)}));
    DCITEMID* second = TaskCopy(List({Item(6)}));
    CItemId id;
    id.Attach(first);
    // Attaching second abandons first without freeing it, so the test frees first itself below.
    id.Attach(second);
    EXPECT_EQ(GetItemIdListSize(first), 6u) << "still ours to free";
    id.Free();
    platform::TaskFree(first);
}

// Makes every reallocation fail while it lives.
class FailingRealloc {
public:
    // Starts from the default allocator and replaces only realloc, so plain allocation and freeing
    // still work. The previous allocator comes back on destruction.
    FailingRealloc() {
        platform::TaskAllocator failing = platform::DefaultTaskAllocator();
        failing.realloc = [](void*, std::size_t) -> void* { return nullptr; };
        m_previous = platform::ReplaceTaskAllocator(failing);
    }
    ~FailingRealloc() { platform::ReplaceTaskAllocator(m_previous); }

private:
    platform::TaskAllocator m_previous;
};

TEST(CItemIdBuild, FailedGrowthKeepsTheListIntact) {
    const Bytes a = Item(5, 1), b = Item(7, 2);
    const Bytes other = List({a, b});
    OwnedId id;
    ASSERT_TRUE(id.Append(AsId(a)));
    const Bytes before = Held(id);
    {
        FailingRealloc failing;
        // While growth fails, every mutation returns false and the held list keeps its bytes.
        EXPECT_FALSE(id.Append(AsId(b)));
        EXPECT_FALSE(id.Prepend(AsId(b)));
        EXPECT_FALSE(id.AppendList(AsId(other)));
    }
    EXPECT_EQ(Held(id), before);

    OwnedId empty;
    {
        FailingRealloc failing;
        // Only realloc is made to fail, yet the first Append to an empty holder fails too, so
        // starting a list also goes through realloc. After the failure the holder is still null.
        EXPECT_FALSE(empty.Append(AsId(a)));
    }
    EXPECT_EQ(empty.Get(), nullptr);
}

}  // namespace
