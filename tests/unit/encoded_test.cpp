// The encoded script form: a fixed vector that pins the format, round trips
// across block boundaries, and the file writer's failures.
#include "parlour/encoded.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the text byte for byte, so encoded and plain data compare as byte vectors in EXPECT_EQ.
std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Encoded, KnownVectorPinsTheConstants)
{
    // Games ship files in this form: this vector must never change.
    std::vector<uint8_t> data = bytes_of("print(1)\n");
    // The whole text is one block started from the initial chain, so the chain value this call
    // returns for a following block is not needed.
    encoded_encode_block(data.data(), data.size(), encoded_initial_chain);
    EXPECT_EQ(data, (std::vector<uint8_t>{0x24, 0xB7, 0xFC, 0x8F, 0x2C, 0x6D, 0xE4, 0xAD, 0xFD}));
}

// Every byte value in every position modulo 256, spread over several
// 4096-byte blocks and an odd tail.
std::vector<uint8_t> every_byte_everywhere()
{
    std::vector<uint8_t> plain;
    for (int shift = 0; shift < 256; shift++)
        for (int v = 0; v < 256; v++)
            plain.push_back(static_cast<uint8_t>(v + shift));
    // 256 rounds of 256 bytes give 65536 bytes, or 16 full 4096-byte blocks; cutting 77 leaves
    // 65459, so the last 4096-byte block holds 4019 bytes and the 7-byte split ends on a 2-byte
    // piece.
    plain.resize(plain.size() - 77);
    return plain;
}

TEST(Encoded, BlocksChainLikeOnePiece)
{
    const std::vector<uint8_t> plain = every_byte_everywhere();
    std::vector<uint8_t> whole = plain;
    // Reference result: the same data encoded in a single call.
    encoded_encode_block(whole.data(), whole.size(), encoded_initial_chain);

    // Each piece starts from the chain the previous piece returned; equality with the one-call
    // result shows that this byte is all the state carried between blocks, even with 1-byte
    // pieces.
    for (size_t block : {size_t(1), size_t(7), size_t(4096)}) {
        std::vector<uint8_t> pieces = plain;
        uint8_t chain = encoded_initial_chain;
        for (size_t at = 0; at < pieces.size(); at += block)
            chain = encoded_encode_block(pieces.data() + at, std::min(block, pieces.size() - at), chain);
        EXPECT_EQ(pieces, whole) << "encode, block " << block;

        // Decoding chains the same way and must restore the plain bytes piece by piece.
        uint8_t previous = encoded_initial_chain;
        for (size_t at = 0; at < pieces.size(); at += block)
            previous = encoded_decode_block(pieces.data() + at, std::min(block, pieces.size() - at), previous);
        EXPECT_EQ(pieces, plain) << "decode, block " << block;
    }
}

TEST(Encoded, FileWriterRoundTrip)
{
    temp_dir dir;
    const std::vector<uint8_t> plain = every_byte_everywhere();
    std::string source = dir.write("plain.lua", std::string(plain.begin(), plain.end()));
    ASSERT_EQ(parlour_encode_file(source.c_str(), (dir / "enc.lua").c_str()), 0);
    std::vector<uint8_t> stored = bytes_of(read_file(dir / "enc.lua"));
    // Encoding keeps the length: each plain byte gives one stored byte.
    ASSERT_EQ(stored.size(), plain.size());
    // Decoding the whole file as one block from the initial chain checks that the writer starts
    // there and keeps the chain across its own writes.
    encoded_decode_block(stored.data(), stored.size(), encoded_initial_chain);
    EXPECT_EQ(stored, plain);

    // An empty source must still succeed and create an empty target file.
    dir.write("empty", "");
    ASSERT_EQ(parlour_encode_file((dir / "empty").c_str(), (dir / "empty.enc").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.enc"));
    EXPECT_EQ(read_file(dir / "empty.enc"), "");
}

TEST(Encoded, FileWriterFailures)
{
    temp_dir dir;
    std::string source = dir.write("a.lua", "x = 1\n");
    struct failure_case { std::string source, target, message; };
    const failure_case cases[] = {
        {dir / "missing.lua", dir / "out", "Can't open on read: '" + (dir / "missing.lua") + "'.\n"},
        {source, dir / "no/such/out", "Can't open on write: '" + (dir / "no/such/out") + "'.\n"},
        // A folder opens for reading but cannot be read: not an empty success.
        {dir.path(), dir / "out", "Error while reading file: '" + dir.path() + "'.\n"},
        {source, "/dev/full", "Error while writing file: '/dev/full'.\n"},
    };
    // Each case must return -1 and write exactly its message to stderr; on Linux every write to
    // /dev/full fails for lack of space.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(parlour_encode_file(c.source.c_str(), c.target.c_str()), -1) << c.message;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

} // namespace
