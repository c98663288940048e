// The story engine: one process-wide engine with its own Lua state.
#pragma once

// Sets the directory of the engine script libraries and returns the current
// value (borrowed). nullptr changes nothing; "" restores "./plume"; longer
// texts are cut to 4095 bytes.
const char* parlour_set_plume_path(const char* path);
