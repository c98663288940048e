// The engine's settings, last error, error report and extension hooks.
#include "engine_test_support.h"

#include <string>
#include <vector>

namespace {

TEST(EnginePlumePath, ReadsSetsRestoresAndCuts)
{
    // A plain TEST has no TearDown, so the current path is read first and put back at the end.
    std::string before = parlour_set_plume_path(nullptr);
    EXPECT_STREQ(parlour_set_plume_path("/opt/x/data"), "/opt/x/data");
    EXPECT_STREQ(parlour_set_plume_path(nullptr), "/opt/x/data") << "no path reads";
    // An empty path restores the default.
    EXPECT_STREQ(parlour_set_plume_path(""), "./plume");
    // A 5000-character path keeps only its first 4095 characters.
    EXPECT_EQ(std::string(parlour_set_plume_path(std::string(5000, 'p').c_str())),
        std::string(4095, 'p'));
    parlour_set_plume_path(before.c_str());
}

TEST(EngineLastError, KeepsAtMost512Characters)
{
    struct error_case {
        std::string text, stored;
    };
    // Up to 512 characters are kept whole. Longer text keeps 508 characters and gains "...", 511
    // in all, so 513 and 4000 characters store the same shape.
    const error_case cases[] = {
        {std::string(512, 'a'), std::string(512, 'a')},
        {std::string(513, 'b'), std::string(508, 'b') + "..."},
        {std::string(4000, 'c'), std::string(508, 'c') + "..."},
        {"", ""},
    };
    for (const auto& c : cases) {
        parlour_set_error(c.text.c_str());
        ASSERT_NE(parlour_last_error(), nullptr);
        EXPECT_EQ(parlour_last_error(), c.stored) << c.text.size() << " characters";
    }
    parlour_set_error("same");
    // The argument is the stored buffer itself, so the copy reads and writes the same memory.
    parlour_set_error(parlour_last_error());
    EXPECT_STREQ(parlour_last_error(), "same") << "storing the current error itself";
    // A null pointer clears the error, so last_error returns null.
    parlour_set_error(nullptr);
    EXPECT_EQ(parlour_last_error(), nullptr);
}

// Two extensions that record their hook calls while armed; they stay linked
// for the rest of the process, so they do nothing otherwise.
bool armed = false;
std::vector<std::string> calls;
int a_error_result = 0, b_error_result = 0;

// Disarmed, every hook returns 0 and logs nothing, so the walk goes on as if the hook were absent.
int record(const char* what, int result)
{
    if (armed)
        calls.push_back(what);
    return armed ? result : 0;
}

// The positions are {}, init, done, error, cmd. ext_b leaves init and done null, so only ext_a
// reacts to games opening and closing.
parlour_extension ext_a = {{}, [] { return record("a.init", 0); }, [] { return record("a.done", 0); },
    [] { return record("a.error", a_error_result); }, [] { return record("a.cmd", 0); }};
parlour_extension ext_b = {{}, nullptr, nullptr, [] { return record("b.error", b_error_result); },
    [] { return record("b.cmd", 0); }};

TEST(EngineExtensions, NewestRunsFirstAndNonZeroStopsTheWalk)
{
    EXPECT_EQ(parlour_register_extension(&ext_a), 0);
    EXPECT_EQ(parlour_register_extension(&ext_b), 0);
    // The repeat does not move ext_a ahead of ext_b, as the b-then-a order below shows.
    EXPECT_EQ(parlour_register_extension(&ext_a), 0) << "registering again changes nothing";
    // This is a bare Lua state with no engine: parlour_report_error only needs the error value on
    // its top.
    lua_State* L = luaL_newstate();
    armed = true;

    lua_pushstring(L, "first");
    testing::internal::CaptureStderr();
    // Reporting prints the value after Error: and returns -1.
    EXPECT_EQ(parlour_report_error(L), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: first\n");
    EXPECT_EQ(lua_gettop(L), 0) << "the error value is popped";
    EXPECT_EQ(calls, (std::vector<std::string>{"b.error", "a.error"})) << "once each, B first";

    calls.clear();
    b_error_result = 1;
    lua_pushnumber(L, 7);
    testing::internal::CaptureStderr();
    parlour_report_error(L);
    testing::internal::GetCapturedStderr();
    // A number is stored through its string form, 7.
    EXPECT_STREQ(parlour_last_error(), "7");
    EXPECT_EQ(calls, (std::vector<std::string>{"b.error"})) << "B's 1 ends the walk";

    calls.clear();
    b_error_result = 0;
    // A table has no string form, so a fixed text stands in for it both on stderr and as the last
    // error.
    lua_newtable(L);
    testing::internal::CaptureStderr();
    parlour_report_error(L);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: (error object is not a string)\n");
    EXPECT_STREQ(parlour_last_error(), "(error object is not a string)");

    // cmd hooks run even without an engine; done hooks only with one.
    calls.clear();
    int status = 0;
    EXPECT_EQ(parlour_cmd("look", &status), nullptr);
    // With no engine there is no answer, so the result is null and status is set to 1.
    EXPECT_EQ(status, 1);
    // No engine is open, so this runs no done hook; only the two cmd hooks are logged.
    parlour_done();
    EXPECT_EQ(calls, (std::vector<std::string>{"b.cmd", "a.cmd"}));

    armed = false;
    calls.clear();
    parlour_set_error(nullptr);
    lua_close(L);
}

TEST_F(engine_test, InitAndDoneHooksFrameAGame)
{
    parlour_register_extension(&ext_a);
    armed = true;
    calls.clear();
    ASSERT_TRUE(open(game("g")));
    // ext_b has no init hook, so only a.init shows.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.init"}));
    parlour_done();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.init", "a.done"}));
    armed = false;
    calls.clear();
}

TEST(EngineDone, WithoutAStateKeepsTheWorkingFolder)
{
    temp_dir dir;
    std::string before = working_dir();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Both calls leave the working folder where the test put it.
    parlour_done();
    parlour_done();
    EXPECT_EQ(working_dir(), std::filesystem::canonical(dir.path()).string());
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(EngineNoState, CallsFailWithoutTouchingAnything)
{
    parlour_set_error("kept");
    EXPECT_EQ(parlour_call("game:ini"), -1);
    EXPECT_EQ(parlour_call_args("f", nullptr), -1);
    EXPECT_EQ(parlour_eval("return 1"), -1);
    EXPECT_EQ(parlour_load_file("/nonexistent.lua"), -1);
    EXPECT_EQ(parlour_register_functions(nullptr), -1);
    EXPECT_EQ(parlour_start(), -1);
    EXPECT_EQ(parlour_cmd(nullptr, nullptr), nullptr);
    // None of the failing calls replaces the last error.
    EXPECT_STREQ(parlour_last_error(), "kept");
    // Flags are kept for the next engine state and return their old value.
    EXPECT_EQ(parlour_set_debug(1), 0);
    EXPECT_EQ(parlour_set_debug(0), 1);
    EXPECT_EQ(parlour_set_standalone(1), 0);
    EXPECT_EQ(parlour_set_standalone(0), 1);
    parlour_set_error(nullptr);
}

} // namespace
