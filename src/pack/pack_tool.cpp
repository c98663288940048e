// lanternix-pack: packs a game folder into a game archive, writes a script
// in the encoded form that doencfile reads, or reports which files of a
// game folder a replay of a command file used.
#include "parlour/encoded.h"
#include "parlour/gpk.h"
#include "pack/pack_report.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* usage_text =
    "Usage: lanternix-pack OUTPUT.gpk SOURCE_DIR\n"
    "       lanternix-pack --encode INPUT OUTPUT\n"
    "       lanternix-pack --report COMMANDS.txt GAME_DIR\n"
    "       lanternix-pack --help\n"
    "\n"
    "Packs the game folder SOURCE_DIR into the archive OUTPUT.gpk (progress on\n"
    "standard error), leaving out what SOURCE_DIR/.packignore lists (one glob a\n"
    "line: walkthrough.txt, *.bak, notes/, /expected.txt); a game.info with\n"
    "problems, checked by the lanternix player beside this tool, stops it. Or\n"
    "writes the script INPUT in the encoded form to OUTPUT.\n"
    "--report replays COMMANDS.txt in GAME_DIR with the lanternix player beside\n"
    "this tool and lists the folder's files the replay never opened and the\n"
    "files the game tried to open that do not exist.\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";

int usage_error(const char* problem)
{
    fprintf(stderr, "lanternix-pack: %s\n%s", problem, usage_text);
    return 2;
}

bool is_option(const char* arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

// The player installed beside this tool.
std::string player_path()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    char* slash = strrchr(self, '/');
    if (!slash)
        return {};
    *slash = 0;
    return std::string(self) + "/lanternix";
}

// A fresh empty file for the player's file log; its path, or "" on failure.
std::string temporary_log()
{
    const char* dir = getenv("TMPDIR");
    std::string path = (dir && dir[0] == '/') ? dir : "/tmp";
    path += "/lanternix-report-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    close(fd);
    return path;
}

int report(const char* commands, const char* game)
{
    // Absolute paths: the player changes folders, and a name starting
    // with '-' must never read as an option.
    char commands_path[PATH_MAX], game_path[PATH_MAX];
    struct stat st;
    if (!realpath(commands, commands_path)) {
        fprintf(stderr, "lanternix-pack: cannot read the command file '%s'\n", commands);
        return 1;
    }
    if (!realpath(game, game_path) || stat(game_path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "lanternix-pack: '%s' is not a game folder\n", game);
        return 1;
    }
    // Listed before the replay: files the game writes are not the game's.
    std::vector<std::string> files;
    if (report_list_files(game_path, &files) != 0) {
        fprintf(stderr, "lanternix-pack: cannot read the folder '%s'\n", game_path);
        return 1;
    }
    std::string player = player_path(), log = temporary_log();
    if (player.empty() || log.empty()) {
        fprintf(stderr, "lanternix-pack: cannot prepare the replay\n");
        return 1;
    }
    int status = report_run_replay(player.c_str(), commands_path, game_path, log.c_str());
    file_log opened;
    int read = report_read_log(log.c_str(), &opened);
    unlink(log.c_str());
    if (status < 0 || status == 2 || read != 0) {
        fprintf(stderr, "lanternix-pack: the replay with %s did not run\n", player.c_str());
        return 1;
    }
    report_print(stdout, game_path, report_compare(game_path, files, opened));
    if (status != 0) {
        fprintf(stderr, "lanternix-pack: the replay stopped early; the report covers what it played\n");
        return 1;
    }
    return 0;
}

// A game's game.info is checked by the player beside this tool, which
// reads it as the library does. 0 when there is none or it is sound (or
// no player is there to check it: said on standard error), -1 when it
// has problems (the player named them).
int check_game_info(const char* source)
{
    std::string info = std::string(source) + "/game.info";
    struct stat st;
    if (stat(info.c_str(), &st) != 0)
        return 0;
    char source_path[PATH_MAX];
    std::string player = player_path();
    if (!realpath(source, source_path) || player.empty() || access(player.c_str(), X_OK) != 0) {
        fprintf(stderr, "lanternix-pack: no player beside this tool: game.info was not checked\n");
        return 0;
    }
    const char* argv[] = {player.c_str(), "--game-info", source_path, nullptr};
    int status = run_player_child(argv);
    if (status < 0) {
        fprintf(stderr, "lanternix-pack: the player could not check game.info\n");
        return 0;
    }
    return status == 0 ? 0 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage_text, stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--encode") == 0) {
        if (argc != 4)
            return usage_error("--encode takes an input and an output file");
        return parlour_encode_file(argv[2], argv[3]) == 0 ? 0 : 1;
    }
    if (argc >= 2 && strcmp(argv[1], "--report") == 0) {
        if (argc != 4)
            return usage_error("--report takes a command file and a game folder");
        return report(argv[2], argv[3]);
    }
    for (int i = 1; i < argc; i++) {
        if (is_option(argv[i]))
            return usage_error("unknown option");
    }
    if (argc != 3)
        return usage_error("expected an output archive and a source folder");
    if (check_game_info(argv[2]) != 0) {
        fprintf(stderr, "lanternix-pack: %s/game.info has problems; nothing was packed\n", argv[2]);
        return 1;
    }
    return gpk_pack(argv[1], argv[2]) == 0 ? 0 : 1;
}
