// The engine's built-in functions, called from a running game.
#include "engine_test_support.h"
#include "parlour/rng.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// Each test gets the game "builtins" opened; a failed ASSERT in SetUp stops the test before its
// body runs.
class engine_builtins : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        ASSERT_TRUE(open(game("builtins")));
    }

    struct expression_case {
        const char* expression;
        std::string expected;
    };

    // Evaluates each expression through value() and compares the text, naming the expression on
    // failure.
    void expect_values(std::initializer_list<expression_case> cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ(value(c.expression), c.expected) << c.expression;
    }
};

TEST_F(engine_builtins, PrintWritesTabsAndANewline)
{
    testing::internal::CaptureStdout();
    // The C++ "\\0" reaches Lua as the escape \0, so print writes a zero byte; the expected text
    // is 20 bytes (1 + 11 + 8), given with its length because it holds that zero.
    ASSERT_EQ(parlour_eval("print() print(1, nil, true) print('a\\0b', 2.5)"), 0);
    // Flushes the buffered output so the capture holds everything print wrote.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\n1\tnil\ttrue\na\0b\t2.5\n", 20));
    // A tostring that returns a table makes print raise an error naming both functions; the
    // original tostring is put back before the expression returns.
    expect_values({
        {"(function() local saved = tostring tostring = function() return {} end "
         "local _, e = pcall(print, 1) tostring = saved return e:match(\"'tostring' must.*'print'$\") end)()",
            "'tostring' must return a string to 'print'"},
    });
}

TEST_F(engine_builtins, TableGetMaxnKeepsTheLargestWholeKey)
{
    // A fractional key counts as its whole part (2.7 gives 2), while negative keys, string keys
    // such as '9' and names do not count; an empty table or one with only 0.5 gives 0, an infinite
    // key is returned as is, and a non-table argument raises.
    expect_values({
        {"table_get_maxn({})", "0"},
        {"table_get_maxn({ [2.7] = 1, [-5] = 1, x = 1, ['9'] = 1 })", "2"},
        {"table_get_maxn({ [1] = 1, [3] = 1 })", "3"},
        {"table_get_maxn({ [0.5] = 1 })", "0"},
        {"table_get_maxn({ [2^53] = 1, [1/0] = 1 }) == 1/0", "true"},
        {"select(2, pcall(table_get_maxn, 'x')):match('table expected')", "table expected"},
    });
}

TEST_F(engine_builtins, RandomDrawsFromTheSeededGenerator)
{
    // After seeding with 1 the draws are fixed; a range of 5 to -1 gives the same draw as
    // parlour_random(5), and parlour_srandom returns no values.
    expect_values({
        {"(function() parlour_srandom(1) return parlour_random(6) end)()", "5"},
        {"(function() parlour_srandom(1) return parlour_random(10, 20) end)()", "16"},
        {"(function() parlour_srandom(1) return parlour_random() == 1643955479 * 2^-32 end)()", "true"},
        {"(function() parlour_srandom(1) local a = parlour_random(5, -1) parlour_srandom(1) "
         "return a == parlour_random(5) end)()",
            "true"},
        {"select('#', parlour_srandom(3))", "0"},
    });
    // These arguments give a fraction in [0, 1) rather than a whole number, as parlour_random()
    // does.
    for (const char* args : {"3, 3", "0", "-2, 5", "5, 2"}) {
        std::string fraction = value(std::string("parlour_random(") + args + ")");
        double d = std::stod(fraction);
        EXPECT_TRUE(d >= 0 && d < 1 && d != std::floor(d)) << args << " gives " << fraction;
    }
    // The seed as the generator sees it: random(0, 2^32 - 1) is the raw draw.
    struct seed_case {
        const char* seed;
        uint32_t as_u32;
    };
    // How each seed reaches 32 bits: -1 wraps to 4294967295, 2.9 truncates to 2, 4294967297 keeps
    // its low bits and gives 1, the string '7' gives 7, and NaN, 1e300 and negative infinity give
    // 0.
    const seed_case seeds[] = {{"-1", 4294967295u}, {"2.9", 2}, {"4294967297", 1}, {"'7'", 7}, {"0/0", 0},
        {"1e300", 0}, {"-1/0", 0}};
    for (const auto& s : seeds) {
        // The expected value is the first raw draw of the C generator seeded directly, printed in
        // decimal like the Lua side's '%d'.
        rng_seed(s.as_u32);
        std::string expected = std::to_string(rng_next_u32());
        EXPECT_EQ(value(std::string("(function() parlour_srandom(") + s.seed
                      + ") return string.format('%d', parlour_random(0, 2^32 - 1)) end)()"),
            expected)
            << s.seed;
    }
}

