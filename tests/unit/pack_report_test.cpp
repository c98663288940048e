// The file report of lanternix-pack --report: listing a folder, reading the
// player's file log and comparing the two.
#include "pack/pack_report.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using names = std::vector<std::string>;
using namespace std::string_literals;

TEST(PackReport, ListsFilesBelowTheFolderSortedAndFollowsLinksWithoutLooping)
{
    temp_dir dir;
    dir.write("game/main3.lua", "x");
    dir.write("game/gfx/b.png", "x");
    dir.write("game/gfx/a.png", "x");
    dir.write("elsewhere/sound.ogg", "x");
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "game/linked").c_str()), 0);
    ASSERT_EQ(symlink((dir / "game").c_str(), (dir / "game/gfx/loop").c_str()), 0);
    names files;
    ASSERT_EQ(report_list_files((dir / "game").c_str(), &files), 0);
    EXPECT_EQ(files, (names{"gfx/a.png", "gfx/b.png", "linked/sound.ogg", "main3.lua"}));
    EXPECT_EQ(report_list_files((dir / "game/main3.lua").c_str(), &files), -1);
    EXPECT_EQ(report_list_files((dir / "none").c_str(), &files), -1);
}

TEST(PackReport, ReadsTheLogAndRefusesDamagedRecords)
{
    temp_dir dir;
    const std::string good = "O/g/a.lua\0M/g/b.png\0O/g/c d.txt\0"s;
    file_log log;
    ASSERT_EQ(report_read_log(dir.write("good", good).c_str(), &log), 0);
    EXPECT_EQ(log.opened, (names{"/g/a.lua", "/g/c d.txt"}));
    EXPECT_EQ(log.missing, (names{"/g/b.png"}));

    const std::string damaged[] = {
        "O/g/a.lua\0X/g/b\0"s, // unknown kind
        "O/g/a.lua\0O\0"s,     // no path
        "O/g/a.lua\0M/g/b"s,   // cut short
    };
    for (const std::string& bytes : damaged) {
        file_log untouched;
        untouched.opened = {"kept"};
        EXPECT_EQ(report_read_log(dir.write("bad", bytes).c_str(), &untouched), -1) << bytes.size();
        EXPECT_EQ(untouched.opened, names{"kept"});
    }
    EXPECT_EQ(report_read_log((dir / "none").c_str(), &log), -1);
}

TEST(PackReport, ComparesOnlyPathsInsideTheFolder)
{
    const names files = {"gfx/a.png", "main3.lua", "notes.txt", "unused.txt"};
    file_log log;
    log.opened = {"/g/main3.lua", "/g/gfx/a.png", "/g/gfx/a.png", "/g2/unused.txt", "/g", "/other/notes.txt"};
    log.missing = {"/g/snd/x.ogg", "/g/snd/x.ogg", "/g/notes.txt", "/g2/y.png", "/g/a.png"};
    file_report r = report_compare("/g", files, log);
    // A folder named like the root plus more ("/g2") is not inside it; a
    // file found later after a failed try is not missing.
    EXPECT_EQ(r.unused, (names{"notes.txt", "unused.txt"}));
    EXPECT_EQ(r.missing, (names{"a.png", "snd/x.ogg"}));
}

} // namespace
