// Fuzzes the archive reader with arbitrary file contents. Beside crashes and
// sanitizer reports, it checks the reader against a plain reading of the
// format: the archive opens exactly when its directory is well formed, and
// every stored name serves the bytes its record points at, never more.
#include "parlour/gpk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct model_record {
    std::string name; // as the reader keys it: cut at the first zero byte
    uint32_t offset, size;
};

uint32_t u32_at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The records in file order, or false when the archive must not open.
bool parse(const uint8_t* data, size_t size, std::vector<model_record>* records)
{
    if (size < 8 || memcmp(data, "GPK1", 4) != 0)
        return false;
    uint64_t left = u32_at(data + 4);
    if (left > size)
        return false;
    size_t at = 8;
    while (left > 0) {
        if (left < 9 || at >= size)
            return false;
        size_t n = data[at];
        if (n + 9 > left || at + n + 9 > size)
            return false;
        std::string name(reinterpret_cast<const char*>(data + at + 1), n);
        name.resize(strlen(name.c_str()));
        records->push_back({name, u32_at(data + at + 1 + n), u32_at(data + at + 5 + n)});
        at += n + 9;
        left -= n + 9;
    }
    return true;
}

std::string scratch_path()
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/lanternix-fuzz-" + std::to_string(getpid()) + ".gpk";
}

void fail(const char* what)
{
    fprintf(stderr, "gpk_read_fuzz: %s\n", what);
    abort();
}

// Reads the entry in items of `item` bytes, then byte by byte; checks that
// what comes back is what the record points at.
void check_entry(gpk_archive* archive, const model_record& r, const uint8_t* data, size_t size, size_t item)
{
    bool has_upper = false;
    for (char c : r.name)
        has_upper |= c >= 'A' && c <= 'Z';
    if (r.name.find('\\') != std::string::npos)
        return; // stored backslashes can never be asked for
    if (gpk_exists(archive, r.name.c_str()) != 0)
        fail("stored name not found by gpk_exists");
    if (has_upper)
        return; // gpk_fopen lower-cases the asked name
    gpk_file* file = gpk_fopen(archive, r.name.c_str());
    if (!file)
        fail("stored name not opened by gpk_fopen");
    uint64_t start = r.offset, end = uint64_t(r.offset) + r.size;
    bool inside_file = end <= size;
    std::string expected;
    if (start < size)
        expected.assign(reinterpret_cast<const char*>(data + start), size_t((inside_file ? end : size) - start));

    std::string got;
    std::vector<char> block(item * 3);
    while (size_t n = gpk_fread(file, block.data(), item, 3))
        got.append(block.data(), n * item);
    while (size_t n = gpk_fread(file, block.data(), 1, block.size()))
        got.append(block.data(), n);
    if (got.size() > expected.size() || expected.compare(0, got.size(), got) != 0)
        fail("read bytes that are not the entry's");
    if (inside_file && (got != expected || gpk_feof(file) != 1))
        fail("entry inside the file not read completely");
    if (gpk_ferror(file) != 0)
        fail("read error on a plain file");
    gpk_fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = scratch_path();
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        fail("cannot write the scratch archive");

    std::vector<model_record> records;
    bool well_formed = parse(data, size, &records);
    gpk_archive* archive = gpk_open(path.c_str());
    if ((archive != nullptr) != well_formed)
        fail(well_formed ? "well-formed archive refused" : "malformed archive opened");
    if (!archive)
        return 0;

    // The first record of a name wins; a later one must never be served.
    std::vector<std::string> seen;
    size_t item = 1 + (size > 0 ? data[size - 1] % 7 : 0);
    for (const model_record& r : records) {
        bool repeated = false;
        for (const std::string& s : seen)
            repeated |= s == r.name;
        if (repeated)
            continue;
        seen.push_back(r.name);
        check_entry(archive, r, data, size, item);
    }
    // Files left open are closed with the archive.
    gpk_fopen(archive, records.empty() ? "main.lua" : records[0].name.c_str());
    gpk_close(archive);
    return 0;
}
