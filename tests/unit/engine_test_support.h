// A scratch plume path and game folders for the engine tests. The engine is
// stopped, its settings reset and the working folder restored after each
// test, so tests do not see each other's games.
#pragma once

#include "parlour/parlour.h"
#include "temp_dir.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

// plume.lua of the test libraries: plume:init and iface:cmd that runs each
// command as Lua text and answers with its results.
inline const char* const test_library = R"(
LOG = { API }
plume = {}
function plume:init() LOG[#LOG + 1] = "plume:init" end
iface = {}
function iface:cmd(text) return assert(loadstring(text, "=command"))() end
)";

// A main script that logs itself and defines game:ini.
inline std::string test_main(const std::string& extra = "")
{
    return "LOG[#LOG + 1] = 'main'\n"
           "game = {}\n"
           "function game:ini() LOG[#LOG + 1] = 'game:ini' end\n"
        + extra;
}

inline std::string working_dir()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

class engine_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_dir_ = working_dir();
        dir.write("plume/plume3/plume.lua", test_library);
        dir.write("plume/plume2/plume.lua", test_library);
        parlour_set_plume_path((dir / "plume").c_str());
    }

    void TearDown() override
    {
        parlour_done();
        parlour_set_debug(0);
        parlour_set_standalone(0);
        parlour_set_error(nullptr);
        parlour_set_plume_path("");
        EXPECT_EQ(chdir(start_dir_.c_str()), 0);
    }

    // Writes a game folder "games/NAME" holding the given main script.
    std::string game(const std::string& name, const std::string& main_name = "main3.lua",
        const std::string& main = test_main())
    {
        dir.write("games/" + name + "/" + main_name, main);
        return dir / ("games/" + name);
    }

    bool open(const std::string& path)
    {
        return parlour_init(path.c_str()) == 0 && parlour_start() == 0;
    }

    // The value of a Lua expression in the engine state, through tostring;
    // "<failed>" when it raises.
    std::string value(const std::string& expression)
    {
        lua_State* L = parlour_state();
        if (!L)
            return "<no engine>";
        int base = lua_gettop(L);
        std::string text = "<failed>";
        if (parlour_eval(("return tostring(" + expression + ")").c_str()) == 0 && lua_isstring(L, -1))
            text = lua_tostring(L, -1);
        lua_settop(L, base);
        return text;
    }

    temp_dir dir;

private:
    std::string start_dir_;
};
