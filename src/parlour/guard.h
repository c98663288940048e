// The file guard of untrusted games: the folders a game may use (its own
// folder and the save folder, and for require the library's folder, read
// only), which paths lie inside them, and opening a path so that what is
// opened is what was checked.
//
// A path is resolved (links, "." and ".." taken out, relative to the
// working directory) and compared with the folders, which were resolved
// when they were given. It is then opened one component at a time from
// the root of the file system, never following a link: a link put in
// place between the check and the open makes the open fail, it can not
// lead outside.
#pragma once

#include "parlour/paths.h"

#include <sys/types.h>

constexpr int guard_max_folders = 4;

// What guard_check and guard_open return for a path outside the folders.
constexpr int guard_outside = -2;
// The message a refused game sees after the path.
constexpr const char* guard_refusal = "games may only use files in their own folder and the save folder";

struct file_guard {
    int on; // 0: the guard allows everything (no guard, or a trusted game)
    int folder_count;
    char folders[guard_max_folders][path_buffer_size]; // resolved, never "/"
    char library[path_buffer_size];                    // resolved, or ""
};

// What a path is checked for.
enum class guard_use {
    game,    // the game's own folders
    library, // also the library's folder (reading scripts for require)
};

// Turns the guard off and forgets its folders.
void guard_reset(file_guard* guard);

// Adds a folder the game may use, resolved now. The root of the file
// system, an empty path or one that does not resolve is refused. 0 or -1.
int guard_add_folder(file_guard* guard, const char* path);

// Sets the library's folder (read only, for require); 0 or -1 as above.
int guard_set_library(file_guard* guard, const char* path);

// True when the resolved path is the folder or lies inside it.
bool guard_path_within(const char* folder, const char* resolved);

// Resolves path into out (path_buffer_size bytes). With follow_last false
// a link in the last component is kept (the entry itself is meant, as for
// remove and rename). Returns 0 when the result lies inside one of the
// guard's folders (inside, not equal, when follow_last is false),
// guard_outside when it does not, or -1 with errno when the path does not
// resolve. With the guard off every path that resolves is allowed.
int guard_check(const file_guard* guard, const char* path, bool follow_last, guard_use use, char* out);

// Opens a resolved path (as guard_check gives it) with open(2)'s flags
// and mode, walking its components from "/" without following any link.
// Returns the descriptor, or -1 with errno.
int guard_open_resolved(const char* resolved, int flags, mode_t mode);

// Opens the folder that holds the last component of a resolved path, as
// above, and points *name at that component. The descriptor, or -1.
int guard_open_parent(const char* resolved, const char** name);

// guard_check then guard_open_resolved: the descriptor of path,
// guard_outside, or -1 with errno.
int guard_open(const file_guard* guard, const char* path, int flags, mode_t mode, guard_use use);
