// Path helpers and path resolution, with links made in a scratch folder.
#include "parlour/paths.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// path_join, and resolve_path given a null buffer, hand back memory that these tests release with
// free.
struct free_deleter {
    void operator()(char* p) const { free(p); }
};
using heap_text = std::unique_ptr<char, free_deleter>;

std::string joined(const char* directory, const char* name)
{
    // A null result becomes "<null>" so it can be compared as a string; no case expects it.
    heap_text result(path_join(directory, name));
    return result ? result.get() : "<null>";
}

TEST(Paths, Join)
{
    struct join_case { const char* directory; const char* name; const char* expected; };
    // A '/' is added only when the directory is non-empty and does not already end in '/'. A null
    // part counts as empty, and backslashes in the joined text become '/'. For "a\\" + "b" the
    // last byte is not '/', so one is added, and the backslash then turns too, giving "a//b".
    const join_case cases[] = {
        {"games", "main3.lua", "games/main3.lua"},
        {"games/", "main3.lua", "games/main3.lua"},
        {"", "main3.lua", "main3.lua"},
        {nullptr, "main3.lua", "main3.lua"},
        {"games", nullptr, "games/"},
        {nullptr, nullptr, ""},
        {"a", "b\\c", "a/b/c"},
        {"a\\", "b", "a//b"}, // the separator test runs before backslashes turn
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(c.directory, c.name), c.expected)
            << (c.directory ? c.directory : "null") << " + " << (c.name ? c.name : "null");
}

TEST(Paths, SmallHelpers)
{
    char mixed[] = "Gfx\\Bg.PNG\xC3\x89";
    path_fix_separators(mixed);
    // Only A to Z are lowered. Bytes at or above 0x80 come through unchanged, as the expected
    // string shows.
    ascii_lower_inplace(mixed);
    EXPECT_STREQ(mixed, "gfx/bg.png\xC3\x89");
    // A null argument is accepted and ignored.
    path_fix_separators(nullptr);

    EXPECT_TRUE(path_is_rooted("/x"));
    EXPECT_FALSE(path_is_rooted("x/"));
    EXPECT_FALSE(path_is_rooted(""));
    EXPECT_FALSE(path_is_rooted(nullptr));
}

std::string resolved(const std::string& path)
{
    char out[path_buffer_size];
    // The stack buffer has path_buffer_size bytes, and a null return becomes "<fail>".
    return resolve_path(path.c_str(), out) ? out : "<fail>";
}

TEST(Paths, ResolveCleansWithoutLinks)
{
    struct resolve_case { const char* path; const char* expected; };
    // No links are involved, so the result is purely textual. "." and empty components are
    // dropped, ".." drops one component but never climbs above "/", names like "..." and ".x" are
    // kept, and a trailing '/' is removed.
    const resolve_case cases[] = {
        {"/lanternix-none/./b//c/", "/lanternix-none/b/c"},
        {"/lanternix-none/b/../c", "/lanternix-none/c"},
        {"/lanternix-none/.../.x", "/lanternix-none/.../.x"},
        {"/..", "/"},
        {"/", "/"},
        {"//", "/"},
        {"/lanternix-none/../../..", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.path), c.expected) << c.path;
    EXPECT_EQ(resolved(""), "<fail>");
    // A null path fails even when no buffer is supplied.
    EXPECT_EQ(resolve_path(nullptr, nullptr), nullptr);

    // With a null buffer the result is allocated for the caller, and heap_text frees it.
    heap_text own(resolve_path("/lanternix-none/x/..", nullptr));
    ASSERT_TRUE(own);
    EXPECT_STREQ(own.get(), "/lanternix-none");
}

TEST(Paths, ResolveRefusesResultsOver4095Bytes)
{
    // "/" plus 4094 bytes is 4095 bytes and is accepted. One more byte (4096) fails, and so does
    // "/b" (4097).
    std::string path = "/" + std::string(4094, 'a');
    EXPECT_EQ(resolved(path), path);
    EXPECT_EQ(resolved(path + "b"), "<fail>");
    EXPECT_EQ(resolved(path + "/b"), "<fail>");
}

