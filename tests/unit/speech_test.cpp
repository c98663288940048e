// Speech: the spd-say argument lists (checked with a stand-in program first
// on PATH), children reaped by the poll, and a missing program.
#include "platform/platform.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

bool all_exited(const std::vector<char>& states)
{
    for (char s : states)
        if (s != 'Z')
            return false;
    return true;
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

TEST_F(speech_test, PollReapsEveryFinishedChild)
{
    install_stand_in();
    open_test_window();
    for (int i = 0; i < 40; i++)
        platform_speak("many");

    // Every child has ended and waits to be collected.
    std::vector<char> states = child_states();
    for (int tries = 0; tries < 2000 && !all_exited(states); tries++) {
        usleep(10000);
        states = child_states();
    }
    ASSERT_EQ(states.size(), 40u);
    ASSERT_TRUE(all_exited(states));

    platform_event event;
    platform_poll(&event);
    EXPECT_TRUE(child_states().empty());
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
