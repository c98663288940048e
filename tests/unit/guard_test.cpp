// The file guard over a small tree: which paths lie inside its folders,
// and opens that follow no link, also one put in place after the check.
#include "parlour/guard.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// game/ (a folder of the guard) with sub/f.txt, in.txt, and links out
// (to ../outside), to_sub (to sub) and loop (to itself); outside/secret.
class guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("game/sub/f.txt", "inside");
        dir_.write("game/in.txt", "in");
        dir_.write("outside/secret", "secret");
        ASSERT_EQ(symlink("../outside", (dir_ / "game/out").c_str()), 0);
        ASSERT_EQ(symlink("sub", (dir_ / "game/to_sub").c_str()), 0);
        ASSERT_EQ(symlink("loop", (dir_ / "game/loop").c_str()), 0);
        guard_reset(&guard_);
        ASSERT_EQ(guard_add_folder(&guard_, (dir_ / "game").c_str()), 0);
        guard_.on = 1;
        ASSERT_TRUE(realpath(dir_.path().c_str(), root_));
    }

    std::string game(const std::string& name) const { return std::string(root_) + "/game/" + name; }

    temp_dir dir_;
    file_guard guard_;
    char root_[path_buffer_size];
};

TEST_F(guard, FoldersAreResolvedAndNeverTheRoot)
{
    file_guard g;
    guard_reset(&g);
    EXPECT_EQ(guard_add_folder(&g, "/"), -1);
    EXPECT_EQ(guard_add_folder(&g, "/tmp/.."), -1);
    EXPECT_EQ(guard_add_folder(&g, ""), -1);
    EXPECT_EQ(guard_add_folder(&g, (dir_ / "game/to_sub/").c_str()), 0);
    EXPECT_EQ(std::string(g.folders[0]), game("sub"));
    EXPECT_TRUE(guard_path_within("/a/b", "/a/b"));
    EXPECT_TRUE(guard_path_within("/a/b", "/a/b/c"));
    EXPECT_FALSE(guard_path_within("/a/b", "/a/bc"));
    EXPECT_FALSE(guard_path_within("/a/b", "/a"));
}

TEST_F(guard, ChecksThePathAsResolved)
{
    struct check_case { std::string path; bool follow_last; int result; std::string resolved; };
    const std::string g = dir_ / "game";
    const check_case cases[] = {
        {g + "/sub/f.txt", true, 0, game("sub/f.txt")},
        {g + "/sub/../in.txt", true, 0, game("in.txt")},
        {g + "\\sub\\f.txt", true, 0, game("sub/f.txt")},
        {g + "/to_sub/f.txt", true, 0, game("sub/f.txt")},
        {g + "/new/file", true, 0, game("new/file")},   // missing parts are kept
        {g, true, 0, std::string(root_) + "/game"},     // the folder itself
        {g + "/../outside/secret", true, guard_outside, ""},
        {g + "/out/secret", true, guard_outside, ""},   // a link leading out
        {g + "/out", false, 0, game("out")},            // the link itself
        {g, false, guard_outside, ""},                  // removing the folder itself
        {g + "/sub/..", false, -1, ""},                 // names no entry
        {"/", true, guard_outside, ""},
        {g + "/loop/x", true, -1, ""},                  // too many links
        {"", true, -1, ""},
    };
    for (const check_case& c : cases) {
        char out[path_buffer_size] = "";
        EXPECT_EQ(guard_check(&guard_, c.path.c_str(), c.follow_last, guard_use::game, out), c.result) << c.path;
        if (c.result == 0) {
            EXPECT_EQ(std::string(out), c.resolved) << c.path;
        }
    }
}

TEST_F(guard, LibraryFolderOnlyForItsUse)
{
    ASSERT_EQ(guard_set_library(&guard_, (dir_ / "outside").c_str()), 0);
    char out[path_buffer_size];
    const std::string secret = dir_ / "outside/secret";
    EXPECT_EQ(guard_check(&guard_, secret.c_str(), true, guard_use::game, out), guard_outside);
    EXPECT_EQ(guard_check(&guard_, secret.c_str(), true, guard_use::library, out), 0);
    guard_.on = 0;
    EXPECT_EQ(guard_check(&guard_, "/", true, guard_use::game, out), 0) << "off: everything";
}

TEST_F(guard, OpensWhatWasChecked)
{
    int fd = guard_open(&guard_, (dir_ / "game/to_sub/f.txt").c_str(), O_RDONLY, 0, guard_use::game);
    ASSERT_GE(fd, 0);
    char text[16] = {};
    EXPECT_EQ(read(fd, text, sizeof text), 6);
    EXPECT_STREQ(text, "inside");
    close(fd);
    EXPECT_EQ(guard_open(&guard_, (dir_ / "outside/secret").c_str(), O_RDONLY, 0, guard_use::game), guard_outside);
    fd = guard_open(&guard_, (dir_ / "game/made.txt").c_str(), O_WRONLY | O_CREAT, 0644, guard_use::game);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(read_file(dir_ / "game/made.txt"), "");
}

// A folder or the file itself turned into a link between the check and the
// open: the open fails, and nothing outside is opened or made.
TEST_F(guard, ALinkPutInPlaceAfterTheCheckIsNotFollowed)
{
    char resolved[path_buffer_size];
    ASSERT_EQ(guard_check(&guard_, (dir_ / "game/sub/f.txt").c_str(), true, guard_use::game, resolved), 0);
    ASSERT_EQ(rename((dir_ / "game/sub").c_str(), (dir_ / "game/old").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (dir_ / "game/sub").c_str()), 0);
    dir_.write("outside/f.txt", "secret");
    errno = 0;
    EXPECT_EQ(guard_open_resolved(resolved, O_RDONLY, 0), -1);
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;

    char made[path_buffer_size];
    ASSERT_EQ(guard_check(&guard_, (dir_ / "game/in.txt").c_str(), true, guard_use::game, made), 0);
    ASSERT_EQ(unlink((dir_ / "game/in.txt").c_str()), 0);
    ASSERT_EQ(symlink("../outside/new.txt", (dir_ / "game/in.txt").c_str()), 0);
    EXPECT_EQ(guard_open_resolved(made, O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_NE(access((dir_ / "outside/new.txt").c_str(), F_OK), 0) << "nothing made outside";

    const char* name = nullptr;
    int dir = guard_open_parent(resolved, &name);
    EXPECT_EQ(dir, -1) << "the parent of a path through the new link";
}

} // namespace
