// A damaged datafile never reaches Allegro's loader: the generated ones pass, every kind of damage
// to their structure is refused, a changed byte that leaves the structure whole is caught by the
// checksum list, and whatever the structure check lets through loads without harm.
#include <allegro.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "app/DataFileCheck.h"

namespace
{

const char *const Datafiles[] = {"images/m.dat", "images/bp.dat", "sfx/s.dat", "fonts.dat"};

std::vector<unsigned char> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put32(std::vector<unsigned char> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

uint32_t get32(const std::vector<unsigned char> &bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Offset of the first object's type (after its properties).
size_t firstObject(const std::vector<unsigned char> &bytes)
{
    size_t at = 12;
    while (std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) == "prop")
        at += 12 + get32(bytes, at + 8);
    return at;
}

class DataFileCheckTest : public HeadlessTest
{
  protected:
    // A copy of a datafile at the path the game would name it by, below a folder of the test's own.
    std::string damagedPath(const std::string &name)
    {
        const std::string path = "damaged/data/" + name;
        mkdir("damaged", 0755);
        mkdir("damaged/data", 0755);
        mkdir("damaged/data/images", 0755);
        mkdir("damaged/data/sfx", 0755);
        return path;
    }
};

} // namespace

TEST_F(DataFileCheckTest, GeneratedDatafilesPassAndLoad)
{
    for (const char *name : Datafiles) {
        const std::string path = std::string("./data/") + name;
        EXPECT_EQ(DataFileCheck::problem(path.c_str()), "") << name;
        DATAFILE *data = DataFileCheck::load(path.c_str());
        EXPECT_NE(data, nullptr) << name;
        if (data)
            unload_datafile(data);
    }
}

TEST_F(DataFileCheckTest, DamagedStructureIsRefused)
{
    struct Damage {
        const char *what;
        void (*apply)(std::vector<unsigned char> &bytes);
    };
    const Damage damages[] = {
        {"zero length", [](std::vector<unsigned char> &b) { b.clear(); }},
        {"cut after the magic", [](std::vector<unsigned char> &b) { b.resize(8); }},
        {"cut after the count", [](std::vector<unsigned char> &b) { b.resize(12); }},
        {"cut in half", [](std::vector<unsigned char> &b) { b.resize(b.size() / 2); }},
        {"last byte missing", [](std::vector<unsigned char> &b) { b.pop_back(); }},
        {"a byte too many", [](std::vector<unsigned char> &b) { b.push_back(0); }},
        {"wrong magic", [](std::vector<unsigned char> &b) { b[5] ^= 0x20; }},
        {"packed magic", [](std::vector<unsigned char> &b) { b[3] = '!'; }},
        {"huge object count", [](std::vector<unsigned char> &b) { put32(b, 8, 0x7FFFFFFF); }},
        {"one object more", [](std::vector<unsigned char> &b) { put32(b, 8, get32(b, 8) + 1); }},
        {"object size past the end", [](std::vector<unsigned char> &b) { put32(b, firstObject(b) + 4, 0x7FFFFFF0); }},
        {"object marked packed",
         [](std::vector<unsigned char> &b) {
             put32(b, firstObject(b) + 4, 0x80000000u | get32(b, firstObject(b) + 4));
         }},
        {"sizes disagree",
         [](std::vector<unsigned char> &b) { put32(b, firstObject(b) + 8, get32(b, firstObject(b) + 8) + 1); }},
        {"property past the end", [](std::vector<unsigned char> &b) { put32(b, 12 + 8, 0x7FFFFFF0); }},
        // The first data word of every object kind the game uses is a size or a marker.
        {"object header changed", [](std::vector<unsigned char> &b) { b[firstObject(b) + 12 + 4] ^= 0x40; }},
    };
    for (const char *name : Datafiles) {
        const std::vector<unsigned char> original = readBytes(std::string("./data/") + name);
        ASSERT_GT(original.size(), 100u) << name;
        for (const Damage &damage : damages) {
            std::vector<unsigned char> bytes = original;
            damage.apply(bytes);
            // fonts.dat starts with a text object, whose bytes are free: its header change is no damage.
            if (std::string(name) == "fonts.dat" && std::string(damage.what) == "object header changed")
                continue;
            EXPECT_NE(DataFileCheck::structureProblem(bytes), "") << name << ": " << damage.what;
            const std::string path = damagedPath(name);
            writeBytes(path, bytes);
            EXPECT_EQ(DataFileCheck::load(path.c_str()), nullptr) << name << ": " << damage.what;
        }
    }
}

TEST_F(DataFileCheckTest, NestedFilesAreWalked)
{
    // A datafile holding one nested file that holds one 1 x 1 8-bit bitmap.
    const std::vector<unsigned char> bitmap = {'B', 'M', 'P', ' ', 0, 0, 0, 7, 0, 0, 0, 7, 0, 8, 0, 1, 0, 1, 42};
    std::vector<unsigned char> nested = {0, 0, 0, 1};
    nested.insert(nested.end(), bitmap.begin(), bitmap.end());
    std::vector<unsigned char> file = {'s', 'l', 'h', '.', 'A', 'L', 'L', '.', 0, 0, 0, 1, 'F', 'I', 'L', 'E'};
    std::vector<unsigned char> sizes(8);
    put32(sizes, 0, static_cast<uint32_t>(nested.size()));
    put32(sizes, 4, static_cast<uint32_t>(nested.size()));
    file.insert(file.end(), sizes.begin(), sizes.end());
    file.insert(file.end(), nested.begin(), nested.end());
    ASSERT_EQ(DataFileCheck::structureProblem(file), "");

    std::vector<unsigned char> hugeCount = file;
    put32(hugeCount, 24, 0x10000000);
    EXPECT_NE(DataFileCheck::structureProblem(hugeCount), "");
    std::vector<unsigned char> widePicture = file;
    widePicture[24 + 4 + 12 + 3] = 200; // width 200 with one pixel of data
    EXPECT_NE(DataFileCheck::structureProblem(widePicture), "");

    // Files nested deeper than any real datafile are refused before the walk goes further.
    std::vector<unsigned char> deep = bitmap;
    deep.insert(deep.begin(), {0, 0, 0, 1});
    for (int level = 0; level < 20; ++level) {
        std::vector<unsigned char> outer = {'F', 'I', 'L', 'E', 0, 0, 0, 0, 0, 0, 0, 0};
        put32(outer, 4, static_cast<uint32_t>(deep.size()));
        put32(outer, 8, static_cast<uint32_t>(deep.size()));
        outer.insert(outer.end(), deep.begin(), deep.end());
        deep = {0, 0, 0, 1};
        deep.insert(deep.end(), outer.begin(), outer.end());
    }
    deep.insert(deep.begin(), {'s', 'l', 'h', '.', 'A', 'L', 'L', '.'});
    EXPECT_NE(DataFileCheck::structureProblem(deep), "");
}

TEST_F(DataFileCheckTest, ChangedByteIsCaughtByTheChecksumList)
{
    for (const char *name : Datafiles) {
        std::vector<unsigned char> bytes = readBytes(std::string("./data/") + name);
        // A pixel, a sample or a glyph byte near the end: the structure stays whole.
        bytes[bytes.size() - 3] ^= 0x01;
        ASSERT_EQ(DataFileCheck::structureProblem(bytes), "") << name;
        const std::string path = damagedPath(name);
        writeBytes(path, bytes);
        EXPECT_NE(DataFileCheck::problem(path.c_str()), "") << name;
        EXPECT_EQ(DataFileCheck::load(path.c_str()), nullptr) << name;
    }
}

TEST_F(DataFileCheckTest, WhateverPassesTheStructureLoadsSafely)
{
    // Random byte changes: those the structure check lets through (the checksum list is left out
    // here) must load, or fail to load, without harm.
    std::srand(77);
    for (const char *name : Datafiles) {
        const std::vector<unsigned char> original = readBytes(std::string("./data/") + name);
        const std::string path = std::string("loose-") + (std::strrchr(name, '/') ? std::strrchr(name, '/') + 1 : name);
        int loaded = 0;
        for (int round = 0; round < 150; ++round) {
            std::vector<unsigned char> bytes = original;
            // Most changes go to the first kilobytes, where the headers are.
            for (int k = 0; k < 3; ++k) {
                const size_t at = static_cast<size_t>(std::rand()) % (round % 2 ? bytes.size() : 2048);
                bytes[at] = static_cast<unsigned char>(std::rand());
            }
            if (!DataFileCheck::structureProblem(bytes).empty())
                continue;
            writeBytes(path, bytes);
            DATAFILE *data = DataFileCheck::load(path.c_str());
            if (data) {
                ++loaded;
                unload_datafile(data);
            }
        }
        EXPECT_GT(loaded, 0) << name;
    }
}

TEST_F(DataFileCheckTest, OnlyRegularFilesAreFiles)
{
    writeFile("plain", "x");
    EXPECT_TRUE(DataFileCheck::isRegularFile("plain"));
    ASSERT_EQ(symlink("plain", "link"), 0);
    EXPECT_TRUE(DataFileCheck::isRegularFile("link"));
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    EXPECT_FALSE(DataFileCheck::isRegularFile("fifo"));
    mkdir("folder", 0755);
    EXPECT_FALSE(DataFileCheck::isRegularFile("folder"));
    EXPECT_FALSE(DataFileCheck::isRegularFile("absent"));
    EXPECT_FALSE(DataFileCheck::isRegularFile("/dev/null"));
    EXPECT_NE(DataFileCheck::problem("fifo"), "");
}
