// The archive reader with each allocation and each I/O call failing in
// turn: opening fails cleanly or the archive works; a read that fails is
// seen through gpk_ferror, never taken for the end of the entry; closing
// gives back every block, stream and folder handle.
#include "fault_injection.h"
#include "parlour/gpk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class archive_faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        files = {{"main.lua", "return 'main'\n"}, {"gfx/bg.png", std::string(5000, 'x')}, {"readme", ""}};
        for (const auto& [name, bytes] : files)
            dir.write("game/" + name, bytes);
        testing::internal::CaptureStderr();
        ASSERT_EQ(gpk_pack((dir / "game.gpk").c_str(), (dir / "game").c_str()), 0);
        testing::internal::GetCapturedStderr();
    }

    // Opens the archive and reads every file; returns what went wrong, or
    // "" when every failure was reported and every success was right.
    std::string open_and_read()
    {
        gpk_archive* archive = gpk_open((dir / "game.gpk").c_str());
        if (!archive)
            return "";
        std::string problem;
        for (const auto& [name, bytes] : files) {
            gpk_file* file = gpk_fopen(archive, name.c_str());
            if (!file)
                continue; // reported: no file
            std::string got;
            char block[700];
            while (size_t n = gpk_fread(file, block, 7, sizeof block / 7))
                got.append(block, n * 7);
            while (size_t n = gpk_fread(file, block, 1, sizeof block))
                got.append(block, n);
            const bool error = gpk_ferror(file) != 0;
            if (!error && (got != bytes || gpk_feof(file) != 1))
                problem += name + ": cut short without an error; ";
            if (bytes.compare(0, got.size(), got) != 0)
                problem += name + ": wrong bytes; ";
            gpk_fclose(file);
        }
        // One file left open: closed with the archive.
        gpk_fopen(archive, "main.lua");
        gpk_close(archive);
        return problem;
    }

    temp_dir dir;
    std::map<std::string, std::string> files;
};

TEST_F(archive_faults, EveryFailingCallIsReportedAndNothingLeaks)
{
    for (unsigned kind : {fault_alloc, fault_io}) {
        fault_arm(kind, 0);
        ASSERT_EQ(open_and_read(), "");
        const long calls = fault_disarm();
        ASSERT_GT(calls, 5);
        for (long n = 1; n <= calls; n++) {
            fault_arm(kind, n);
            const std::string problem = open_and_read();
            fault_disarm();
            EXPECT_TRUE(fault_fired()) << "call " << n;
            EXPECT_EQ(problem, "") << "kind " << kind << ", call " << n << " of " << calls;
            EXPECT_EQ(fault_held_blocks(), 0u) << "kind " << kind << ", call " << n;
            EXPECT_EQ(fault_held_streams(), 0u) << "kind " << kind << ", call " << n;
        }
    }
}

} // namespace
