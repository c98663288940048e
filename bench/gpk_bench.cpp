// Reading every file of a game tree (500 files, about 20 MB) through the
// archive reader, against plain fopen/fread of the same files on disk.
#include "parlour/gpk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Made once per process: root is the temporary folder, names are paths under root/game, and
// total_bytes is the sum of the file sizes that every read pass must match.
struct game_tree {
    std::string root;
    std::string archive;
    std::vector<std::string> names; // relative, lower case
    int64_t total_bytes = 0;
};

void remove_tree(const std::string& root)
{
    // The error_code overload reports failure instead of throwing, since this runs at exit.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// 500 files in 10 folders, sizes spread from 1 KB to about 80 KB.
const game_tree& tree()
{
    // A static built by a lambda on the first call, so both benchmarks share one tree and one
    // archive.
    static game_tree t = [] {
        game_tree made;
        std::string pattern = (std::filesystem::temp_directory_path() / "lanternix-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder in place.
        made.root = mkdtemp(pattern.data());
        std::vector<char> bytes(80 * 1024);
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<char>(i * 131 + 7);
        for (int i = 0; i < 500; i++) {
            // i % 10 picks the folder, so each of the 10 folders gets 50 files.
            std::string name = "dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".dat";
            std::filesystem::create_directories(made.root + "/game/dir" + std::to_string(i % 10));
            // Sizes run from 1024 to 81919 bytes; for i = 1 the size is 1024 + 7919 = 8943.
            size_t size = 1024 + (size_t(i) * 7919) % (bytes.size() - 1024);
            FILE* f = fopen((made.root + "/game/" + name).c_str(), "wb");
            fwrite(bytes.data(), 1, size, f);
            fclose(f);
            made.names.push_back(name);
            made.total_bytes += static_cast<int64_t>(size);
        }
        made.archive = made.root + "/game.gpk";
        // The pack's progress lines would drown the figures.
        fflush(stderr);
        // The stderr descriptor is saved, pointed at /dev/null while packing, then restored with
        // dup2; the flushes before and after keep buffered output on the right side of the switch.
        int saved = dup(2);
        FILE* null = freopen("/dev/null", "w", stderr);
        (void)null;
        int packed = gpk_pack(made.archive.c_str(), (made.root + "/game").c_str());
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        // Without the archive neither benchmark can run.
        if (packed != 0)
            abort();
        // The lambda can name the static t without capturing it; the removal runs at process exit.
        atexit([] { remove_tree(t.root); });
        return made;
    }();
    return t;
}

void BM_gpk_read_all(benchmark::State& state)
{
    const game_tree& t = tree();
    // state.range(0) is the read block size, 4096 or 65536 bytes.
    std::vector<char> block(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The archive is opened and closed inside each round, so its open cost is timed too.
        gpk_archive* archive = gpk_open(t.archive.c_str());
        int64_t read = 0;
        for (const std::string& name : t.names) {
            gpk_file* file = gpk_fopen(archive, name.c_str());
            while (size_t n = gpk_fread(file, block.data(), 1, block.size()))
                read += static_cast<int64_t>(n);
            gpk_fclose(file);
        }
        gpk_close(archive);
        // A total that differs from the files written marks the run as failed.
        if (read != t.total_bytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * t.total_bytes);
}
// Real time is used so that time spent waiting on the disk counts.
BENCHMARK(BM_gpk_read_all)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_disk_read_all(benchmark::State& state)
{
    const game_tree& t = tree();
    std::vector<char> block(static_cast<size_t>(state.range(0)));
    std::vector<std::string> paths;
    // Paths are built before the timed loop, so only opening and reading are measured.
    for (const std::string& name : t.names)
        paths.push_back(t.root + "/game/" + name);
    for (auto _ : state) {
        int64_t read = 0;
        for (const std::string& path : paths) {
            FILE* file = fopen(path.c_str(), "rb");
            while (size_t n = fread(block.data(), 1, block.size(), file))
                read += static_cast<int64_t>(n);
            fclose(file);
        }
        if (read != t.total_bytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * t.total_bytes);
}
BENCHMARK(BM_disk_read_all)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
