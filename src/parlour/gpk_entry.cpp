// One entry of an archive read whole, for callers that want a file of a
// game without starting it (the library reads a game's game.info and its
// cover picture this way).
#include "parlour/gpk.h"

#include <string>

int gpk_read_entry(const char* path, const char* name, size_t max, std::string* out)
{
    out->clear();
    gpk_archive* archive = gpk_open(path);
    if (!archive)
        return -1;
    gpk_file* file = gpk_fopen(archive, name);
    if (!file) {
        gpk_close(archive);
        return -2;
    }
    int result = 0;
    char block[65536];
    for (;;) {
        size_t n = gpk_fread(file, block, 1, sizeof block);
        if (n == 0)
            break;
        // Bounded before appending: a huge entry costs at most max bytes.
        if (out->size() + n > max) {
            result = -3;
            break;
        }
        out->append(block, n);
    }
    if (result == 0 && gpk_ferror(file))
        result = -4;
    gpk_fclose(file);
    gpk_close(archive);
    if (result != 0)
        out->clear();
    return result;
}
