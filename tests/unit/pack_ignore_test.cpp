// .packignore globs: which paths of a game folder a rule set leaves out.
#include "parlour/pack_ignore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ignore_case {
    const char* rules;
    const char* path;
    bool is_dir;
    bool ignored;
};

TEST(pack_ignore, GlobsAgainstPaths)
{
    const ignore_case cases[] = {
        // A name without '/' is matched in every folder.
        {"walkthrough.txt\n", "walkthrough.txt", false, true},
        {"walkthrough.txt\n", "tests/walkthrough.txt", false, true},
        {"walkthrough.txt\n", "walkthrough.txt.bak", false, false},
        {"*.bak\n", "pics/old/map.png.bak", false, true},
        {"*.bak\n", "pics/map.png", false, false},
        {"draft?.png\n", "draft1.png", false, true},
        {"draft?.png\n", "draft12.png", false, false},
        {"[ab].lua\n", "b.lua", false, true},
        {"[ab].lua\n", "c.lua", false, false},
        // A trailing '/' matches folders only.
        {"notes/\n", "notes", true, true},
        {"notes/\n", "notes", false, false},
        {"notes/\n", "old/notes", true, true},
        // A name with '/' is matched from the game folder; '*' stays in a folder.
        {"/expected.txt\n", "expected.txt", false, true},
        {"/expected.txt\n", "tests/expected.txt", false, false},
        {"pics/draft-*.png\n", "pics/draft-1.png", false, true},
        {"pics/draft-*.png\n", "pics/old/draft-1.png", false, false},
        {"pics/*\n", "pics/a/b.png", false, false},
        {"pics/*\n", "pics/a", true, true},
        // Comments, blank lines, spaces and carriage returns.
        {"# walkthrough.txt\n\n", "walkthrough.txt", false, false},
        {"  walkthrough.txt \r\n", "walkthrough.txt", false, true},
        {"a.txt\r\nb.txt", "b.txt", false, true},
        {"", "main3.lua", false, false},
        {"/\n", "main3.lua", false, false},
        // The .packignore itself is always left out, with or without rules.
        {nullptr, ".packignore", false, true},
        {nullptr, "main3.lua", false, false},
        {"", "sub/.packignore", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack_ignored(c.rules, c.path, c.is_dir), c.ignored)
            << "rules \"" << (c.rules ? c.rules : "(none)") << "\" path " << c.path << (c.is_dir ? "/" : "");
}

TEST(pack_ignore, OverlongLinesNeverMatch)
{
    const std::string name(pack_ignore_max_line + 1, 'a');
    EXPECT_FALSE(pack_ignored((name + "\n").c_str(), name.c_str(), false));
    const std::string fits(pack_ignore_max_line, 'a');
    EXPECT_TRUE(pack_ignored((fits + "\n").c_str(), fits.c_str(), false));
}

} // namespace
