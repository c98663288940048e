// The screen as the host sees it: lower-window runs with their styles and
// colours, the upper window as a grid, a quote box outliving its split.
// Driven through tests/zmachine/stories/screen.inf.
#include "zm_test_support.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh machine on screen.z5 and reaches its stage from the start by answering
// the key waits; out holds the output taken by the latest next().
struct screen_story : ::testing::Test {
    zm_machine* m = nullptr;
    zm_output out;

    void SetUp() override
    {
        const auto story = zm_compiled_story("screen.z5");
        std::string error;
        m = zm_create(story.data(), story.size(), zm_config{}, &error);
        ASSERT_NE(m, nullptr) << error;
    }
    void TearDown() override { zm_destroy(m); }

    // Runs to the next stop and takes its output.
    zm_status next()
    {
        const zm_status s = zm_run_to_stop(m);
        zm_take_output(m, &out);
        return s;
    }

    // Reads row r of the upper grid, which is stored row by row with width cells each, keeping the
    // low byte of each character and dropping trailing spaces; an all-blank row comes back empty,
    // since npos plus one is zero.
    std::string row(int r) const
    {
        std::string text;
        for (int c = 0; c < out.width; c++)
            text.push_back(char(out.upper[size_t(r) * out.width + c].ch));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(screen_story, RunsCarryStylesColoursAndUnicode)
{
    // The first stop is the first stage's key wait, so every run checked here is what the story
    // printed before any input.
    ASSERT_EQ(next(), zm_status_key);
    struct expected { const char* text; uint8_t style; int16_t fg, bg; };
    const expected runs[] = {
        {"plain ", 0, zm_colour_default, zm_colour_default},
        {"bold", zm_style_bold, zm_colour_default, zm_colour_default},
        {"red on green", 0, 0x001D, 0x0340},
        {"true blue", 0, 0x7C00, zm_colour_default},
        {"\xE2\x98\xBA\n", 0, zm_colour_default, zm_colour_default},
    };
    ASSERT_EQ(out.runs.size(), std::size(runs));
    for (size_t k = 0; k < std::size(runs); k++) {
        EXPECT_EQ(out.runs[k].text, runs[k].text) << k;
        EXPECT_EQ(out.runs[k].style, runs[k].style) << k;
        EXPECT_EQ(out.runs[k].foreground, runs[k].fg) << k;
        EXPECT_EQ(out.runs[k].background, runs[k].bg) << k;
    }
    // No upper window has been split at this stage, so the grid has no rows.
    EXPECT_EQ(out.rows, 0);
}

TEST_F(screen_story, TheUpperWindowIsAGridWithItsOwnCursor)
{
    next();
    zm_answer_key(m, 'a');
    ASSERT_EQ(next(), zm_status_key);
    ASSERT_EQ(out.rows, 3);
    EXPECT_EQ(out.width, 80);
    EXPECT_EQ(row(0), "status") << "erase_line cleared from column 7";
    EXPECT_EQ(row(1), "    XY");
    EXPECT_EQ(row(2), "abc");
    // Index 2 * width is the first cell of row 2, where "abc" begins.
    EXPECT_TRUE(out.upper[size_t(2) * out.width].style & zm_style_reverse);
    EXPECT_TRUE(out.upper[0].style & zm_style_fixed) << "the upper window is fixed-pitch";
    EXPECT_EQ(out.runs.at(0).text, "cursor was 2,7\n");
}

TEST_F(screen_story, AQuoteBoxStaysUntilTheNextInput)
{
    // Keys 'a' and 'b' pass the first two stages; the third stop is the quote box's stage.
    for (uint16_t key : {'a', 'b'}) {
        next();
        zm_answer_key(m, key);
    }
    ASSERT_EQ(next(), zm_status_key);
    ASSERT_EQ(out.rows, 5) << "the box drawn in a 5-line window, then the split went back to 1";
    EXPECT_EQ(row(0), "status");
    EXPECT_EQ(row(3), "  QUOTE");
    zm_answer_key(m, 'c');
    ASSERT_EQ(next(), zm_status_key);
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(row(0), "status");
}

TEST_F(screen_story, ErasingEverythingDropsTheTextBeforeIt)
{
    const char* lines[] = {"hello", "more", "def", "abc"};
    // Four key waits and then four line reads bring the story to its timed key.
    for (uint16_t key : {'a', 'b', 'c', 'd'}) {
        next();
        zm_answer_key(m, key);
    }
    for (const char* line : lines) {
        next();
        zm_answer_line(m, line);
    }
    ASSERT_EQ(next(), zm_status_key); // the timed key
    zm_answer_key(m, 'k');
    // Answering 'k' runs the stage that prints and then erases everything, so only the text after
    // the erase is left in out.
    ASSERT_EQ(next(), zm_status_key);
    EXPECT_TRUE(out.cleared);
    ASSERT_EQ(out.runs.size(), 1u);
    EXPECT_EQ(out.runs[0].text, "cleared\n") << "'key 107' was printed before the erase";
    EXPECT_EQ(out.rows, 0);
}

} // namespace
