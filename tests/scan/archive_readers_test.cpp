// The ZIP, RAR and LHA readers over archives built in memory: what each accepts, where its
// list ends, and that damage keeps the entries read before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "module/scan/archive_cataloger.h"
#include "platform/text.h"

namespace {

// Sorts a cataloger's entries by kind so tests can compare plain string lists.
struct Outcome {
    bool opened = false;
    ArchiveStatus status = ArchiveStatus::NotThisFormat;
    std::vector<std::string> files;  // stored entries (kind 0), in archive order
    // Parallel to files: the size of each stored entry, in the same order.
    std::vector<uint64_t> sizes;
    std::vector<std::string> folders;  // folder entries (kind 1), in list order
};

// Opens through a memory source and copies what the cataloger kept. The status is read whether or
// not the open succeeded.
Outcome Open(const Bytes& bytes, uint32_t kind) {
    CMemoryArchiveSource source(bytes.data(), bytes.size());
    CArchiveCataloger c;
    Outcome o;
    o.opened = c.OpenSource(source, kind);
    o.status = c.Status();
    for (const CArchiveItem& item : c.Entries()) {
        if (item.kind != 0) {
            o.folders.push_back(platform::ToUtf8(item.path));
            continue;
        }
        o.files.push_back(platform::ToUtf8(item.path));
        o.sizes.push_back(item.size);
    }
    return o;
}

using Names = std::vector<std::string>;

// Used only in failure messages. "?" covers any value outside the four named.
const char* StatusName(ArchiveStatus s) {
    switch (s) {
        case ArchiveStatus::Listed: return "Listed";
        case ArchiveStatus::NotThisFormat: return "NotThisFormat";
        case ArchiveStatus::Damaged: return "Damaged";
        case ArchiveStatus::ReadFailed: return "ReadFailed";
    }
    return "?";
}

// Fails reads from the given one on, to tell an I/O failure from damage.
class FailingSource : public IArchiveSource {
public:
    // The first goodReads calls pass through to the memory source. m_left drops on every call, so
    // each later read returns false with done set to 0.
    FailingSource(const Bytes& bytes, int goodReads) : m_inner(bytes.data(), bytes.size()),
                                                       m_left(goodReads) {}
    // The size is never refused, so every failure comes from ReadAt.
    bool GetSize(uint64_t* size) override { return m_inner.GetSize(size); }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t n, uint32_t* done) override {
        *done = 0;
        if (m_left-- <= 0) return false;
        return m_inner.ReadAt(offset, buffer, n, done);
    }

private:
    CMemoryArchiveSource m_inner;
    int m_left;
};

}  // namespace

// ---- ZIP

TEST(ZipReader, EndRecordIsFoundWithAndWithoutComment) {
    const std::vector<ZipEntry> entries = {{"a/b/c.txt", 5}, {"d.txt", 6}};
    // Tries an empty comment, a 10-byte comment and 65535 bytes, the longest the length field
    // holds. The search for the end record must reach back past the whole comment.
    for (const std::string& comment : {std::string(), std::string("ten bytes!"),
                                       std::string(65535, 'c')}) {
        ZipLayout layout;
        layout.comment = comment;
        const Outcome o = Open(MakeZip(entries, layout), ARCHIVE_ZIP);
        EXPECT_TRUE(o.opened) << comment.size();
        // Slashes in stored names come back as backslashes.
        EXPECT_EQ(o.files, (Names{"a\\b\\c.txt", "d.txt"})) << comment.size();
        EXPECT_EQ(o.sizes, (std::vector<uint64_t>{5, 6}));
    }
}

TEST(ZipReader, CommentHoldingAFakeEndRecordDoesNotHideTheRealOne) {
    // The comment ends in 22 bytes that look like an end record with a comment.
    Bytes fake;
    // The fake is a signature, 16 zero bytes and then a comment length of 5. It sits at the very
    // end of the file, so its 5 bytes would lie past the end, while the real record 22 bytes
    // earlier claims exactly these 22.
    Put32(fake, 0x06054B50);
    fake.resize(20, 0);
    Put16(fake, 5);
    ZipLayout layout;
    layout.comment.assign(fake.begin(), fake.end());
    const Outcome o = Open(MakeZip({{"x", 1}}, layout), ARCHIVE_ZIP);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.files, Names{"x"});
}

