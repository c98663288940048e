// The Z-machine alone: turns of a library game (tests/zmachine/stories/
// cellar.inf) through the machine, a long command file (the walkthrough
// played again after each restart, thousands of turns) against dfrotz on
// the same file, and the per-turn costs of undo and of an autosave; then
// the same through the player (--replay), with the story library's memory
// and its own undo and autosave.
#include "zmachine/zm_machine.h"
#include "zmachine/zm_snapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// CPU seconds (user and system) of this process or of its ended children:
// the machine is shared, so CPU time compares better than wall time.
double cpu_seconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

const std::string story_path = std::string(LANTERNIX_ZSTORIES) + "/cellar.z5";

const char* const walkthrough[] = {"look", "east", "take lamp", "open crate", "look in crate", "take straw",
    "put straw in crate", "close crate", "x crate", "west", "open trapdoor", "down", "look", "up",
    "turn on lamp", "i", "down", "x bottle", "take bottle", "score", "drop bottle", "take it", "inventory",
    "up", "restart", "y"};
constexpr int rounds = 120; // 3,120 turns

std::vector<uint8_t> read_story()
{
    std::ifstream in(story_path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs to the next input, taking (and dropping) the output as a host would.
zm_status run(zm_machine* m, zm_output* out)
{
    zm_status s;
    while ((s = zm_run(m, 1u << 20)) == zm_status_running) {
    }
    zm_take_output(m, out);
    return s;
}

zm_machine* start(const std::vector<uint8_t>& story)
{
    std::string error;
    zm_config config;
    config.random_seed = 1;
    zm_machine* m = zm_create(story.data(), story.size(), config, &error);
    zm_output out;
    if (m)
        run(m, &out);
    return m;
}

// Turns played; -1 when the story stopped.
long play_long_file(zm_machine* m)
{
    zm_output out;
    long turns = 0;
    for (int r = 0; r < rounds; r++) {
        for (const char* command : walkthrough) {
            if (zm_state(m) == zm_status_line)
                zm_answer_line(m, command);
            else if (zm_state(m) == zm_status_key)
                zm_answer_key(m, uint8_t(command[0]));
            else
                return -1;
            run(m, &out);
            turns++;
        }
    }
    return turns;
}

void BM_ZmLongCommandFile(benchmark::State& state)
{
    const auto story = read_story();
    long turns = 0;
    size_t memory = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double t0 = cpu_seconds(RUSAGE_SELF);
        zm_machine* m = start(story);
        if (!m || (turns = play_long_file(m)) < 0) {
            state.SkipWithError("the story did not play");
            return;
        }
        seconds += cpu_seconds(RUSAGE_SELF) - t0;
        memory = zm_memory_use(m);
        zm_destroy(m);
    }
    state.counters["turns"] = double(turns);
    state.counters["cpu_us_per_turn"] = seconds * 1e6 / (double(turns) * double(state.iterations()));
    state.counters["memory_KiB"] = double(memory) / 1024;
}
BENCHMARK(BM_ZmLongCommandFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The long command file, for the child processes below, with `extra`
// lines after it.
std::string command_file(const char* name = "lanternix-zmachine-bench.cmd", const std::string& extra = "")
{
    const std::string commands = std::string("/tmp/") + name;
    std::ofstream out(commands);
    for (int r = 0; r < rounds; r++)
        for (const char* command : walkthrough)
            out << command << "\n";
    out << extra;
    return commands;
}

// A child process playing the long command file, timed in its CPU time.
void run_child(benchmark::State& state, const std::string& line, const char* missing)
{
    double seconds = 0;
    for (auto _ : state) {
        const double t0 = cpu_seconds(RUSAGE_CHILDREN);
        if (system(line.c_str()) != 0) {
            state.SkipWithError(missing);
            return;
        }
        seconds += cpu_seconds(RUSAGE_CHILDREN) - t0;
    }
    const double turns = double(rounds) * std::size(walkthrough);
    state.counters["cpu_us_per_turn"] = seconds * 1e6 / (turns * double(state.iterations()));
}

// dfrotz on the same commands, its output thrown away.
void BM_DfrotzLongCommandFile(benchmark::State& state)
{
    run_child(state, "/usr/games/dfrotz -q -m " + story_path + " < " + command_file() + " > /dev/null 2>&1",
        "dfrotz did not run (install the frotz package)");
}
BENCHMARK(BM_DfrotzLongCommandFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole player: lanternix --replay, the story library and the engine
// around the machine, writing the plain transcript (start-up included).
void BM_ReplayLongCommandFile(benchmark::State& state)
{
    run_child(state,
        "SDL_VIDEODRIVER=dummy XDG_DATA_HOME=/tmp/lanternix-bench " LANTERNIX_BINARY_DIR "/lanternix --replay "
            + command_file() + " " + story_path + " > /dev/null 2>&1",
        "lanternix --replay did not play the story");
}
BENCHMARK(BM_ReplayLongCommandFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The running story in the player, after the long command file: the story
// engine's Lua heap (the zplay library and its state; the machine's own
// memory is BM_ZmLongCommandFile's memory_KiB), and what the library's
// autosave (@save: the Quetzal bytes written beside and renamed over) and
// undo (@undo: back one turn of 50, the input run again) cost a turn. Asked with @lua, which
// --debug allows, in CPU time of the engine.
void BM_ReplayStoryCosts(benchmark::State& state)
{
    const std::string extra =
        "@lua collectgarbage() return collectgarbage('count')\n"
        "@lua local t = os.clock() for i = 1, 500 do iface:cmd('@save autosave') end "
        "return (os.clock() - t) / 500 * 1e6\n"
        "@lua for i = 1, 50 do iface:cmd('look') end local t = os.clock() "
        "for i = 1, 50 do assert(select(2, iface:cmd('@undo'))) end return (os.clock() - t) / 50 * 1e6\n";
    const std::string line = "SDL_VIDEODRIVER=dummy XDG_DATA_HOME=/tmp/lanternix-bench " LANTERNIX_BINARY_DIR
                             "/lanternix --debug --replay " + command_file("lanternix-zmachine-costs.cmd", extra)
                           + " " + story_path + " 2>/dev/null";
    std::vector<double> figures;
    for (auto _ : state) {
        FILE* p = popen(line.c_str(), "r");
        if (!p) {
            state.SkipWithError("lanternix --replay did not start");
            return;
        }
        // The answer to each @lua command is the line after its echo.
        figures.clear();
        char buffer[4096];
        bool after_lua = false;
        while (fgets(buffer, sizeof buffer, p)) {
            const std::string text(buffer);
            if (after_lua && text != "\n") {
                char* end = nullptr;
                const double figure = strtod(text.c_str(), &end);
                figures.push_back(end != text.c_str() && (*end == '\n' || *end == 0) ? figure : -1);
                after_lua = false;
            }
            if (text.rfind("> @lua", 0) == 0)
                after_lua = true;
        }
        if (pclose(p) != 0 || figures.size() != 3 || std::find(figures.begin(), figures.end(), -1.0) != figures.end()) {
            state.SkipWithError("lanternix --replay did not answer the @lua commands");
            return;
        }
    }
    state.counters["engine_lua_KiB"] = figures[0];
    state.counters["autosave_us"] = figures[1];
    state.counters["undo_us"] = figures[2];
}
BENCHMARK(BM_ReplayStoryCosts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ten turns into the game: the undo checkpoint each line input takes, and
// a whole Quetzal save (the autosave).
zm_machine* ten_turns_in(const std::vector<uint8_t>& story)
{
    zm_machine* m = start(story);
    zm_output out;
    for (int k = 0; k < 10 && m; k++) {
        zm_answer_line(m, walkthrough[k]);
        run(m, &out);
    }
    return m;
}

void BM_ZmUndoCheckpoint(benchmark::State& state)
{
    const auto story = read_story();
    zm_machine* m = ten_turns_in(story);
    zm_snapshot s;
    for (auto _ : state) {
        zm_snapshot_take(m, 0, zm_resume_input, &s);
        benchmark::DoNotOptimize(s.memory.data());
    }
    state.counters["bytes"] = double(s.bytes());
    zm_destroy(m);
}
BENCHMARK(BM_ZmUndoCheckpoint)->Unit(benchmark::kMicrosecond);

void BM_ZmAutosave(benchmark::State& state)
{
    const auto story = read_story();
    zm_machine* m = ten_turns_in(story);
    std::vector<uint8_t> save;
    for (auto _ : state) {
        zm_save(m, &save);
        benchmark::DoNotOptimize(save.data());
    }
    state.counters["bytes"] = double(save.size());
    zm_destroy(m);
}
BENCHMARK(BM_ZmAutosave)->Unit(benchmark::kMicrosecond);

void BM_ZmUndo(benchmark::State& state)
{
    const auto story = read_story();
    zm_machine* m = ten_turns_in(story);
    zm_output out;
    for (auto _ : state) {
        state.PauseTiming();
        zm_answer_line(m, "look");
        run(m, &out);
        state.ResumeTiming();
        zm_undo(m);
        run(m, &out);
    }
    zm_destroy(m);
}
BENCHMARK(BM_ZmUndo)->Unit(benchmark::kMicrosecond);

} // namespace
