// Small helpers shared by the fuzz targets: scratch files on a memory file
// system, and a failure that libFuzzer records as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A path for scratch files of this process: /dev/shm when writable (no disk
// traffic), else /tmp.
inline std::string fuzz_scratch(const std::string& name)
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/lanternix-fuzz-" + std::to_string(getpid()) + "-" + name;
}

// Ends the run as a finding, with what was wrong.
[[noreturn]] inline void fuzz_fail(const char* target, const char* what)
{
    fprintf(stderr, "%s: %s\n", target, what);
    abort();
}

inline void fuzz_write_file(const std::string& path, const void* data, size_t size)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        fuzz_fail("fuzz", "cannot write a scratch file");
}
