// The archive writer: packs small trees and reads them back, both from the
// raw bytes (order, names, offsets) and through the reader.
#include "parlour/gpk.h"

#include "gpk_test_util.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One directory record as the tests read it back: the name, then the data's offset and size from
// the header.
struct parsed_record {
    std::string name;
    uint32_t offset, size;
};

// Reads four bytes as little-endian by shifting in from the highest byte down; bytes 01 02 00 00
// give 0x0201, which is 513. bytes.at throws on a short archive, so the test fails instead of
// reading past the end.
uint32_t u32_at(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The directory starts at byte 8 and its length is the value at byte 4. Each record takes one
// length byte, the name, and two 4-byte values, so n + 9 bytes; the record for "/" takes 10.
std::vector<parsed_record> parse_directory(const std::string& bytes)
{
    EXPECT_EQ(bytes.substr(0, 4), "GPK1");
    size_t end = 8 + u32_at(bytes, 4), at = 8;
    std::vector<parsed_record> records;
    while (at < end) {
        size_t n = static_cast<unsigned char>(bytes.at(at));
        records.push_back({bytes.substr(at + 1, n), u32_at(bytes, at + 1 + n), u32_at(bytes, at + 5 + n)});
        at += n + 9;
    }
    // If the last record runs past the stated directory size, at overshoots end and this check
    // fails.
    EXPECT_EQ(at, end);
    return records;
}

// Returns records.size() when no record has the name, so tests compare with the size to check
// whether a name is there or not.
size_t index_of(const std::vector<parsed_record>& records, const std::string& name)
{
    auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.name == name; });
    return static_cast<size_t>(it - records.begin());
}

// A multiset keeps duplicate lines but ignores order, since the listings are compared without
// relying on entry order.
std::multiset<std::string> lines_of(const std::string& text)
{
    std::multiset<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.insert(text.substr(start, nl - start));
    // Text after the last newline is not inserted, and start then stops short of the end, which
    // this check reports.
    EXPECT_EQ(start, text.size()) << "every line ends in a newline";
    return lines;
}

// Goes through the reader, not the raw bytes, reading in 100-byte blocks. The marker strings make
// a missing archive or entry show up as a readable mismatch.
std::string read_entry(const std::string& archive_path, const char* name)
{
    gpk_archive* archive = gpk_open(archive_path.c_str());
    if (!archive)
        return "<no archive>";
    gpk_file* file = gpk_fopen(archive, name);
    std::string text = file ? "" : "<none>";
    char block[100];
    while (size_t n = gpk_fread(file, block, 1, sizeof block))
        text.append(block, n);
    gpk_close(archive);
    return text;
}

// Each test gets a fresh temporary folder: game_ is the source tree and out_ is the archive path.
class gpk_write : public ::testing::Test {
protected:
    // Packs `source` quietly into out.gpk; returns gpk_pack's result.
    int pack(const std::string& source)
    {
        // The writer reports on stderr, so capturing it keeps test output quiet and lets tests
        // check the exact messages.
        testing::internal::CaptureStderr();
        int result = gpk_pack(out_.c_str(), source.c_str());
        messages_ = testing::internal::GetCapturedStderr();
        return result;
    }

    temp_dir dir_;
    std::string game_ = dir_ / "game";
    std::string out_ = dir_ / "out.gpk";
    std::string messages_;
};

TEST_F(gpk_write, PacksATreeThatTheReaderServes)
{
    dir_.write("game/main.lua", "print('hi')\n");
    dir_.write("game/gfx/Bg.PNG", std::string(5000, '\x89'));
    ASSERT_EQ(pack(game_), 0);

    const std::string bytes = read_file(out_);
    const auto records = parse_directory(bytes);
    // Four records: the root "/", "gfx/", "gfx/bg.png" and "main.lua". Folders get records of
    // their own.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "/");
    // The directory stores names in lower case, and a folder's record comes before its members.
    EXPECT_LT(index_of(records, "gfx/"), index_of(records, "gfx/bg.png"));
    EXPECT_LT(index_of(records, "main.lua"), records.size());
    // Data follow the directory in its order, without gaps, to the file's end.
    uint32_t offset = 8 + u32_at(bytes, 4);
    for (const auto& r : records) {
        EXPECT_EQ(r.offset, offset) << r.name;
        offset += r.size;
    }
    // The last offset must equal the file length, so nothing follows the last file's data.
    EXPECT_EQ(offset, bytes.size());

    EXPECT_EQ(lines_of(read_entry(out_, "/")), (std::multiset<std::string>{"gfx", "main.lua"}));
    // A folder's data is its listing, one name per line. Here "Bg.PNG\n" is 7 bytes, matching the
    // size in the message below. Lookups ignore case, as the next line shows.
    EXPECT_EQ(read_entry(out_, "gfx/"), "Bg.PNG\n"); // members keep their letters
    EXPECT_EQ(read_entry(out_, "GFX/BG.png"), std::string(5000, '\x89'));
    EXPECT_EQ(read_entry(out_, "main.lua"), "print('hi')\n");

    EXPECT_NE(messages_.find("Added file: '" + game_ + "/gfx/Bg.PNG' size: 5000\n"), std::string::npos);
    EXPECT_NE(messages_.find("Added dir: 'gfx/' size: 7\n"), std::string::npos);
    // The root listing "gfx\nmain.lua\n" is 4 + 9 = 13 bytes. Folder messages use archive names,
    // while file messages use the source path.
    EXPECT_NE(messages_.find("Added dir: '/' size: 13\n"), std::string::npos);
}