TEST_F(engine_builtins, RealpathResolvesOrGivesNothing)
{
    // Relative paths resolve against this folder.
    std::string here = working_dir();
    // Repeated slashes, '.' parts and a trailing slash are dropped, backslashes count as
    // separators and '..' removes the previous part; an empty, missing or 6000-byte path gives no
    // value at all.
    expect_values({
        {"parlour_realpath('/a/./b//c/')", "/a/b/c"},
        {"parlour_realpath('\\\\a\\\\..\\\\d')", "/d"},
        {"parlour_realpath('x/../y')", here + "/y"},
        {"select('#', parlour_realpath(''))", "0"},
        {"select('#', parlour_realpath())", "0"},
        {"select('#', parlour_realpath(('a/'):rep(3000)))", "0"},
    });
}

TEST_F(engine_builtins, ReaddirListsAndCloses)
{
    // Writing a file into the folder and removing it leaves an empty folder.
    dir.write("empty/.keep", "");
    std::filesystem::remove(dir / "empty/.keep");
    std::string empty = dir / "empty";
    // A long bracket string keeps the path free of Lua escape processing.
    ASSERT_EQ(parlour_eval(("EMPTY = [[" + empty + "]]").c_str()), 0);
    // An empty folder lists only '.' and '..'; a finished loop closes the handle so that a later
    // next() raises, close may be called twice, and a missing folder, a missing argument or a
    // foreign handle each raise their own message.
    expect_values({
        {"(function() local t = {} for name in parlour_readdir(EMPTY) do t[#t + 1] = name end "
         "table.sort(t) return table.concat(t, ',') end)()",
            ".,.."},
        {"(function() local f, h = parlour_readdir(EMPTY) for _ in f, h do end "
         "return select(2, pcall(h.next, h)):match('#1.*closed directory') end)()",
            "#1 to '?' (closed directory"},
        {"(function() local f, h = parlour_readdir(EMPTY) h:close() h:close() "
         "return select(2, pcall(f, h)):match('closed directory') end)()",
            "closed directory"},
        {"select(2, pcall(parlour_readdir, EMPTY .. '/missing'))", "cannot open " + empty + "/missing."},
        {"select(2, pcall(parlour_readdir)):match('string expected')", "string expected"},
        {"(function() local f, h = parlour_readdir(EMPTY) return select(2, pcall(h.close, io.stdout)) end)()"
         ":match('directory metatable expected')",
            "directory metatable expected"},
    });
    // Handles left open by a loop that broke early are closed by the
    // collector: far more of them than a process may hold open at once.
    expect_values({
        {"(function() for i = 1, 3000 do for name in parlour_readdir(EMPTY) do break end end "
         "collectgarbage() return 'ok' end)()",
            "ok"},
    });
}

TEST_F(engine_builtins, PathsOfTheGameAndTheLibrary)
{
    // The game path is the canonical game folder; the API path is the library folder joined with
    // the API name.
    expect_values({
        {"parlour_gamepath()", std::filesystem::canonical(dir / "games/builtins").string()},
        {"parlour_plumepath()", dir / "plume/plume3"},
    });
    // A relative API path that no path buffer holds once it is joined
    // with the start folder gives nothing.
    parlour_set_plume_path(std::string(4080, 'p').c_str());
    // The API name is accepted, but joined with the 4080-byte library path it no longer fits, so
    // parlour_plumepath gives no value.
    ASSERT_EQ(parlour_set_api("plume3"), 0);
    EXPECT_EQ(value("select('#', parlour_plumepath())"), "0");
    testing::internal::CaptureStderr();
    // A name that climbs out of the library folder is refused, reported on stderr and stored as
    // the last error.
    EXPECT_EQ(parlour_set_api("../up"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrong API.\n");
    EXPECT_STREQ(parlour_last_error(), "Wrong API.");
}

TEST_F(engine_builtins, Utf8FunctionsAreRegistered)
{
    // Each argument is a string in which a three-byte character sits between 'A' and 'B':
    // utf8_char picks the second character whole and utf8_len counts 3; for a two-byte letter
    // utf8_next from 1 and utf8_prev both give 2, joined as "22"; a missing argument gives no
    // value.
    expect_values({
        {"utf8_char('A\\226\\130\\172B', 2)", "\xE2\x82\xAC"},
        {"utf8_len('A\\226\\130\\172B')", "3"},
        {"utf8_next('\\195\\169', 1) .. utf8_prev('\\195\\169')", "22"},
        {"select('#', utf8_char())", "0"},
    });
}

} // namespace
