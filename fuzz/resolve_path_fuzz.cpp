// resolve_path against a model of the same rules, written differently (a
// stack of components in strings, the rest of the path re-read after each
// link). The input makes up to four symbolic links in a scratch tree, with
// targets of its choosing (relative, absolute into the tree or elsewhere,
// loops, dot components), and a path to resolve from inside the tree,
// sometimes long enough to pass the 4095-byte limit.
#include "fuzz_support.h"
#include "parlour/paths.h"

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const target = "resolve_path_fuzz";

// Where the links go, relative to the scratch root.
const char* const link_places[] = {"l0", "a/l1", "a/b/l2", "c/l3"};

std::string from_alphabet(const uint8_t* p, size_t n)
{
    // Separators and dots often, so that ".", ".." and runs of "/" occur.
    static const char alphabet[] = "ab/./l0/..c3/";
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += alphabet[p[i] % (sizeof alphabet - 1)];
    return s;
}

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += "/" + p;
    return s;
}

std::optional<std::string> model(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::vector<std::string> result;
    if (path[0] != '/') {
        char cwd[8192];
        if (!getcwd(cwd, sizeof cwd))
            return std::nullopt;
        result = split(cwd);
    }
    std::string todo = path;
    size_t at = 0;
    int links = 0;
    while (true) {
        while (at < todo.size() && todo[at] == '/')
            at++;
        if (at >= todo.size())
            break;
        size_t end = todo.find('/', at);
        if (end == std::string::npos)
            end = todo.size();
        const std::string part = todo.substr(at, end - at);
        at = end;
        if (part == ".")
            continue;
        if (part == "..") {
            if (!result.empty())
                result.pop_back();
            continue;
        }
        result.push_back(part);
        const std::string now = joined(result);
        if (now.size() > 4095)
            return std::nullopt;
        struct stat st;
        if (lstat(now.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        if (++links > 16)
            return std::nullopt;
        char link_target[4096];
        const ssize_t n = readlink(now.c_str(), link_target, 4095);
        if (n <= 0)
            return std::nullopt;
        const std::string rest = todo.substr(end);
        if (size_t(n) + rest.size() + 1 > 4096)
            return std::nullopt;
        result.pop_back();
        if (link_target[0] == '/')
            result.clear();
        todo = std::string(link_target, size_t(n)) + rest;
        at = 0;
    }
    return result.empty() ? std::string("/") : joined(result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = [] {
        const std::string r = fuzz_scratch("paths");
        for (const char* dir : {"", "/a", "/a/b", "/c"})
            mkdir((r + dir).c_str(), 0700);
        fuzz_write_file(r + "/f", "", 0);
        return r;
    }();
    size_t at = 0;
    for (const char* place : link_places)
        unlink((root + "/" + place).c_str());
    const size_t links = size > 0 ? data[at++] % 5 : 0;
    for (size_t i = 0; i < links && at + 2 <= size; i++) {
        const uint8_t how = data[at], length = data[at + 1] % 24;
        at += 2;
        std::string link_target = from_alphabet(data + at, std::min<size_t>(length, size - at));
        at += std::min<size_t>(length, size - at);
        if (how & 0x40)
            link_target = root + "/" + link_target; // absolute, into the tree
        if (!link_target.empty())
            symlink(link_target.c_str(), (root + "/" + link_places[how % 4]).c_str());
    }
    const uint8_t flags = at < size ? data[at++] : 0;
    std::string path = from_alphabet(data + at, size - at);
    if (flags & 1)
        path = root + "/" + path;
    if (flags & 2)
        for (int i = 0; i < 420; i++)
            path += "/xyzw_12345"; // past the limit unless ".." take it back
    if (flags & 4)
        path = "/.." + path;

    // Relative paths start in the tree; the fuzzer's own folder is given
    // back afterwards (it reads its corpus through relative paths).
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(root.c_str()) != 0)
        fuzz_fail(target, "cannot enter the scratch tree");
    char out[path_buffer_size];
    const char* got = resolve_path(path.c_str(), out);
    const std::optional<std::string> want = model(path);
    if (bool(got) != bool(want))
        fuzz_fail(target, want ? "a path the model resolves failed" : "a path the model refuses resolved");
    if (got && want != std::string(got))
        fuzz_fail(target, "resolved to another path than the model");
    char* heap = resolve_path(path.c_str(), nullptr);
    if (bool(heap) != bool(got) || (heap && strcmp(heap, got) != 0))
        fuzz_fail(target, "the heap form differs");
    free(heap);
    if (fchdir(home) != 0)
        fuzz_fail(target, "cannot go back to the fuzzer's folder");
    close(home);
    return 0;
}