TEST_F(gpk_write, PackignoreLeavesOutWhatItListsAndSaysSo)
{
    dir_.write("game/main3.lua", "x");
    dir_.write("game/walkthrough.txt", "look\n");
    dir_.write("game/pics/map.png", "PNG");
    dir_.write("game/pics/map.png.bak", "old");
    dir_.write("game/notes/plan.txt", "plan");
    // This exercises a comment line, a plain name, a wildcard pattern and a folder pattern with a
    // trailing slash.
    dir_.write("game/.packignore", "# not for players\nwalkthrough.txt\n*.bak\nnotes/\n");
    ASSERT_EQ(pack(game_), 0) << messages_;
    std::set<std::string> names;
    for (const auto& r : parse_directory(read_file(out_)))
        names.insert(r.name);
    EXPECT_EQ(names, (std::set<std::string>{"/", "main3.lua", "pics/", "pics/map.png"}));
    EXPECT_EQ(lines_of(read_entry(out_, "/")), (std::multiset<std::string>{"main3.lua", "pics"}));
    EXPECT_EQ(read_entry(out_, "pics/"), "map.png\n");
    // The four entries left out are walkthrough.txt, the .bak file, notes/ and the .packignore
    // file itself.
    for (const char* said : {"Left out: 'walkthrough.txt'\n", "Left out: 'pics/map.png.bak'\n",
             "Left out: 'notes/'\n", "Left out: '.packignore'\n", "Left out 4 entries by .packignore\n"})
        EXPECT_NE(messages_.find(said), std::string::npos) << said << " in:\n" << messages_;
    EXPECT_EQ(messages_.find("plan.txt"), std::string::npos) << "a folder left out is not walked";
}

TEST_F(gpk_write, UnreadablePackignoreFailsThePack)
{
    // A folder called .packignore opens but does not read.
    dir_.write("game/main3.lua", "x");
    // Writing a file inside it makes .packignore a folder.
    dir_.write("game/.packignore/x", "");
    EXPECT_NE(pack(game_), 0);
    EXPECT_NE(messages_.find("Can not read: '" + game_ + "/.packignore'"), std::string::npos) << messages_;
    EXPECT_NE(messages_.find("Error creating gpk file"), std::string::npos);
}

TEST_F(gpk_write, TrailingSeparatorsPackTheSameTree)
{
    dir_.write("game/main.lua", "x");
    dir_.write("game/a/b.lua", "yz");
    ASSERT_EQ(pack(game_), 0);
    const std::string plain = read_file(out_);
    // Trailing slashes, backslashes and mixes of both must give a byte-identical archive.
    for (const std::string suffix : {"/", "///", "\\", "\\\\/"}) {
        ASSERT_EQ(pack(game_ + suffix), 0) << suffix;
        EXPECT_EQ(read_file(out_), plain) << suffix;
    }
}

TEST_F(gpk_write, EmptyFolderGetsARecordWithoutData)
{
    std::filesystem::create_directories(game_ + "/empty");
    dir_.write("game/z", "z");
    ASSERT_EQ(pack(game_), 0);
    const auto records = parse_directory(read_file(out_));
    size_t empty = index_of(records, "empty/");
    ASSERT_LT(empty, records.size());
    // An empty folder still gets a record, and its empty listing has size 0.
    EXPECT_EQ(records[empty].size, 0u);
    EXPECT_EQ(read_entry(out_, "empty/"), "");
    EXPECT_EQ(read_entry(out_, "z"), "z");
}

