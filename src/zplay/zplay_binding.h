// The Z-machine in the story engine: the `zmachine` table that the zplay
// story library (data/zplay) drives. It is given only to the engine state
// of a story file (API "zplay"): no Lua game ever sees it.
#pragma once

struct lua_State;

// Links the extension that registers the table when a story file opens.
void zplay_register();

// parlour.story_info(path [, cover]) in the host state: what a story file
// says about itself (zmachine.info's table without the cover's bytes), or
// nil and why. Given a path without extension, a Blorb's cover picture is
// written there (with ".png" or ".jpg" added, unless that file exists) and
// the table's cover_file names it.
int zplay_story_info(lua_State* L);
