// Story files from strangers: the input is a story (seeds are the test
// stories), run with input for a bounded number of instructions. Bytes past
// the length the header gives are the input script: lines, keys, timeouts
// and the host's saves, restores, undo and restart. A story cut short runs
// anyway (its length field is cleared) so the fuzzer reaches the machine's
// own checks. Beside sanitizer reports it checks that a halted machine says
// why and that the output is shaped as documented. At the end the
// dictionary's words are read, as the player does for Tab completion.
#include "fuzz_support.h"
#include "zmachine/zm_blorb.h"
#include "zmachine/zm_machine.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const target = "zmachine_fuzz";

const char* const lines[] = {"look", "take all", "n", "x me", "save", "restore", "undo", "",
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "caf\xC3\xA9, \"quoted\". 1 2 3", "\xFF\xFE broken utf-8 \xC3", "inventory", "quit", "y", "restart", "verbose"};

struct host_files {
    std::vector<uint8_t> saved;
    bool have = false;
};

int save_file(void* user, zm_file_kind, const std::string&, const std::vector<uint8_t>& bytes)
{
    auto* h = static_cast<host_files*>(user);
    h->saved = bytes;
    h->have = true;
    return 0;
}

int restore_file(void* user, zm_file_kind, const std::string&, std::vector<uint8_t>* bytes)
{
    auto* h = static_cast<host_files*>(user);
    if (!h->have)
        return -1;
    *bytes = h->saved;
    return 0;
}

void check_output(zm_machine* m)
{
    zm_output out;
    zm_take_output(m, &out);
    if (out.upper.size() != size_t(out.rows) * size_t(out.width))
        fuzz_fail(target, "the upper window's cells do not match its size");
    for (const zm_text_run& run : out.runs)
        if (run.text.empty())
            fuzz_fail(target, "an empty run");
}

// One answer from the script byte b.
void answer(zm_machine* m, zm_status s, uint8_t b, host_files* files)
{
    switch (b >> 5) {
    case 0: { // the host saves and restores
        std::vector<uint8_t> bytes;
        std::string error;
        if (zm_save(m, &bytes) == 0 && zm_restore(m, bytes.data(), bytes.size(), &error) != 0)
            fuzz_fail(target, "a save of this very story was refused");
        return;
    }
    case 1:
        zm_undo(m);
        return;
    case 2:
        zm_answer_timeout(m, lines[b % 4]);
        if (zm_state(m) == s)
            break; // no timer: answer normally
        return;
    case 3:
        if (b == 0x7F)
            return zm_restart(m);
        if (files->have) {
            std::string error;
            zm_restore(m, files->saved.data(), files->saved.size(), &error);
            return;
        }
        break;
    default:
        break;
    }
    if (s == zm_status_line)
        zm_answer_line(m, lines[b % std::size(lines)], b & 1 ? 129 : 13);
    else
        zm_answer_key(m, uint16_t(b ^ 0x80));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zm_story_info info;
    std::string error;
    zm_story_info_read(data, size, &info, &error);

    std::vector<uint8_t> story(data, data + size);
    size_t script_at = size;
    if (size >= 64) {
        const int factor = story[0] <= 3 ? 2 : story[0] <= 5 ? 4 : 8;
        const size_t declared = size_t(story[0x1A] << 8 | story[0x1B]) * factor;
        if (declared > size) {
            story[0x1A] = story[0x1B] = 0;
        } else if (declared >= 64) {
            script_at = declared;
            story.resize(declared);
        }
    }
    host_files files;
    zm_config config;
    config.random_seed = 7;
    config.turn_budget = 30000;
    config.host.user = &files;
    config.host.save = save_file;
    config.host.restore = restore_file;
    zm_machine* m = zm_create(story.data(), story.size(), config, &error);
    if (!m) {
        if (error.empty())
            fuzz_fail(target, "a story refused without a reason");
        return 0;
    }
    size_t next = script_at;
    for (int inputs = 0; inputs < 32; inputs++) {
        zm_status s = zm_status_running;
        while (s == zm_status_running)
            s = zm_run(m, 50000); // the turn budget ends it
        check_output(m);
        if (s == zm_status_halted && zm_error(m).find("address 0x") == std::string::npos)
            fuzz_fail(target, "a halted machine without the address at fault");
        if (s != zm_status_line && s != zm_status_key)
            break;
        const uint8_t b = next < size ? data[next++] : uint8_t(inputs * 37 + 11);
        answer(m, s, b, &files);
    }
    for (const std::string& word : zm_dictionary_words(m, 1000))
        if (word.empty() || word.find_first_of(" \n") != std::string::npos)
            fuzz_fail(target, "a dictionary word that is empty or not one word");
    zm_destroy(m);
    return 0;
}
