// Story libraries through the engine: one parser command round trip on the
// plume3 demo game, and a save and a restore. Google Benchmark reports the
// median over repetitions (run with --benchmark_repetitions=N).
#include "parlour/parlour.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const std::string data_dir = std::string(LANTERNIX_SOURCE_DIR) + "/data";

// Opens the lighthouse demo with its saves in a temporary folder.
bool open_demo()
{
    setenv("XDG_DATA_HOME", "/tmp/lanternix-bench", 1);
    parlour_set_plume_path(data_dir.c_str());
    std::string game = data_dir + "/games/lighthouse";
    if (parlour_init(game.c_str()) != 0 || parlour_start() != 0)
        return false;
    return true;
}

void command(const char* text)
{
    int status = 0;
    char* answer = parlour_cmd(text, &status);
    benchmark::DoNotOptimize(answer);
    free(answer);
}

void BM_ParserCommand(benchmark::State& state)
{
    if (!open_demo()) {
        state.SkipWithError("the demo game did not open");
        return;
    }
    command("@start");
    command("w");
    for (auto _ : state) {
        command("take lantern");
        command("drop lantern");
    }
    state.SetItemsProcessed(state.iterations() * 2);
    parlour_done();
}
BENCHMARK(BM_ParserCommand)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SaveRestore(benchmark::State& state)
{
    if (!open_demo()) {
        state.SkipWithError("the demo game did not open");
        return;
    }
    for (const char* c : {"@start", "w", "open drawer", "take matches", "take lantern", "e", "e"})
        command(c);
    for (auto _ : state) {
        command("@save bench");
        command("@load bench");
    }
    parlour_done();
}
BENCHMARK(BM_SaveRestore)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
