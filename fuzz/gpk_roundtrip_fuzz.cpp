// Packs a small tree made from the input with the archive writer and reads
// it back with the reader. Every file must be served under its lower-cased
// path with the bytes of a file of that name (names that differ only in
// case share one entry: the first record wins), every folder's entry must
// list its members, and the archive must be laid out as the format says:
// directory, then the data in directory order without gaps.
#include "fuzz_support.h"
#include "parlour/gpk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const target = "gpk_roundtrip_fuzz";

struct tree_file {
    std::string path; // relative, as on disk
    std::string content;
};

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Names from a small alphabet (mixed case, dots) so that case clashes,
// dot names and nesting are common; "." and ".." are not names.
std::string make_name(const uint8_t* p, size_t n)
{
    static const char alphabet[] = "aAbB.c_1";
    std::string name;
    for (size_t i = 0; i < n; i++)
        name += alphabet[p[i] % 8];
    if (name.empty() || name == "." || name == "..")
        name = "n" + name;
    return name;
}

// Input: records of [flags][name length][name bytes][content length][content].
// flags & 3 chooses the folder: the top, d/, d/E/ or D/ (a case clash).
std::vector<tree_file> make_tree(const uint8_t* data, size_t size)
{
    static const char* const folders[] = {"", "d/", "d/E/", "D/"};
    std::vector<tree_file> files;
    std::set<std::string> taken;
    size_t at = 0;
    while (at + 3 <= size && files.size() < 12) {
        const uint8_t flags = data[at], name_length = data[at + 1] % 6;
        at += 2;
        const std::string name = make_name(data + at, std::min<size_t>(name_length, size - at));
        at += std::min<size_t>(name_length, size - at);
        const size_t content_length = at < size ? data[at] * 3u : 0;
        at = std::min(at + 1, size);
        std::string content(reinterpret_cast<const char*>(data + at), std::min(content_length, size - at));
        at += content.size();
        std::string path = std::string(folders[flags & 3]) + name;
        // A file may not share its path with a file or folder already made.
        bool clash = taken.count(path) > 0;
        for (const std::string& t : taken)
            clash |= t.compare(0, path.size() + 1, path + "/") == 0 || path.compare(0, t.size() + 1, t + "/") == 0;
        if (clash)
            continue;
        taken.insert(path);
        files.push_back({path, content});
    }
    return files;
}

void write_tree(const std::string& root, const std::vector<tree_file>& files)
{
    std::string command = "rm -rf '" + root + "'";
    if (system(command.c_str()) != 0 || mkdir(root.c_str(), 0700) != 0)
        fuzz_fail(target, "cannot make the scratch tree");
    for (const tree_file& f : files) {
        for (size_t slash = f.path.find('/'); slash != std::string::npos; slash = f.path.find('/', slash + 1))
            mkdir((root + "/" + f.path.substr(0, slash)).c_str(), 0700);
        fuzz_write_file(root + "/" + f.path, f.content.data(), f.content.size());
    }
}

std::string read_entry(gpk_archive* archive, const std::string& name)
{
    gpk_file* file = gpk_fopen(archive, name.c_str());
    if (!file)
        fuzz_fail(target, ("stored name not found: " + name).c_str());
    std::string bytes;
    char block[97];
    while (size_t n = gpk_fread(file, block, 1, sizeof block))
        bytes.append(block, n);
    if (gpk_feof(file) != 1 || gpk_ferror(file) != 0)
        fuzz_fail(target, "entry not read to its end");
    gpk_fclose(file);
    return bytes;
}

uint32_t u32_at(const std::string& s, size_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The layout: "GPK1", D, the records, then the data in directory order.
void check_layout(const std::string& archive)
{
    if (archive.size() < 8 || archive.compare(0, 4, "GPK1") != 0)
        fuzz_fail(target, "no archive header");
    const size_t end_of_directory = 8 + size_t(u32_at(archive, 4));
    size_t at = 8, data_at = end_of_directory;
    while (at < end_of_directory) {
        const size_t n = uint8_t(archive[at]);
        if (u32_at(archive, at + 1 + n) != data_at)
            fuzz_fail(target, "data not in directory order without gaps");
        data_at += u32_at(archive, at + 5 + n);
        at += n + 9;
    }
    if (at != end_of_directory || data_at != archive.size())
        fuzz_fail(target, "directory size or archive length wrong");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = fuzz_scratch("tree");
    static const std::string output = fuzz_scratch("tree.gpk");
    const std::vector<tree_file> files = make_tree(data, size);
    write_tree(root, files);
    if (gpk_pack(output.c_str(), root.c_str()) != 0)
        fuzz_fail(target, "packing a plain tree failed");

    FILE* in = fopen(output.c_str(), "rb");
    std::string bytes;
    char block[4096];
    while (size_t n = in ? fread(block, 1, sizeof block, in) : 0)
        bytes.append(block, n);
    if (in)
        fclose(in);
    check_layout(bytes);

    gpk_archive* archive = gpk_open(output.c_str());
    if (!archive)
        fuzz_fail(target, "the reader refused a written archive");
    // Files: the entry of a lower-cased path holds one of its files.
    std::map<std::string, std::set<std::string>> contents;
    std::map<std::string, std::multiset<std::string>> members; // folder entry -> member names
    members["/"];
    for (const tree_file& f : files) {
        contents[lower(f.path)].insert(f.content);
        std::string folder = "/";
        size_t start = 0;
        for (size_t slash = f.path.find('/'); slash != std::string::npos; slash = f.path.find('/', start)) {
            members[folder].insert(f.path.substr(start, slash - start));
            folder = f.path.substr(0, slash + 1);
            start = slash + 1;
        }
        members[folder].insert(f.path.substr(start));
    }
    for (const auto& [name, options] : contents)
        if (!options.count(read_entry(archive, name)))
            fuzz_fail(target, ("wrong bytes served for " + name).c_str());
    // Folders: the listing of an entry that exactly one folder wrote.
    std::map<std::string, int> folders_per_entry;
    for (const auto& member : members)
        folders_per_entry[lower(member.first)]++;
    for (const auto& [folder, names] : members) {
        if (folders_per_entry[lower(folder)] > 1)
            continue; // d/ and D/ are both stored as d/: the first record wins
        std::multiset<std::string> listed;
        const std::string listing = read_entry(archive, lower(folder));
        size_t start = 0;
        for (size_t nl = listing.find('\n'); nl != std::string::npos; nl = listing.find('\n', start)) {
            listed.insert(listing.substr(start, nl - start));
            start = nl + 1;
        }
        // A member may be listed once per file in it: count distinct names.
        std::set<std::string> want(names.begin(), names.end()), got(listed.begin(), listed.end());
        if (want != got || listed.size() != want.size() || start != listing.size())
            fuzz_fail(target, ("wrong listing of " + folder).c_str());
    }
    gpk_close(archive);
    return 0;
}
