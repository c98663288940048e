// zmrun: runs a story headless with commands from a file, printing the
// lower window's text (and, with -u, the upper window at each input). The
// story's own save and restore take the next command line as the file
// name, as dfrotz does, so one command file serves both.
//
//     zmrun [-w width] [-s seed] [-u] [-e] story commands
//
// Lines starting with '!' are for the driver: !undo, !save FILE,
// !restore FILE, !restart. A key wait takes the first character of the
// next line (an empty line is Return). -e echoes commands. When the story
// turns its transcript (stream 2) on, the next line names the file it goes
// to, as in dfrotz.
#include "zmachine/zm_blorb.h"
#include "zmachine/zm_machine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct driver {
    std::vector<std::string> lines;
    size_t next = 0;
    bool show_upper = false;
    bool echo = false;
    FILE* transcript = nullptr;

    bool take(std::string* line)
    {
        if (next >= lines.size())
            return false;
        *line = lines[next++];
        return true;
    }
};

bool read_file(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int save_file(void* user, zm_file_kind, const std::string&, const std::vector<uint8_t>& bytes)
{
    std::string name;
    if (!static_cast<driver*>(user)->take(&name))
        return -1;
    return write_file(name, bytes) ? 0 : -1;
}

int restore_file(void* user, zm_file_kind, const std::string&, std::vector<uint8_t>* bytes)
{
    std::string name;
    if (!static_cast<driver*>(user)->take(&name))
        return -1;
    return read_file(name, bytes) ? 0 : -1;
}

void print_output(zm_machine* m, driver& d)
{
    zm_output out;
    zm_take_output(m, &out);
    std::string name;
    if (out.transcript_on && !d.transcript && d.take(&name))
        d.transcript = fopen(name.c_str(), "w");
    if (d.transcript)
        fputs(out.transcript.c_str(), d.transcript);
    for (const zm_text_run& run : out.runs)
        if (!(run.style & zm_style_input))
            fputs(run.text.c_str(), stdout);
    if (d.show_upper && out.rows > 0) {
        std::string row;
        for (int r = 0; r < out.rows; r++) {
            row = "|";
            for (int c = 0; c < out.width; c++) {
                std::string ch;
                const uint32_t u = out.upper[size_t(r) * out.width + c].ch;
                if (u < 0x80)
                    ch.push_back(char(u));
                else
                    ch = "?";
                row += ch;
            }
            while (row.size() > 1 && row.back() == ' ')
                row.pop_back();
            printf("%s\n", row.c_str());
        }
    }
    if (out.status.shown && d.show_upper)
        printf("[status: %s %d %d]\n", out.status.location.c_str(), out.status.score_or_hours,
            out.status.moves_or_minutes);
}

// A driver command; false when the line is not one.
bool meta_command(zm_machine* m, const std::string& line)
{
    if (line.empty() || line[0] != '!')
        return false;
    std::istringstream words(line.substr(1));
    std::string verb, file;
    words >> verb >> file;
    if (verb == "undo") {
        printf("[undo %s]\n", zm_undo(m) == 0 ? "done" : "refused");
    } else if (verb == "save") {
        std::vector<uint8_t> bytes;
        printf("[save %s]\n", zm_save(m, &bytes) == 0 && write_file(file, bytes) ? "done" : "failed");
    } else if (verb == "restore") {
        std::vector<uint8_t> bytes;
        std::string error;
        const bool ok = read_file(file, &bytes) && zm_restore(m, bytes.data(), bytes.size(), &error) == 0;
        printf("[restore %s%s]\n", ok ? "done" : "failed: ", error.c_str());
    } else if (verb == "restart") {
        zm_restart(m);
        printf("[restart]\n");
    } else {
        printf("[unknown driver command %s]\n", verb.c_str());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    driver d;
    zm_config config;
    config.random_seed = 1;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; arg++) {
        if (!strcmp(argv[arg], "-w") && arg + 1 < argc)
            config.screen_width = atoi(argv[++arg]);
        else if (!strcmp(argv[arg], "-s") && arg + 1 < argc)
            config.random_seed = uint32_t(strtoul(argv[++arg], nullptr, 10));
        else if (!strcmp(argv[arg], "-u"))
            d.show_upper = true;
        else if (!strcmp(argv[arg], "-e"))
            d.echo = true;
    }
    if (argc - arg != 2) {
        fprintf(stderr, "usage: zmrun [-w width] [-s seed] [-u] [-e] story commands\n");
        return 2;
    }
    std::vector<uint8_t> file, story;
    std::ifstream commands(argv[arg + 1]);
    if (!read_file(argv[arg], &file) || !commands) {
        fprintf(stderr, "zmrun: cannot read %s or %s\n", argv[arg], argv[arg + 1]);
        return 2;
    }
    for (std::string line; std::getline(commands, line);)
        d.lines.push_back(line);
    std::string error;
    if (zm_blorb_story(file.data(), file.size(), &story, &error) != 0) {
        fprintf(stderr, "zmrun: %s\n", error.c_str());
        return 2;
    }
    config.host.user = &d;
    config.host.save = save_file;
    config.host.restore = restore_file;
    zm_machine* m = zm_create(story.data(), story.size(), config, &error);
    if (!m) {
        fprintf(stderr, "zmrun: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    for (;;) {
        const zm_status s = zm_run(m, 1u << 20);
        print_output(m, d);
        if (s == zm_status_running)
            continue;
        if (s == zm_status_halted) {
            fprintf(stderr, "zmrun: %s\n", zm_error(m).c_str());
            status = 1;
            break;
        }
        if (s == zm_status_quit)
            break;
        std::string line;
        if (!d.take(&line))
            break;
        if (meta_command(m, line))
            continue;
        if (d.echo)
            printf("%s\n", line.c_str());
        if (s == zm_status_line)
            zm_answer_line(m, line);
        else
            zm_answer_key(m, line.empty() ? uint16_t(zm_key_return) : zm_unicode_to_zscii(m, uint8_t(line[0])));
    }
    fflush(stdout);
    if (d.transcript)
        fclose(d.transcript);
    zm_destroy(m);
    return status;
}
