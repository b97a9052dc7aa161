// Recognising, listing and reading back export files, at the level of bytes.
#include <gtest/gtest.h>

#include <vector>

#include "module/exchange/export_file.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

// Builds one version 3.0 disk record: a 4-byte type (7), an 8-byte date, the name, group and
// description strings, then a table block and an index block. The entry's data position is where
// the table block starts.
Bytes Disk30(const std::u16string& name, const std::string& tbl = "TBL", const std::string& idx = "IDX") {
    Bytes b;
    b.U32(7).U64(0x01D0000012345678ull).Text(name).Text(u"Group").Text(u"Desc");
    return b.Block(tbl).Block(idx);
}

// Builds one version 2.1 record: the record magic, a 4-byte data size, a one-byte name length, the
// name bytes, then the data. dataSize is written as given, so a case can make it disagree with the
// data that follows.
Bytes Disk21(const std::string& name, uint32_t dataSize, const std::string& data) {
    Bytes b;
    b.Raw("VNCF").U32(dataSize).U8(uint8_t(name.size())).Raw(name).Raw(data);
    return b;
}

// One listing scenario: the raw bytes after writing, whether List succeeds, the count of complete
// disks, the number of entries kept and the type text expected afterwards.
struct ListCase {
    const char* label;
    std::string bytes;
    bool valid;
    int32_t diskCount;
    size_t entries;
    const char16_t* typeText;
};

// Makes gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class ExportListTest : public ::testing::TestWithParam<ListCase> {};

// Each case is written to its own file and opened fresh. The export date text must be filled as
// soon as the file is opened for examination, before it is recognised, and a List that returns
// false must also leave the file closed.
TEST_P(ExportListTest, ListsOrReportsCorruption) {
    const ListCase& c = GetParam();
    ScratchFolder folder;
    const std::u16string path = folder / u"file.vnx";
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    CExportFileInfo info;
    ASSERT_TRUE(info.OpenForExamination(path));
    EXPECT_FALSE(info.m_exportDateText.empty());
    ASSERT_TRUE(info.Recognise());
    EXPECT_EQ(info.List(), c.valid);
    EXPECT_EQ(info.m_diskCount, c.diskCount);
    EXPECT_EQ(info.m_entries.size(), c.entries);
    EXPECT_EQ(info.m_typeText, c.typeText);
    EXPECT_EQ(info.IsOpen(), c.valid) << "a corrupted file is closed";
}

// Concatenates the byte strings of several records, in order.
std::string Join(std::initializer_list<Bytes> parts) {
    std::string s;
    for (const Bytes& b : parts) s += b.Str();
    return s;
}

const std::string kMagic30 = "VN30";
const std::string kMagic21 = "VN10";

