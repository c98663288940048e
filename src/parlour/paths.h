// Path helpers shared by the engine and the game archive. Paths are byte
// strings with '/' as separator; backslashes are turned into '/' before use.
#pragma once

#include <cstddef>

// Size of every path buffer: at most 4095 bytes of path plus the terminator.
constexpr size_t path_buffer_size = 4096;

// Turns every backslash into '/', in place. nullptr is left alone.
void path_fix_separators(char* path);

// directory + '/' + name, with backslashes turned into '/'. Either may be
// nullptr; an empty directory gives the name alone. Returns a heap text the
// caller frees with free(), or nullptr when memory runs out.
char* path_join(const char* directory, const char* name);

// ASCII A-Z to a-z in place; bytes 0x80 and above are left alone.
void ascii_lower_inplace(char* text);

// True when the path is given and starts with '/'.
bool path_is_rooted(const char* path);

// chdir and getcwd, their results unchanged (0 / -1; the buffer / nullptr).
int change_dir(const char* path);
char* current_dir(char* buffer, size_t size);

// The absolute path with ".", ".." and symbolic links resolved (at most 16
// links). Components that do not exist are kept as they are. `output` is a
// buffer of path_buffer_size bytes, or nullptr to get a heap buffer the caller
// frees with free(). Returns the buffer, or nullptr on failure.
char* resolve_path(const char* path, char* output);