class resolve_in_folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The working directory is saved so TearDown can return to it after tests that call
        // change_dir, rather than leaving later tests inside a removed folder.
        ASSERT_TRUE(current_dir(saved_, sizeof saved_));
        // The expected strings are built from root_, so root_ must itself contain no links that
        // resolve_path would expand.
        root_ = std::filesystem::canonical(dir_.path()).string();
    }
    void TearDown() override { ASSERT_EQ(change_dir(saved_), 0); }

    void link(const std::string& target, const std::string& name)
    {
        ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + name).c_str()), 0) << name;
    }
    // name1 -> name2 -> ... -> name<count> -> "end"
    void chain(const std::string& name, int count)
    {
        // Link targets are relative to the link's folder. With count 3 this builds c1 -> c2, c2 ->
        // c3 and c3 -> end.
        for (int i = 1; i <= count; i++)
            link(i == count ? "end" : name + std::to_string(i + 1), name + std::to_string(i));
    }

    temp_dir dir_;
    std::string root_;
    char saved_[path_buffer_size];
};

TEST_F(resolve_in_folder, RelativePathsStartAtTheWorkingDirectory)
{
    ASSERT_EQ(change_dir(root_.c_str()), 0);
    EXPECT_EQ(resolved("x"), root_ + "/x");
    EXPECT_EQ(resolved("./x/../y/"), root_ + "/y");
    ASSERT_EQ(change_dir("/"), 0);
    EXPECT_EQ(resolved("x"), "/x");
}

TEST_F(resolve_in_folder, LinkTargetsRelativeAndAbsolute)
{
    std::filesystem::create_directories(root_ + "/t");
    std::filesystem::create_directories(root_ + "/m");
    // A target is read relative to the link's folder t. In "sub/../../m", sub/.. cancels and ../m
    // leads to root_/m, as the expectations show.
    link("../m", "t/l");
    link(root_ + "/abs", "t/a");
    link("sub/../../m", "t/deep");
    EXPECT_EQ(resolved(root_ + "/t/l/f"), root_ + "/m/f");
    EXPECT_EQ(resolved(root_ + "/t/a/f"), root_ + "/abs/f");
    EXPECT_EQ(resolved(root_ + "/t/deep/f/./g"), root_ + "/m/f/g");
    // ".." applies after the link is followed: t/l becomes root_/m, ".." goes up to root_, then x
    // is appended.
    EXPECT_EQ(resolved(root_ + "/t/l/../x"), root_ + "/x");
    ASSERT_EQ(change_dir((root_ + "/t").c_str()), 0);
    // A backslash is not a separator, so "l\\f" is one name and no link is followed.
    EXPECT_EQ(resolved("l\\f"), root_ + "/t/l\\f"); // separators are the caller's job
    EXPECT_EQ(resolved("l/f"), root_ + "/m/f");
}

TEST_F(resolve_in_folder, SixteenLinksResolveSeventeenFail)
{
    chain("c", 16);
    chain("d", 17);
    link("self", "self");
    EXPECT_EQ(resolved(root_ + "/c1/f"), root_ + "/end/f");
    EXPECT_EQ(resolved(root_ + "/d1/f"), "<fail>");
    EXPECT_EQ(resolved(root_ + "/self"), "<fail>");
    // The limit counts every link of one call, across components.
    link(root_ + "/c1", "e");
    EXPECT_EQ(resolved(root_ + "/e"), "<fail>");
}

TEST_F(resolve_in_folder, LinkTargetWithRestTooLongFails)
{
    link(root_ + "/" + std::string(200, 'x'), "long");
    // The input path is root_.size() + 6 + (3896 - root_.size()) = 3902 bytes, within the limit.
    // Once the link is expanded, root_ + "/" + 200 x's + "/" + rest comes to 4098 bytes, which is
    // over 4095, so the call fails.
    std::string rest(4096 - 200 - root_.size(), 'r');
    EXPECT_EQ(resolved(root_ + "/long/" + rest), "<fail>");
}

} // namespace
