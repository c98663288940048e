// Writes the seed images of the image fuzz target: one small picture in
// every format stb_image decodes, from stb_image_write where it can, the
// rest by hand. Usage: make_image_seeds DIR
//     c++ -I/usr/include/stb make_image_seeds.cpp -lstb -o make_image_seeds
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Output folder from the command line, set by main before any save; every file name is joined to
// it.
std::string dir;

void save(const std::string& name, const std::string& bytes)
{
    FILE* out = fopen((dir + "/" + name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

// Little-endian 16 bits, low byte first: le16(4) gives 04 00; be16 puts the high byte first and
// be32 joins two of them, so be32(3) gives 00 00 00 03.
std::string le16(unsigned v) { return {char(v & 255), char(v >> 8)}; }
std::string be16(unsigned v) { return {char(v >> 8), char(v & 255)}; }
std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A GIF whose LZW stream sends a clear code before every pixel, so every
// code keeps the starting width: valid, and simple to write.
std::string gif(int w, int h)
{
    // Packed byte 0xF1 sets the global colour table flag with size field 1, that is 2^(1+1) = 4
    // entries, matching the four RGB triples written next.
    std::string g = "GIF89a" + le16(w) + le16(h) + char(0xF1) + char(0) + char(0);
    for (int i = 0; i < 4; i++)
        g += std::string{char(i * 80), char(255 - i * 60), char(i * 30)};
    g += std::string("!\xF9\x04\x01\0\0\x03\0", 8); // colour 3 transparent
    // The image descriptor covers the whole canvas with no local table; LZW minimum code size 2
    // makes the clear code 4, the end code 5 and the first codes 3 bits wide, hence count += 3 in
    // put.
    g += "," + le16(0) + le16(0) + le16(w) + le16(h) + char(0) + char(2);
    std::string codes;
    uint32_t bits = 0, count = 0;
    // Packs each 3-bit code lowest bit first and moves whole bytes out as soon as eight bits are
    // waiting.
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            codes += char(bits & 255);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < w * h; i++) {
        put(4);
        put(unsigned(i % 4));
    }
    put(5);
    if (count)
        codes += char(bits & 255);
    // A single sub-block whose length byte allows at most 255 bytes: at 6 bits per pixel plus the
    // end code, w*h must stay at or below 339; 4x3 takes 75 bits, 10 bytes.
    g += char(codes.size()) + codes + char(0) + ";";
    return g;
}

// An uncompressed RGB PSD.
std::string psd(int w, int h)
{
    // Header fields: version 1, six reserved bytes, 3 channels, height before width, 8-bit depth,
    // colour mode 3 (RGB).
    std::string p = "8BPS" + be16(1) + std::string(6, '\0') + be16(3) + be32(h) + be32(w) + be16(8) + be16(3);
    // Empty colour mode, resource and layer sections, then compression 0 for raw planar data.
    p += be32(0) + be32(0) + be32(0) + be16(0);
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < w * h; i++)
            p += char(i * 40 + c * 70);
    return p;
}

// The stb_image_write callback: context is the std::string handed to each *_to_func call, and
// every chunk is appended so the whole file collects in memory.
void write_file(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    dir = argv[1];
    const int w = 4, h = 3;
    std::vector<uint8_t> rgba(w * h * 4);
    // One byte pattern serves every channel count; each writer reads only w*h*channels bytes of
    // it.
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = uint8_t(i * 37);
    std::vector<float> hdr(w * h * 3);
    for (size_t i = 0; i < hdr.size(); i++)
        hdr[i] = float(i) / 7.0f;
    struct written {
        const char* name;
        int result;
    };
    std::string png1, png2, png4, jpg, bmp, tga, tga_rle, radiance;
    stbi_write_png_to_func(write_file, &png4, w, h, 4, rgba.data(), w * 4);
    stbi_write_png_to_func(write_file, &png1, w, h, 1, rgba.data(), w);
    stbi_write_png_to_func(write_file, &png2, w, h, 2, rgba.data(), w * 2);
    stbi_write_jpg_to_func(write_file, &jpg, 9, 9, 3, std::vector<uint8_t>(243, 90).data(), 75);
    stbi_write_bmp_to_func(write_file, &bmp, w, h, 3, rgba.data());
    // The global RLE switch is turned off then on, so one picture yields both TGA forms.
    stbi_write_tga_with_rle = 0;
    stbi_write_tga_to_func(write_file, &tga, w, h, 4, rgba.data());
    stbi_write_tga_with_rle = 1;
    stbi_write_tga_to_func(write_file, &tga_rle, w, h, 4, rgba.data());
    stbi_write_hdr_to_func(write_file, &radiance, w, h, 3, hdr.data());
    save("rgba.png", png4);
    save("grey.png", png1);
    save("grey-alpha.png", png2);
    save("photo.jpg", jpg);
    save("rgb.bmp", bmp);
    save("rgba.tga", tga);
    save("rle.tga", tga_rle);
    save("light.hdr", radiance);
    save("grey.pgm", "P5\n4 3\n255\n" + std::string(reinterpret_cast<char*>(rgba.data()), 12));
    save("rgb.ppm", "P6 4 3 255\n" + std::string(reinterpret_cast<char*>(rgba.data()), 36));
    save("palette.gif", gif(w, h));
    save("rgb.psd", psd(w, h));
    return 0;
}
