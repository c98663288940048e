// The archive reader over small crafted archive files.
#include "parlour/gpk.h"

#include "gpk_test_util.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Deleter that lets unique_ptr close an archive with gpk_close when a test ends or resets it.
struct archive_closer {
    void operator()(gpk_archive* a) const { gpk_close(a); }
};
using archive_ptr = std::unique_ptr<gpk_archive, archive_closer>;

class gpk_read : public ::testing::Test {
protected:
    // Each call overwrites game.gpk in the test's directory, so one test can open several byte
    // strings in turn; a null result means gpk_open refused the file.
    archive_ptr open_bytes(const std::string& bytes)
    {
        return archive_ptr(gpk_open(dir_.write("game.gpk", bytes).c_str()));
    }

    // Reads the rest of a virtual file, 1-byte items, and closes it.
    static std::string read_all(gpk_file* file)
    {
        std::string text;
        // The three-byte block with 1-byte items makes the loop run several times even for short
        // entries, so reads that resume inside an entry are exercised; the loop ends when
        // gpk_fread returns 0.
        char block[3];
        while (size_t n = gpk_fread(file, block, 1, sizeof block))
            text.append(block, n);
        gpk_fclose(file);
        return text;
    }

    std::string read_entry(gpk_archive* archive, const char* name)
    {
        gpk_file* file = gpk_fopen(archive, name);
        return file ? read_all(file) : "<none>";
    }

    temp_dir dir_;
};

TEST_F(gpk_read, OpenRefusesMalformedFiles)
{
    const std::string one = gpk_record("a", 17, 1); // 10 bytes
    struct open_case { const char* what; std::string bytes; bool opens; };
    // A file is the case-sensitive magic GPK1, a little-endian 32-bit directory length D and then
    // D bytes of records; the file must hold all D bytes and the records must fill D exactly, so
    // the 10-byte record fails with D as 11 or 9.
    const open_case cases[] = {
        {"empty directory", "GPK1" + le32(0), true},
        {"records adding up", "GPK1" + le32(10) + one + "x", true},
        {"empty file", "", false},
        {"shorter than 8 bytes", "GPK1" + std::string(3, '\0'), false},
        {"other magic", "GPK2" + le32(0), false},
        {"lower-case magic", "gpk1" + le32(0), false},
        {"length below D", "GPK1" + le32(100) + std::string(80, '\0'), false},
        {"D one byte too large", "GPK1" + le32(11) + one + "xyz", false},
        {"D one byte too small", "GPK1" + le32(9) + one + "xyz", false},
        {"name longer than D", "GPK1" + le32(12) + gpk_record("abcd", 0, 0) + "xyz", false},
        {"records cut short", "GPK1" + le32(10) + one.substr(0, 6), false},
    };
    for (const auto& c : cases) {
        archive_ptr archive = open_bytes(c.bytes);
        EXPECT_EQ(archive != nullptr, c.opens) << c.what;
    }
    // A missing path, a directory and a null path are all refused.
    EXPECT_EQ(gpk_open((dir_ / "missing.gpk").c_str()), nullptr);
    EXPECT_EQ(gpk_open(dir_.path().c_str()), nullptr);
    EXPECT_EQ(gpk_open(nullptr), nullptr);
}

TEST_F(gpk_read, EmptyDirectoryFindsNothing)
{
    // A directory of zero records opens but finds no name, not even the empty name or "/".
    archive_ptr archive = open_bytes("GPK1" + le32(0));
    ASSERT_TRUE(archive);
    EXPECT_EQ(gpk_fopen(archive.get(), "main.lua"), nullptr);
    EXPECT_EQ(gpk_fopen(archive.get(), ""), nullptr);
    EXPECT_EQ(gpk_exists(archive.get(), "/"), -1);
}

TEST_F(gpk_read, ArchivesOf2GiBAreRefused)
{
    std::string path = dir_.write("big.gpk", "GPK1" + le32(0));
    // truncate pads the file with zeros; one byte under gpk_max_archive_size still opens, while
    // exactly that size is refused.
    ASSERT_EQ(truncate(path.c_str(), gpk_max_archive_size - 1), 0);
    EXPECT_TRUE(archive_ptr(gpk_open(path.c_str())));
    ASSERT_EQ(truncate(path.c_str(), gpk_max_archive_size), 0);
    EXPECT_FALSE(archive_ptr(gpk_open(path.c_str())));
}

