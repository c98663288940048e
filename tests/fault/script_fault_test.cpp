// Script loading (dofile and doencfile, from disk and from the game's
// archive) with each allocation and I/O call of the engine library failing
// in turn, and with the engine state's own Lua allocator failing in turn.
// A load either gives the script's result or fails with the open, read or
// memory error: a failed read is never taken for the end of the file (the
// scripts are cut in the middle of a table, so a cut one would compile to
// a syntax error or another result). Nothing stays open or allocated, and
// the game goes on afterwards.
#include "engine_test_support.h"
#include "fault_injection.h"
#include "parlour/encoded.h"
#include "parlour/gpk.h"

#include <string>

namespace {

// Longer than one 4096-byte block of the reader.
std::string long_script()
{
    std::string body = "local t = {\n";
    for (int i = 0; i < 700; i++)
        body += "  'entry " + std::to_string(i) + "',\n";
    return body + "}\nreturn #t\n";
}

class script_faults : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        dir.write("games/g/plain.lua", long_script());
        const std::string plain = dir.write("source/packed.lua", long_script());
        ASSERT_EQ(parlour_encode_file(plain.c_str(), (dir / "games/g/encoded.lua").c_str()), 0);
        dir.write("pack/packed.lua", "");
        ASSERT_EQ(parlour_encode_file(plain.c_str(), (dir / "pack/packed.lua").c_str()), 0);
        testing::internal::CaptureStderr();
        ASSERT_EQ(gpk_pack((dir / "games/g/data.gpk").c_str(), (dir / "pack").c_str()), 0);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(open(game("g")));
    }

    // Runs the load with the library call numbered n of the kind failing
    // (kind 0: none); "" when it gave 700 or failed with an expected error.
    std::string load(const std::string& expression, unsigned kind = 0, long n = 0, long* calls = nullptr)
    {
        lua_State* L = parlour_state();
        const int base = lua_gettop(L);
        // Captured outside the armed window: gtest opens a file for it.
        testing::internal::CaptureStderr();
        fault_arm(kind, n);
        const int status = parlour_eval(("return " + expression).c_str());
        const long counted = fault_disarm();
        if (calls)
            *calls = counted;
        testing::internal::GetCapturedStderr();
        std::string problem;
        if (status == 0 && (lua_gettop(L) != base + 1 || lua_tonumber(L, -1) != 700))
            problem = "a wrong result";
        if (status != 0) {
            const std::string error = parlour_last_error() ? parlour_last_error() : "";
            if (error.find("cannot open") == std::string::npos && error.find("cannot read") == std::string::npos
                && error.find("not enough memory") == std::string::npos)
                problem = "an unexpected error: " + error;
        }
        lua_settop(L, base);
        parlour_set_error(nullptr); // the stored copy is the one block a failure keeps
        return problem;
    }
};

const char* const loads[] = {"dofile('plain.lua')", "doencfile('encoded.lua')", "doencfile('PACKED.lua')"};

TEST_F(script_faults, FailingCallsOfTheLibraryAreReported)
{
    for (const char* expression : loads)
        for (unsigned kind : {fault_alloc, fault_io}) {
            long calls = 0;
            ASSERT_EQ(load(expression, kind, 0, &calls), "") << expression;
            ASSERT_GT(calls, 0) << expression;
            for (long n = 1; n <= calls; n++) {
                EXPECT_EQ(load(expression, kind, n), "") << expression << ", kind " << kind << ", call " << n;
                EXPECT_EQ(fault_held_streams(), 0u) << expression << ", kind " << kind << ", call " << n;
                EXPECT_EQ(fault_held_blocks(), 0u) << expression << ", kind " << kind << ", call " << n;
            }
            EXPECT_EQ(value("1 + 1"), "2") << "the game goes on";
        }
}

TEST_F(script_faults, FailingLuaAllocationsAreReported)
{
    lua_State* L = parlour_state();
    for (const char* expression : loads) {
        fault_wrap_lua_allocator(L, 0);
        ASSERT_EQ(load(expression), "") << expression;
        fault_unwrap_lua_allocator(L);
        const long allocations = fault_lua_allocations();
        ASSERT_GT(allocations, 10) << expression;
        // Every allocation of the first hundred, then every seventh.
        for (long n = 1; n <= allocations; n += n < 100 ? 1 : 7) {
            fault_wrap_lua_allocator(L, n);
            const std::string problem = load(expression);
            fault_unwrap_lua_allocator(L);
            EXPECT_EQ(problem, "") << expression << ", allocation " << n << " of " << allocations;
            ASSERT_EQ(value("#'alive'"), "5") << expression << ", allocation " << n;
        }
    }
}

// A game played from its archive: its main script is read through the
// archive's chunk reader while the game starts.
TEST_F(script_faults, FailingReadsOfAnArchivedMainScriptAreReported)
{
    // The first 4096-byte block ends with a whole statement: a read that
    // fails after it, taken for the end, would leave a script that compiles.
    std::string main = "game = {}\nfunction game:ini() end\nCOUNT = 1\n";
    main += "--" + std::string(4096 - main.size() - 3, '-') + "\n";
    dir.write("archived/main3.lua", main + "COUNT = 700\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(gpk_pack((dir / "archived.gpk").c_str(), (dir / "archived").c_str()), 0);
    testing::internal::GetCapturedStderr();
    parlour_done();
    const std::string path = dir / "archived.gpk";
    long total = 0;
    for (long n = 0; n <= total; n++) {
        testing::internal::CaptureStderr();
        fault_arm(fault_io, n);
        const bool started = parlour_init(path.c_str()) == 0 && parlour_start() == 0;
        const long calls = fault_disarm();
        testing::internal::GetCapturedStderr();
        if (n == 0)
            total = calls;
        if (started)
            EXPECT_EQ(value("COUNT"), "700") << "call " << n << ": started with a cut main script";
        else
            EXPECT_NE(parlour_last_error(), nullptr) << "call " << n << ": failed without an error";
        parlour_done();
        EXPECT_EQ(fault_held_streams(), 0u) << "call " << n;
    }
}

} // namespace
