// Calls into the scripts: named calls and their arguments, failures and
// their reports, the traceback handler, the flag setters, and commands
// made while another engine operation is under way.
#include "engine_test_support.h"

#include <cstdlib>
#include <string>

namespace {

// Globals for the call tests: describe() tells what it was called with.
const char* const call_fixture = R"(
function describe(...)
  local parts = { select('#', ...) }
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[#parts + 1] = v == t and "t" or type(v) .. ":" .. tostring(v)
  end
  return table.concat(parts, " ")
end
t = { f = describe, ["x:y"] = describe }
)";

// Each test opens the game "calls" whose main3.lua defines describe and the table t.
class engine_calls : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        ASSERT_TRUE(open(game("calls", "main3.lua", test_main(call_fixture))));
    }

    // Runs the named call and returns describe()'s text from the stack.
    std::string call(const char* name, const parlour_arg* args = nullptr)
    {
        // The stack height before the call marks where describe()'s text lands; restoring that
        // height afterwards drops whatever the call left, so every call starts from the same
        // stack.
        lua_State* L = parlour_state();
        int base = lua_gettop(L);
        testing::internal::CaptureStderr();
        int status = parlour_call_args(name, args);
        stderr_text = testing::internal::GetCapturedStderr();
        std::string text = status != 0 ? "<failed " + std::to_string(status) + ">"
            : lua_isstring(L, base + 1)        ? lua_tostring(L, base + 1)
                                               : "<no text>";
        lua_settop(L, base);
        return text;
    }

    std::string stderr_text;
};

// A plain name gets no arguments, "t.f" calls the field without self and "t:f" passes t as its
// first argument; in "t.x:y" the text after the dot is taken whole as the field name.
TEST_F(engine_calls, NamesSelectTheFunctionAndItsSelf)
{
    EXPECT_EQ(call("describe"), "0");
    EXPECT_EQ(call("t.f"), "0") << "a dotted name has no self";
    EXPECT_EQ(call("t:f"), "1 t") << "the method form passes the table";
    EXPECT_EQ(call("t.x:y"), "0") << "after the '.', \"x:y\" is one field name";
    // The game's LOG still has "plume:init" second and "game:ini" last after these calls.
    EXPECT_EQ(value("LOG[2] .. ',' .. LOG[#LOG]"), "plume:init,game:ini");
}

TEST_F(engine_calls, TypedArgumentsAreConverted)
{
    // Numbers read a leading number (12abc gives 12, abc gives 0, leading spaces pass) and keep
    // the low 32 bits as signed, so 4294967297 gives 1 and 2147483648 gives -2147483648; only the
    // exact text "true" is true, nil ignores its text, unknown type 99 passes a string, and the
    // null string ends the list, so describe counts 11: t and ten arguments.
    const parlour_arg args[] = {
        {parlour_arg_number, "12abc"},
        {parlour_arg_number, "abc"},
        {parlour_arg_number, "  -7"},
        {parlour_arg_number, "4294967297"}, // low 32 bits
        {parlour_arg_number, "2147483648"}, // low 32 bits, signed
        {parlour_arg_boolean, "TRUE"},
        {parlour_arg_boolean, "true"},
        {parlour_arg_nil, "ignored"},
        {parlour_arg_string, "12"},
        {99, "other types are strings"},
        {parlour_arg_string, nullptr},
    };
    EXPECT_EQ(call("t:f", args),
        "11 t number:12 number:0 number:-7 number:1 number:-2147483648 boolean:false boolean:true "
        "nil:nil string:12 string:other types are strings");
}

TEST_F(engine_calls, FailingCallsAreReportedAndLeaveTheStackClean)
{
    struct failure_case {
        const char* setup;
        const char* name;
        const char* error; // part of the stored error
    };
    const failure_case cases[] = {
        {"", "raises", "boom"},
        {"", "iface:nothing", "attempt to call a nil value"},
        {"", "nothing:f", "attempt to index global 'nothing' (a nil value)"},
        {"", "number.f", "attempt to index global 'number' (a number value)"},
        {"setmetatable(_G, { __index = function(_, k) error('strict: ' .. k, 2) end })",
            "undeclared:f", "strict: undeclared"},
    };
    lua_State* L = parlour_state();
    for (const auto& c : cases) {
        // The functions and globals the cases use are set again before each case.
        ASSERT_EQ(parlour_eval("function raises() error('boom') end number = 5"), 0);
        ASSERT_EQ(parlour_eval(c.setup), 0);
        // An empty stack lets the following check show that the failing call left nothing behind.
        lua_settop(L, 0);
        EXPECT_EQ(call(c.name), "<failed -1>") << c.name;
        EXPECT_EQ(lua_gettop(L), 0) << c.name;
        // The report on stderr must begin with the called name and an "Error: " line.
        EXPECT_EQ(stderr_text.rfind(std::string("Error calling:") + c.name + "\nError: ", 0), 0u) << stderr_text;
        ASSERT_NE(parlour_last_error(), nullptr);
        EXPECT_NE(std::string(parlour_last_error()).find(c.error), std::string::npos) << parlour_last_error();
    }
    // A nil error value: no report, the status comes back.
    ASSERT_EQ(parlour_eval("setmetatable(_G, nil) function nil_error() error(nil) end"), 0);
    parlour_set_error("earlier");
    EXPECT_EQ(call("nil_error"), "<failed 2>");
    EXPECT_EQ(stderr_text, "Error calling:nil_error\n");
    EXPECT_STREQ(parlour_last_error(), "earlier");
}

