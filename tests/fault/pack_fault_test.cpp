// The pack operation (lanternix-pack's work) with each allocation and each
// I/O call failing in turn. A pack that reports success must have written
// an archive that serves every file of the tree with its bytes, apart from
// files it named as skipped; a failed pack must say so. Nothing leaks.
#include "fault_injection.h"
#include "parlour/encoded.h"
#include "parlour/gpk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class pack_faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        files = {{"main.lua", "return 'main'\n"}, {"gfx/bg.png", std::string(9000, 'x')},
            {"gfx/icons/a.png", "a"}, {"readme", ""}};
        for (const auto& [name, bytes] : files)
            dir.write("game/" + name, bytes);
    }

    // Packs with the call numbered n of the kind failing, and counts the
    // calls; returns "" when the outcome is honest.
    std::string pack(unsigned kind, long n, long* calls = nullptr)
    {
        const std::string output = dir / "game.gpk";
        remove(output.c_str());
        // Captured outside the armed window: gtest opens a file for it.
        testing::internal::CaptureStderr();
        fault_arm(kind, n);
        const int result = gpk_pack(output.c_str(), (dir / "game").c_str());
        const long counted = fault_disarm();
        if (calls)
            *calls = counted;
        const std::string messages = testing::internal::GetCapturedStderr();
        const bool said_failed = messages.find("Error creating gpk file...") != std::string::npos;
        if (result != 0)
            return said_failed ? "" : "failed without saying so";
        if (said_failed)
            return "said it failed but returned 0";
        gpk_archive* archive = gpk_open(output.c_str());
        if (!archive)
            return "reported success, wrote no readable archive";
        std::string problem;
        for (const auto& [name, bytes] : files) {
            const bool skipped = messages.find("Can not open file: '" + (dir / "game/") + name + "'")
                != std::string::npos;
            gpk_file* file = gpk_fopen(archive, name.c_str());
            std::string got;
            char block[512];
            while (file && gpk_feof(file) == 0) {
                const size_t n = gpk_fread(file, block, 1, sizeof block);
                if (n == 0)
                    break;
                got.append(block, n);
            }
            if (!skipped && (!file || got != bytes))
                problem += name + " missing or wrong after a successful pack; ";
            gpk_fclose(file);
        }
        gpk_close(archive);
        return problem;
    }

    temp_dir dir;
    std::map<std::string, std::string> files;
};

TEST_F(pack_faults, SuccessMeansEveryFileAndFailureIsSaid)
{
    for (unsigned kind : {fault_alloc, fault_io}) {
        long calls = 0;
        ASSERT_EQ(pack(kind, 0, &calls), "");
        ASSERT_GT(calls, 10);
        for (long n = 1; n <= calls; n++) {
            EXPECT_EQ(pack(kind, n), "") << "kind " << kind << ", call " << n << " of " << calls;
            EXPECT_TRUE(fault_fired()) << "kind " << kind << ", call " << n;
        }
    }
}

// Leaks are counted apart: the check above reopens the archive afterwards.
TEST_F(pack_faults, NothingIsHeldAfterAFailure)
{
    for (unsigned kind : {fault_alloc, fault_io}) {
        long calls = 0;
        pack(kind, 0, &calls);
        for (long n = 1; n <= calls; n++) {
            testing::internal::CaptureStderr();
            fault_arm(kind, n);
            gpk_pack((dir / "game.gpk").c_str(), (dir / "game").c_str());
            fault_disarm();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(fault_held_blocks(), 0u) << "kind " << kind << ", call " << n;
            EXPECT_EQ(fault_held_streams(), 0u) << "kind " << kind << ", call " << n;
            EXPECT_EQ(fault_held_folders(), 0u) << "kind " << kind << ", call " << n;
        }
    }
}

// lanternix-pack --encode: the stored form is written whole or the call
// fails with its message; a cut target never passes for a success.
TEST(encode_faults, SuccessMeansTheWholeFile)
{
    temp_dir dir;
    std::string text;
    for (int i = 0; i < 1500; i++)
        text += "line " + std::to_string(i) + "\n";
    const std::string source = dir.write("plain.lua", text), target = dir / "encoded.lua";
    std::string want = text;
    encoded_encode_block(reinterpret_cast<uint8_t*>(want.data()), want.size(), encoded_initial_chain);
    long calls = 0;
    for (long n = 0; n <= calls; n++) {
        testing::internal::CaptureStderr();
        fault_arm(fault_io, n);
        const int result = parlour_encode_file(source.c_str(), target.c_str());
        const long counted = fault_disarm();
        const std::string messages = testing::internal::GetCapturedStderr();
        if (n == 0)
            calls = counted;
        if (result == 0)
            EXPECT_EQ(read_file(target), want) << "call " << n << " of " << calls;
        else
            EXPECT_NE(messages, "") << "call " << n << ": failed without a message";
        EXPECT_EQ(fault_held_streams(), 0u) << "call " << n;
    }
    EXPECT_GT(calls, 3);
}

} // namespace
