// Story libraries through the engine. The parser's cost per command over a
// demo game's whole walkthrough, and the cost of a turn, an undo and a save
// as the world grows (100, 1,000 and 10,000 objects): the kit keeps the
// changed values as they change, so the undo and the save should cost the
// same whatever the size of the world. Google Benchmark reports the median
// over repetitions.
#include "parlour/parlour.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string data_dir = std::string(LANTERNIX_SOURCE_DIR) + "/data";

// Opens a game with its saves in a temporary folder (the player's own
// engine-side script, which would say where, is not loaded here).
bool open_game(const std::string& path)
{
    parlour_set_plume_path(data_dir.c_str());
    if (std::system("mkdir -p /tmp/lanternix-bench") != 0 || parlour_init(path.c_str()) != 0)
        return false;
    return parlour_eval("plume.configure{ savedir = '/tmp/lanternix-bench' }") == 0 && parlour_start() == 0;
}

// Runs a command; returns whether the library accepted it.
bool command(const char* text)
{
    int status = 0;
    char* answer = parlour_cmd(text, &status);
    benchmark::DoNotOptimize(answer);
    free(answer);
    return status == 0;
}

std::vector<std::string> walkthrough(const std::string& game)
{
    std::vector<std::string> list;
    std::ifstream in(data_dir + "/games/" + game + "/walkthrough.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        list.push_back(line);
    }
    return list;
}

// The parser and the actions: every command of the walkthrough, then a
// restart, over and over. Items are commands.
void BM_Walkthrough(benchmark::State& state, const char* game)
{
    std::vector<std::string> commands = walkthrough(game);
    if (commands.empty() || !open_game(data_dir + "/games/" + game)) {
        state.SkipWithError("the demo game did not open");
        return;
    }
    command("@start");
    size_t i = 0;
    for (auto _ : state) {
        command(commands[i].c_str());
        if (++i == commands.size()) {
            state.PauseTiming();
            command("@restart");
            i = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    parlour_done();
}
BENCHMARK_CAPTURE(BM_Walkthrough, gaslight, "gaslight")
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Walkthrough, lighthouse, "lighthouse")
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A generated game of n objects, ten to a room, in rooms in a row.
std::string big_world(int n)
{
    std::string dir = "/tmp/lanternix-bench-world-" + std::to_string(n);
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0)
        return "";
    std::ofstream out(dir + "/main3.lua");
    out << "plume.game{ title = \"World " << n << "\", start = \"r1\", seed = 1 }\n"
        << "local rooms = " << (n / 10) << "\n"
        << "for i = 1, rooms do room{ id = \"r\" .. i, name = \"Room \" .. i, desc = \"A plain room.\",\n"
        << "  exits = { e = i < rooms and \"r\" .. (i + 1) or nil, w = i > 1 and \"r\" .. (i - 1) or nil } } end\n"
        << "for i = 1, " << n << " do obj{ id = \"o\" .. i, name = \"pebble \" .. i, words = { \"pebble\", \"stone\" },\n"
        << "  loc = \"r\" .. (1 + (i - 1) % rooms), colour = \"grey\", marks = { i } } end\n"
        << "obj{ id = \"cup\", name = \"cup\", loc = \"r1\" }\n";
    return dir;
}

bool open_world(benchmark::State& state)
{
    std::string dir = big_world(static_cast<int>(state.range(0)));
    if (dir.empty() || !open_game(dir)) {
        state.SkipWithError("the generated game did not open");
        return false;
    }
    command("@start");
    // Some history: a few things moved, so a save has something to say.
    for (const char* c : {"take cup", "e", "drop cup", "take cup", "w"})
        command(c);
    return true;
}

// One turn: taking and dropping the cup.
void BM_Turn(benchmark::State& state)
{
    if (!open_world(state))
        return;
    bool take = true;
    for (auto _ : state) {
        command(take ? "drop cup" : "take cup");
        take = !take;
    }
    parlour_done();
}
BENCHMARK(BM_Turn)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// An undo of one turn (the turn itself is not timed).
void BM_Undo(benchmark::State& state)
{
    if (!open_world(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        command("drop cup");
        state.ResumeTiming();
        command("@undo");
    }
    parlour_done();
}
BENCHMARK(BM_Undo)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A save written to disk.
void BM_Save(benchmark::State& state)
{
    if (!open_world(state))
        return;
    if (!command("@save bench")) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state)
        command("@save bench");
    parlour_done();
}
BENCHMARK(BM_Save)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A restore of that save.
void BM_Restore(benchmark::State& state)
{
    if (!open_world(state))
        return;
    if (!command("@save bench")) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state)
        command("@load bench");
    parlour_done();
}
BENCHMARK(BM_Restore)->Arg(100)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
