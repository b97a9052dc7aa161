/*
 * Checks that CBlockReadAhead, asked for a block into a buffer and then waited on, hands back a
 * file's bytes unchanged and in order. CTestFile writes seeded pseudo-random bytes to a temporary
 * file and removes it at the end. ReadAll drives the reader with two buffers in turn, keeping one
 * read in flight while the other buffer is copied. The tests cross block sizes, a busy or idle
 * consumer and both the overlapped and one-thread modes. They then cover a Wait with nothing asked
 * and a read past the end.
 */
#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/search/block_read_ahead.h"
#include "platform/file.h"

namespace {

// A file of count pseudo-random bytes, removed afterwards.
class CTestFile {
public:
    // Seeding with count gives the same bytes for the same size. The name is built on the temp
    // folder, with its slashes turned into backslashes and no trailing one, and ends in a rolling
    // letter and a random one.
    explicit CTestFile(size_t count) : bytes(count) {
        std::mt19937 rng(count);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        static std::atomic<unsigned> counter{0};
        std::u16string path = std::filesystem::temp_directory_path().u16string();
        for (char16_t& c : path)
            c = c == u'/' ? u'\\' : c;
        while (!path.empty() && path.back() == u'\\')
            path.pop_back();
        m_path = path + u"\\vornic-read-ahead-" + std::u16string(1, u'a' + counter++ % 26) +
                 std::u16string(1, u'a' + char16_t(std::random_device{}() % 26));
        platform::File file(platform::OpenFile(m_path.c_str(), platform::kAccessWrite, 0,
                                               platform::Disposition::CreateAlways));
        EXPECT_TRUE(file.IsValid());
        EXPECT_TRUE(platform::WriteExact(file.Get(), bytes.data(), uint32_t(bytes.size())));
    }
    ~CTestFile() { platform::DeleteFile(m_path.c_str()); }
    platform::FileHandle Open() {
        return platform::OpenFile(m_path.c_str(), platform::kAccessRead, platform::kShareRead,
                                  platform::Disposition::OpenExisting);
    }
    std::vector<uint8_t> bytes;

private:
    std::u16string m_path;
};

// Reads the whole file in blocks through two buffers taken in turn, as the snapshot does,
// with work between the reads of every other block or none.
std::vector<uint8_t> ReadAll(platform::FileHandle file, size_t size, uint32_t block, bool busy,
                             bool overlap) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(block), std::vector<uint8_t>(block)};
    CBlockReadAhead reader(file, overlap);
    uint32_t asked = uint32_t(std::min<size_t>(block, size));
    reader.Ask(buffers[0].data(), asked);
    // With size 10 and block 4, the reads asked are 4, 4, then 2; after the last block asked is 0
    // and nothing more is asked. The next block is asked before the copy, so it is read while this
    // one is used.
    for (size_t done = 0, current = 0; done < size; current ^= 1) {
        const uint32_t n = asked;
        // A failed Wait stops the loop, and the short result then fails the comparison with the
        // file's bytes.
        if (!reader.Wait())
            break;
        asked = uint32_t(std::min<size_t>(block, size - done - n));
        if (asked != 0)
            reader.Ask(buffers[current ^ 1].data(), asked);
        if (busy && current == 0) {
            volatile uint32_t sum = 0;
            for (uint32_t k = 0; k < 20000; ++k)
                sum = sum + k;
        }
        out.insert(out.end(), buffers[current].begin(), buffers[current].begin() + n);
        done += n;
    }
    return out;
}

TEST(BlockReadAhead, GivesTheFileInOrder) {
    // 197609 bytes is no multiple of any block size tried, so the last read is short; the 1 MiB
    // block reads the whole file at once.
    CTestFile file(3 * 65536 + 1001);
    for (uint32_t block : {4096u, 65536u, 1u << 20}) {
        for (bool busy : {false, true}) {
            for (bool overlap : {true, false}) {
                platform::File handle(file.Open());
                ASSERT_TRUE(handle.IsValid());
                EXPECT_TRUE(ReadAll(handle.Get(), file.bytes.size(), block, busy, overlap) ==
                            file.bytes)
                    << block << (busy ? " busy" : "") << (overlap ? "" : " on one thread");
            }
        }
    }
}

TEST(BlockReadAhead, ShortReadAndNothingAsked) {
    CTestFile file(10000);
    platform::File handle(file.Open());
    ASSERT_TRUE(handle.IsValid());
    CBlockReadAhead reader(handle.Get(), true);
    EXPECT_FALSE(reader.Wait());  // nothing asked
    std::vector<uint8_t> buffer(20000);
    reader.Ask(buffer.data(), 8000);
    EXPECT_TRUE(reader.Wait());
    EXPECT_EQ(std::memcmp(buffer.data(), file.bytes.data(), 8000), 0);
    // Reads go on from where the last one ended, so only 2000 bytes remain; a read shorter than
    // asked makes Wait fail.
    reader.Ask(buffer.data(), 8000);  // past the end of the file
    EXPECT_FALSE(reader.Wait());
    reader.Ask(buffer.data(), 100);  // left in flight: the reader ends it before it goes
}

}  // namespace
