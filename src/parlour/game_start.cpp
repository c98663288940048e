// Opening and starting a game: detecting its script library, building the
// engine state with its start statements, running the library script and
// the init hooks, entering the game directory; then plume:init, the main
// script and game:ini.
#include "parlour/engine_state.h"
#include "parlour/gpk.h"
#include "parlour/paths.h"
#include "parlour/rng.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct game_format {
    const char* main_script;
    const char* api;
};

const game_format formats[] = {
    {"main3.lua", "plume3"}, // wins when a game has both
    {"main.lua", "plume2"},
};

bool has_script(const char* path, const char* script)
{
    if (engine.archive && gpk_mode(engine.archive, -1) == 1)
        return gpk_exists(engine.archive, script) == 0;
    char* file = path_join(path, script);
    if (!file)
        return false;
    bool readable = access(file, R_OK) == 0;
    free(file);
    return readable;
}

// A Z-machine story file by its name: .z1 to .z8, .zblorb or .zlb. It is
// played by the "zplay" library, whose story.lua is the main script.
bool is_story_file(const char* path)
{
    const char* dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/'))
        return false;
    const bool numbered = (dot[1] == 'z' || dot[1] == 'Z') && dot[2] >= '1' && dot[2] <= '8' && dot[3] == 0;
    if (!numbered && strcasecmp(dot, ".zblorb") != 0 && strcasecmp(dot, ".zlb") != 0)
        return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

int detect_format(const char* path)
{
    engine.story_file = false;
    if (!engine.archive && is_story_file(path) && parlour_set_api("zplay") == 0) {
        engine.main_script = "story.lua";
        engine.story_file = true;
        return 0;
    }
    for (const game_format& f : formats) {
        if (!has_script(path, f.main_script))
            continue;
        if (parlour_set_api(f.api) < 0)
            break;
        engine.main_script = f.main_script;
        return 0;
    }
    fprintf(stderr, "Can not detect game format: %s\n", path);
    parlour_set_error("Can not detect game format.");
    return -1;
}

// Time and money follow the user's locale; numbers, characters, messages
// and sorting stay "C", which the scripts rely on.
void set_locale()
{
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    setlocale(LC_CTYPE, "C");
    setlocale(LC_MESSAGES, "C");
    setlocale(LC_COLLATE, "C");
}

void record_paths(const char* path)
{
    if (!current_dir(engine.start_dir, sizeof engine.start_dir))
        engine.start_dir[0] = 0;
    path_fix_separators(engine.start_dir);
    engine.start_dir[sizeof engine.start_dir - 1] = 0;
    snprintf(engine.game_path, sizeof engine.game_path, "%s", path);
}

bool plain_path_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && strchr("/._-+?;~,", c));
}

// The statement that sets package.path to text, given as a string literal
// that holds every byte of it: plain path bytes as they are, every other
// byte as a decimal escape, so that quotes, brackets or newlines in the
// path never become code. With keep_old the previous value follows a ';'.
// Returns a heap text, or nullptr when memory runs out.
char* package_path_statement(const char* text, bool keep_old)
{
    const char* head = "package.path=\"";
    const char* tail = keep_old ? "\"..';'..(package.path or '')" : "\"";
    char* statement = static_cast<char*>(malloc(strlen(head) + 4 * strlen(text) + strlen(tail) + 1));
    if (!statement)
        return nullptr;
    char* out = stpcpy(statement, head);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        if (plain_path_byte(*c))
            *out++ = char(*c);
        else
            out += sprintf(out, "\\%03u", unsigned(*c));
    }
    strcpy(out, tail);
    return statement;
}

void run_statement(const char* statement)
{
    parlour_eval(statement);
    lua_settop(engine.state, 0);
}

// "./?.lua;" and the API directory, made absolute with the start directory.
void set_package_path()
{
    const char* api = engine.api_path;
    bool rooted = path_is_rooted(api);
    size_t size = strlen(engine.start_dir) + strlen(api) + 32;
    char* path = static_cast<char*>(malloc(size));
    if (!path)
        return;
    snprintf(path, size, "./?.lua;%s%s%s/?.lua", rooted ? "" : engine.start_dir,
        rooted ? "" : "/", api);
    char* statement = package_path_statement(path, engine.standalone != 0);
    free(path);
    if (!statement)
        return;
    run_statement(statement);
    free(statement);
}

void run_start_statements()
{
    set_package_path();
    run_statement("PLATFORM='UNIX'");
    run_statement(engine.story_file ? "API='zplay'"
                  : strcmp(engine.main_script, "main3.lua") == 0 ? "API='plume3'" : "API='plume2'");
    run_statement(engine.debug ? "DEBUG=true" : "DEBUG=false");
    run_statement(engine.standalone ? "STANDALONE=true" : "STANDALONE=false");
}