INSTANTIATE_TEST_SUITE_P(
    Files, ExportListTest,
    ::testing::Values(
        ListCase{"magic only", kMagic30, true, 0, 0, kTypeText30},
        ListCase{"two disks", kMagic30 + Join({Disk30(u"A"), Disk30(u"B")}), true, 2, 2,
                 kTypeText30},
        ListCase{"trailing bytes shorter than a type", kMagic30 + Disk30(u"A").Str() + "xyz",
                 true, 1, 1, kTypeText30},
        ListCase{"last block cut short still lists",
                 kMagic30 + Disk30(u"A").Str().substr(0, Disk30(u"A").Size() - 2), true, 1, 1,
                 kTypeText30},
        ListCase{"bad complement lists",
                 kMagic30 + Bytes().U32(1).U64(0).Text(u"A").Text(u"").Text(u"")
                                .U32(3).U32(3).Raw("TBL").Block("IDX").Str(),
                 true, 1, 1, kTypeText30},
        ListCase{"ends after the description",
                 kMagic30 + Bytes().U32(1).U64(0).Text(u"A").Text(u"").Text(u"").Str(), false, 0,
                 1, kTypeText30Corrupted},
        ListCase{"short date", kMagic30 + Bytes().U32(1).U32(0).Str(), false, 0, 0,
                 kTypeText30Corrupted},
        ListCase{"odd string length",
                 kMagic30 + Bytes().U32(1).U64(0).U32(3).Raw("A\0\0").Str(), false, 0, 0,
                 kTypeText30Corrupted},
        ListCase{"zero string length", kMagic30 + Bytes().U32(1).U64(0).U32(0).Str(), false, 0,
                 0, kTypeText30Corrupted},
        ListCase{"string without NUL",
                 kMagic30 + Bytes().U32(1).U64(0).U32(4).U16('A').U16('B').Str(), false, 0, 0,
                 kTypeText30Corrupted},
        ListCase{"string claiming 4 GiB",
                 kMagic30 + Bytes().U32(1).U64(0).U32(0xFFFFFFFE).U16(0).Str(), false, 0, 0,
                 kTypeText30Corrupted},
        ListCase{"second disk damaged keeps the first",
                 kMagic30 + Disk30(u"A").Str() + Bytes().U32(1).U64(0).U32(5).Str(), false, 1, 1,
                 kTypeText30Corrupted},
        ListCase{"2.1 magic only", kMagic21, true, 0, 0, kTypeText21},
        ListCase{"2.1 two disks",
                 kMagic21 + Join({Disk21("one", 4, "abcd"), Disk21("two", 2, "xy")}), true, 2, 2,
                 kTypeText21},
        ListCase{"2.1 trailing fragment", kMagic21 + Disk21("one", 1, "a").Str() + "VNCF1234",
                 true, 1, 1, kTypeText21},
        ListCase{"2.1 name length 0", kMagic21 + Disk21("", 1, "a").Str(), false, 0, 0,
                 kTypeText21Corrupted},
        ListCase{"2.1 data size 0", kMagic21 + Disk21("one", 0, "").Str(), false, 0, 0,
                 kTypeText21Corrupted},
        ListCase{"2.1 bad record magic",
                 kMagic21 + Bytes().Raw("VNCX").U32(1).U8(1).Raw("a").Raw("d").Str(), false, 0,
                 0, kTypeText21Corrupted},
        ListCase{"2.1 name cut short", kMagic21 + Bytes().Raw("VNCF").U32(1).U8(200).Raw("ab").Str(),
                 false, 0, 0, kTypeText21Corrupted}),
    [](const ::testing::TestParamInfo<ListCase>& info) {
        // Test names may only hold letters, digits and underscores, so every other character of
        // the label becomes '_'. For example, "2.1 magic only" becomes "2_1_magic_only".
        std::string name;
        for (const char* p = info.param.label; *p; ++p) {
            // The cast keeps bytes above 0x7F from reaching isalnum as negative values, which is
            // undefined behaviour.
            name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        }
        return name;
    });

TEST(ExportFileTest, ListedEntriesCarryTheirFields) {
    ScratchFolder folder;
    const std::u16string path = folder / u"f.vnx";
    // The 2.1 name holds one byte per character: byte 0xE9 is expected back as U+00E9.
    const std::string disk21 = Disk21("Caf\xE9", 3, "xyz").Str();
    ASSERT_TRUE(WriteWholeFile(path, "VN10" + disk21));
    CExportFileInfo info;
    ASSERT_TRUE(info.OpenForExamination(path) && info.Recognise() && info.List());
    ASSERT_EQ(info.m_entries.size(), 1u);
    EXPECT_EQ(info.m_entries[0].m_name, u"Caf\u00E9");
    EXPECT_EQ(info.m_entries[0].m_type, 12u);
    // Data starts after the 4-byte file magic, the 9-byte record header (magic, size, name length)
    // and the 4 name bytes: 4 + 9 + 4 = 17.
    EXPECT_EQ(info.m_entries[0].m_dataPosition, 4u + 9 + 4);
    EXPECT_EQ(info.m_entries[0].m_selected, 0u);

    // Closing first lets the same object and path be reused for the 3.0 file.
    info.Close();
    ASSERT_TRUE(WriteWholeFile(path, "VN30" + Disk30(u"Disk \u00E9").Str()));
    ASSERT_TRUE(info.OpenForExamination(path) && info.Recognise() && info.List());
    ASSERT_EQ(info.m_entries.size(), 1u);
    const CExportDiskEntry& e = info.m_entries[0];
    EXPECT_EQ(e.m_name, u"Disk \u00E9");
    EXPECT_EQ(e.m_group, u"Group");
    EXPECT_EQ(e.m_description, u"Desc");
    EXPECT_EQ(e.m_type, 7u);
    EXPECT_EQ(e.m_date.Value(), 0x01D0000012345678ull);
    // Worked out: magic 4, type and date 12, then each string with its 4-byte length. "Disk é" is
    // 7 UTF-16 units with the NUL, 14 bytes; "Group" is 12; "Desc" is 10. That totals 64, the
    // start of the table block.
    EXPECT_EQ(e.m_dataPosition, 4u + 12 + (4 + 14) + (4 + 12) + (4 + 10));
}

