// Line and key input: timed reads and their timer routine, terminating
// keys, text left in the buffer, the buffer's size, a timed key.
// Driven through tests/zmachine/stories/screen.inf from its fourth stage.
#include "zm_test_support.h"

#include <gtest/gtest.h>

namespace {

struct input_story : ::testing::Test {
    zm_machine* m = nullptr;

    void SetUp() override
    {
        const auto story = zm_compiled_story("screen.z5");
        std::string error;
        m = zm_create(story.data(), story.size(), zm_config{}, &error);
        ASSERT_NE(m, nullptr) << error;
        for (uint16_t key : {'a', 'b', 'c', 'd'}) { // the screen stages
            zm_run_to_stop(m);
            zm_answer_key(m, key);
        }
        ASSERT_EQ(zm_run_to_stop(m), zm_status_line);
        zm_take_text(m);
    }
    void TearDown() override { zm_destroy(m); }
};

TEST_F(input_story, ATimedReadRunsItsTimerUntilItSaysStop)
{
    EXPECT_EQ(zm_current_request(m).timeout_tenths, 10);
    const uint32_t wait = zm_current_request(m).wait_number;
    ASSERT_EQ(zm_answer_timeout(m, "go n"), 0);
    EXPECT_EQ(zm_run_to_stop(m), zm_status_line) << "the timer returned false: keep waiting";
    EXPECT_EQ(zm_current_request(m).wait_number, wait) << "the same wait goes on";
    EXPECT_EQ(zm_take_text(m), "[tick 1]");
    ASSERT_EQ(zm_answer_timeout(m, "go north"), 0);
    EXPECT_EQ(zm_run_to_stop(m), zm_status_line) << "the next read";
    EXPECT_NE(zm_current_request(m).wait_number, wait) << "a wait of its own";
    EXPECT_EQ(zm_take_text(m), "[tick 2]\nterminator 0 text=go north words=2\n");
}

TEST_F(input_story, AnsweringBeforeTheTimeRunsOutIsAnOrdinaryRead)
{
    zm_answer_line(m, "Look");
    EXPECT_EQ(zm_run_to_stop(m), zm_status_line);
    EXPECT_EQ(zm_take_text(m), "\nterminator 13 text=look words=1\n");
}

TEST_F(input_story, TerminatingKeysLeftoverTextAndTheBufferSize)
{
    zm_answer_line(m, "x");
    zm_run_to_stop(m);
    zm_take_text(m);
    EXPECT_EQ(zm_current_request(m).terminators, (std::vector<uint16_t>{129, 130}));
    zm_answer_line(m, "up", zm_key_up);
    ASSERT_EQ(zm_run_to_stop(m), zm_status_line);
    EXPECT_EQ(zm_take_text(m), "terminator 129 text=up words=1\n");

    EXPECT_EQ(zm_current_request(m).leftover, "abc");
    EXPECT_EQ(zm_current_request(m).max_length, 57);
    zm_answer_line(m, "DEF");
    zm_run_to_stop(m);
    EXPECT_EQ(zm_take_text(m), "text=abcdef words=1\n");

    EXPECT_EQ(zm_current_request(m).max_length, 5);
    zm_answer_line(m, "abcdefgh");
    ASSERT_EQ(zm_run_to_stop(m), zm_status_key);
    EXPECT_EQ(zm_take_text(m), "text=abcde words=1\n");

    EXPECT_EQ(zm_current_request(m).timeout_tenths, 5);
    zm_answer_timeout(m, "");
    ASSERT_EQ(zm_run_to_stop(m), zm_status_key);
    zm_output out;
    zm_take_output(m, &out);
    EXPECT_TRUE(out.cleared) << "'key 0' was printed, then the screen cleared";
}

TEST_F(input_story, AKeyNotInTheTableEndsTheLineAsReturn)
{
    zm_answer_line(m, "x");
    zm_run_to_stop(m);
    zm_take_text(m);
    zm_answer_line(m, "north", zm_key_f1);
    zm_run_to_stop(m);
    EXPECT_EQ(zm_take_text(m), "terminator 13 text=north words=1\n");
}

TEST_F(input_story, AnswersOfTheWrongKindAreRefused)
{
    EXPECT_EQ(zm_answer_key(m, 'x'), -1) << "a line is wanted";
    zm_answer_line(m, "x");
    EXPECT_EQ(zm_answer_line(m, "again"), -1) << "the machine is running, not waiting";
    EXPECT_EQ(zm_answer_timeout(m, ""), -1);
}

// A player who thinks for a long time: each run of the timer is a run of
// its own, with the whole budget of instructions between two inputs.
TEST(TimerBudget, EachRunOfTheTimerHasABudgetOfItsOwn)
{
    zm_test_story story;
    story.program({
        0xF6, 0x53, 0x01, 0x01, 0x01, 0x08, 0x10, // read_char 1 1 Timer -> g0
        0x8C, 0xFF, 0xF8,                         // jump back to it
    });
    story.code_at(0x420, {
        0x01,                               // Timer (0x108 packed), one local
        0xC5, 0x4F, 0x01, 0x03, 0xE8, 0xC0, // inc_chk L1 1000 ?rfalse: go on waiting
        0x8C, 0xFF, 0xF9,                   // jump back: about 2000 instructions a run
    });
    zm_config config;
    config.turn_budget = 5000;
    std::string error;
    zm_machine* m = zm_create(story.bytes.data(), story.bytes.size(), config, &error);
    ASSERT_NE(m, nullptr) << error;
    ASSERT_EQ(zm_run_to_stop(m), zm_status_key) << zm_error(m);
    for (int run = 1; run <= 10; run++) {
        ASSERT_EQ(zm_answer_timeout(m, ""), 0);
        ASSERT_EQ(zm_run_to_stop(m), zm_status_key) << "run " << run << ": " << zm_error(m);
    }
    zm_destroy(m);
}

} // namespace
