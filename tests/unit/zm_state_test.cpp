// The host's saves, undo and restart: a save made while waiting for input
// restores into a fresh machine and plays on alike; undo reaches 100 turns
// back within the memory goal; damaged saves are refused untouched.
#include "zm_test_support.h"

#include <gtest/gtest.h>

namespace {

// Commands played in this order through cellar.z5; each test plays a prefix of it, the first eight
// or the first four.
const char* const walk[] = {"east", "take lamp", "open crate", "take straw", "west", "open trapdoor",
    "turn on lamp", "down", "take bottle", "drop bottle"};

struct game : ::testing::Test {
    std::vector<uint8_t> story = zm_compiled_story("cellar.z5");

    // Creates a machine and runs it to its first line read, dropping the opening text, so every
    // game starts at the same prompt.
    zm_machine* start()
    {
        std::string error;
        zm_machine* m = zm_create(story.data(), story.size(), zm_config{}, &error);
        EXPECT_NE(m, nullptr) << error;
        EXPECT_EQ(zm_run_to_stop(m), zm_status_line);
        zm_take_text(m);
        return m;
    }

    // Answers one command, runs to the next stop and returns the lower window's text without the
    // echo; a refused answer fails the test, but the run still goes on.
    static std::string play(zm_machine* m, const char* command)
    {
        EXPECT_EQ(zm_answer_line(m, command), 0) << command;
        zm_run_to_stop(m);
        return zm_take_text(m);
    }
};

TEST_F(game, ASaveRestoresIntoAFreshMachineAndPlaysOnAlike)
{
    zm_machine* a = start();
    for (int k = 0; k < 8; k++)
        play(a, walk[k]);
    std::vector<uint8_t> save;
    ASSERT_EQ(zm_save(a, &save), 0);
    zm_machine* b = start();
    std::string error;
    ASSERT_EQ(zm_restore(b, save.data(), save.size(), &error), 0) << error;
    // After restoring, the fresh machine runs to a line read again, and its text is dropped before
    // the two machines are compared.
    EXPECT_EQ(zm_run_to_stop(b), zm_status_line);
    zm_take_text(b);
    for (const char* command : {"take bottle", "inventory", "score"}) {
        // Machine a plays each command first, so its output is what b must match.
        const std::string expected = play(a, command);
        EXPECT_EQ(play(b, command), expected) << command;
    }
    zm_destroy(a);
    zm_destroy(b);
}

TEST_F(game, UndoGoesBackTurnByTurnAHundredDeep)
{
    zm_machine* m = start();
    const std::string first_look = play(m, "look");
    // k = 0 plays "west", then they alternate; with "look" that makes 121 turns, and after 100
    // undos 21 remain, which "score" reports.
    for (int k = 0; k < 120; k++)
        play(m, k % 2 ? "east" : "west");
    EXPECT_EQ(zm_undo_count(m), 100);
    // 2 << 20 is 2 MiB.
    EXPECT_LT(zm_memory_use(m), size_t(2) << 20) << "under 2 MB beside the story";
    for (int k = 0; k < 100; k++) {
        ASSERT_EQ(zm_undo(m), 0) << k;
        ASSERT_EQ(zm_run_to_stop(m), zm_status_line);
    }
    EXPECT_EQ(zm_undo(m), -1) << "the oldest turn kept";
    zm_take_text(m);
    EXPECT_NE(play(m, "score").find("in 21 turns"), std::string::npos);
    zm_destroy(m);
}

TEST_F(game, UndoComesBackToTheSameState)
{
    zm_machine* m = start();
    play(m, "east");
    const std::string before = play(m, "look");
    play(m, "take lamp");
    ASSERT_EQ(zm_undo(m), 0);
    zm_run_to_stop(m);
    zm_take_text(m);
    EXPECT_EQ(play(m, "look"), before);
    zm_destroy(m);
}

TEST_F(game, RestartPlaysTheOpeningAgain)
{
    std::string error;
    // Made here rather than by start(), which would drop the opening text that is compared after
    // the restart.
    zm_machine* m = zm_create(story.data(), story.size(), zm_config{}, &error);
    zm_run_to_stop(m);
    const std::string opening = zm_take_text(m);
    for (int k = 0; k < 4; k++)
        play(m, walk[k]);
    zm_restart(m);
    EXPECT_EQ(zm_run_to_stop(m), zm_status_line);
    EXPECT_EQ(zm_take_text(m), opening);
    EXPECT_NE(play(m, "inventory").find("carrying nothing"), std::string::npos);
    zm_destroy(m);
}

TEST_F(game, DamagedSavesAreRefusedAndChangeNothing)
{
    zm_machine* m = start();
    play(m, "east");
    std::vector<uint8_t> good;
    ASSERT_EQ(zm_save(m, &good), 0);
    const auto other = zm_compiled_story("tower.z3");
    std::string error;
    zm_machine* tower = zm_create(other.data(), other.size(), zm_config{}, &error);
    zm_run_to_stop(tower);
    std::vector<uint8_t> foreign;
    zm_save(tower, &foreign);
    zm_destroy(tower);

    // Returns a damaged copy of good; good itself is never changed, so each case starts from the
    // same bytes.
    auto changed = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // Finds the first chunk id from byte 12 on, past the form's header, and returns 0 when the id
    // is absent. A chunk's length is the four big-endian bytes after its id, and its data follows
    // them.
    auto chunk = [&](const char* id) {
        for (size_t k = 12; k + 4 <= good.size(); k++)
            if (std::equal(id, id + 4, good.begin() + k))
                return k;
        return size_t(0);
    };
    struct damaged { const char* what; std::vector<uint8_t> bytes; const char* message; };
    const damaged cases[] = {
        {"nothing", {}, "not a saved game"},
        {"another story", foreign, "another story"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "not a saved game"},
        {"a chunk longer than the file", changed([&](auto& b) { b[chunk("Stks") + 4] = 0x7F; }), "not a saved game"},
        {"memory running past the story", changed([&](auto& b) {
             // Grows the memory chunk by 400 bytes and sets some bytes in it, then rewrites both
             // its length and the form's, so the file holds together and only its memory content
             // is wrong.
             const size_t at = chunk("CMem");
             b[at + 8] = 0;
             b[at + 9] = 0xFF;
             b.insert(b.begin() + at + 10, 400, 0);
             for (int k = 0; k < 200; k++)
                 b[at + 10 + 2 * k + 1] = 0xFF;
             const uint32_t length = (b[at + 4] << 24 | b[at + 5] << 16 | b[at + 6] << 8 | b[at + 7]) + 400;
             for (int k = 0; k < 4; k++)
                 b[at + 4 + k] = uint8_t(length >> (24 - 8 * k));
             // The form's length at bytes 4 to 7 counts everything after those eight bytes.
             const uint32_t form = uint32_t(b.size() - 8);
             for (int k = 0; k < 4; k++)
                 b[4 + k] = uint8_t(form >> (24 - 8 * k));
         }),
            "memory"},
        {"a frame with sixteen locals", changed([&](auto& b) { b[chunk("Stks") + 8 + 3] = 0x0F; }), "stack"},
        {"no stack", changed([&](auto& b) { std::copy_n("Xtks", 4, b.begin() + chunk("Stks")); }), "incomplete"},
    };
    // Taken before the attempts, so the game after them can be compared with it.
    const std::string before = play(m, "look");
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(zm_restore(m, c.bytes.data(), c.bytes.size(), &error), -1) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // A refused restore leaves the machine waiting for the same line read.
        EXPECT_EQ(zm_state(m), zm_status_line) << c.what;
    }
    EXPECT_EQ(play(m, "look"), before);
    zm_destroy(m);
}

} // namespace
