// Limits on the game's code: a time budget for every call into the game,
// a cap on the engine state's memory, a bound on the C stack the game's
// calls may nest into, and the stop asked for by a signal.
//
// Time: a count hook looks at the clock every few hundred instructions of
// the call. LuaJIT's hooks do not run inside compiled traces, so the
// compiler is off for the engine state: its interpreter is fast enough for
// stories, and only then is every loop of the game counted. A game that is
// not trusted can not turn it back on (jit.on does nothing for it).
//
// Finalizers: LuaJIT runs __gc metamethods with hooks off, so no budget
// reaches them. A game that is not trusted therefore gets no way to give a
// userdata a Lua finalizer: no newproxy, no debug functions that reach any
// metatable or the registry, and the metatables of files and directory
// handles hidden behind __metatable.
//
// C stack: LuaJIT bounds the Lua stack but not C functions that call back
// into Lua (gsub and sort callbacks, coroutines resumed inside coroutines,
// __tostring through string.format ...). A call hook measures the C stack
// at every function the game enters and raises a Lua error past the bound.
#include "parlour/engine_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

parlour_limits limits;

// Instructions between two looks at the clock: a look costs about as much
// as a few dozen instructions.
constexpr int hook_interval = 1000;
constexpr int hook_mask = LUA_MASKCOUNT | LUA_MASKCALL;

// C stack the game's calls may use: enough for two hundred levels of gsub
// callbacks (Lua's own bound on C calls), far below the 8 MB of a main
// thread; a quarter of a smaller stack limit.
constexpr size_t stack_bound = 1 << 20;
// Room the message handler may use beyond the bound once the error has
// been raised (while debugging it writes a traceback from the deep end).
constexpr size_t stack_slack = 64 << 10;

// Raised by signal handlers (parlour_interrupt); a call compares it with
// its value when the call began.
volatile sig_atomic_t interrupts = 0;

struct budget_state {
    bool armed = false;
    double deadline = 0; // monotonic seconds, 0: no deadline
    const char* stack_base = nullptr;
    size_t stack_limit = stack_bound;
    bool stack_raised = false;
    sig_atomic_t interrupts_at_start = 0;
    // What ended the call: kept until the next outermost call begins.
    bool expired = false;
    bool interrupted = false;
    bool memory_refused = false;
};

budget_state budget;

// The engine state's allocator, wrapped: LuaJIT's own (which on x86-64
// without GC64 must stay the one that places memory low) does the work,
// and the wrapper counts and refuses growth past the cap. lua_newstate
// with a custom allocator is refused by such a build, so the wrapper is
// put in with lua_setallocf on the state luaL_newstate made.
struct counted_allocator {
    lua_Alloc inner = nullptr;
    void* inner_data = nullptr;
    size_t used = 0;
};

counted_allocator allocator;
size_t stack_limit_bytes = stack_bound;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

size_t stack_limit()
{
    rlimit r;
    if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur / 4 < stack_bound)
        return size_t(r.rlim_cur / 4);
    return stack_bound;
}

// Growth is refused only inside a call into the game, where the error it
// raises is caught; the engine's own allocations around calls (stack room,
// results) always go through, as their errors would end the process.
void* limited_alloc(void* data, void* block, size_t old_size, size_t new_size)
{
    auto* a = static_cast<counted_allocator*>(data);
    if (new_size > old_size && budget.armed && limits.memory
        && a->used + (new_size - old_size) > limits.memory) {
        budget.memory_refused = true;
        return nullptr;
    }
    void* result = a->inner(a->inner_data, block, old_size, new_size);
    if (result || new_size == 0)
        a->used = a->used - old_size + new_size;
    return result;
}

const char* timeout_text(char (&buffer)[128])
{
    snprintf(buffer, sizeof buffer, "The game took too long to answer (more than %g second%s).", limits.seconds,
        limits.seconds == 1 ? "" : "s");
    return buffer;
}

const char* const closing_text = "The game was stopped: the player is closing.";

[[noreturn]] void raise_text(lua_State* L, const char* text)
{
    lua_pushstring(L, text);
    lua_error(L);
    __builtin_unreachable();
}

// Once the time is up (or the player closes) the hook runs at every
// instruction, so the error can not be caught and retried by the game:
// the first instruction after its pcall raises it again.
[[noreturn]] void raise_final(lua_State* L, const char* text)
{
    lua_sethook(L, lua_gethook(L), hook_mask, 1);
    raise_text(L, text);
}

