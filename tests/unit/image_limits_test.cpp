// Images decoded from files are limited in size before decoding, and in
// the memory their decoding may take.
#include "gfx/image_decode.h"
#include "gfx/pixels.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(image_size_allowed, LimitsEachSideAndThePixelCount)
{
    struct size_case {
        int64_t w, h;
        bool allowed;
    };
    const size_case cases[] = {
        {1, 1, true},
        {16384, 1, true},
        {1, 16384, true},
        {16385, 1, false},
        {1, 16385, false},
        {8192, 8192, true},
        {16384, 4096, true},
        {8192, 8193, false},
        {16384, 4097, false},
        {16384, 16384, false},
        {0, 5, false},
        {5, -1, false},
        {INT32_MAX, INT32_MAX, false},
    };
    for (const size_case& c : cases)
        EXPECT_EQ(image_size_allowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}

// Files for the decoder: PNG written byte by byte (stb_image reads
// everything these write; checksums are written as they should be).
namespace {

void put_be32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((v >> shift) & 0xFF);
}

uint32_t crc32_of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_chunk(std::string& png, const char* type, const std::string& body)
{
    put_be32(png, uint32_t(body.size()));
    const std::string typed = type + body;
    png += typed;
    put_be32(png, crc32_of(typed));
}

// A PNG of w x h pixels (colour type 6: RGBA) at the given bit depth whose
// image data is the zlib stream given, cut into IDAT chunks of chunk bytes.
std::string png_file(int w, int h, int depth, const std::string& zlib, size_t chunk)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(header, uint32_t(w));
    put_be32(header, uint32_t(h));
    header += char(depth), header += char(6), header += std::string(3, '\0');
    put_chunk(png, "IHDR", header);
    for (size_t at = 0; at < zlib.size(); at += chunk)
        put_chunk(png, "IDAT", zlib.substr(at, chunk));
    put_chunk(png, "IEND", "");
    return png;
}

uint32_t adler32_of(const std::string& bytes)
{
    uint32_t a = 1, b = 0;
    for (unsigned char c : bytes)
        a = (a + c) % 65521, b = (b + a) % 65521;
    return b << 16 | a;
}

// raw as a zlib stream of stored (uncompressed) blocks.
std::string zlib_stored(const std::string& raw)
{
    std::string z = "\x78\x01";
    for (size_t at = 0;; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF), z += char(n >> 8), z += char(~n & 0xFF), z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        if (last)
            break;
    }
    put_be32(z, adler32_of(raw));
    return z;
}

// A zlib stream of a few bytes a kilobyte that inflates to bytes zeros:
// one block of fixed codes, a literal 0, copies of 258 bytes at distance
// 1, and literals for the rest.
std::string zlib_zeros(size_t bytes)
{
    std::string z = "\x78\x01";
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int n) { // n bits of value, lowest first
        for (int i = 0; i < n; i++) {
            bits |= ((value >> i) & 1) << count;
            if (++count == 8)
                z += char(bits), bits = 0, count = 0;
        }
    };
    auto code = [&](uint32_t value, int n) { // a Huffman code, highest bit first
        for (int i = n - 1; i >= 0; i--)
            put((value >> i) & 1, 1);
    };
    put(1, 1), put(1, 2); // the last block, fixed codes
    size_t out = 0;
    for (; out < bytes && (out == 0 || out + 258 > bytes); out++)
        code(0x30, 8); // literal 0
    for (; out + 258 <= bytes; out += 258)
        code(0xC5, 8), code(0, 5); // length 258 (code 285), distance 1
    for (; out < bytes; out++)
        code(0x30, 8);
    code(0, 7); // end of block
    if (count)
        z += char(bits);
    put_be32(z, 1); // not the right checksum, and not read
    return z;
}

std::string raw_rows(int w, int h, int bytes_per_pixel)
{
    std::string raw;
    for (int y = 0; y < h; y++) {
        raw += '\0'; // filter: none
        for (int i = 0; i < w * bytes_per_pixel; i++)
            raw += char((i * 7 + y * 3) & 0xFF);
    }
    return raw;
}

} // namespace