TEST_F(gpk_read, LookupRules)
{
    archive_ptr archive = open_bytes(gpk_archive_of({{"main.lua", "m"}, {"scripts/a.lua", "a"}}));
    ASSERT_TRUE(archive);
    gpk_archive* a = archive.get();
    // gpk_fopen ignores letter case and takes a backslash as the separator, but a leading "./" or
    // "/", a doubled separator or a prefix of a name finds nothing.
    EXPECT_EQ(read_entry(a, "Main.LUA"), "m");
    EXPECT_EQ(read_entry(a, "SCRIPTS\\a.lua"), "a");
    EXPECT_EQ(read_entry(a, "./main.lua"), "<none>");
    EXPECT_EQ(read_entry(a, "/main.lua"), "<none>");
    EXPECT_EQ(read_entry(a, "scripts//a.lua"), "<none>");
    EXPECT_EQ(read_entry(a, "main.lu"), "<none>");
    // gpk_exists returns 0 or -1 and, unlike gpk_fopen, matches case exactly, though it still
    // takes a backslash for the slash.
    EXPECT_EQ(gpk_exists(a, "main.lua"), 0);
    EXPECT_EQ(gpk_exists(a, "scripts\\a.lua"), 0);
    EXPECT_EQ(gpk_exists(a, "Main.lua"), -1);
    EXPECT_EQ(gpk_exists(a, nullptr), -1);
    EXPECT_EQ(gpk_exists(nullptr, "main.lua"), -1);
    EXPECT_EQ(gpk_fopen(a, nullptr), nullptr);
    EXPECT_EQ(gpk_fopen(nullptr, "main.lua"), nullptr);
}

