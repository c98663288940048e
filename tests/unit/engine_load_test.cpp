// dofile and doencfile: the archive before the disk, names, results and
// errors, and the encoded form decoded across blocks.
#include "engine_test_support.h"
#include "gpk_test_util.h"
#include "parlour/encoded.h"

#include <string>

namespace {

// A script longer than two read blocks holding every byte value: the
// decoded text must match byte for byte for the sum to come out.
std::string long_script()
{
    std::string bytes;
    // Stepping by 7, which shares no factor with 256, visits every byte value in each run of 256
    // bytes, and the i / 256 term shifts each run: i = 1 gives 7, and i = 256 gives (1792 + 1) &
    // 0xFF = 1.
    for (int i = 0; i < 9000; i++)
        bytes += char((i * 7 + i / 256) & 0xFF);
    // The level-two long bracket holds the bytes as string text, and Lua drops the newline right
    // after the opening bracket, so #s is the 9000 generated bytes. The loop folds every byte into
    // a sum modulo 1000003, so a single wrong byte changes the result.
    std::string script = "local s = [==[\n" + bytes + "]==]\nlocal sum = 0\n"
                         "for i = 1, #s do sum = (sum * 31 + s:byte(i)) % 1000003 end\n"
                         "return #s, sum\n";
    return script;
}

// Encodes a copy of the text in place as one block from encoded_initial_chain, giving the stored
// form that doencfile reads back from the archive.
std::string encode(const std::string& plain)
{
    std::string stored = plain;
    encoded_encode_block(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), encoded_initial_chain);
    return stored;
}

class engine_load : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        // game writes main3.lua with test_main into games/loads, so the folder opens as a plume3
        // game; each test adds its own files there.
        path = game("loads");
    }

    void write(const std::string& name, const std::string& bytes) { dir.write("games/loads/" + name, bytes); }

    void pack(const std::vector<std::pair<std::string, std::string>>& files)
    {
        // Every entry goes into data.gpk inside the game folder.
        write("data.gpk", gpk_archive_of(files));
    }

    std::string path;
};

TEST_F(engine_load, TheArchiveComesBeforeTheDisk)
{
    pack({{"both.lua", "return 'archive'"}, {"scripts/lower.lua", "return 'lower'"}});
    write("both.lua", "return 'disk'");
    write("disk.lua", "return 'disk only'");
    write("Mixed.lua", "return 'mixed on disk'");
    ASSERT_TRUE(open(path));
    EXPECT_EQ(value("dofile('both.lua')"), "archive");
    // The C++ escapes leave two backslashes in the Lua text, which is one backslash in the Lua
    // string, so Scripts\LOWER.lua still finds scripts/lower.lua.
    EXPECT_EQ(value("dofile('Scripts\\\\LOWER.lua')"), "lower") << "any case and separator in the archive";
    EXPECT_EQ(value("dofile('disk.lua')"), "disk only");
    EXPECT_EQ(value("dofile('Mixed.lua')"), "mixed on disk") << "the disk name as given";
    EXPECT_EQ(value("select(2, pcall(dofile, 'mixed.lua'))"), "cannot open mixed.lua: No such file or directory");
}

TEST_F(engine_load, ResultsAndErrors)
{
    write("empty.lua", "");
    write("two.lua", "return 1, 'two'");
    write("args.lua", "return select('#', ...)");
    write("syntax.lua", "\n\nreturn +");
    write("raises.lua", "error({ code = 7 })");
    ASSERT_TRUE(open(path));
    struct result_case {
        const char* expression, *expected;
    };
    const result_case cases[] = {
        {"select('#', dofile('empty.lua'))", "0"},
        {"select('#', dofile('two.lua')) .. select(2, dofile('two.lua'))", "2two"},
        {"dofile('args.lua', 'ignored')", "0"},
        {"select(2, pcall(dofile, 'missing.lua'))", "cannot open missing.lua: No such file or directory"},
        {"select(2, pcall(dofile))", "cannot open (no name): No such file or directory"},
        {"select(2, pcall(doencfile, 'missing.lua'))", "cannot open missing.lua: No such file or directory"},
        {"select(2, pcall(dofile, 'syntax.lua'))", "syntax.lua:3: unexpected symbol near '+'"},
        {"select(2, pcall(dofile, 'raises.lua')).code", "7"},
        {"select(2, pcall(dofile, {})):match('string expected, got table')", "string expected, got table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.expression), c.expected) << c.expression;
}

TEST_F(engine_load, EncodedScriptsDecodeAcrossBlocks)
{
    std::string script = long_script();
    // Creates an empty long.enc and keeps its full path, which parlour_encode_file then fills from
    // plain.lua; a result of 0 is success.
    std::string encoded = dir.write("games/loads/long.enc", "");
    std::string plain = dir.write("plain.lua", script);
    ASSERT_EQ(parlour_encode_file(plain.c_str(), encoded.c_str()), 0);
    write("long.lua", script);
    pack({{"packed.enc", encode(script)}});
    ASSERT_TRUE(open(path));
    // The plain copy run by dofile gives the reference pair: the length and the sum.
    std::string expected = value("table.concat({ dofile('long.lua') }, ' ')");
    EXPECT_EQ(expected.substr(0, 5), "9000 ");
    EXPECT_EQ(value("table.concat({ doencfile('long.enc') }, ' ')"), expected);
    EXPECT_EQ(value("table.concat({ doencfile('packed.enc') }, ' ')"), expected) << "from the archive";
    // The encoded bytes do not parse as Lua, so pcall's first result is false.
    EXPECT_EQ(value("pcall(dofile, 'long.enc')"), "false") << "an encoded file is no plain script";
}

} // namespace
