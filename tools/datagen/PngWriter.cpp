/*
 * Gathers the pixels into rows and deflates them in memory, then writes the signature and the
 * header, data and end chunks in the order PNG requires. The file is opened only after compression
 * succeeds, so a zlib failure leaves an existing file untouched.
 */
#include "PngWriter.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include <zlib.h>

namespace
{

void be32(std::vector<unsigned char> &v, uint32_t x)
{
    for (int i = 3; i >= 0; --i)
        v.push_back(static_cast<unsigned char>((x >> (8 * i)) & 0xFF));
}

void chunk(FILE *f, const char *type, const std::vector<unsigned char> &data)
{
    std::vector<unsigned char> out;
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and data but not the four length bytes, hence the offset of 4.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.data() + 4), uInt(out.size() - 4));
    be32(out, uint32_t(crc));
    std::fwrite(out.data(), 1, out.size(), f);
}

unsigned char byte(float v)
{
    return static_cast<unsigned char>(std::lround(clamp01(v) * 255));
}

} // namespace

bool writePng(const Image &img, const std::string &path)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < img.h; ++y) {
        // Each PNG row starts with a filter byte; 0 means unfiltered.
        raw.push_back(0);
        for (int x = 0; x < img.w; ++x) {
            const Col &c = img.at(x, y);
            raw.push_back(byte(c.r));
            raw.push_back(byte(c.g));
            raw.push_back(byte(c.b));
            raw.push_back(byte(c.a));
        }
    }
    // Worst-case size; compress2 replaces it with the real one, to which the buffer is then cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(size);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::fwrite(signature, 1, 8, f);
    std::vector<unsigned char> ihdr;
    be32(ihdr, uint32_t(img.w));
    be32(ihdr, uint32_t(img.h));
    // Bit depth 8, colour type 6 (RGBA), no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(f, "IHDR", ihdr);
    chunk(f, "IDAT", packed);
    chunk(f, "IEND", {});
    return std::fclose(f) == 0;
}