TEST_F(gpk_read, FirstRecordOfANameWins)
{
    // With a name stored twice, the earlier record is the one read.
    archive_ptr archive = open_bytes(gpk_archive_of({{"x.lua", "first"}, {"x.lua", "second"}, {"y", "y"}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(read_entry(archive.get(), "x.lua"), "first");
    EXPECT_EQ(read_entry(archive.get(), "y"), "y");
}

TEST_F(gpk_read, ReadsOnlyWholeItemsInsideTheEntry)
{
    // The next entry's bytes follow at once: reads must stop at the boundary.
    archive_ptr archive = open_bytes(gpk_archive_of({{"ten", "0123456789"}, {"next", "NEXT"}}));
    ASSERT_TRUE(archive);
    gpk_file* file = gpk_fopen(archive.get(), "ten");
    ASSERT_NE(file, nullptr);
    char out[16] = {};
    EXPECT_EQ(gpk_feof(file), 0);
    // Reads count whole items: the ten bytes hold two 4-byte items, so 2 is returned and 8 bytes
    // are copied, leaving "89" unread; feof stays 0 until a read reaches the entry's end.
    EXPECT_EQ(gpk_fread(file, out, 4, 10), 2u);
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(gpk_feof(file), 0);
    std::string guard(16, '#');
    // The guard shows that only the two remaining bytes are written though 10 were asked for, so
    // the read stops before the next entry's "NEXT".
    EXPECT_EQ(gpk_fread(file, guard.data(), 1, 10), 2u);
    EXPECT_EQ(guard, "89" + std::string(14, '#'));
    EXPECT_EQ(gpk_feof(file), 1);
    // Past the end, reads return 0 without setting the error flag.
    EXPECT_EQ(gpk_fread(file, out, 1, 10), 0u);
    EXPECT_EQ(gpk_ferror(file), 0);
    EXPECT_EQ(gpk_fclose(file), 0);
}

TEST_F(gpk_read, AbsentFilesAndOddArguments)
{
    char out[4];
    // A null file counts as at its end, reports -1 as its error, closes with 0 and reads nothing;
    // gpk_close also takes null.
    EXPECT_EQ(gpk_feof(nullptr), 1);
    EXPECT_EQ(gpk_ferror(nullptr), -1);
    EXPECT_EQ(gpk_fclose(nullptr), 0);
    EXPECT_EQ(gpk_fread(nullptr, out, 1, 4), 0u);
    gpk_close(nullptr);

    archive_ptr archive = open_bytes(gpk_archive_of({{"e", "abc"}}));
    ASSERT_TRUE(archive);
    gpk_file* file = gpk_fopen(archive.get(), "e");
    // A zero item size, a zero count, SIZE_MAX as the item size and an item larger than the 3-byte
    // entry all return 0 and consume nothing, as the final read of "abc" shows.
    EXPECT_EQ(gpk_fread(file, out, 0, 4), 0u);
    EXPECT_EQ(gpk_fread(file, out, 4, 0), 0u);
    EXPECT_EQ(gpk_fread(file, out, SIZE_MAX, 2), 0u);
    EXPECT_EQ(gpk_fread(file, out, 4, 1), 0u); // an item larger than the entry
    EXPECT_EQ(read_all(file), "abc");
}

TEST_F(gpk_read, TwoFilesOnOneEntryReadIndependently)
{
    archive_ptr archive = open_bytes(gpk_archive_of({{"a", "abcdef"}, {"b", "uvwxyz"}}));
    ASSERT_TRUE(archive);
    // Each gpk_fopen keeps its own position: the two files on "a" advance separately, and reading
    // "b" moves neither.
    gpk_file* first = gpk_fopen(archive.get(), "a");
    gpk_file* second = gpk_fopen(archive.get(), "a");
    gpk_file* other = gpk_fopen(archive.get(), "b");
    ASSERT_TRUE(first && second && other);
    char x[4] = {}, y[4] = {}, z[4] = {};
    ASSERT_EQ(gpk_fread(first, x, 1, 4), 4u);
    ASSERT_EQ(gpk_fread(other, z, 2, 1), 1u);
    ASSERT_EQ(gpk_fread(second, y, 1, 2), 2u);
    EXPECT_EQ(std::string(x, 4), "abcd");
    EXPECT_EQ(std::string(y, 2), "ab");
    EXPECT_EQ(std::string(z, 2), "uv");
    EXPECT_EQ(read_all(first), "ef");
    EXPECT_EQ(read_all(second), "cdef");
    EXPECT_EQ(read_all(other), "wxyz");
}

TEST_F(gpk_read, ClosingTheArchiveClosesItsOpenFiles)
{
    // Leak and use-after-free checks are the sanitizer build's part.
    archive_ptr archive = open_bytes(gpk_archive_of({{"a", "abc"}, {"b", "d"}}));
    ASSERT_TRUE(archive);
    // These files are never closed here, so archive.reset() must release them through gpk_close,
    // including the one reopened after gpk_fclose.
    gpk_fopen(archive.get(), "a");
    gpk_fopen(archive.get(), "a");
    gpk_file* closed = gpk_fopen(archive.get(), "b");
    gpk_fclose(closed);
    gpk_fopen(archive.get(), "b");
    archive.reset();
}

TEST_F(gpk_read, HostileOffsetsStayInsideTheFileAndTheEntry)
{
    // gpk_record takes a name, an offset and a size: "past" starts beyond the file, "tail" runs
    // past its end, "top" sits where offset plus size passes 2^32, and "head" covers the header
    // itself.
    const std::string directory = gpk_record("past", 1000, 5) + gpk_record("tail", 36, 100) +
        gpk_record("top", 0xFFFFFFF0u, 0xFFFFFFFFu) + gpk_record("head", 0, 4);
    const std::string bytes = "GPK1" + le32(static_cast<uint32_t>(directory.size())) + directory + "end";
    archive_ptr archive = open_bytes(bytes);
    ASSERT_TRUE(archive);
    // Opening still succeeds, and reads are cut at the end of the file: "past" and "top" give
    // nothing, "tail" gives only the bytes that exist, and "head" reads the magic.
    EXPECT_EQ(read_entry(archive.get(), "past"), "");
    EXPECT_EQ(read_entry(archive.get(), "tail"), bytes.substr(36));
    EXPECT_EQ(read_entry(archive.get(), "top"), "");
    EXPECT_EQ(read_entry(archive.get(), "head"), "GPK1");

    gpk_file* file = gpk_fopen(archive.get(), "tail");
    std::string out(200, '#');
    // The read ends at the end of the file, short of the recorded 100 bytes, so feof stays 0 and
    // no error is set.
    EXPECT_EQ(gpk_fread(file, out.data(), 1, 200), bytes.size() - 36);
    EXPECT_EQ(gpk_feof(file), 0); // short of the recorded size: stopped by the file
    EXPECT_EQ(gpk_ferror(file), 0);
    gpk_fclose(file);
}

// A whole stored file, or nothing: never part of one.
TEST_F(gpk_read, ReadsWholeEntriesOnly)
{
    const std::string directory = gpk_record("past", 1000, 5) + gpk_record("tail", 39, 100) +
        gpk_record("empty", 0, 0) + gpk_record("head", 0, 4);
    const std::string bytes = "GPK1" + le32(static_cast<uint32_t>(directory.size())) + directory + "end";
    archive_ptr archive = open_bytes(bytes);
    ASSERT_TRUE(archive);
    struct read_case { const char* name; int found; uint64_t size; int read; std::string bytes; };
    // gpk_entry_size reports the recorded size even for entries that cannot be read whole;
    // gpk_read_entry then returns -1 and never reads a part.
    const read_case cases[] = {
        {"HEAD", 0, 4, 0, "GPK1"}, // looked up as gpk_fopen does
        {"empty", 0, 0, 0, ""},
        {"tail", 0, 100, -1, ""},  // reaches past the end of the file
        {"past", 0, 5, -1, ""},
        {"missing", -1, 0, -1, ""},
    };
    for (const read_case& c : cases) {
        uint64_t size = 0;
        EXPECT_EQ(gpk_entry_size(archive.get(), c.name, &size), c.found) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        std::string out(size_t(c.size), '#');
        EXPECT_EQ(gpk_read_entry(archive.get(), c.name, out.data(), c.size), c.read) << c.name;
        if (c.read == 0) {
            EXPECT_EQ(out, c.bytes) << c.name;
        }
    }
    uint64_t size = 0;
    EXPECT_EQ(gpk_entry_size(nullptr, "head", &size), -1);
    char byte;
    // The buffer size must equal the entry's size: asking for 1 byte of the 4-byte "head" fails.
    EXPECT_EQ(gpk_read_entry(archive.get(), "head", &byte, 1), -1) << "a size other than the entry's";
}

TEST_F(gpk_read, ChunkReaderHandsOutBlocks)
{
    const std::string text(5000, 'z');
    archive_ptr archive = open_bytes(gpk_archive_of({{"main.lua", text}}));
    ASSERT_TRUE(archive);
    gpk_file* file = gpk_fopen(archive.get(), "main.lua");
    size_t size = 0;
    std::string got;
    // Each call hands out the next block and sets size to its length; at the end it returns null
    // with size 0, and the blocks join back into the 5000-byte entry.
    while (const char* block = gpk_chunk_reader(nullptr, file, &size))
        got.append(block, size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(got, text);
    gpk_fclose(file);
}

TEST_F(gpk_read, ModeIsKeptForTheUser)
{
    archive_ptr archive = open_bytes("GPK1" + le32(0));
    ASSERT_TRUE(archive);
    // A mode of -1 reads the stored value without changing it, and any other value stores it and
    // returns the previous one; a new archive starts at 0, and a null archive gives -1.
    EXPECT_EQ(gpk_mode(archive.get(), -1), 0);
    EXPECT_EQ(gpk_mode(archive.get(), 1), 0);
    EXPECT_EQ(gpk_mode(archive.get(), -1), 1);
    EXPECT_EQ(gpk_mode(archive.get(), 5), 1);
    EXPECT_EQ(gpk_mode(nullptr, 1), -1);
}

} // namespace
