// One stored file of an archive read whole, with a bound on its size.
#include "parlour/gpk.h"

#include "gpk_test_util.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

TEST(GpkReadEntry, ReadsAStoredFileWholeWithinTheBound)
{
    // The temp_dir owns the directory the archive is written into, and dir.write returns the path
    // of the written file.
    temp_dir dir;
    const std::string big(200000, 'x');
    const std::string path = dir.write("game.gpk",
        gpk_archive_of({{"game.info", "return { title = \"T\" }\n"}, {"big.png", big}, {"empty", ""}}));
    // out starts as "stale" so that each successful read is seen to replace its contents, not
    // append to them.
    std::string out = "stale";
    EXPECT_EQ(gpk_read_entry(path.c_str(), "game.info", 100, &out), 0);
    EXPECT_EQ(out, "return { title = \"T\" }\n");
    EXPECT_EQ(gpk_read_entry(path.c_str(), "GAME.INFO", 100, &out), 0) << "names are found as the engine finds them";
    // The bound is inclusive: a max equal to the entry's 200000 bytes succeeds.
    EXPECT_EQ(gpk_read_entry(path.c_str(), "big.png", big.size(), &out), 0);
    EXPECT_EQ(out, big) << "a file of several blocks, exactly at the bound";
    EXPECT_EQ(gpk_read_entry(path.c_str(), "empty", 0, &out), 0);
    EXPECT_EQ(out, "");
}

TEST(GpkReadEntry, FailuresLeaveNothing)
{
    temp_dir dir;
    const std::string path = dir.write("game.gpk", gpk_archive_of({{"cover.png", std::string(5000, 'c')}}));
    const std::string not_archive = dir.write("plain.txt", "hello");
    struct failure_case { std::string archive; const char* name; size_t max; int result; };
    // Results tell the failures apart: -3 for an entry larger than max, -2 for a name not in the
    // archive, -1 when the file is not an archive or does not exist.
    const failure_case cases[] = {
        {path, "cover.png", 4999, -3},          // one byte over the bound
        {path, "missing.png", 100000, -2},
        {not_archive, "cover.png", 100000, -1},
        {dir / "nothing.gpk", "cover.png", 100000, -1},
    };
    for (const auto& c : cases) {
        // Every failure empties out, even when it held text before.
        std::string out = "stale";
        EXPECT_EQ(gpk_read_entry(c.archive.c_str(), c.name, c.max, &out), c.result) << c.name;
        EXPECT_EQ(out, "") << c.name;
    }
}