TEST(ZipReader, RefusesWhatIsNotAUsableArchive) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    ZipLayout spanned;
    spanned.disk = 1;
    ZipLayout commentPastEnd;
    commentPastEnd.comment = "short";
    commentPastEnd.commentLength = 40;
    ZipLayout offsetPastEnd;
    // This offset is far past the few hundred bytes the archive holds.
    offsetPastEnd.directoryOffset = 0x7FFFFFF0;
    ZipLayout offsetAtEnd;
    // The text at offset 0 begins with a local header signature, not a central-directory one.
    offsetAtEnd.directoryOffset = 0;  // points at the stand-in local data, not a header
    const std::string text = "This is a plain text file, not an archive at all.\n";
    const Case cases[] = {
        {"empty file", {}},
        {"shorter than an end record", Bytes(21, 0)},
        {"text file", Bytes(text.begin(), text.end())},
        {"spanned archive", MakeZip({{"a", 1}}, spanned)},
        {"comment running past the end", MakeZip({{"a", 1}}, commentPastEnd)},
        {"directory offset beyond the file", MakeZip({{"a", 1}}, offsetPastEnd)},
        {"directory offset at no header", MakeZip({{"a", 1}}, offsetAtEnd)},
        {"no entries", MakeZip({})},
    };
    for (const Case& k : cases) {
        const Outcome o = Open(k.bytes, ARCHIVE_ZIP);
        EXPECT_FALSE(o.opened) << k.what;
        EXPECT_EQ(o.status, ArchiveStatus::NotThisFormat) << k.what << ": " << StatusName(o.status);
    }
}

TEST(ZipReader, AnArchiveOfFolderEntriesOnlyListsThem) {
    // Both slash forms end a folder entry, and trailing separators are dropped from the paths
    // listed.
    const Outcome o = Open(MakeZip({{"docs/", 0}, {"docs\\old\\", 0}}), ARCHIVE_ZIP);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.status, ArchiveStatus::Listed);
    EXPECT_TRUE(o.files.empty());
    EXPECT_EQ(o.folders, (Names{"docs", "docs\\old"}));
    // A name that is nothing but separators names no folder: nothing to list.
    EXPECT_FALSE(Open(MakeZip({{"/", 0}, {"\\\\", 0}}), ARCHIVE_ZIP).opened);
}

TEST(ZipReader, HeaderRunningPastTheDirectoryEndsTheListAsDamaged) {
    Bytes zip = MakeZip({{"first", 1}, {"second", 2}});
    // Give the second header a name length that runs into and past the end record.
    const size_t second = zip.size() - 22 - (46 + 6);
    ASSERT_EQ(zip[second], 0x50);
    // The name length sits at offset 28 of the header. Setting it to 255 reaches far past the 6
    // name bytes and the 22 end-record bytes after them.
    zip[second + 28] = 0xFF;
    zip[second + 29] = 0x00;
    const Outcome o = Open(zip, ARCHIVE_ZIP);
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.status, ArchiveStatus::Damaged);
    EXPECT_EQ(o.files, Names{"first"});
}

TEST(ZipReader, CountPromisingMoreThanTheBytesHoldOnlyBoundsNothing) {
    ZipLayout layout;
    // Both count fields say 65535 while the directory holds two headers, so the list has to end
    // with the directory's bytes.
    layout.totalEntries = 0xFFFF;
    const Outcome o = Open(MakeZip({{"a", 1}, {"b", 2}}, layout), ARCHIVE_ZIP);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.files, (Names{"a", "b"}));
}

