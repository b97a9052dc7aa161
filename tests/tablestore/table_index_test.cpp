// The in-memory index against a plain vector doing the same insertions and erasures.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/tablestore/table_column.h"
#include "module/tablestore/table_index.h"

using namespace tablestore;

namespace {

struct Entry {
    uint32_t offset;
    uint32_t value;
};

IndexKey NumberKey(uint32_t value) {
    IndexKey key;
    key.number = value;
    return key;
}

// Every position gives the model's offset, walking forwards, backwards and jumping about, so
// that look-ups meet the remembered block, its neighbour and far-away blocks.
void ExpectSame(const CTableIndex& index, const std::vector<Entry>& model, std::mt19937& random,
                int round) {
    ASSERT_EQ(index.Size(), model.size()) << "round " << round;
    for (uint32_t p = 0; p < model.size(); ++p)
        ASSERT_EQ(index.OffsetAt(p), model[p].offset) << "round " << round << " position " << p;
    for (uint32_t p = uint32_t(model.size()); p-- > 0;)
        ASSERT_EQ(index.OffsetAt(p), model[p].offset) << "round " << round << " position " << p;
    for (int i = 0; i < 2000 && !model.empty(); ++i) {
        const uint32_t p = random() % model.size();
        ASSERT_EQ(index.OffsetAt(p), model[p].offset) << "round " << round << " position " << p;
        ASSERT_EQ(index.KeyAt(p).number, model[p].value) << "round " << round << " position " << p;
    }
}

TEST(TableIndex, PositionsFollowInsertionsAndErasuresAcrossManyBlocks) {
    // Integer entries take 8 bytes, so 1,024 fill a block: tens of blocks come and go.
    CTableIndex index(kColumnInteger);
    std::vector<Entry> model;
    std::mt19937 random(7);
    uint32_t nextOffset = 100;
    for (int round = 0; round < 6; ++round) {
        // Grow by inserts in key order (bounds looked up first, as the table does), then by
        // inserts at arbitrary positions and at the end.
        for (int i = 0; i < 12000; ++i) {
            const uint32_t value = random() % 500;
            uint32_t at;
            if (i % 3 == 0) {
                at = uint32_t(random() % (model.size() + 1));
            } else {
                at = index.UpperBound(NumberKey(value));
                const auto expected = std::upper_bound(
                    model.begin(), model.end(), value,
                    [](uint32_t v, const Entry& e) { return v < e.value; });
                if (index.Ordered())
                    ASSERT_EQ(at, uint32_t(expected - model.begin())) << "round " << round;
                else
                    at = uint32_t(random() % (model.size() + 1));
            }
            index.Insert(at, nextOffset, NumberKey(value));
            model.insert(model.begin() + at, {nextOffset, value});
            nextOffset += 4;
        }
        ExpectSame(index, model, random, round);
        // Shrink: single erasures scattered about, then whole runs, which empties blocks.
        for (int i = 0; i < 5000 && !model.empty(); ++i) {
            const uint32_t at = uint32_t(random() % model.size());
            index.Erase(at);
            model.erase(model.begin() + at);
        }
        const uint32_t from = uint32_t(random() % (model.size() / 2 + 1));
        for (int i = 0; i < 3000 && from < model.size(); ++i) {
            index.Erase(from);
            model.erase(model.begin() + from);
        }
        ExpectSame(index, model, random, round);
    }
    while (!model.empty()) {
        index.Erase(uint32_t(model.size() - 1));
        model.pop_back();
    }
    EXPECT_EQ(index.Size(), 0u);
}

TEST(TableIndex, BoundsOfNarrowTextsAtTheEdgesOfWhatAnEntryHolds) {
    // Keys of 0 to 20 units drawn from three letters, so that many share prefixes of every
    // length, compared against the plain order of the folded texts.
    CTableIndex index(kColumnText);
    std::vector<std::u16string> model;
    std::mt19937 random(11);
    const auto keyOf = [](const std::u16string& text) {
        IndexKey key;
        key.text = text.data();
        key.length = uint32_t(text.size());
        return key;
    };
    std::vector<std::u16string> texts;
    for (int i = 0; i < 6000; ++i) {
        std::u16string text(1 + random() % 20, u'a');
        for (char16_t& c : text) c = char16_t(u'a' + random() % 3);
        if (random() % 4 == 0) text[random() % text.size()] = u'\u00E9';
        if (random() % 8 == 0) text[random() % text.size()] = u'\u0416';  // two-byte units
        texts.push_back(text);
    }
    for (const std::u16string& text : texts) {
        const uint32_t at = index.UpperBound(keyOf(text));
        const auto expected = std::upper_bound(model.begin(), model.end(), text);
        ASSERT_EQ(at, uint32_t(expected - model.begin())) << std::string(text.begin(), text.end());
        index.Insert(at, uint32_t(model.size()), keyOf(text));
        model.insert(expected, text);
    }
    ASSERT_TRUE(index.Ordered());
    for (int i = 0; i < 3000; ++i) {
        std::u16string probe = texts[random() % texts.size()];
        probe.resize(random() % (probe.size() + 2), u'b');
        const auto lower = std::lower_bound(model.begin(), model.end(), probe);
        const auto upper = std::upper_bound(model.begin(), model.end(), probe);
        ASSERT_EQ(index.LowerBound(keyOf(probe)), uint32_t(lower - model.begin()))
            << std::string(probe.begin(), probe.end());
        ASSERT_EQ(index.UpperBound(keyOf(probe)), uint32_t(upper - model.begin()))
            << std::string(probe.begin(), probe.end());
    }
}

}  // namespace
