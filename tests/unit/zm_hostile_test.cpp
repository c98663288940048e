// Stories from strangers: a malformed file is refused with a message, and a
// bad instruction stops the machine with one naming the address, without
// reading or writing outside the story (the sanitizer build checks that).
#include "zm_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ZmHostile, MalformedFilesAreRefusedWithAReason)
{
    struct refusal { const char* what; std::vector<uint8_t> bytes; const char* message; };
    // Builds the default test story with one change applied to it.
    auto story = [](auto change) {
        zm_test_story s;
        change(s);
        return s.bytes;
    };
    // Each change corrupts one header field: the file length at 0x1A, the start of static memory
    // at 0x0E, the initial program counter at 0x06, or the alphabet table address at 0x34.
    const refusal cases[] = {
        {"empty", {}, "too small"},
        {"a header only", std::vector<uint8_t>(40, 5), "too small"},
        {"version 6", story([](zm_test_story& s) { s.bytes[0] = 6; }), "version 6"},
        {"version 0", story([](zm_test_story& s) { s.bytes[0] = 0; }), "not a Z-machine story"},
        {"version 9", story([](zm_test_story& s) { s.bytes[0] = 9; }), "not a Z-machine story"},
        {"cut short", story([](zm_test_story& s) { s.put16(0x1A, 0x1000); }), "cut short"},
        {"dynamic memory past the end", story([](zm_test_story& s) { s.put16(0x0E, 0x900); }), "dynamic memory"},
        {"dynamic memory inside the header", story([](zm_test_story& s) { s.put16(0x0E, 0x20); }), "dynamic memory"},
        {"start outside", story([](zm_test_story& s) { s.put16(0x06, 0x7FF0); }), "outside the file"},
        {"alphabet outside", story([](zm_test_story& s) { s.put16(0x34, 0x7F0); }), "alphabet"},
        {"too large for version 3", story([](zm_test_story& s) {
             // 200 KB is more than the 128 KB a version 3 story may hold.
             s.bytes.resize(200 * 1024);
             s.bytes[0] = 3;
         }),
            "too large"},
    };
    for (const auto& c : cases) {
        std::string error;
        zm_machine* m = zm_create(c.bytes.data(), c.bytes.size(), zm_config{}, &error);
        // Every refusal happens in `zm_create`: no machine is returned, and `error` carries the
        // reason.
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        zm_destroy(m);
    }
}

TEST(ZmHostile, BadInstructionsStopTheStoryNamingTheAddress)
{
    // Each story creates without error; the fault is raised only when the instruction runs.
    struct fault { const char* what; zm_test_story story; const char* message; };
    // Builds the default test story with the given bytes as its program.
    auto program = [](std::initializer_list<uint8_t> code) { return zm_test_story().program(code); };
    const fault cases[] = {
        {"illegal 2OP:0", program({0x00, 0, 0}), "illegal instruction 2OP:0 in version 5"},
        {"illegal EXT:30 is ignored, then 0OP:5", program({0xBE, 30, 0xFF, 0xB5}), "illegal instruction 0OP:5"},
        {"division by zero", program({0x17, 5, 0, 0x10}), "division by zero"},
        {"pull from an empty stack", program({0xE9, 0x7F, 0x10}), "stack is empty"},
        {"a local that is not there", program({0x95, 0x03}), "local variable 3 does not exist"},
        {"store into static memory", program({0xE2, 0x17, 0x04, 0x10, 0x55}), "write outside dynamic memory"},
        {"load beyond the story", program({0xCF, 0x1F, 0xFF, 0xF0, 0x00, 0x10}), "read beyond the story"},
        {"call beyond the story", program({0xE0, 0x3F, 0x7F, 0xFF, 0x00}), "beyond the story"},
        {"call into text", program({0xE0, 0x3F, 0x01, 0x20, 0x00}).code_at(0x480, {0x40}), "not a routine"},
        {"return from the main routine", program({0xB0}), "return from the main routine"},
        {"running off the end", program({0x8C, 0x03, 0xFE}), "ran off the end"},
        {"throw to a frame not running", program({0x1C, 1, 9}), "throw to frame 9"},
        {"seventeen stream 3 tables", program({0xF3, 0x4F, 3, 0x01, 0x00, 0x8C, 0xFF, 0xFA}),
            "output stream 3 opened more than 16"},
    };
    // Each case must get through `zm_create` and then halt while running, with an error naming
    // both the fault and an address.
    for (const auto& c : cases) {
        std::string error;
        zm_machine* m = zm_create(c.story.bytes.data(), c.story.bytes.size(), zm_config{}, &error);
        ASSERT_NE(m, nullptr) << c.what << ": " << error;
        EXPECT_EQ(zm_run_to_stop(m), zm_status_halted) << c.what;
        EXPECT_NE(zm_error(m).find(c.message), std::string::npos) << c.what << ": " << zm_error(m);
        EXPECT_NE(zm_error(m).find("address 0x00"), std::string::npos) << c.what << ": " << zm_error(m);
        zm_destroy(m);
    }
}