void check_stack(lua_State* L)
{
    char here;
    const size_t used = size_t(budget.stack_base - &here);
    if (used <= budget.stack_limit) {
        budget.stack_raised = false;
        return;
    }
    if (budget.stack_raised && used <= budget.stack_limit + stack_slack)
        return;
    budget.stack_raised = true;
    raise_text(L, "C stack overflow: the game's calls nest too deeply");
}

[[noreturn]] void raise_out_of_budget(lua_State* L)
{
    if (interrupts != budget.interrupts_at_start) {
        budget.interrupted = true;
        raise_final(L, closing_text);
    }
    budget.expired = true;
    char buffer[128];
    raise_final(L, timeout_text(buffer));
}

void budget_hook(lua_State* L, lua_Debug* event)
{
    if (!budget.armed)
        return;
    if (budget.expired || interrupts != budget.interrupts_at_start)
        raise_out_of_budget(L);
    if (event->event == LUA_HOOKCALL)
        check_stack(L);
    else if (budget.deadline > 0 && now() > budget.deadline)
        raise_out_of_budget(L);
}

int do_nothing(lua_State*)
{
    return 0;
}

void clear_field(lua_State* L, int table, const char* name)
{
    lua_pushnil(L);
    lua_setfield(L, table, name);
}

void hide_metatable(lua_State* L, const char* name)
{
    luaL_getmetatable(L, name);
    if (lua_istable(L, -1)) {
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_pop(L, 1);
}

// See the head of this file: what a game that is not trusted must not
// reach. Runs before any script, so nothing kept a reference.
void close_untrusted_routes(lua_State* L)
{
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        const int debug = lua_gettop(L);
        for (const char* name : {"getmetatable", "setmetatable", "getregistry", "sethook"})
            clear_field(L, debug, name);
    }
    lua_pop(L, 1);
    hide_metatable(L, LUA_FILEHANDLE);
    lua_getglobal(L, "jit");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, do_nothing);
        lua_setfield(L, -2, "on");
    }
    lua_pop(L, 1);
}

} // namespace

parlour_limits parlour_get_limits()
{
    return limits;
}

void parlour_set_limits(const parlour_limits& value)
{
    limits = value;
    if (!(limits.seconds > 0))
        limits.seconds = 0;
}

void parlour_interrupt()
{
    interrupts = interrupts + 1;
}

void attach_limits(lua_State* L)
{
    allocator.inner = lua_getallocf(L, &allocator.inner_data);
    allocator.used = size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    lua_setallocf(L, limited_alloc, &allocator);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, budget_hook, hook_mask, hook_interval);
    stack_limit_bytes = stack_limit();
    if (!engine.debug)
        close_untrusted_routes(L);
}

static int collect_all(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

void close_engine_state(lua_State* L)
{
    // LuaJIT releases its allocator's arena only when the state still has
    // its own allocator at close; with the wrapper in place it would keep
    // the arena of every game ever opened.
    if (lua_getallocf(L, nullptr) == limited_alloc)
        lua_setallocf(L, allocator.inner, allocator.inner_data);
    lua_close(L);
}

call_budget::call_budget(lua_State* L) : armed_(engine.call_depth == 0 && L == engine.state && !budget.armed)
{
    if (!armed_)
        return;
    // The cap counts garbage not yet collected too: past half of it, a
    // full collection first leaves the call the room its live data allows.
    // (Protected: a trusted game's finalizers may raise.)
    if (limits.memory && allocator.used > limits.memory / 2 && lua_cpcall(L, collect_all, nullptr) != 0)
        lua_pop(L, 1);
    char here;
    budget = budget_state();
    budget.armed = true;
    budget.deadline = limits.seconds > 0 ? now() + limits.seconds : 0;
    budget.stack_base = &here;
    budget.stack_limit = stack_limit_bytes;
    budget.interrupts_at_start = interrupts;
    lua_sethook(L, budget_hook, hook_mask, hook_interval);
}

call_budget::~call_budget()
{
    if (armed_)
        budget.armed = false;
}

bool budget_in_time()
{
    if (!budget.armed)
        return true;
    if (interrupts != budget.interrupts_at_start)
        return false;
    return !budget.expired && !(budget.deadline > 0 && now() > budget.deadline);
}

void raise_budget_error(lua_State* L)
{
    raise_out_of_budget(L);
}

const char* limit_failure_text(int status, char (&buffer)[128])
{
    if (budget.interrupted)
        return closing_text;
    if (budget.expired)
        return timeout_text(buffer);
    if (budget.memory_refused && (status == LUA_ERRMEM || status == LUA_ERRERR)) {
        snprintf(buffer, sizeof buffer, "The game used more memory than it may (%.0f MB).",
            double(limits.memory) / (1 << 20));
        return buffer;
    }
    return nullptr;
}