TEST(ZipReader, SizeFromZip64ExtraFieldOnlyWhenTheFieldIsSaturated) {
    // An extra field with 5 bytes of data that the reader must step over, using its size, to reach
    // the ZIP64 field.
    Bytes otherFirst;  // an unrelated extra field before the ZIP64 one
    Put16(otherFirst, 0x5455);
    Put16(otherFirst, 5);
    otherFirst.insert(otherFirst.end(), {1, 2, 3, 4, 5});
    Bytes both = otherFirst;
    const Bytes z64 = Zip64Extra(0x123456789ull);
    both.insert(both.end(), z64.begin(), z64.end());
    Bytes truncated = Zip64Extra(0x123456789ull);
    // Keeps the header ID, the claimed size of 16 and only 6 bytes of data.
    truncated.resize(10);  // field claims 16 bytes, holds 6
    const Outcome o = Open(MakeZip({{"saturated", 0xFFFFFFFF, kDosStamp, both},
                                    {"plain", 77, kDosStamp, Zip64Extra(0x999999999ull)},
                                    {"cut", 0xFFFFFFFF, kDosStamp, truncated}}),
                           ARCHIVE_ZIP);
    ASSERT_TRUE(o.opened);
    // saturated takes 0x123456789 from the second extra field. plain keeps 77 because its 32-bit
    // size is not 0xFFFFFFFF. cut keeps 0xFFFFFFFF because the 16 bytes it claims are not there.
    EXPECT_EQ(o.sizes, (std::vector<uint64_t>{0x123456789ull, 77, 0xFFFFFFFFull}));
}

// An end record whose fields are saturated hands over to the ZIP64 end record before it.
TEST(ZipReader, Zip64EndRecordLocatesTheDirectory) {
    Bytes zip = MakeZip({{"far/away.bin", 0xFFFFFFFF, kDosStamp, Zip64Extra(6ull << 30)}});
    // With no comment the end record is the last 22 bytes. The directory size is at offset 12 of
    // it and the directory offset at 16.
    const size_t end = zip.size() - 22;
    const uint32_t directory = Le32(zip.data() + end + 16);
    const uint32_t directorySize = Le32(zip.data() + end + 12);
    // Drops the end record, so record is the offset where the ZIP64 end record begins.
    zip.resize(end);
    const uint64_t record = zip.size();
    // The ZIP64 end record is 56 bytes, and 44 counts the bytes after its first 12. Then come two
    // versions, two disk numbers, two entry counts, the directory size and the directory offset.
    Put32(zip, 0x06064B50);
    Put64(zip, 44);
    Put16(zip, 45);
    Put16(zip, 45);
    Put32(zip, 0);
    Put32(zip, 0);
    Put64(zip, 1);
    Put64(zip, 1);
    Put64(zip, directorySize);
    Put64(zip, directory);
    // The 20-byte locator holds a signature, a disk number, the ZIP64 record's offset and a disk
    // count of 1.
    Put32(zip, 0x07064B50);
    Put32(zip, 0);
    Put64(zip, record);
    Put32(zip, 1);
    // An end record with every count, size and offset saturated, so the reader has to use the
    // locator.
    Put32(zip, 0x06054B50);
    Put16(zip, 0xFFFF);
    Put16(zip, 0xFFFF);
    Put16(zip, 0xFFFF);
    Put16(zip, 0xFFFF);
    Put32(zip, 0xFFFFFFFF);
    Put32(zip, 0xFFFFFFFF);
    Put16(zip, 0);
    const Outcome o = Open(zip, ARCHIVE_ZIP);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.files, Names{"far\\away.bin"});
    EXPECT_EQ(o.sizes, std::vector<uint64_t>{6ull << 30});

    // A locator pointing past itself is refused, not followed.
    Bytes bad = zip;
    // The locator begins 22 + 20 bytes before the end, and its 64-bit offset starts at locator +
    // 8.
    const size_t locator = bad.size() - 22 - 20;
    bad[locator + 8] = 0xF0;
    EXPECT_EQ(Open(bad, ARCHIVE_ZIP).status, ArchiveStatus::NotThisFormat);
}

TEST(ZipReader, ReadFailureIsToldApartFromDamage) {
    const Bytes zip = MakeZip({{"a", 1}, {"b", 2}});
    // With 0 to 5 good reads, whichever read fails must give ReadFailed, never Damaged or
    // NotThisFormat, so opening this archive takes at least six reads.
    for (int good = 0; good < 6; ++good) {
        FailingSource source(zip, good);
        CArchiveCataloger c;
        EXPECT_FALSE(c.OpenSource(source, ARCHIVE_ZIP)) << good;
        EXPECT_EQ(c.Status(), ArchiveStatus::ReadFailed) << good << ": " << StatusName(c.Status());
    }
}

