// Opening and starting games: format detection in folders and archives,
// the start statements, the order of what runs, and the failures.
#include "engine_test_support.h"
#include "gpk_test_util.h"

extern "C" {
#include <lualib.h>
}

#include <filesystem>
#include <string>

namespace {

// getcwd reports a resolved absolute path, so expected folders are resolved the same way before
// comparing.
std::string canonical(const std::string& path)
{
    return std::filesystem::canonical(path).string();
}

TEST_F(engine_test, DetectsTheLibraryByItsMainScript)
{
    struct detect_case {
        std::vector<std::string> scripts;
        const char* api; // nullptr: not a game
    };
    const detect_case cases[] = {
        {{"main3.lua"}, "plume3"},
        {{"main.lua"}, "plume2"},
        {{"main.lua", "main3.lua"}, "plume3"},
        {{"readme.txt"}, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a new folder, g0 to g3, so no case sees the scripts of another.
        std::string path = dir / ("games/g" + std::to_string(n++));
        for (const auto& script : c.scripts)
            dir.write(path.substr(dir.path().size() + 1) + "/" + script, test_main());
        // A stale error is set first: a success must clear it, and a failure must replace it.
        parlour_set_error("earlier failure");
        testing::internal::CaptureStderr();
        bool opened = open(path);
        std::string messages = testing::internal::GetCapturedStderr();
        if (!c.api) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(messages, "Can not detect game format: " + path + "\n");
            EXPECT_STREQ(parlour_last_error(), "Can not detect game format.");
            // Failed detection leaves no engine state behind.
            EXPECT_EQ(parlour_state(), nullptr);
            continue;
        }
        ASSERT_TRUE(opened) << path << ": " << messages;
        EXPECT_EQ(parlour_last_error(), nullptr) << "a successful init clears the last error";
        EXPECT_EQ(value("API"), c.api);
        // LOG starts with API from the library, then plume:init, the main script and game:ini. The
        // library is loaded and initialised before the main script runs, and game:ini runs last.
        EXPECT_EQ(value("table.concat(LOG, ',')"), std::string(c.api) + ",plume:init,main,game:ini");
        EXPECT_EQ(working_dir(), canonical(path)) << "a folder game is played from its folder";
        // Stops this game so the next case opens in a fresh state.
        parlour_done();
    }
}

TEST_F(engine_test, StartStatementsDescribeTheGame)
{
    // Debug is set before opening so DEBUG reads true.
    parlour_set_debug(1);
    std::string main = test_main("SEEN = table.concat({ API, tostring(DEBUG), tostring(STANDALONE), "
                                 "PLATFORM, package.path }, '|')");
    ASSERT_TRUE(open(game("g", "main.lua", main)));
    // A main.lua folder picks plume2, so the plume2 library folder follows ./?.lua. Without
    // standalone, nothing comes after it.
    EXPECT_EQ(value("SEEN"), "plume2|true|false|UNIX|./?.lua;" + dir.path() + "/plume/plume2/?.lua");
}

TEST_F(engine_test, PackagePathHoldsTheLibraryFolderVerbatim)
{
    // The default plume path is relative: made absolute with the start folder.
    std::string start = working_dir();
    // The empty plume path brings back the relative default ./plume, which is resolved against
    // this working folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    parlour_set_plume_path("");
    ASSERT_TRUE(open(game("relative")));
    // The start folder is made absolute, but the ./plume part is kept as written and not
    // normalised.
    EXPECT_EQ(value("package.path"), "./?.lua;" + canonical(dir.path()) + "/./plume/plume3/?.lua");
    EXPECT_EQ(value("parlour_plumepath()"), canonical(dir.path()) + "/./plume/plume3");
    parlour_done();
    // Returns to the start folder before the next parts, which use absolute paths.
    ASSERT_EQ(chdir(start.c_str()), 0);

    // Quotes, brackets and a newline in the path are data, not code.
    std::string odd = dir / "it's \"odd\" ]]..os.exit(3)..[[ \\ \n x";
    // The odd folder gets its own plume3 library so the game can open from it.
    dir.write(odd.substr(dir.path().size() + 1) + "/plume3/plume.lua", test_library);
    parlour_set_plume_path(odd.c_str());
    ASSERT_TRUE(open(game("odd")));
    // The path comes back byte for byte; had its text run as code, os.exit(3) would have ended the
    // test process.
    EXPECT_EQ(value("package.path"), "./?.lua;" + odd + "/plume3/?.lua");
    parlour_done();

    // Standalone keeps the library default after a ';'.
    lua_State* fresh = luaL_newstate();
    // A separate bare state gives the library's default package.path, so the test need not spell
    // it out.
    luaL_openlibs(fresh);
    lua_getglobal(fresh, "package");
    lua_getfield(fresh, -1, "path");
    std::string default_path = lua_tostring(fresh, -1);
    lua_close(fresh);
    parlour_set_standalone(1);
    parlour_set_plume_path((dir / "plume").c_str());
    ASSERT_TRUE(open(game("standalone")));
    // Standalone appends that default after the plume3 folder.
    EXPECT_EQ(value("package.path"), "./?.lua;" + dir.path() + "/plume/plume3/?.lua;" + default_path);
    EXPECT_EQ(value("STANDALONE"), "true");
}

TEST_F(engine_test, AnArchiveIsTheGameWithoutAChangeOfFolder)
{
    // The archive holds both scripts, and main.lua raises if it runs, so opening only works if
    // main3.lua is chosen.
    std::string archive = dir.write("game.gpk",
        gpk_archive_of({{"main.lua", "error('the plume2 script must not win')"},
            {"main3.lua", test_main("CHUNK = debug.getinfo(1, 'S').source")}}));
    std::string before = working_dir();
    ASSERT_TRUE(open(archive));
    EXPECT_EQ(value("API"), "plume3");
    // The chunk is named by its archive entry, with no folder in front.
    EXPECT_EQ(value("CHUNK"), "main3.lua");
    EXPECT_EQ(working_dir(), before);
    // The game path is the archive path as given, not resolved.
    EXPECT_EQ(value("parlour_gamepath()"), archive);
    EXPECT_EQ(value("table.concat(LOG, ',')"), "plume3,plume:init,main,game:ini");
}

TEST_F(engine_test, AFolderArchiveServesTheMainScript)
{
    // The main3.lua on disk raises, so opening only succeeds if the copy in data.gpk runs instead.
    std::string path = game("packed", "main3.lua", "error('the archive holds the main script')");
    dir.write("games/packed/data.gpk",
        gpk_archive_of({{"main3.lua", test_main("FROM = 'archive'")}, {"lib.lua", "return 'packed'"}}));
    ASSERT_TRUE(open(path));
    EXPECT_EQ(value("FROM"), "archive");
    EXPECT_EQ(value("parlour_gamepath()"), canonical(path)) << "the archive of a folder game is not the game";
}

TEST_F(engine_test, FailuresReportAndEndWhereTheyShould)
{
    struct failure_case {
        const char* library;
        const char* main;
        bool init_ok;
        const char* error;
    };
    // A broken library fails init. A library that clears plume lets init succeed, but start fails
    // at plume:init. A bad main script or a raising game:ini fail at start, and the error names
    // main3.lua or carries the raised text.
    const failure_case cases[] = {
        {"error('library broken')", nullptr, false, "library broken"},
        {"plume = nil", nullptr, true, "attempt to index global 'plume'"},
        {nullptr, "syntax error here", true, "main3.lua"},
        {nullptr, "game = {} function game:ini() error('ini broken') end LOG[#LOG + 1] = 'main ran'", true,
            "ini broken"},
    };
    for (const auto& c : cases) {
        if (c.library)
            dir.write("plume/plume3/plume.lua", std::string(test_library) + c.library);
        std::string path = game("failing", "main3.lua", c.main ? c.main : test_main());
        testing::internal::CaptureStderr();
        int init = parlour_init(path.c_str());
        // Start is only tried after a good init; -1 stands for the skipped start, so the check
        // below holds for every case.
        int start = init == 0 ? parlour_start() : -1;
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(init == 0, c.init_ok) << messages;
        EXPECT_EQ(start, -1);
        EXPECT_NE(messages.find(std::string("Error: ")), std::string::npos) << messages;
        ASSERT_NE(parlour_last_error(), nullptr);
        EXPECT_NE(std::string(parlour_last_error()).find(c.error), std::string::npos) << parlour_last_error();
        // A failed start keeps the state open, so the log can still be read through value.
        EXPECT_EQ(parlour_state() != nullptr, c.init_ok) << "a failed init closes the state";
        if (c.main && std::string(c.main).find("main ran") != std::string::npos) {
            EXPECT_EQ(value("LOG[#LOG]"), "main ran") << "game:ini runs after the main script";
        }
        parlour_done();
        // Restores the normal library, because cases without a library line do not rewrite it.
        dir.write("plume/plume3/plume.lua", test_library);
    }
}

// Extensions stay linked for the whole process: their hooks act only while armed.
bool failing_armed = false, stopping_armed = false;
// The fields go {}, init, done, error, cmd, in the order ext_a in the state tests shows; only init
// is set here. When armed, failing returns -1 and stopping returns 1.
parlour_extension failing = {{}, [] { return failing_armed ? -1 : 0; }, nullptr, nullptr, nullptr};
parlour_extension stopping = {{}, [] { return stopping_armed ? 1 : 0; }, nullptr, nullptr, nullptr};

TEST_F(engine_test, InitHooksEndTheWalkOrFailTheGame)
{
    parlour_register_extension(&failing);
    parlour_register_extension(&stopping);
    failing_armed = stopping_armed = true;
    // stopping was registered last and runs first; its 1 ends the walk, so failing never runs and
    // init succeeds.
    EXPECT_EQ(parlour_init(game("g").c_str()), 0) << "a positive result ends the walk before the failing hook";
    parlour_done();

    stopping_armed = false;
    testing::internal::CaptureStderr();
    // With stopping back at 0, the walk reaches failing, whose -1 fails init and closes the state.
    EXPECT_EQ(parlour_init(game("g").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't init parlour engine.\n");
    EXPECT_EQ(parlour_state(), nullptr);
    // Disarmed so that later tests in the process see no effect.
    failing_armed = false;
}

TEST_F(engine_test, OpeningASecondGameStopsTheFirst)
{
    std::string before = working_dir();
    ASSERT_TRUE(open(game("first")));
    ASSERT_TRUE(open(game("second")));
    // The second open stops the first and moves into the second folder.
    EXPECT_EQ(working_dir(), canonical(dir / "games/second"));
    parlour_done();
    EXPECT_EQ(working_dir(), before) << "done returns to where the first game was opened";
}

// What a finalizer run by the closing of the state sees of the engine.
bool finalizer_ran = false;
lua_State* state_at_close = nullptr;
int busy_at_close = 0;

// A native function that the game's finalizer calls: it records what the engine reports while the
// state is being closed.
int seen_at_close(lua_State*)
{
    finalizer_ran = true;
    state_at_close = parlour_state();
    busy_at_close = parlour_busy();
    return 0;
}

TEST_F(engine_test, FinalizersDuringStopFindNoEngine)
{
    // Only a trusted game can give a userdata a finalizer.
    parlour_set_debug(1);
    ASSERT_TRUE(open(game("g")));
    const luaL_Reg natives[] = {{"seen_at_close", seen_at_close}, {nullptr, nullptr}};
    ASSERT_EQ(parlour_register_functions(natives), 0);
    // newproxy(true) makes a userdata with its own metatable; its __gc calls the native when
    // parlour_done closes the state.
    ASSERT_EQ(parlour_eval("KEEP = newproxy(true) getmetatable(KEEP).__gc = function() seen_at_close() end"), 0);
    // Preset to the live state, so a null after done can only come from the finalizer.
    state_at_close = parlour_state();
    parlour_done();
    EXPECT_TRUE(finalizer_ran);
    EXPECT_EQ(state_at_close, nullptr);
    EXPECT_NE(busy_at_close, 0) << "a game can not be opened or stopped from a finalizer";
}

} // namespace
