// Lua methods for drawing on canvases. (Placeholders until drawing lands.)
#include "gfx/gfx_binding.h"

int pixels_fill(lua_State*) { return 0; }
int pixels_copy(lua_State*) { return 0; }
int pixels_blend(lua_State*) { return 0; }
int pixels_line(lua_State*) { return 0; }
int pixels_lineAA(lua_State*) { return 0; }
int pixels_fill_triangle(lua_State*) { return 0; }
int pixels_circle(lua_State*) { return 0; }
int pixels_circleAA(lua_State*) { return 0; }
int pixels_fill_circle(lua_State*) { return 0; }
int pixels_fill_poly(lua_State*) { return 0; }
int pixels_scale(lua_State*) { return 0; }