// ---- RAR

TEST(RarReader, FolderHeadersListTheirFolderOnce) {
    // With flags 0x80E0 the reader lists a header as a folder. The other two headers use the
    // default flags.
    const Outcome o = Open(MakeRar({{"docs", 0, 0, 0x80E0},
                                    {"docs\\a.txt", 12, 5},
                                    {"b.bin", 300, 10}}),
                           ARCHIVE_RAR);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.status, ArchiveStatus::Listed);
    EXPECT_EQ(o.files, (Names{"docs\\a.txt", "b.bin"}));
    // The sizes listed are the unpacked ones, 12 and 300, not the packed 5 and 10.
    EXPECT_EQ(o.sizes, (std::vector<uint64_t>{12, 300}));
    EXPECT_EQ(o.folders, Names{"docs"});

    const Outcome empty = Open(MakeRar({{"e", 0, 0, 0x80E0}, {"e\\f", 0, 0, 0x80E0}}), ARCHIVE_RAR);
    EXPECT_TRUE(empty.opened);
    EXPECT_TRUE(empty.files.empty());
    EXPECT_EQ(empty.folders, (Names{"e", "e\\f"}));
}

TEST(RarReader, LargeFileFlagCarriesHighSizesBeforeTheName) {
    const uint64_t fiveGiB = 5ull << 30;
    // The packed size of 5 GiB + 7 runs past these few bytes: the list ends there normally.
    const Outcome big = Open(MakeRar({{"first.txt", 1, 1}, {"huge.iso", fiveGiB, fiveGiB + 7,
                                                            0x8100}}),
                             ARCHIVE_RAR);
    EXPECT_TRUE(big.opened);
    EXPECT_EQ(big.files, (Names{"first.txt", "huge.iso"}));
    EXPECT_EQ(big.sizes, (std::vector<uint64_t>{1, fiveGiB}));

    // With a small packed size the header after it is found where it really is.
    const Outcome next = Open(MakeRar({{"wide", 0x100000005ull, 9, 0x8100}, {"after", 4, 2}}),
                              ARCHIVE_RAR);
    EXPECT_EQ(next.files, (Names{"wide", "after"}));
    EXPECT_EQ(next.sizes, (std::vector<uint64_t>{0x100000005ull, 4}));
    EXPECT_EQ(next.status, ArchiveStatus::Listed);
}

TEST(RarReader, LongBlocksAreSkippedByHeaderAndDataSize) {
    Bytes rar = RarMarker();
    const Bytes header = RarArchiveHeader();
    rar.insert(rar.end(), header.begin(), header.end());
    AppendRarFile(rar, {"one", 1, 2});
    // A recovery-record style block with 9 bytes of data behind a 15-byte header.
    Put16(rar, 0);
    rar.push_back(0x78);
    Put16(rar, 0x8000);
    // The header size is 15: 7 common bytes, the 4-byte data size and 4 more bytes.
    Put16(rar, 15);
    Put32(rar, 9);
    // Writes the remaining 4 header bytes and then 9 data bytes, so "two" begins 15 + 9 = 24 bytes
    // after this block's start.
    rar.insert(rar.end(), 4 + 9, 0xEE);
    AppendRarFile(rar, {"two", 2, 2});
    const Outcome o = Open(rar, ARCHIVE_RAR);
    EXPECT_EQ(o.files, (Names{"one", "two"}));
    EXPECT_EQ(o.status, ArchiveStatus::Listed);
}

TEST(RarReader, MalformedHeadersEndTheListKeepingWhatCameBefore) {
    struct Case {
        const char* what;
        RarFile bad;
    };
    // 3 is below the 7 common bytes, and 20 is below 7 + 25 = 32. "bad-name" needs 32 + 8 = 40 but
    // claims 34. An empty name with the large flag needs 7 + 25 + 8 = 40 but claims 35.
    const Case cases[] = {
        {"header size below 7", {"bad", 1, 0, 0x8000, kDosStamp, 3}},
        {"file header below 32", {"bad", 1, 0, 0x8000, kDosStamp, 20}},
        {"name longer than its header", {"bad-name", 1, 0, 0x8000, kDosStamp, 34}},
        {"large flag without room for high sizes", {"", 1, 0, 0x8100, kDosStamp, 35}},
    };
    for (const Case& k : cases) {
        Bytes rar = MakeRar({{"good", 1, 1}});
        // Drops the 7-byte end block so the next headers follow "good".
        rar.resize(rar.size() - 7);  // drop the end block
        AppendRarFile(rar, k.bad);
        AppendRarFile(rar, {"unreached", 1, 1});
        const Outcome o = Open(rar, ARCHIVE_RAR);
        EXPECT_TRUE(o.opened) << k.what;
        EXPECT_EQ(o.status, ArchiveStatus::Damaged) << k.what << ": " << StatusName(o.status);
        EXPECT_EQ(o.files, Names{"good"}) << k.what;
    }
}

