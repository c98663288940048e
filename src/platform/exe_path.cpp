// The resolved path of the running executable: the player finds its data
// folder beside it.
#include "platform/platform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

char exe_path[4096];

// Fallback for an unreadable /proc link: resolve argument 0 directly, or
// through PATH when it names no directory.
void resolve_argv0(const char* argv0, char* out, size_t size)
{
    out[0] = 0;
    if (!argv0 || !*argv0)
        return;
    char resolved[PATH_MAX];
    if (strchr(argv0, '/')) {
        if (realpath(argv0, resolved))
            snprintf(out, size, "%s", resolved);
        return;
    }
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
        if (access(candidate.c_str(), X_OK) == 0 && realpath(candidate.c_str(), resolved)) {
            snprintf(out, size, "%s", resolved);
            return;
        }
        start = end + 1;
    }
}

} // namespace

const char* platform_exe_path(const char* argv0)
{
    char link[256];
    snprintf(link, sizeof link, "/proc/%d/exe", (int)getpid());
    ssize_t n = readlink(link, exe_path, sizeof exe_path - 1);
    if (n < 0)
        resolve_argv0(argv0, exe_path, sizeof exe_path);
    else
        exe_path[n] = 0;
    exe_path[sizeof exe_path - 1] = 0;
    return exe_path;
}
