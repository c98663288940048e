// The file guard: folders, checks and opens that follow no link.
#include "parlour/guard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Resolves path into slot, which holds path_buffer_size bytes; a null, empty or unresolvable path,
// or one that resolves to "/", is refused with -1 and leaves slot as it was.
int set_folder(char* slot, const char* path)
{
    char resolved[path_buffer_size];
    if (!path || !*path || !resolve_path(path, resolved) || strcmp(resolved, "/") == 0)
        return -1;
    snprintf(slot, path_buffer_size, "%s", resolved);
    return 0;
}

bool allowed(const file_guard* guard, const char* resolved, bool equal_ok, guard_use use)
{
    // With equal_ok false, the folder itself does not count, so remove and rename can only reach
    // entries inside a folder, never the folder.
    auto inside = [&](const char* folder) {
        return guard_path_within(folder, resolved) && (equal_ok || strcmp(folder, resolved) != 0);
    };
    for (int i = 0; i < guard->folder_count; i++) {
        if (inside(guard->folders[i]))
            return true;
    }
    // The library folder counts only for library use and only once it has been set.
    return use == guard_use::library && guard->library[0] && inside(guard->library);
}

// Resolves the folder part of path and appends the last component as it
// stands. A last component of "." or "..", or none, names no entry.
char* resolve_entry(const char* path, char* out)
{
    char copy[path_buffer_size];
    if (snprintf(copy, sizeof copy, "%s", path) >= int(sizeof copy))
        return nullptr;
    path_fix_separators(copy);
    // Trailing slashes go, so "saves/a/" names the entry "a"; a lone "/" stays and then has no
    // name, which gives EINVAL.
    size_t length = strlen(copy);
    while (length > 1 && copy[length - 1] == '/')
        copy[--length] = '\0';
    char* slash = strrchr(copy, '/');
    const char* name = slash ? slash + 1 : copy;
    if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Example: "saves/a" resolves "saves" to, say, "/g/saves" and gives "/g/saves/a"; a bare "a"
    // uses the working directory; "/x" uses "/".
    const char* folder = ".";
    if (slash == copy)
        folder = "/";
    else if (slash) {
        *slash = '\0';
        folder = copy;
    }
    if (!resolve_path(folder, out))
        return nullptr;
    size_t folder_length = strlen(out);
    // When the folder is "/", no separator is added, so the result is "/x" and not "//x".
    const char* separator = folder_length > 1 ? "/" : "";
    if (folder_length + strlen(separator) + strlen(name) >= path_buffer_size) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    strcat(out, separator);
    strcat(out, name);
    return out;
}

// Walks the components of a resolved path before its last one from "/",
// following no link. Returns the descriptor of the last folder and points
// *last at the last component, or -1.
int open_folder_of(const char* resolved, const char** last)
{
    // The path must be absolute and must not be "/" itself, which has no folder above it.
    if (resolved[0] != '/' || !resolved[1]) {
        errno = EINVAL;
        return -1;
    }
    // If "/" can not be opened, the loop never runs and -1 is returned with open's errno.
    int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const char* p = resolved + 1;
    while (dir >= 0) {
        const char* end = strchr(p, '/');
        if (!end) {
            *last = p;
            return dir;
        }
        char component[path_buffer_size];
        size_t n = size_t(end - p);
        memcpy(component, p, n);
        component[n] = '\0';
        // Example: "/g/saves/a" opens "g" and then "saves" and returns the descriptor of "saves"
        // with *last at "a". Any link on the way makes openat fail, and its errno is kept across
        // the close.
        int next = openat(dir, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        close(dir);
        errno = saved;
        dir = next;
        p = end + 1;
    }
    return -1;
}

} // namespace

void guard_reset(file_guard* guard)
{
    guard->on = 0;
    guard->folder_count = 0;
    guard->library[0] = '\0';
}

int guard_add_folder(file_guard* guard, const char* path)
{
    // A full guard refuses the folder, and a refused folder does not raise the count.
    if (guard->folder_count == guard_max_folders)
        return -1;
    if (set_folder(guard->folders[guard->folder_count], path) != 0)
        return -1;
    guard->folder_count++;
    return 0;
}

int guard_set_library(file_guard* guard, const char* path)
{
    return set_folder(guard->library, path);
}

bool guard_path_within(const char* folder, const char* resolved)
{
    size_t n = strlen(folder);
    // The boundary check keeps "/g/save" from matching "/g/saves/x", because the next character
    // there is 's' and not '/'.
    return strncmp(folder, resolved, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/');
}

int guard_check(const file_guard* guard, const char* path, bool follow_last, guard_use use, char* out)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    char input[path_buffer_size];
    if (snprintf(input, sizeof input, "%s", path) >= int(sizeof input)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path_fix_separators(input);
    errno = 0;
    char* resolved = follow_last ? resolve_path(input, out) : resolve_entry(input, out);
    if (!resolved) {
        // If resolving fails without setting errno, ELOOP is reported so the caller still sees a
        // reason.
        if (!errno)
            errno = ELOOP; // too many links, or a result too long
        return -1;
    }
    if (guard->on && !allowed(guard, out, follow_last, use)) {
        errno = EACCES;
        return guard_outside;
    }
    return 0;
}

int guard_open_resolved(const char* resolved, int flags, mode_t mode)
{
    const char* last = nullptr;
    int dir = open_folder_of(resolved, &last);
    if (dir < 0)
        return -1;
    // O_NOFOLLOW makes the open fail if the last component is a link.
    int fd = openat(dir, last, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int saved = errno;
    close(dir);
    errno = saved;
    return fd;
}

int guard_open_parent(const char* resolved, const char** name)
{
    // The caller closes the descriptor, and *name points into resolved, so resolved must stay
    // alive while it is used.
    return open_folder_of(resolved, name);
}

int guard_open(const file_guard* guard, const char* path, int flags, mode_t mode, guard_use use)
{
    char resolved[path_buffer_size];
    int checked = guard_check(guard, path, true, use, resolved);
    if (checked != 0)
        return checked;
    return guard_open_resolved(resolved, flags, mode);
}
