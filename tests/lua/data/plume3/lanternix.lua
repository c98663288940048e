-- Stand-in for the front end's engine-side script in the engine tests: it
-- runs after the library script and counts its runs in the host state.
LOG[#LOG + 1] = "lanternix"
assert(core_eval("LANTERNIX_RUNS = (LANTERNIX_RUNS or 0) + 1"))
