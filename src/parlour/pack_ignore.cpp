// .packignore globs matched against paths inside a game folder, with the
// C library's fnmatch.
#include "parlour/pack_ignore.h"

#include <cstring>
#include <fnmatch.h>

namespace {

// Does one glob line (already trimmed, not a comment) list the path?
bool line_matches(char* glob, const char* relative, const char* base, bool is_dir)
{
    size_t length = strlen(glob);
    if (glob[length - 1] == '/') {
        if (!is_dir)
            return false;
        glob[--length] = '\0';
        if (length == 0)
            return false;
    }
    if (!strchr(glob, '/'))
        return fnmatch(glob, base, 0) == 0;
    if (glob[0] == '/')
        glob++;
    return fnmatch(glob, relative, FNM_PATHNAME) == 0;
}

} // namespace

bool pack_ignored(const char* rules, const char* relative, bool is_dir)
{
    if (!relative)
        return false;
    if (strcmp(relative, ".packignore") == 0)
        return true;
    if (!rules)
        return false;
    const char* slash = strrchr(relative, '/');
    const char* base = slash ? slash + 1 : relative;
    char glob[pack_ignore_max_line + 1];
    for (const char* line = rules; *line;) {
        const char* end = strchr(line, '\n');
        size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
        const char* next = end ? end + 1 : line + length;
        // Trailing spaces, tabs and carriage returns are not part of a glob.
        while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t' || line[length - 1] == '\r'))
            length--;
        while (length > 0 && (*line == ' ' || *line == '\t')) {
            line++;
            length--;
        }
        if (length > 0 && length <= pack_ignore_max_line && line[0] != '#') {
            memcpy(glob, line, length);
            glob[length] = '\0';
            if (line_matches(glob, relative, base, is_dir))
                return true;
        }
        line = next;
    }
    return false;
}