int build_state(const char* path)
{
    engine.call_depth = 0;
    guard_reset(&engine.guard);
    set_locale();
    record_paths(path);
    if (detect_format(path) != 0)
        return -1;
    lua_State* L = luaL_newstate();
    if (!L)
        return -1;
    engine.state = L;
    luaL_openlibs(L);
    luaL_register(L, "_G", engine_builtins);
    install_patterns(L);
    attach_limits(L);
    register_call_functions(L);
    lua_settop(L, 0);
    run_start_statements();
    rng_seed(uint32_t(time(nullptr)));
    create_directory_metatable(L);
    return 0;
}

// Loads and runs "plume.lua" of the API directory.
int run_library(lua_State* L)
{
    char file[engine_path_size];
    int length = snprintf(file, sizeof file, "%s/plume.lua", engine.api_path);
    if (length < 0 || size_t(length) >= sizeof file)
        fputs("Path is too long.\n", stderr);
    int status = luaL_loadfile(L, file);
    if (status != 0) {
        load_failed(L, status);
        return -1;
    }
    if ((status = protected_call(L, 0)) != 0) {
        call_failed(L, status);
        return -1;
    }
    return 0;
}

int init_failed()
{
    gpk_close(engine.archive);
    engine.archive = nullptr;
    if (lua_State* L = engine.state) {
        engine.state = nullptr;
        close_engine_state(L);
    }
    return -1;
}

int open_game(const char* path)
{
    gpk_close(engine.archive);
    engine.archive = gpk_open(path);
    bool is_archive = engine.archive != nullptr;
    if (is_archive)
        gpk_mode(engine.archive, 1);
    if (build_state(path) != 0 || run_library(engine.state) != 0)
        return init_failed();
    if (walk_hooks(hook_kind::init) < 0) {
        fputs("Can't init parlour engine.\n", stderr);
        return init_failed();
    }
    // A story file, like an archive, has no folder of its own to enter.
    if (!is_archive && !engine.story_file) {
        if (change_dir(path) != 0)
            return init_failed();
        engine.archive = gpk_open("data.gpk");
    }
    lua_settop(engine.state, 0);
    parlour_set_error(nullptr);
    return 0;
}

// Loads the main script, from the game archive when it holds it, and runs
// it. 0 or -1.
int run_main_script(lua_State* L)
{
    const char* script = engine.main_script;
    char story_script[engine_path_size + 16];
    if (engine.story_file) {
        const int length = snprintf(story_script, sizeof story_script, "%s/%s", engine.api_path, script);
        if (length < 0 || size_t(length) >= sizeof story_script)
            fputs("Path is too long.\n", stderr);
        script = story_script;
    }
    gpk_file* packed = engine.archive ? gpk_fopen(engine.archive, script) : nullptr;
    errno = 0;
    int status = packed ? lua_loadx(L, gpk_chunk_reader, packed, script, game_chunk_mode())
                        : luaL_loadfilex(L, script, game_chunk_mode());
    // A read that failed ends the chunk early, and a cut script may still
    // compile and run: fail as luaL_loadfile does for a file on disk.
    if (packed && gpk_ferror(packed) != 0) {
        const int error = errno ? errno : EIO;
        lua_pop(L, 1);
        lua_pushfstring(L, "cannot read %s: %s", script, strerror(error));
        status = LUA_ERRFILE;
    }
    if (status != 0)
        load_failed(L, status);
    else if ((status = protected_call(L, 0)) != 0)
        call_failed(L, status);
    gpk_fclose(packed);
    return status != 0 ? -1 : 0;
}

} // namespace

int parlour_set_api(const char* name)
{
    const char* plume = parlour_set_plume_path(nullptr);
    if (!name || !*name) {
        free(engine.api_name);
        engine.api_name = nullptr;
        snprintf(engine.api_path, sizeof engine.api_path, "%s", plume);
        return 0;
    }
    if (strstr(name, "..")) {
        parlour_set_error("Wrong API.");
        fputs("Wrong API.\n", stderr);
        return -1;
    }
    char* copy = strdup(name);
    if (!copy)
        return -1;
    free(engine.api_name);
    engine.api_name = copy;
    snprintf(engine.api_path, sizeof engine.api_path, "%s/%s", plume, name);
    return 0;
}

int parlour_init(const char* path)
{
    if (!path)
        return -1;
    if (parlour_busy())
        return report_text("A game can not be opened while the engine runs a script.");
    // A game still open is stopped first: a second state over the first
    // would leak it and record the old game's directory as the start one.
    if (engine.state)
        parlour_done();
    engine.lifecycle++;
    int result = open_game(path);
    engine.lifecycle--;
    return result;
}

int parlour_start()
{
    lua_State* L = engine.state;
    if (!L || !engine.main_script)
        return -1;
    engine_operation operation;
    int base = lua_gettop(L);
    int status = parlour_call("plume:init");
    lua_settop(L, base);
    if (status != 0 || run_main_script(L) != 0) {
        lua_settop(L, base);
        return -1;
    }
    lua_settop(L, base);
    status = parlour_call("game:ini");
    lua_settop(L, base);
    return status != 0 ? -1 : 0;
}
