#include "app/DataFileCheck.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "app/DataFiles.h"
#include "app/Log.h"

const char *const DataFileCheck::ChecksumList = dataFiles::ChecksumListPath.text;

namespace
{

// Nested files deeper than this are no datafile the game was given.
const int MaxNesting = 8;

uint32_t typeId(const char *text)
{
    return static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
           static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]);
}

// A bounded big-endian reader over one object's bytes; every read past the end fails.
class Cursor
{
  public:
    Cursor(const unsigned char *data, size_t size) : data(data), size(size) {}

    bool read32(uint32_t &value)
    {
        if (size - at < 4)
            return false;
        value = static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
                static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        return true;
    }
    bool read16(uint32_t &value)
    {
        if (size - at < 2)
            return false;
        value = static_cast<uint32_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        return true;
    }
    bool read8(uint32_t &value)
    {
        if (size - at < 1)
            return false;
        value = data[at++];
        return true;
    }
    bool skip(uint64_t count)
    {
        if (count > size - at)
            return false;
        at += static_cast<size_t>(count);
        return true;
    }
    size_t left() const { return size - at; }
    const unsigned char *here() const { return data + at; }

  private:
    const unsigned char *data;
    size_t size;
    size_t at = 0;
};

int16_t signed16(uint32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Bitmap: bits, width, height, then the pixels (24 bits per pixel also for 32-bit pictures
// without alpha, 32 with it).
bool bitmapFits(Cursor object)
{
    uint32_t bits = 0, w = 0, h = 0;
    if (!object.read16(bits) || !object.read16(w) || !object.read16(h))
        return false;
    uint64_t perPixel = 0;
    switch (signed16(bits)) {
    case 8:
        perPixel = 1;
        break;
    case 15:
    case 16:
        perPixel = 2;
        break;
    case 24:
    case 32:
        perPixel = 3;
        break;
    case -32:
        perPixel = 4;
        break;
    default:
        return false;
    }
    return static_cast<uint64_t>(w) * h * perPixel == object.left();
}

// Sample: bits (negative for stereo), frequency, length in frames, then the frames.
bool sampleFits(Cursor object)
{
    uint32_t bits = 0, frequency = 0, length = 0;
    if (!object.read16(bits) || !object.read16(frequency) || !object.read32(length))
        return false;
    const int16_t signedBits = signed16(bits);
    const int magnitude = signedBits < 0 ? -signedBits : signedBits;
    if (magnitude != 8 && magnitude != 16)
        return false;
    const uint64_t channels = signedBits < 0 ? 2 : 1;
    return static_cast<uint64_t>(length) * channels * (magnitude / 8) == object.left();
}

// Font (the format with character ranges): a zero, the range count, then per range a mono flag,
// the first and last character and each glyph's width, height and pixels.
bool fontFits(Cursor object)
{
    uint32_t marker = 0, ranges = 0;
    if (!object.read16(marker) || marker != 0 || !object.read16(ranges) || ranges == 0)
        return false;
    for (uint32_t r = 0; r < ranges; ++r) {
        uint32_t mono = 0, first = 0, last = 0;
        if (!object.read8(mono) || !object.read32(first) || !object.read32(last) || last < first)
            return false;
        const uint64_t glyphs = static_cast<uint64_t>(last) - first + 1;
        // Every glyph needs at least its two sizes.
        if (glyphs > object.left() / 4)
            return false;
        for (uint64_t g = 0; g < glyphs; ++g) {
            uint32_t w = 0, h = 0;
            if (!object.read16(w) || !object.read16(h))
                return false;
            const uint64_t bytes = mono ? static_cast<uint64_t>((w + 7) / 8) * h : static_cast<uint64_t>(w) * h;
            if (!object.skip(bytes))
                return false;
        }
    }
    return object.left() == 0;
}

bool objectsFit(Cursor &file, int depth, std::string &why);

// One object of the datafile: its properties, its header and its data.
bool objectFits(Cursor &file, int depth, std::string &why)
{
    uint32_t type = 0;
    for (;;) {
        if (!file.read32(type)) {
            why = "an object is cut short";
            return false;
        }
        if (type != typeId("prop"))
            break;
        uint32_t propertyType = 0, propertySize = 0;
        if (!file.read32(propertyType) || !file.read32(propertySize) || !file.skip(propertySize)) {
            why = "a property runs past the end";
            return false;
        }
    }
    uint32_t stored = 0, unpacked = 0;
    if (!file.read32(stored) || !file.read32(unpacked)) {
        why = "an object header is cut short";
        return false;
    }
    // The game's datafiles hold every object as it is; a packed object is not one of them.
    if (stored != unpacked || (stored & 0x80000000u) || stored > file.left()) {
        why = "an object's size does not fit the file";
        return false;
    }
    Cursor object(file.here(), stored);
    file.skip(stored);
    bool fits = true;
    if (type == typeId("FILE")) {
        if (depth >= MaxNesting) {
            why = "files are nested too deep";
            return false;
        }
        if (!objectsFit(object, depth + 1, why))
            return false;
        if (object.left() != 0) {
            why = "a nested file has stray bytes";
            return false;
        }
        return true;
    }
    if (type == typeId("BMP "))
        fits = bitmapFits(object);
    else if (type == typeId("SAMP"))
        fits = sampleFits(object);
    else if (type == typeId("FONT"))
        fits = fontFits(object);
    else if (type == typeId("PAL "))
        fits = stored == 1024;
    if (!fits)
        why = "an object's header does not match its data";
    return fits;
}

// An object count followed by that many objects.
bool objectsFit(Cursor &file, int depth, std::string &why)
{
    uint32_t count = 0;
    if (!file.read32(count)) {
        why = "the object count is missing";
        return false;
    }
    // Each object takes at least its type and two sizes: a larger count is no real one.
    if (count > file.left() / 12) {
        why = "the object count exceeds the file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!objectFits(file, depth, why))
            return false;
    return true;
}

bool readWhole(const char *path, std::vector<unsigned char> &bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.clear();
    char chunk[65536];
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > DataFileCheck::MaxDatafileBytes)
            return false;
    }
    return true;
}

// The name a datafile has in the checksum list: its path below data/.
std::string listedName(const char *path)
{
    const char *below = std::strstr(path, "data/");
    return below ? below + 5 : path;
}

} // namespace