TEST_F(gpk_write, SourceThatIsAFileOrMissing)
{
    ASSERT_EQ(pack(dir_.write("plain.txt", "not a folder")), 0);
    // A plain file as the source gives only the header with an empty directory and no root record.
    EXPECT_EQ(read_file(out_), "GPK1" + le32(0));

    // Removed first so that the exists check below shows a failed pack leaves no file behind.
    std::filesystem::remove(out_);
    EXPECT_EQ(pack(dir_ / "missing"), -1);
    EXPECT_EQ(messages_, "Can not open dir: '" + (dir_ / "missing") + "'\nError creating gpk file...\n");
    EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(gpk_write, FileChangedAfterCollectingFailsThePack)
{
    // Each case rewrites main.lua to 10 bytes, then removes it, cuts it to 2 bytes or grows it to
    // 20.
    struct change_case { const char* what; void (*change)(const std::string& path); };
    const change_case cases[] = {
        {"vanished", [](const std::string& p) { std::filesystem::remove(p); }},
        {"shrunk", [](const std::string& p) { std::filesystem::resize_file(p, 2); }},
        {"grown", [](const std::string& p) { std::filesystem::resize_file(p, 20); }},
    };
    for (const auto& c : cases) {
        std::string file = dir_.write("game/main.lua", "0123456789");
        testing::internal::CaptureStderr();
        // Collecting and writing are separate calls here, so the file can be changed after its
        // size is recorded but before its data is copied.
        gpk_pack_list* list = gpk_pack_collect(game_.c_str());
        ASSERT_NE(list, nullptr);
        c.change(file);
        EXPECT_EQ(gpk_pack_write(list, out_.c_str()), -1) << c.what;
        std::string messages = testing::internal::GetCapturedStderr();
        // Only the end of the output is compared, since collecting may print its own messages
        // first.
        const std::string tail = "Error while copy file 'main.lua'...\nError creating gpk file...\n";
        ASSERT_GE(messages.size(), tail.size());
        EXPECT_EQ(messages.substr(messages.size() - tail.size()), tail) << c.what;
    }
}

TEST_F(gpk_write, LinkedFoldersAreFollowedAndLoopsSkipped)
{
    dir_.write("game/gfx/bg.png", "png");
    // alias points at a sibling folder and is followed. up and self lead back to ancestors, which
    // would recurse forever.
    ASSERT_EQ(symlink("gfx", (game_ + "/alias").c_str()), 0);
    ASSERT_EQ(symlink("..", (game_ + "/gfx/up").c_str()), 0);
    ASSERT_EQ(symlink(game_.c_str(), (game_ + "/self").c_str()), 0);
    ASSERT_EQ(pack(game_), 0);

    EXPECT_EQ(read_entry(out_, "alias/bg.png"), "png");
    EXPECT_EQ(read_entry(out_, "gfx/bg.png"), "png");
    const auto records = parse_directory(read_file(out_));
    // index_of returns the size, so neither loop link has any record.
    EXPECT_EQ(index_of(records, "self/"), records.size());
    EXPECT_EQ(index_of(records, "gfx/up/"), records.size());
    EXPECT_NE(messages_.find("Skipped link loop: '" + game_ + "/self'\n"), std::string::npos);
    EXPECT_NE(messages_.find("Skipped link loop: '" + game_ + "/gfx/up'\n"), std::string::npos);
    // Like an unreadable entry, a skipped loop keeps its name in the listing.
    EXPECT_EQ(lines_of(read_entry(out_, "gfx/")), (std::multiset<std::string>{"bg.png", "up"}));
}

TEST_F(gpk_write, NamesOver255BytesAreRefused)
{
    // A record's name length is one byte, so 255 bytes is the longest name. file.substr(1) is 154
    // bytes, giving 100 + 1 + 154 = 255.
    const std::string folder(100, 'd'), file(155, 'f'); // "d.../f..." is 256 bytes
    dir_.write("game/" + folder + "/" + file.substr(1), "fits: 255 bytes");
    ASSERT_EQ(pack(game_), 0);
    EXPECT_EQ(read_entry(out_, (folder + "/" + file.substr(1)).c_str()), "fits: 255 bytes");

    std::filesystem::remove(out_);
    dir_.write("game/" + folder + "/" + file, "too long");
    // The refused name stops the whole pack, not just that one file.
    EXPECT_EQ(pack(game_), -1);
    EXPECT_NE(messages_.find("Name longer than 255 bytes: '" + folder + "/" + file + "'\n"), std::string::npos);
    EXPECT_NE(messages_.find("Error creating gpk file...\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(gpk_write, ArchivesOf2GiBAreRefused)
{
    // Sparse files: the sizes alone decide, before anything is copied.
    std::string big = dir_.write("game/big", "");
    dir_.write("game/a", "a");
    // 8 + directory (1 + 9, 3 + 9, 1 + 9) + 1 + member lines 6: 47 bytes beside "big".
    ASSERT_EQ(truncate(big.c_str(), gpk_max_archive_size - 47), 0);
    EXPECT_EQ(pack(game_), -1);
    EXPECT_NE(messages_.find("Archive would reach 2 GiB: 2147483648 bytes\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out_));

    // One byte less fits: the pack gets as far as copying (into a full device,
    // so that no 2 GiB are written here).
    ASSERT_EQ(truncate(big.c_str(), gpk_max_archive_size - 48), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gpk_pack("/dev/full", game_.c_str()), -1);
    messages_ = testing::internal::GetCapturedStderr();
    // The size check passed this time; the failure comes only from writing to the full device.
    EXPECT_EQ(messages_.find("Archive would reach"), std::string::npos);
    EXPECT_NE(messages_.find("Error while copy file"), std::string::npos);
}

TEST_F(gpk_write, UnwritableOutputFails)
{
    dir_.write("game/main.lua", "x");
    testing::internal::CaptureStderr();
    // A missing parent folder and a full device both fail with the same closing message.
    EXPECT_EQ(gpk_pack((dir_ / "no/such/out.gpk").c_str(), game_.c_str()), -1);
    EXPECT_EQ(gpk_pack("/dev/full", game_.c_str()), -1);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Error creating gpk file...\n"), std::string::npos);
}

} // namespace
