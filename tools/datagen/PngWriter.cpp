/*
 * Converts a float-colour image to 8-bit RGBA rows and writes them through libpng, returning false
 * when the open, a libpng call or the final close fails.
 */
#include "PngWriter.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace
{

unsigned char byte(float v)
{
    // Clamping first keeps the result in 0..255, so the cast cannot wrap; 0.5 gives 127.5, which
    // rounds to 128.
    return static_cast<unsigned char>(std::lround(clamp01(v) * 255));
}

} // namespace

bool writePng(const Image &img, const std::string &path)
{
    // Built before setjmp, so a jump back skips no destructor and the buffer is still freed on
    // return. The size_t cast makes the product wider than int.
    std::vector<unsigned char> rows(size_t(img.w) * img.h * 4);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const Col &c = img.at(x, y);
            unsigned char *p = &rows[(size_t(y) * img.w + x) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(c.a);
        }

    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    // libpng reports a failed write by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; ++y)
        png_write_row(png, &rows[size_t(y) * img.w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    return std::fclose(f) == 0;
}