bool DataFileCheck::isRegularFile(const char *path)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

uint32_t DataFileCheck::crc32(const unsigned char *data, size_t size)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string DataFileCheck::checksumLine(const std::string &name, const std::vector<unsigned char> &bytes)
{
    char line[64];
    std::snprintf(line, sizeof(line), " %zu %08x\n", bytes.size(),
                  static_cast<unsigned>(crc32(bytes.data(), bytes.size())));
    return name + line;
}

std::string DataFileCheck::structureProblem(const std::vector<unsigned char> &bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "slh.ALL.", 8) != 0)
        return "it is no datafile (wrong magic)";
    Cursor file(bytes.data() + 8, bytes.size() - 8);
    std::string why;
    if (!objectsFit(file, 0, why))
        return why;
    if (file.left() != 0)
        return "stray bytes follow the last object";
    return "";
}

std::string DataFileCheck::problem(const char *path)
{
    if (!isRegularFile(path))
        return "it is not a regular file";
    std::vector<unsigned char> bytes;
    if (!readWhole(path, bytes))
        return "it cannot be read or is far too large";
    // Without a checksum list (data put together by hand) the structure is still checked.
    if (isRegularFile(ChecksumList)) {
        std::ifstream list(ChecksumList);
        const std::string expected = checksumLine(listedName(path), bytes);
        const std::string name = listedName(path) + " ";
        std::string line;
        while (std::getline(list, line)) {
            if (line.compare(0, name.size(), name) == 0 && line + "\n" != expected)
                return "its size or checksum differs from " + std::string(ChecksumList);
        }
    }
    return structureProblem(bytes);
}

DATAFILE *DataFileCheck::load(const char *path)
{
    // A missing datafile has its own message; only a present one that is refused is explained.
    struct stat info;
    if (stat(path, &info) != 0)
        return nullptr;
    const std::string why = problem(path);
    if (!why.empty()) {
        logWrite((std::string("Refused ") + path + ": " + why + "\n").c_str(), 0);
        return nullptr;
    }
    return load_datafile(path);
}