TEST(ExportFileTest, UnrecognisedFilesAreClosed) {
    ScratchFolder folder;
    // Covers an empty file, a three-byte file, a wrong version and a lower-case magic. Each must
    // be refused and end closed, with unknown version and type text.
    for (const std::string& bytes : {std::string(), std::string("VN3"), std::string("VN20xxxx"),
                                     std::string("vn30")}) {
        ASSERT_TRUE(WriteWholeFile(folder / u"f.vnx", bytes));
        CExportFileInfo info;
        ASSERT_TRUE(info.OpenForExamination(folder / u"f.vnx"));
        EXPECT_FALSE(info.Recognise()) << bytes;
        EXPECT_EQ(info.m_version, kExportVersionUnknown);
        EXPECT_EQ(info.m_typeText, kTypeTextUnknown);
        EXPECT_FALSE(info.IsOpen());
    }
    CExportFileInfo missing;
    // Opening a path that does not exist fails outright.
    EXPECT_FALSE(missing.OpenForExamination(folder / u"none.vnx"));
}

TEST(ExportFileTest, StringFieldsAreWrittenWithTheirTerminator) {
    ScratchFolder folder;
    const std::u16string path = folder / u"s.bin";
    {
        platform::File f;
        ASSERT_TRUE(f.Open(path.c_str(), platform::kAccessWrite, 0,
                           platform::Disposition::CreateAlways));
        ASSERT_TRUE(WriteStringField(f.Get(), u""));
        ASSERT_TRUE(WriteStringField(f.Get(), u"ab"));
    }
    // Each field is a 4-byte byte count that includes the UTF-16 terminator, followed by the
    // units. u"" gives 2 then one NUL unit; u"ab" gives 6 then 'a', 'b' and NUL. The length 16 is
    // passed because the literal holds NULs.
    EXPECT_EQ(ReadWholeFile(path), std::string("\x02\0\0\0\0\0\x06\0\0\0a\0b\0\0\0", 16));
}

TEST(ExportFileTest, FileBlocksCarryTheFileAndRefuseEmptyOrMissingFiles) {
    ScratchFolder folder;
    const std::u16string out = folder / u"out.bin";
    ASSERT_TRUE(WriteWholeFile(folder / u"t.tbl", "hello"));
    ASSERT_TRUE(WriteWholeFile(folder / u"e.tbl", ""));
    platform::File f;
    ASSERT_TRUE(f.Open(out.c_str(), platform::kAccessWrite, 0, platform::Disposition::CreateAlways));
    EXPECT_TRUE(WriteFileBlock(f.Get(), folder / u"t.tbl"));
    // An empty source and a missing source both return false and, as the final check shows, add
    // nothing to the output.
    EXPECT_FALSE(WriteFileBlock(f.Get(), folder / u"e.tbl"));
    EXPECT_FALSE(WriteFileBlock(f.Get(), folder / u"missing.tbl"));
    f.Reset();
    // Only the block for "hello" may be present.
    EXPECT_EQ(ReadWholeFile(out), Bytes().Block("hello").Str());
}

// Copying blocks back: the result code and which files remain.
struct CopyCase {
    const char* label;
    std::string record;  // what follows the data position
    // The result CopyBlocksBack must return; 0 means both files were copied.
    uint32_t code;
};