TEST(RarReader, RefusesOtherFormatsAndEncryptedHeaders) {
    const Bytes rar5 = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00, 0x33, 0x92, 0xB5, 0xE5};
    Bytes noArchiveHeader = RarMarker();
    AppendRarFile(noArchiveHeader, {"a", 1, 1});
    Bytes encrypted = RarMarker();
    // The archive header carries flag 0x0080. The file header after it is the same as in any other
    // archive, yet nothing may be listed from it.
    const Bytes locked = RarArchiveHeader(0x0080);
    encrypted.insert(encrypted.end(), locked.begin(), locked.end());
    AppendRarFile(encrypted, {"looks-like-a-name", 1, 1});
    struct Case {
        const char* what;
        Bytes bytes;
        ArchiveStatus status;
    };
    const Case cases[] = {
        {"newer format", rar5, ArchiveStatus::NotThisFormat},
        {"marker only", RarMarker(), ArchiveStatus::NotThisFormat},
        {"no archive header", noArchiveHeader, ArchiveStatus::NotThisFormat},
        {"encrypted headers", encrypted, ArchiveStatus::Listed},
        {"a zip", MakeZip({{"a", 1}}), ArchiveStatus::NotThisFormat},
    };
    // Every case must fail to open and list no files, and the encrypted one still reports Listed
    // rather than a format status.
    for (const Case& k : cases) {
        const Outcome o = Open(k.bytes, ARCHIVE_RAR);
        EXPECT_FALSE(o.opened) << k.what;
        EXPECT_EQ(o.status, k.status) << k.what << ": " << StatusName(o.status);
        EXPECT_TRUE(o.files.empty()) << k.what;
    }
}

// ---- LHA

TEST(LhaReader, WalksEachHeaderLevelByItsOwnLayout) {
    const uint32_t unixTime = 1'000'000'000;
    // Covers levels 0, 1 and 2. 0xFF between folder parts becomes a backslash, and at level 2 both
    // the folder and the name come from extended headers.
    const Bytes lha = MakeLha({
        {"a.txt", "", "-lh5-", 10, 4, 0},
        {"sub\\b.txt", "", "-lh0-", 11, 11, 0},
        {"c.txt", "dir\xFFinner\xFF", "-lh6-", 12, 5, 1},
        {"d.txt", "lvl2\xFF", "-lh7-", 13, 6, 2, unixTime},
        {"e.txt", "", "-lz5-", 14, 2, 1},
    });
    const Outcome o = Open(lha, ARCHIVE_LHA);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.status, ArchiveStatus::Listed);
    EXPECT_EQ(o.files, (Names{"a.txt", "sub\\b.txt", "dir\\inner\\c.txt", "lvl2\\d.txt", "e.txt"}));
    EXPECT_EQ(o.sizes, (std::vector<uint64_t>{10, 11, 12, 13, 14}));
}

TEST(LhaReader, FolderMembersListTheirFolderOnce) {
    // -lhd- members are folders. The first names "sub\" directly at level 0, and the second joins
    // the folder sub with the name x at level 1; the last has no name at all.
    const Outcome o = Open(MakeLha({{"sub\\", "", "-lhd-", 0, 0, 0},
                                    {"x", "sub\xFF", "-lhd-", 0, 0, 1},
                                    {"sub\\f", "", "-lh5-", 1, 1, 0},
                                    {"", "", "-lhd-", 0, 0, 0}}),
                           ARCHIVE_LHA);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.files, Names{"sub\\f"});
    // sub is implied by its file; sub\x exists only as a folder member. The member without a
    // name names nothing.
    EXPECT_EQ(o.folders, (Names{"sub", "sub\\x"}));
}

