// Lua binding of fonts. (Placeholders until fonts land.)
#include "gfx/gfx_binding.h"

int gfx_font(lua_State*) { return 0; }
int font_gc(lua_State*) { return 0; }
int font_size(lua_State*) { return 0; }
int font_text(lua_State*) { return 0; }