TEST(ZmHostile, StoriesThatNeverAskForInputAreStopped)
{
    struct endless { const char* what; zm_test_story story; const char* message; };
    // A routine at 0x480 calling itself; a jump to itself; restart for
    // ever; copy_table of 496 bytes for ever (each counts as much work as it
    // does); printing "aaa" for ever.
    zm_test_story recursion;
    recursion.program({0xE0, 0x3F, 0x01, 0x20, 0x00}).code_at(0x480, {0x00, 0xE0, 0x3F, 0x01, 0x20, 0x00});
    // Each case needs a different limit to stop it: call nesting for recursion, the turn budget
    // for the loops, and the output cap for printing.
    const endless cases[] = {
        {"endless recursion", recursion, "nested more than"},
        {"a jump to itself", zm_test_story().program({0x8C, 0xFF, 0xFF}), "without asking for input"},
        {"restarting", zm_test_story().program({0xB7}), "without asking for input"},
        {"copying tables", zm_test_story().program({0xFD, 0x03, 0x00, 0x40, 0x02, 0x00, 0x01, 0xF0, 0x8C, 0xFF, 0xF7}),
            "without asking for input"},
        {"printing", zm_test_story().program({0xB2, 0x98, 0xC6, 0x8C, 0xFF, 0xFC}), "printed more than 4 MB"},
    };
    for (const auto& c : cases) {
        zm_config config;
        // At most 10 million instructions may run before the story asks for input, and work such
        // as copy_table counts by its size.
        config.turn_budget = 10'000'000;
        std::string error;
        zm_machine* m = zm_create(c.story.bytes.data(), c.story.bytes.size(), config, &error);
        ASSERT_NE(m, nullptr) << c.what;
        // A slice of 1000 instructions ends before any limit is hit, so the first run only pauses.
        EXPECT_EQ(zm_run(m, 1000), zm_status_running) << c.what << ": a slice ends first";
        EXPECT_EQ(zm_run_to_stop(m), zm_status_halted) << c.what;
        EXPECT_NE(zm_error(m).find(c.message), std::string::npos) << c.what << ": " << zm_error(m);
        // The instruction count stays below the budget plus two, so the machine stops within about
        // one instruction of the budget.
        EXPECT_LT(zm_instruction_count(m), config.turn_budget + 2) << c.what;
        zm_destroy(m);
    }
}

// Once halted, the machine accepts no line, key, save or undo, and running it again only reports
// the halt.
TEST(ZmHostile, AHaltedMachineRefusesInputAndStaysHalted)
{
    zm_test_story s;
    s.program({0x00, 0, 0});
    std::string error;
    zm_machine* m = zm_create(s.bytes.data(), s.bytes.size(), zm_config{}, &error);
    // The illegal 2OP:0 at the start halts the machine.
    zm_run_to_stop(m);
    EXPECT_EQ(zm_answer_line(m, "look"), -1);
    EXPECT_EQ(zm_answer_key(m, 'y'), -1);
    std::vector<uint8_t> save;
    EXPECT_EQ(zm_save(m, &save), -1);
    EXPECT_EQ(zm_undo(m), -1);
    // Another run slice returns the halted status instead of starting the story again.
    EXPECT_EQ(zm_run(m, 10), zm_status_halted);
    zm_destroy(m);
}

} // namespace