TEST(ExportFileTest, CopyingBlocksBackReportsEachFault) {
    const std::string tbl(300000, 'T');  // more than one copy chunk
    const std::string idx = "index bytes";
    // Each block is an 8-byte header, its size then the size's complement, followed by the bytes.
    // "table complement" pairs size 3 with complement 0. "block claiming 4 GiB" has a consistent
    // header, 0xFFFFFFF0 and 0x0000000F, but only one data byte, and must fail as a read error.
    // "table cut short" keeps the header and 1000 of the 300000 table bytes.
    const std::string good = Bytes().Block(tbl).Block(idx).Str();
    const CopyCase cases[] = {
        {"good", good, 0},
        {"table complement", Bytes().U32(3).U32(0).Raw("abc").Block(idx).Str(), kImportErrComplement},
        {"index complement", Bytes().Block("abc").U32(2).U32(2).Raw("ab").Str(), kImportErrComplement},
        {"short table header", std::string("\x03\0\0", 3), kImportErrRead},
        {"table cut short", good.substr(0, 8 + 1000), kImportErrRead},
        {"index header missing", Bytes().Block(tbl).Str(), kImportErrRead},
        {"index cut short", good.substr(0, good.size() - 1), kImportErrRead},
        {"block claiming 4 GiB", Bytes().U32(0xFFFFFFF0).U32(0x0F).Raw("x").Str(), kImportErrRead},
    };
    // A fresh folder per case means files left by one case cannot satisfy the checks of the next.
    for (const CopyCase& c : cases) {
        ScratchFolder folder;
        const std::u16string path = folder / u"f.vnx";
        // A 3.0 disk header with type 1, date 0, name "D" and empty group and description; the
        // record under test follows at the data position.
        const std::string head = Bytes().U32(1).U64(0).Text(u"D").Text(u"").Text(u"").Str();
        ASSERT_TRUE(WriteWholeFile(path, "VN30" + head + c.record));
        CExportFileInfo info;
        ASSERT_TRUE(info.OpenForExamination(path) && info.Recognise());
        info.List();  // some records are not listable; the entry before the fault is kept
        ASSERT_EQ(info.m_entries.size(), 1u) << c.label;
        // Listing closed a damaged file; the import reads the entry from the file reopened.
        if (!info.IsOpen()) {
            ASSERT_TRUE(info.OpenForExamination(path));
        }
        const std::u16string prefix = folder / u"copy";
        EXPECT_EQ(CopyBlocksBack(info, info.m_entries[0], prefix), c.code) << c.label;
        if (c.code == 0) {
            EXPECT_EQ(ReadWholeFile(prefix + u".tbl"), tbl);
            EXPECT_EQ(ReadWholeFile(prefix + u".idx"), idx);
        } else {
            EXPECT_FALSE(FileExists(prefix + u".tbl")) << c.label;
            EXPECT_FALSE(FileExists(prefix + u".idx")) << c.label;
        }
    }
}

TEST(ExportFileTest, CopyingIntoAMissingFolderCannotCreate) {
    ScratchFolder folder;
    const std::u16string path = folder / u"f.vnx";
    ASSERT_TRUE(WriteWholeFile(path, "VN30" + Disk30(u"D").Str()));
    CExportFileInfo info;
    ASSERT_TRUE(info.OpenForExamination(path) && info.Recognise() && info.List());
    // The prefix points into folders that do not exist, so creating the output must fail with the
    // create code.
    EXPECT_EQ(CopyBlocksBack(info, info.m_entries[0], folder / u"no\\such\\copy"),
              kImportErrCreate);
}

// A write that stops short part-way, as on a full disk.
const platform::FileMethods* g_real = nullptr;
// The number of writes FailingWrite still lets through; each call counts it down.
int g_writesLeft = 0;
// Once the allowance is spent, it returns true with zero bytes done and a disk-full error. This is
// a short write that does not report failure, so the copy must check the byte count itself.
bool FailingWrite(platform::FileHandle f, const void* buffer, uint32_t n, uint32_t* done) {
    if (g_writesLeft-- <= 0) {
        *done = 0;
        platform::SetLastError(platform::kErrorDiskFull);
        return true;
    }
    // Forwards to the saved default methods, not to the replaced table, so the call cannot loop
    // back into FailingWrite.
    return g_real->write(f, buffer, n, done);
}

TEST(ExportFileTest, AFullDiskWhileCopyingBackLeavesNoFiles) {
    ScratchFolder folder;
    const std::u16string path = folder / u"f.vnx";
    // The table block holds 10 bytes.
    ASSERT_TRUE(WriteWholeFile(path, "VN30" + Disk30(u"D", std::string(10, 'T')).Str()));
    CExportFileInfo info;
    ASSERT_TRUE(info.OpenForExamination(path) && info.Recognise() && info.List());
    platform::FileMethods methods = platform::DefaultFileMethods();
    // g_real points at the defaults, not at methods, which is the copy that receives the fake
    // write.
    g_real = &platform::DefaultFileMethods();
    methods.write = FailingWrite;
    // With allowed 0 the first write fails; with 1, one write passes and the next fails. Both must
    // end with the write code and no files.
    for (int allowed : {0, 1}) {
        g_writesLeft = allowed;
        // ReplaceFileMethods returns the table it replaced, and that table is restored straight
        // after the copy so the fake write is confined to that call.
        const platform::FileMethods previous = platform::ReplaceFileMethods(methods);
        const uint32_t code = CopyBlocksBack(info, info.m_entries[0], folder / u"copy");
        platform::ReplaceFileMethods(previous);
        EXPECT_EQ(code, kImportErrWrite);
        EXPECT_FALSE(FileExists(folder / u"copy.tbl"));
        EXPECT_FALSE(FileExists(folder / u"copy.idx"));
    }
}

}  // namespace
