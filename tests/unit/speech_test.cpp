// Speech: the spd-say argument lists (checked with a stand-in program first
// on PATH), one speaker for a burst of requests, children reaped by the
// poll, and a missing program.
#include "platform/platform.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// States ('R', 'S', 'Z' ...) of this process's children, from /proc.
std::vector<char> child_states()
{
    std::vector<char> states;
    DIR* proc = opendir("/proc");
    if (!proc)
        return states;
    while (const dirent* entry = readdir(proc)) {
        const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        const size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (sscanf(stat.c_str() + paren + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            states.push_back(state);
    }
    closedir(proc);
    return states;
}

// Waits for one child and returns its exit status, or -1.
int wait_child()
{
    int status = 0;
    if (waitpid(-1, &status, 0) <= 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class speech_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lanternix-speech-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* path = getenv("PATH");
        saved_path = path ? path : "";
        setenv("PATH", dir.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        unlink((dir + "/spd-say").c_str());
        unlink((dir + "/args").c_str());
        rmdir(dir.c_str());
    }

    // A stand-in spd-say that writes its arguments, one per line in <>.
    void install_stand_in()
    {
        const std::string script = dir + "/spd-say";
        std::ofstream out(script);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > \"${0%/*}/args\"\n";
        out.close();
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    }

    std::string dir, saved_path;
};

TEST_F(speech_test, PassesTheTextAfterTheOptions)
{
    install_stand_in();
    struct speak_case {
        const char* text;
        const char* args;
    };
    const speak_case cases[] = {
        {"hello world", "<-C>\n<--wait>\n<-->\n<hello world>\n"},
        {"-h", "<-C>\n<--wait>\n<-->\n<-h>\n"},
        {"", "<-C>\n"},
        {"it's $(echo x) `y`; | \"z\"", "<-C>\n<--wait>\n<-->\n<it's $(echo x) `y`; | \"z\">\n"},
    };
    for (const speak_case& c : cases) {
        platform_speak(c.text);
        EXPECT_EQ(platform_is_speaking(), 0);
        ASSERT_EQ(wait_child(), 0) << c.text;
        EXPECT_EQ(read_file(dir + "/args"), c.args) << c.text;
    }
}

// A stand-in that logs its arguments and, given a text, speaks for half a
// minute (until it is stopped).
void install_slow_stand_in(const std::string& dir)
{
    const std::string script = dir + "/spd-say";
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"${0%/*}/args\"\n[ $# -gt 1 ] && exec /bin/sleep 30\nexit 0\n";
    out.close();
    chmod(script.c_str(), 0700);
}

void poll_once()
{
    platform_event event;
    platform_poll(&event);
}

TEST_F(speech_test, BurstsOfRequestsShareOneSpeaker)
{
    install_slow_stand_in(dir);
    open_test_window();
    // 3,000 texts at once: the first starts speaking, the others replace
    // one another while it is stopped, the last is spoken once it ended
    // (a second child may start where the first was collected early).
    for (int i = 0; i < 3000; i++)
        platform_speak(("text " + std::to_string(i)).c_str());
    size_t most = child_states().size();
    std::string log;
    for (int tries = 0; tries < 2000; tries++) {
        poll_once();
        most = std::max(most, child_states().size());
        log = read_file(dir + "/args");
        if (log.find("text 2999") != std::string::npos)
            break;
        usleep(10000);
    }
    // The first text may be stopped before its child logged it.
    const size_t started = size_t(std::count(log.begin(), log.end(), '\n'));
    EXPECT_LE(started, 3u) << log;
    EXPECT_EQ(log.substr(log.size() - 23), "-C --wait -- text 2999\n") << log;
    EXPECT_EQ(most, 1u) << "never more than one speech process";

    // The empty text silences the speaker; all children end and are
    // collected by the poll.
    platform_speak("");
    for (int tries = 0; tries < 2000 && !child_states().empty(); tries++) {
        poll_once();
        usleep(10000);
    }
    EXPECT_TRUE(child_states().empty());
    EXPECT_EQ(read_file(dir + "/args"), log + "-C\n");
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(speech_test, MissingProgramEndsTheChildQuietly)
{
    // Buffered output of the parent must not be written by the child too.
    const std::string out_path = dir + "/args";
    fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    dup2(out, STDOUT_FILENO);
    close(out);
    fputs("pending", stdout);

    platform_speak("hello");
    const int status = wait_child();

    fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(out_path), "pending");
}

} // namespace
