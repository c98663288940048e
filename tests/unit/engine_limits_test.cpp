// Limits the engine puts on a game: the memory cap, the answer cap, zero
// bytes in answers, a stop asked for by a signal, and what a game that is
// not trusted can no longer reach. (Hangs and crashes of hostile games run
// in child players: tests/lua/engine_limits.lua.)
#include "engine_test_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class engine_limits : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        saved_ = parlour_get_limits();
    }

    void TearDown() override
    {
        parlour_set_limits(saved_);
        engine_test::TearDown();
    }

    // The command's answer (zero bytes kept) and whether it was accepted;
    // the stored error in error_text.
    std::string cmd(const std::string& command, bool* accepted = nullptr)
    {
        parlour_set_error(nullptr);
        int status = -1;
        size_t length = 0;
        testing::internal::CaptureStderr();
        char* text = parlour_cmd(command.c_str(), &status, &length);
        testing::internal::GetCapturedStderr();
        std::string answer = text ? std::string(text, length) : "<none>";
        free(text);
        const char* error = parlour_last_error();
        error_text = error ? error : "";
        if (accepted)
            *accepted = status == 0;
        return answer;
    }

    std::string error_text;

private:
    parlour_limits saved_;
};

TEST_F(engine_limits, MemoryCapEndsTheCommandAndTheGameGoesOn)
{
    parlour_limits limits = parlour_get_limits();
    limits.memory = size_t(48) << 20;
    limits.seconds = 60; // a loaded machine must not end the work by time
    parlour_set_limits(limits);
    ASSERT_TRUE(open(game("hungry")));

    EXPECT_EQ(cmd("local s = 'x' while true do s = s .. s end"), "<none>");
    EXPECT_EQ(error_text, "The game used more memory than it may (48 MB).");
    EXPECT_EQ(cmd("return 'still here'"), "still here");

    // A game that catches the error itself goes on within the same call.
    EXPECT_EQ(cmd("local ok = pcall(function() local t = {} for i = 1, 1e9 do t[i] = ('x'):rep(2^16) .. i end end) "
                  "return ok and 'no limit' or 'caught'"),
        "caught");
    EXPECT_EQ(error_text, "");

    // Data the game keeps counts (LuaJIT builds a string in a buffer and
    // then copies it: twice its size at the peak); without the cap the
    // same work succeeds.
    EXPECT_EQ(cmd("KEPT = ('y'):rep(16 * 2^20) return #KEPT"), "16777216");
    EXPECT_EQ(cmd("return #(KEPT .. KEPT)"), "<none>");
    limits.memory = 0;
    parlour_set_limits(limits);
    EXPECT_EQ(cmd("return #(KEPT .. KEPT)"), "33554432");
}

TEST_F(engine_limits, LongAnswersAreCutWithANote)
{
    parlour_limits limits = parlour_get_limits();
    limits.answer = 1000;
    parlour_set_limits(limits);
    ASSERT_TRUE(open(game("talkative")));
    const std::string note = "\n\n[The rest of this answer was cut: it was longer than 1000 bytes.]";

    EXPECT_EQ(cmd("return ('x'):rep(1000)"), std::string(1000, 'x')) << "at the limit: whole";
    // "x" and 600 two-byte letters: byte 1000 falls inside a letter, which
    // is left out whole.
    std::string letters;
    for (int i = 0; i < 499; i++)
        letters += "\xc3\xa9";
    bool accepted = false;
    EXPECT_EQ(cmd("return 'x' .. ('\\195\\169'):rep(600), false", &accepted), "x" + letters + note);
    EXPECT_FALSE(accepted) << "the status is the game's";

    limits.answer = size_t(1) << 10;
    parlour_set_limits(limits);
    const std::string answer = cmd("return ('z'):rep(5000)");
    EXPECT_EQ(answer, std::string(1024, 'z') + "\n\n[The rest of this answer was cut: it was longer than 1 KB.]");
}

TEST_F(engine_limits, ZeroBytesStayInTheAnswer)
{
    ASSERT_TRUE(open(game("zeros")));
    EXPECT_EQ(cmd("return 'a\\0b\\0'"), std::string("a\0b\0", 4));
}

int interrupt_now(lua_State*)
{
    parlour_interrupt();
    return 0;
}

TEST_F(engine_limits, InterruptStopsTheRunningCallOnly)
{
    ASSERT_TRUE(open(game("stoppable")));
    const luaL_Reg natives[] = {{"interrupt_now", interrupt_now}, {nullptr, nullptr}};
    ASSERT_EQ(parlour_register_functions(natives), 0);

    // As a signal arriving while the game loops, even one that catches
    // every error.
    EXPECT_EQ(cmd("interrupt_now() while true do pcall(function() while true do end end) end"), "<none>");
    EXPECT_EQ(error_text, "The game was stopped: the player is closing.");
    // A call begun after the signal runs (the player saves on its way out).
    EXPECT_EQ(cmd("local n = 0 for i = 1, 1e6 do n = n + 1 end return n"), "1000000");
    EXPECT_EQ(error_text, "");
}

TEST_F(engine_limits, UntrustedGamesCanNotDefineFinalizersOrUnhookTheBudget)
{
    const std::string probe = "return table.concat({ type(newproxy), type(debug.getmetatable), "
                              "type(debug.setmetatable), type(debug.getregistry), type(debug.sethook), "
                              "tostring(getmetatable(io.stdout)), tostring(getmetatable(select(2, parlour_readdir('.')))), "
                              "tostring((function() jit.on() return jit.status() end)()) }, ' ')";
    ASSERT_TRUE(open(game("untrusted")));
    EXPECT_EQ(cmd(probe), "nil nil nil nil nil false false false");
    parlour_done();

    parlour_set_debug(1);
    ASSERT_TRUE(open(game("trusted")));
    const std::string trusted = cmd(probe);
    EXPECT_EQ(trusted.substr(0, 45), "function function function function function ") << trusted;
}

TEST_F(engine_limits, LimitsApplyToTheOpenGame)
{
    ASSERT_TRUE(open(game("live")));
    parlour_limits limits = parlour_get_limits();
    limits.seconds = 0.2;
    parlour_set_limits(limits);
    EXPECT_EQ(cmd("while true do end"), "<none>");
    EXPECT_EQ(error_text, "The game took too long to answer (more than 0.2 seconds).");
    EXPECT_EQ(cmd("return 'answered'"), "answered");
}

} // namespace