// A member without a name gives no name bytes at all: listed with an empty path (which the
// scan refuses as a name), never searched through a null pointer.
TEST(LhaReader, AMemberWithoutANameIsListedEmpty) {
    const Outcome o = Open(MakeLha({{"", "", "-lh5-", 3, 1, 0}, {"b", "", "-lh5-", 1, 1, 0}}),
                           ARCHIVE_LHA);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.status, ArchiveStatus::Listed);
    EXPECT_EQ(o.files, (Names{"", "b"}));
}

TEST(LhaReader, LinkMembersAreFilesOfTheirOwnName) {
    // Only the text before '|' names the link. At level 1 that '|' sits in the folder header, so
    // ln2 becomes a file inside d.
    const Outcome o = Open(MakeLha({{"ln|target/x", "", "-lhd-", 0, 0, 0},
                                    {"x", "d\xFFln2|..\xFF", "-lhd-", 0, 0, 1}}),
                           ARCHIVE_LHA);
    EXPECT_TRUE(o.opened);
    EXPECT_EQ(o.files, (Names{"ln", "d\\ln2"}));
    EXPECT_EQ(o.folders, Names{"d"});
}

TEST(LhaReader, Level3AndDamagedHeadersEndTheList) {
    struct Case {
        const char* what;
        LhaMember bad;
    };
    // AppendLha writes level 3 with the level 0 layout apart from its level byte, plus a trailing
    // zero extended size.
    LhaMember level3{"l3", "", "-lh5-", 1, 1, 3};
    LhaMember otherMethod{"pm", "", "-pm0-", 1, 1, 0};
    const Case cases[] = {{"level 3", level3}, {"unknown method", otherMethod}};
    for (const Case& k : cases) {
        Bytes lha = MakeLha({{"first", "", "-lh5-", 1, 1, 0}});
        // Drops the end byte so the appended members follow "first".
        lha.pop_back();
        AppendLha(lha, k.bad);
        AppendLha(lha, {"unreached", "", "-lh5-", 1, 1, 0});
        const Outcome o = Open(lha, ARCHIVE_LHA);
        EXPECT_TRUE(o.opened) << k.what;
        EXPECT_EQ(o.status, ArchiveStatus::Damaged) << k.what;
        EXPECT_EQ(o.files, Names{"first"}) << k.what;
    }

    // A level-1 extended header claiming more than the packed size that should contain it.
    Bytes lha = MakeLha({{"first", "", "-lh5-", 1, 1, 0}});
    lha.pop_back();
    const size_t second = lha.size();
    // The folder "folder\xFF" is 7 bytes, so its extended header is 10 and the packed field
    // becomes 0 + 10.
    AppendLha(lha, {"n", "folder\xFF", "-lh5-", 1, 0, 1});
    // Byte 7 is the low byte of the packed size, after the size byte, the checksum byte and the
    // 5-byte method. 2 is less than the 10 extended-header bytes it must hold.
    lha[second + 7] = 2;  // packed size (extended headers included) smaller than the header
    const Outcome o = Open(lha, ARCHIVE_LHA);
    EXPECT_EQ(o.status, ArchiveStatus::Damaged);
    EXPECT_EQ(o.files, Names{"first"});
}

TEST(LhaReader, RefusesFilesWithoutAnAcceptedMethod) {
    // Covers another method family, upper case, a wrong first character and a wrong last
    // character.
    for (const char* method : {"-pm0-", "-LH5-", "xlh5-", "-lh5x"}) {
        const Outcome o = Open(MakeLha({{"a", "", method, 1, 1, 0}}), ARCHIVE_LHA);
        EXPECT_FALSE(o.opened) << method;
        EXPECT_EQ(o.status, ArchiveStatus::NotThisFormat) << method;
    }
    // Ten zero bytes begin with a zero header size, which MakeLha uses as the end mark, and they
    // are refused rather than listed as an empty archive.
    EXPECT_EQ(Open(Bytes(10, 0), ARCHIVE_LHA).status, ArchiveStatus::NotThisFormat);
}
