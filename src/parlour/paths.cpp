// Path helpers and path resolution.
#include "parlour/paths.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void path_fix_separators(char* path)
{
    if (!path)
        return;
    for (char* p = path; *p; p++) {
        if (*p == '\\')
            *p = '/';
    }
}

char* path_join(const char* directory, const char* name)
{
    size_t dir_length = directory ? strlen(directory) : 0;
    size_t name_length = name ? strlen(name) : 0;
    char* result = static_cast<char*>(malloc(dir_length + name_length + 3));
    if (!result)
        return nullptr;
    size_t length = 0;
    if (dir_length > 0) {
        memcpy(result, directory, dir_length);
        length = dir_length;
        // Checked before separators are fixed: "dir\" still gets its '/'.
        if (directory[dir_length - 1] != '/')
            result[length++] = '/';
    }
    if (name_length > 0)
        memcpy(result + length, name, name_length);
    result[length + name_length] = '\0';
    path_fix_separators(result);
    return result;
}

void ascii_lower_inplace(char* text)
{
    for (char* p = text; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
}

bool path_is_rooted(const char* path)
{
    return path && path[0] == '/';
}

int change_dir(const char* path)
{
    return chdir(path);
}

char* current_dir(char* buffer, size_t size)
{
    return getcwd(buffer, size);
}

namespace {

constexpr int max_links = 16;

// Puts the working directory into `out` without trailing '/'; the root
// gives "". Returns its length, or -1 (with "." in `out`) when unreadable.
long start_from_working_dir(char* out)
{
    if (!getcwd(out, path_buffer_size)) {
        strcpy(out, ".");
        return -1;
    }
    path_fix_separators(out);
    size_t length = strlen(out);
    if (length > 1) {
        while (length > 0 && out[length - 1] == '/')
            length--;
    } else if (length == 1 && out[0] == '/') {
        length = 0;
    }
    out[length] = '\0';
    return static_cast<long>(length);
}

// Drops the last component of the result; at the root nothing happens.
size_t drop_last_component(char* out, size_t length)
{
    while (length > 0 && out[length - 1] != '/')
        length--;
    if (length > 0)
        length--;
    out[length] = '\0';
    return length;
}

char* resolve_into(const char* path, char* out)
{
    out[0] = '\0';
    if (!*path)
        return nullptr;
    size_t length = 0;
    if (path[0] != '/') {
        long start = start_from_working_dir(out);
        if (start < 0)
            return nullptr;
        length = static_cast<size_t>(start);
    }
    // The text still to walk is either `path` or one of the two work buffers;
    // a link's new text is built in the buffer not being walked.
    char work[2][path_buffer_size];
    int next_work = 0;
    int links = 0;
    const char* p = path;
    for (;;) {
        while (*p == '/')
            p++;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != '/')
            end++;
        size_t n = static_cast<size_t>(end - p);
        if (n == 1 && p[0] == '.') {
            p = end;
            continue;
        }
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            length = drop_last_component(out, length);
            p = end;
            continue;
        }
        if (length + 1 + n > path_buffer_size - 1)
            return nullptr;
        size_t parent_length = length;
        out[length++] = '/';
        memcpy(out + length, p, n);
        length += n;
        out[length] = '\0';
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) {
            p = end;
            continue;
        }
        if (++links > max_links)
            return nullptr;
        char* text = work[next_work];
        next_work ^= 1;
        ssize_t target_length = readlink(out, text, path_buffer_size - 1);
        if (target_length <= 0)
            return nullptr;
        size_t rest = strlen(end);
        if (static_cast<size_t>(target_length) + rest + 1 > path_buffer_size)
            return nullptr;
        memmove(text + target_length, end, rest + 1);
        // An absolute target starts again from the root; a relative one from
        // the directory that holds the link.
        length = text[0] == '/' ? 0 : parent_length;
        out[length] = '\0';
        p = text;
    }
    if (length == 0)
        out[length++] = '/';
    out[length] = '\0';
    return out;
}

} // namespace

char* resolve_path(const char* path, char* output)
{
    if (!path)
        return nullptr;
    char* owned = nullptr;
    if (!output) {
        owned = static_cast<char*>(malloc(path_buffer_size));
        if (!owned)
            return nullptr;
        output = owned;
    }
    char* result = resolve_into(path, output);
    if (!result)
        free(owned);
    return result;
}
