// The engine's pattern matcher: the same results and error messages as
// LuaJIT's string.find, match, gmatch and gsub, for a table of patterns
// and for random ones; and the searches that never end under LuaJIT give
// up within their budget.
#include "parlour/engine_state.h"
#include "parlour/pattern.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>
#include <string>

namespace {

// Compares the built-in functions (kept as B) with the engine's (in
// string after install_patterns) on every case; returns "" or the first
// difference. A case is { function name, arguments... }; results are
// compared value by value, errors by message.
const char* const compare_script = R"LUA(
local B, cases = ...
local function show(ok, ...)
  local parts = { tostring(ok) }
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) .. ":" .. (type(v) == "function" and "fn" or tostring(v))
  end
  return table.concat(parts, " ")
end
local function all(f, ...)
  if f == "gmatch" then
    local args = { ... }
    local ok, it = pcall(string.gmatch, args[1], args[2])
    local bok, bit = pcall(B.gmatch, args[1], args[2])
    if not ok or not bok then return show(ok, it), show(bok, bit) end
    local mine, theirs = {}, {}
    for _ = 1, 50 do
      local a = show(pcall(it))
      mine[#mine + 1] = a
      if a == "true" then break end
    end
    for _ = 1, 50 do
      local a = show(pcall(bit))
      theirs[#theirs + 1] = a
      if a == "true" then break end
    end
    return table.concat(mine, " | "), table.concat(theirs, " | ")
  end
  return show(pcall(string[f], ...)), show(pcall(B[f], ...))
end
for i, c in ipairs(cases) do
  local mine, theirs = all(unpack(c, 1, c.n or #c))
  if mine ~= theirs then
    local args = {}
    for j = 2, c.n or #c do args[#args + 1] = string.format("%q", tostring(c[j])) end
    return string.format("case %d %s(%s):\n  engine:  %s\n  LuaJIT:  %s", i, c[1],
      table.concat(args, ", "), mine, theirs)
  end
end
return ""
)LUA";

// Each test gets a fresh state with the standard libraries. The built-ins are captured in B before
// install_patterns runs. In the other order B would hold the engine's own functions, and every
// comparison would agree with itself.
class pattern_lib : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // The built-ins, kept before the engine's take their place.
        ASSERT_EQ(luaL_dostring(L, "B = { find = string.find, match = string.match, "
                                   "gmatch = string.gmatch, gsub = string.gsub }"),
            0);
        install_patterns(L);
    }

    void TearDown() override { lua_close(L); }

    // Runs compare_script on the cases built by the Lua expression.
    std::string compare(const char* cases)
    {
        // The script is loaded as a function and stays on the stack. B and the evaluated cases
        // table are then pushed above it, and the script receives them through "..." when it is
        // called with two arguments. Any load or run error message is returned instead, so the
        // test's comparison with "" fails and prints it.
        if (luaL_loadstring(L, compare_script) != 0)
            return lua_tostring(L, -1);
        lua_getglobal(L, "B");
        // The cases text is an expression, so "return " turns it into a chunk that yields exactly
        // one value, the table handed to the script.
        if (luaL_loadstring(L, (std::string("return ") + cases).c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            return lua_tostring(L, -1);
        if (lua_pcall(L, 2, 1, 0) != 0)
            return lua_tostring(L, -1);
        // The Lua string is copied into a std::string before it is popped, because the popped
        // value may be collected afterwards.
        std::string result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }

    lua_State* L = nullptr;
};

TEST_F(pattern_lib, TableOfPatternsMatchesLuaJIT)
{
    // Results and error messages must match for every case. The cases cover out-of-range and
    // non-integer init positions, numbers coerced to strings, embedded zeros, malformed patterns
    // such as a lone "(", ")" or "[" and a trailing '%', invalid back-references, frontier and
    // balance items, and gsub replacements given as strings, tables and functions with several
    // max-count forms. Pairs such as 32 and 33 captures, or 199 and 200 repeated items, probe
    // whether the engine starts failing at the same length as LuaJIT.
    const char* cases = R"LUA({
  { "find", "hello world", "o w" }, { "find", "hello", "l+" }, { "find", "hello", "l+", 1, true },
  { "find", "hel+lo", "l+", 1, true }, { "find", "abc", "" }, { "find", "abc", "", 10 },
  { "find", "abc", "", 4 }, { "find", "abc", "b", -100 }, { "find", "abc", "b", -1 },
  { "find", "abc", "b", 0 }, { "find", "abc", "b", 2.7 }, { "find", "abc", "b", "x" },
  { "find", "abc", "b", "2" }, { "find", 12345, 34 }, { "find", "abc" }, { "find" },
  { "find", "a\0b", "\0b" }, { "find", "a\0.b", "\0." }, { "find", "abc", ")" },
  { "find", "abc", "a)" }, { "find", "abc", "(a))" }, { "find", "abc", "x[" },
  { "find", "xabc", "x[" }, { "find", "abc", "%" }, { "find", "abc", "x%" },
  { "find", "abc", "(%b" }, { "find", "abc", "%f" }, { "find", "abc", "%fx" },
  { "find", "abc", "a%1" }, { "find", "abc", "(a)%2" }, { "find", "abc", "%0" },
  { "find", "abc", "$" }, { "find", "a$c", "$c" }, { "find", "abc", "c$" }, { "find", "abc", "^$" },
  { "find", "", "^$" }, { "find", "abc", "^b" }, { "find", "abc", "()b()" }, { "find", "aXb", "%u" },
  { "find", "abc", "%bac" }, { "find", "((a)b)", "%b()" }, { "find", "(()", "%b()" },
  { "find", "[x]", "%b[]" }, { "find", "aaa", "%baa" }, { "find", "abc", "%b" },
  { "match", "abc", "(a" }, { "match", "abab", "(ab)%1" }, { "match", "abab", "()%1" },
  { "match", "abc", "()b()" }, { "match", "key = value", "(%w+)%s*=%s*(%w+)" },
  { "match", "THE (quick) fox", "%f[%a]%a+" }, { "match", "THE (quick) fox", "%f[%l]%a+" },
  { "match", "x", "[]]" }, { "match", "]", "[]]" }, { "match", "-", "[a-]" }, { "match", "b", "[a-c]" },
  { "match", "-", "[%a-]" }, { "match", "abc", "[^" }, { "match", "^", "[^^]" }, { "match", "x", "[^^]" },
  { "match", "a%", "[%%]" }, { "match", "a]", "[%]]" }, { "match", "z", "[a-%]" },
  { "match", "a\0b", "a%zb" }, { "match", "a\0b", "a\0b" }, { "match", "ab", "a\0x" },
  { "match", "a\0b", "%Z+" }, { "match", " \t\n x", "^%s*(.-)%s*$" }, { "match", "  x  ", "^%s*(.-)%s*$" },
  { "match", "hello", ".-" }, { "match", "hello", ".-l" }, { "match", "hello", ".*l" },
  { "match", "hello", "h?e?x?l*" }, { "match", "aaab", "a-b" }, { "match", "aaab", "^a+$" },
  { "match", "2024-01-31", "(%d+)-(%d+)-(%d+)" }, { "match", "x = 1.5e3", "[%d%.eE+-]+" },
  { "match", "a.b", "%." }, { "match", "a.b", "%w%p%w" }, { "match", "A1_", "[%w_]+" },
  { "match", "\200\201", "[\128-\255]+" }, { "match", "caf\195\169", "[\192-\255][\128-\191]*" },
  { "match", "abc", "%W" }, { "match", "abc!", "%W" }, { "match", "ABCdef", "%U+" },
  { "match", "\1\2a", "%c+" }, { "match", "ff0Z", "%x+" }, { "match", "abc", "%g" }, { "match", " x", "%G" },
  { "match", ("a"):rep(10), ("(a?)"):rep(33) }, { "match", ("a"):rep(10), ("(a?)"):rep(32) },
  { "match", ("a"):rep(300), ("a?"):rep(199) }, { "match", ("a"):rep(300), ("a?"):rep(200) },
  { "match", ("a"):rep(300), ("a*"):rep(199) }, { "match", ("a"):rep(300), ("a*"):rep(200) },
  { "match", ("a"):rep(300), ("a"):rep(300) }, { "match", ("a"):rep(5), ("(a)"):rep(5) .. "%5" },
  { "match", "abc", "b", 3 }, { "match", "abc", "b", -2 },
  { "gsub", "hello world", "o", "0" }, { "gsub", "hello world", "%w+", "%0 %0" },
  { "gsub", "hello world", "(%w+) (%w+)", "%2 %1" }, { "gsub", "abc", "%w", "%1" },
  { "gsub", "abc", "(%w)", "%2" }, { "gsub", "abc", "", "-" }, { "gsub", "abc", "^", "-" },
  { "gsub", "abc", "^a", "x" }, { "gsub", "aaa", "^a", "x" }, { "gsub", "abc", "$", "!" },
  { "gsub", "abc", "b", "%" }, { "gsub", "abc", "b", "%x" }, { "gsub", "abc", "b", "%%" },
  { "gsub", "abc", ".", "x", -1 }, { "gsub", "abc", ".", "x", 0 }, { "gsub", "abc", ".", "x", 2.5 },
  { "gsub", "abc", ".", "x", "2" }, { "gsub", "abc", ".", "x", "y" }, { "gsub", "abc", "." },
  { "gsub", "abc", ".", true }, { "gsub", "abc", "b", 5 }, { "gsub", 123, 2, 9 },
  { "gsub", "abc", "(b)", { b = 7 } }, { "gsub", "abc", ".", { a = 1, b = true } },
  { "gsub", "abc", ".", { a = false } }, { "gsub", "abc", "()", { } },
  { "gsub", "abc", "%w", string.upper }, { "gsub", "a=1, b=2", "(%w+)=(%w+)", function(k, v) return v .. k end },
  { "gsub", "abc", ".", function() return {} end }, { "gsub", "abc", ".", function() return nil end },
  { "gsub", "abc", ".", function() return 1.5 end }, { "gsub", "abc", "()", function(p) return p end },
  { "gsub", "a\0b\0", "%z", "0" }, { "gsub", "x y  z", "%s+", " " }, { "gsub", "abc", "(a)(b)(c)", "%3%2%1%0" },
  { "gsub", "abc", "[", "" }, { "gsub", "abc", "(", "" }, { "gsub", "hello", "l*", "-" },
  { "gsub", "hello", "l-", "-" }, { "gsub", "{x}{y}", "%b{}", "<>" }, { "gsub", "THE (quick) fox", "%f[%a]", "|" },
  { "gmatch", "one two  three", "%a+" }, { "gmatch", "abc", "a*" }, { "gmatch", "^ab^", "^." },
  { "gmatch", "k=v, a=b", "(%w+)=(%w+)" }, { "gmatch", "abc", "()" }, { "gmatch", "abc", "" },
  { "gmatch", "abc", "x[" }, { "gmatch", "abc" }, { "gmatch", 1234, 2 },
})LUA";
    // An empty string means no case differed. Otherwise the text names the first differing case
    // with both outputs.
    EXPECT_EQ(compare(cases), "");
}

// Random patterns from a small alphabet of items over random subjects:
// the same answers as LuaJIT, errors included.
TEST_F(pattern_lib, RandomPatternsMatchLuaJIT)
{
    // The fixed seed makes the 6000 cases the same on every run of the same build, so a failure
    // reported by case number can be reproduced. The item list includes broken pieces such as "(",
    // "[", "%" and "%2", so many cases compare error messages. Three of the seven quantifiers are
    // empty, so many items stand unquantified. Subjects are 0 to 10 characters, including "\0".
    const char* cases = R"LUA((function()
  math.randomseed(7)
  local items = { "a", "b", ".", "%a", "%d", "%s", "[ab]", "[^a]", "[a-c]", "%%", "(", ")", "()",
    "%1", "%2", "%bab", "%f[a]", "%f[%s]", "$", "^", "[", "%", "-", "]", " ", "1" }
  local quantifiers = { "", "", "", "*", "+", "-", "?" }
  local letters = { "a", "b", "c", " ", "1", "(", ")", "%", "\0" }
  local cases = {}
  for i = 1, 6000 do
    local p = {}
    for _ = 1, math.random(1, 6) do
      p[#p + 1] = items[math.random(#items)] .. quantifiers[math.random(#quantifiers)]
    end
    local s = {}
    for _ = 1, math.random(0, 10) do s[#s + 1] = letters[math.random(#letters)] end
    local f = ({ "find", "match", "gsub", "gmatch" })[math.random(4)]
    local case = { f, table.concat(s), table.concat(p) }
    if f == "gsub" then case[4] = ({ "<%0>", "%1", "x", "%%" })[math.random(4)] end
    if f == "find" and math.random(3) == 1 then case[4] = math.random(-4, 12) end
    cases[#cases + 1] = case
  end
  return cases
end)())LUA";
    EXPECT_EQ(compare(cases), "");
}

// The subject has no 'b', so every way of splitting the 40 a's among the 40 "a*" items fails. The
// search therefore runs until the step budget for a 40-byte subject is spent.
TEST(pattern_budget, BacktrackingGivesUpWithinTheBudget)
{
    // 40 a's against (a*){40}b: LuaJIT tries about 10^23 ways.
    const std::string subject(40, 'a');
    std::string pattern;
    for (int i = 0; i < 40; i++)
        pattern += "a*";
    pattern += "b";
    // The matcher is filled in directly, with no Lua state. Only the budget limits the search,
    // since no in_time callback is set.
    pattern_matcher m;
    m.subject = subject.data();
    m.subject_size = subject.size();
    m.pattern = pattern.data();
    m.pattern_size = pattern.size();
    m.steps_left = pattern_step_budget(subject.size());
    // The match returns -1 with an error message rather than a plain no-match. steps_left reaching
    // exactly 0 shows the budget was used up rather than the search stopping early.
    EXPECT_EQ(pattern_match(m, 0, 0), -1);
    ASSERT_NE(m.error, nullptr);
    EXPECT_STREQ(m.error, "pattern too complex (it backtracks too much)");
    EXPECT_EQ(m.steps_left, 0u);
}

TEST(pattern_budget, AskedForTimeAsItGoes)
{
    const std::string subject(40, 'a');
    const std::string pattern = "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    int asked = 0;
    pattern_matcher m;
    m.subject = subject.data();
    m.subject_size = subject.size();
    m.pattern = pattern.data();
    m.pattern_size = pattern.size();
    // With an unlimited budget, only the in_time callback can stop the search. It returns true for
    // calls 1 and 2 (asked < 3) and false on call 3.
    m.steps_left = UINT64_MAX;
    m.context = &asked;
    m.in_time = [](void* context) { return ++*static_cast<int*>(context) < 3; };
    // The match ends with out_of_time set and no error message. asked staying at 3 shows in_time
    // is not called again after it returns false.
    EXPECT_EQ(pattern_match(m, 0, 0), -1);
    EXPECT_TRUE(m.out_of_time);
    EXPECT_EQ(m.error, nullptr);
    EXPECT_EQ(asked, 3);
}

// The text is 18 bytes × 60000 = 1,080,000 bytes. Its three words per copy give 180000
// replacements and its newlines give 60000 lines, and the trimming match drops only the final
// newline. Because the budget grows with the subject, these full scans finish. The plain find of
// the 40-item pattern does no pattern matching and returns nil, while the same pattern through
// string.match raises the budget error.
TEST_F(pattern_lib, LongSearchesOfOrdinaryPatternsFinish)
{
    // A megabyte of text through patterns that scan it: well inside the
    // budget, which grows with the subject.
    ASSERT_EQ(luaL_dostring(L, R"LUA(
      local text = ("word, other word.\n"):rep(60000)
      local n = select(2, text:gsub("%a+", "%0"))
      assert(n == 180000, n)
      local lines = 0
      for line in text:gmatch("[^\n]+") do lines = lines + 1 end
      assert(lines == 60000, lines)
      assert(text:match("^%s*(.-)%s*$") == text:sub(1, -2))
      assert(not ("a"):rep(40):find(("a*"):rep(40) .. "b", 1, true))
      local ok, err = pcall(string.match, ("a"):rep(40), ("a*"):rep(40) .. "b")
      assert(not ok and err:find("backtracks too much"), err)
    )LUA"),
        0)
        << lua_tostring(L, -1);
}

} // namespace