TEST(decode_image, RefusesDataThatInflatesPastWhatItsSizeNeeds)
{
    // 4 x 3 pixels need 51 bytes of image data; these inflate to 16 MB.
    // Read to its end, the decoder would take that memory and then give
    // an image from the first 51 bytes.
    const std::string bomb = png_file(4, 3, 8, zlib_zeros(16 << 20), 8192);
    decoded_image image;
    EXPECT_FALSE(decode_image_memory(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size(), &image));
    EXPECT_EQ(image.samples, nullptr);

    // The same stream inflating to exactly the image data decodes.
    const std::string honest = png_file(4, 3, 8, zlib_zeros(51), 8192);
    ASSERT_TRUE(decode_image_memory(reinterpret_cast<const uint8_t*>(honest.data()), honest.size(), &image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.channels, 4);
    free_decoded(&image);
}

TEST(decode_image, DecodesTheLargestHonestBlocks)
{
    // The largest blocks an honest image needs, at sizes where the
    // decoder's fixed allowance for tables is small beside them: 16-bit
    // RGBA stored uncompressed (8 bytes a pixel of output) in many small
    // chunks (the gathered data doubles past its size), and HDR (floats).
    struct file_case {
        const char* what;
        std::string bytes;
        int w, h, channels;
    };
    std::vector<file_case> cases;
    cases.push_back({"16-bit RGBA, stored, 4 KB chunks", png_file(768, 512, 16, zlib_stored(raw_rows(768, 512, 8)), 4096),
                     768, 512, 4});
    std::vector<float> hdr(size_t(640) * 480 * 3, 0.5f);
    std::string hdr_file;
    stbi_write_hdr_to_func([](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size_t(size)); },
                           &hdr_file, 640, 480, 3, hdr.data());
    cases.push_back({"HDR", hdr_file, 640, 480, 3});

    for (const file_case& c : cases) {
        decoded_image image;
        ASSERT_TRUE(decode_image_memory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &image)) << c.what;
        EXPECT_EQ(image.width, c.w) << c.what;
        EXPECT_EQ(image.height, c.h) << c.what;
        EXPECT_EQ(image.channels, c.channels) << c.what;
        free_decoded(&image);
    }
}

TEST(decode_image, RefusesJpegHuffmanTablesLargerThanTheirRoom)
{
    // A Huffman table segment whose code counts add up to more than 256
    // (16 x 17 = 272): read as it stands, it writes past the decoder's
    // table. Refused before the frame header and after a scan (whose data
    // holds a stuffed byte and a restart marker) alike.
    auto segment = [](int marker, const std::string& body) {
        std::string s = "\xFF";
        s += char(marker);
        s += char((body.size() + 2) >> 8), s += char((body.size() + 2) & 0xFF);
        return s + body;
    };
    const std::string table = std::string(1, '\0') + std::string(16, '\x11') + std::string(272, '\0');
    const std::string frame = std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9);
    const std::string scan = std::string("\x01\x01\x00\x00\x3F\x00", 6);
    const std::string before_frame = "\xFF\xD8" + segment(0xC4, table) + segment(0xC0, frame) + "\xFF\xD9";
    const std::string after_scan = "\xFF\xD8" + segment(0xC2, frame) + segment(0xDA, scan) +
                                   std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7) + segment(0xC4, table) + "\xFF\xD9";
    // Cut inside the table's counts: the decoder reads on as if zeros
    // followed, with the counts it has.
    const std::string cut = "\xFF\xD8" + segment(0xC4, std::string(1, '\0') + std::string(16, '\xFF')).substr(0, 4 + 1 + 2);
    for (const std::string& file : {before_frame, after_scan, cut}) {
        decoded_image image;
        EXPECT_FALSE(decode_image_memory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &image));
    }

    // An honest JPEG (its tables hold at most 256 codes each) decodes.
    std::vector<uint8_t> rgb(size_t(40) * 30 * 3, 0x80);
    std::string jpeg;
    stbi_write_jpg_to_func([](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size_t(size)); },
                           &jpeg, 40, 30, 3, rgb.data(), 90);
    decoded_image image;
    ASSERT_TRUE(decode_image_memory(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), &image));
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    free_decoded(&image);
}

TEST(decode_image, PaletteEntriesAFileLeftOutAreBlack)
{
    // A 2 x 1 BMP of 1 bit a pixel whose palette has one entry (white):
    // the second pixel's index 1 names an entry the file never gave.
    std::string bmp = "BM";
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            bmp += char((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [&](uint16_t v) { bmp += char(v & 0xFF), bmp += char(v >> 8); };
    le32(14 + 40 + 4 + 4), le32(0), le32(14 + 40 + 4); // file size, reserved, pixel data offset
    le32(40), le32(2), le32(1), le16(1), le16(1);       // header size, 2 x 1, 1 plane, 1 bit
    le32(0), le32(4), le32(0), le32(0), le32(1), le32(0); // no compression, data size, dpi, 1 colour
    bmp += std::string("\xFF\xFF\xFF\x00", 4);           // the palette: white
    bmp += std::string("\x40\x00\x00\x00", 4);           // pixels 0 and 1
    for (int round = 0; round < 2; round++) {
        decoded_image image;
        ASSERT_TRUE(decode_image_memory(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &image));
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.channels, 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image.samples), 6), std::string("\xFF\xFF\xFF\x00\x00\x00", 6));
        free_decoded(&image);
    }
}
