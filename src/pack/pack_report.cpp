// The report of the files a replay used: the folder's files, the player's
// file log, their comparison and the replay run in a child process.
#include "pack/pack_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One directory on list_folder's current path, by device and inode, linked to the caller's frame.
struct walk_ancestor {
    dev_t device;
    ino_t inode;
    const walk_ancestor* parent;
};

// True when st is a directory already on the chain, such as one reached again through a link.
bool is_ancestor(const walk_ancestor* walk, const struct stat& st)
{
    for (; walk; walk = walk->parent) {
        if (walk->device == st.st_dev && walk->inode == st.st_ino)
            return true;
    }
    return false;
}

// Depth first, adding regular files as '/'-joined paths relative to the walk's start.
void list_folder(const std::string& path, const std::string& relative, const walk_ancestor* parent,
    std::vector<std::string>* files)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        struct stat st;
        // stat follows links, so a link to a regular file counts; the start itself is never
        // listed.
        if (!relative.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files->push_back(relative);
        return;
    }
    struct stat st;
    // A directory already on the path is skipped, so a link loop ends the descent there instead of
    // recursing forever.
    if (fstat(dirfd(dir), &st) != 0 || is_ancestor(parent, st)) {
        closedir(dir);
        return;
    }
    const walk_ancestor self{st.st_dev, st.st_ino, parent};
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string child = relative.empty() ? entry->d_name : relative + "/" + entry->d_name;
        list_folder(path + "/" + entry->d_name, child, &self, files);
    }
    closedir(dir);
}

// The part of `path` below `root`, or an empty text when it is not below it.
std::string below(const std::string& root, const std::string& path)
{
    // Example: root /g gives a.txt for /g/a.txt but nothing for /gx/a.txt, whose next character is
    // not '/', nor for /g/ itself.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return {};
    return path.substr(root.size() + 1);
}

} // namespace

int report_list_files(const char* root, std::vector<std::string>* files)
{
    struct stat st;
    // On failure *files is left untouched; on success it is sorted by byte order.
    if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    files->clear();
    list_folder(root, "", nullptr, files);
    std::sort(files->begin(), files->end());
    return 0;
}

// Records are a tag, 'O' opened or 'M' missing, a path and a zero byte; a bad tag, empty path or
// unterminated tail gives -1 and leaves *log unchanged.
int report_read_log(const char* path, file_log* log)
{
    FILE* in = fopen(path, "rb");
    if (!in)
        return -1;
    file_log read;
    std::string record;
    int c;
    bool damaged = false;
    while ((c = fgetc(in)) != EOF) {
        if (c != 0) {
            record.push_back(static_cast<char>(c));
            continue;
        }
        if (record.size() < 2 || (record[0] != 'O' && record[0] != 'M')) {
            damaged = true;
            break;
        }
        (record[0] == 'O' ? read.opened : read.missing).push_back(record.substr(1));
        record.clear();
    }
    fclose(in);
    if (damaged || !record.empty())
        return -1;
    *log = std::move(read);
    return 0;
}

// Only log paths below root count, matched by text; unused files keep the order of files, missing
// names come sorted and once each.
file_report report_compare(const char* root, const std::vector<std::string>& files, const file_log& log)
{
    const std::set<std::string> present(files.begin(), files.end());
    std::set<std::string> opened, missing;
    for (const std::string& path : log.opened) {
        std::string name = below(root, path);
        if (!name.empty())
            opened.insert(name);
    }
    for (const std::string& path : log.missing) {
        std::string name = below(root, path);
        // A name the log found missing but that is listed now is not reported.
        if (!name.empty() && !present.count(name))
            missing.insert(name);
    }
    file_report report;
    for (const std::string& name : files) {
        if (!opened.count(name))
            report.unused.push_back(name);
    }
    report.missing.assign(missing.begin(), missing.end());
    return report;
}

void report_print(FILE* out, const char* root, const file_report& report)
{
    fprintf(out, "Files of %s that the replay never opened: %zu\n", root, report.unused.size());
    for (const std::string& name : report.unused)
        fprintf(out, "  %s\n", name.c_str());
    fprintf(out, "Files the game tried to open that do not exist: %zu\n", report.missing.size());
    for (const std::string& name : report.missing)
        fprintf(out, "  %s\n", name.c_str());
}

int run_player_child(const char* const* argv)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Only standard output is silenced; if /dev/null cannot be opened it stays as it was.
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
            dup2(null_fd, STDOUT_FILENO);
        // No window is needed: SDL's dummy driver opens none.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // execv takes argv[0] as a path with no search; status 127 marks a failed exec, which the
        // parent reports as -1.
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal also gives -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return -1;
    return WEXITSTATUS(status);
}

int report_run_replay(const char* player, const char* commands, const char* game, const char* log)
{
    const char* argv[] = {player, "--replay", commands, "--file-log", log, game, nullptr};
    return run_player_child(argv);
}