TEST_F(engine_calls, DebugAddsATracebackToStoredErrors)
{
    // The first call runs before debug mode is on, so the stored error has no traceback.
    ASSERT_EQ(parlour_eval("function raises() error('boom') end"), 0);
    call("raises");
    EXPECT_EQ(std::string(parlour_last_error()).find("traceback"), std::string::npos);

    // parlour_set_debug returns the previous setting (0 here, 1 later) and sets the global DEBUG.
    EXPECT_EQ(parlour_set_debug(1), 0);
    EXPECT_EQ(value("DEBUG"), "true");
    call("raises");
    std::string stored = parlour_last_error();
    EXPECT_NE(stored.find("boom\nstack traceback:"), std::string::npos) << stored;

    // Without a usable debug.traceback the message passes unchanged.
    ASSERT_EQ(parlour_eval("debug = nil"), 0);
    call("raises");
    EXPECT_EQ(std::string(parlour_last_error()).find("traceback"), std::string::npos);
    EXPECT_EQ(parlour_set_debug(0), 1);
    EXPECT_EQ(value("DEBUG"), "false");
    // Any non-zero value turns standalone on, as 5 does here.
    EXPECT_EQ(parlour_set_standalone(5), 0);
    EXPECT_EQ(value("STANDALONE"), "true");
}

// A native function that runs a command while the engine is inside one, as
// core_eval does through the host.
int nested_command(lua_State* L)
{
    int status = -1;
    char* text = parlour_cmd(luaL_checkstring(L, 1), &status);
    lua_pushstring(L, text ? text : "<none>");
    lua_pushinteger(L, status);
    free(text);
    return 2;
}

int nested_lifecycle(lua_State* L)
{
    // Tries to open and stop a game from inside a script; both are refused, and the function
    // returns the init status, whether the state is unchanged and the refusals written to stderr.
    testing::internal::CaptureStderr();
    int init = parlour_init(".");
    parlour_done();
    std::string messages = testing::internal::GetCapturedStderr();
    lua_pushinteger(L, init);
    lua_pushboolean(L, parlour_state() == L);
    lua_pushstring(L, messages.c_str());
    return 3;
}

TEST_F(engine_calls, NestedOperationsKeepToTheirOwnStackValues)
{
    const luaL_Reg natives[] = {{"nested_command", nested_command}, {"nested_lifecycle", nested_lifecycle},
        {nullptr, nullptr}};
    ASSERT_EQ(parlour_register_functions(natives), 0);

    // The outer command has values of its own below the nested one's.
    int status = -1;
    // The inner command returns false as its second value, which makes its status 1, while the
    // outer locals a and b keep their values: "xy:inner:1".
    char* text = parlour_cmd("local a, b = 'x', 'y' local t, s = nested_command(\"return 'inner', false\") "
                             "return a .. b .. ':' .. t .. ':' .. s",
        &status);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "xy:inner:1");
    EXPECT_EQ(status, 0);
    free(text);

    // A value the caller left on the engine stack survives a command.
    lua_State* L = parlour_state();
    // A value pushed by the caller must stay at stack index 1 after the command.
    lua_pushstring(L, "caller's");
    text = parlour_cmd("return 'answer'", &status);
    EXPECT_STREQ(text, "answer");
    free(text);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller's");
    lua_settop(L, 0);

    text = parlour_cmd("local i, same, m = nested_lifecycle() return i .. ':' .. tostring(same) .. ':' .. m", &status);
    EXPECT_STREQ(text,
        "-1:true:Error: A game can not be opened while the engine runs a script.\n"
        "Error: The game can not be stopped while it runs a script.\n")
        << "opening and stopping a game are refused inside a script";
    // The last error holds the text of the second refusal.
    EXPECT_STREQ(parlour_last_error(), "The game can not be stopped while it runs a script.");
    free(text);
    EXPECT_EQ(parlour_state(), L);
    EXPECT_EQ(value("LOG[#LOG]"), "game:ini") << "the game is still there";
}

TEST_F(engine_calls, LoadFileRunsAFileAndKeepsTheStack)
{
    // The file counts its runs in EXTRA and returns two values, which must not stay on the stack.
    std::string file = dir.write("extra.lua", "EXTRA = (EXTRA or 0) + 1 return 1, 2");
    lua_State* L = parlour_state();
    lua_pushstring(L, "kept");
    EXPECT_EQ(parlour_load_file(file.c_str()), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    testing::internal::CaptureStderr();
    // A missing file fails with -1 and a "cannot open" report on stderr.
    EXPECT_EQ(parlour_load_file((dir / "missing.lua").c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
    std::string raising = dir.write("raising.lua", "error('raised')");
    testing::internal::CaptureStderr();
    // A file that raises fails with -1, stores its message and leaves the stack as it was.
    EXPECT_EQ(parlour_load_file(raising.c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string(parlour_last_error()).find("raised"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    // EXTRA is 1: only the first file ran to its end.
    EXPECT_EQ(value("EXTRA"), "1");
}

} // namespace
