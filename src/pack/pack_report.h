// Which files of a game folder a replay used, for `lanternix-pack --report`:
// the files of the folder, the file log the player writes while it replays
// a command file (`lanternix --replay ... --file-log LOG`), and the two
// compared: files never opened, and files the game tried to open that do
// not exist.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct file_log {
    std::vector<std::string> opened;  // absolute paths, as the player wrote them
    std::vector<std::string> missing;
};

struct file_report {
    std::vector<std::string> unused;  // relative to the folder, sorted
    std::vector<std::string> missing; // relative to the folder, sorted, each once
};

// Relative paths ("gfx/bg.png") of the files under `root`, sorted. Links
// are followed as the packer follows them; a link back into a folder on the
// way down is skipped. 0, or -1 when `root` is not a readable folder.
int report_list_files(const char* root, std::vector<std::string>* files);

// Reads a file log: records of a kind byte ('O' opened, 'M' missing), a
// path and a zero byte. 0, or -1 when the file can not be read or a record
// is damaged (nothing is kept then).
int report_read_log(const char* path, file_log* log);

// The report for the folder `root` (absolute, resolved, no trailing '/').
// Paths of the log outside it are left out; a missing path that is a file
// of the folder after all is not reported missing.
file_report report_compare(const char* root, const std::vector<std::string>& files, const file_log& log);

void report_print(FILE* out, const char* root, const file_report& report);

// Runs `player --replay commands --file-log log game` in a child process
// without a window (SDL's dummy video driver), its standard output thrown
// away. Returns the child's exit status, or -1 when it could not be run or
// did not exit normally.
// Runs the player argv[0] with the arguments argv (ending in nullptr) in
// a child process without a window, its standard output thrown away and
// its standard error kept. Returns the child's exit status, or -1 when it
// could not be run or did not exit normally.
int run_player_child(const char* const* argv);

int report_run_replay(const char* player, const char* commands, const char* game, const char* log);
