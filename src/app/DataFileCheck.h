#pragma once

#include <allegro.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Allegro's datafile loader trusts every count and size it reads: a file cut short or with a few
// bytes changed crashes it or makes it allocate gigabytes. Before a datafile reaches the loader its
// bytes are compared with the checksum list the data was generated with and walked object by object:
// the magic, every count and size within the file, nested files, and the headers of the bitmaps,
// samples and fonts against the room their pixels need.
class DataFileCheck
{
  public:
    // Beside the datafiles: one line "name size crc32" per datafile, the name relative to data/.
    static const char *const ChecksumList;
    // Far above any datafile of the game; a bigger file is not read into memory at all.
    static const size_t MaxDatafileBytes = 64u << 20;

    // True only for a regular file (links followed): a FIFO, a device or a folder in the place of a
    // file the game reads would block or mislead it, so they count as missing.
    static bool isRegularFile(const char *path);

    // load_datafile for a file that passes both checks; null (as for a missing file) otherwise,
    // with the reason in the log.
    static DATAFILE *load(const char *path);

    // Why the datafile at path may not be loaded; empty when it may.
    static std::string problem(const char *path);
    // Why these bytes are no sound datafile; empty when they are one.
    static std::string structureProblem(const std::vector<unsigned char> &bytes);

    static uint32_t crc32(const unsigned char *data, size_t size);
    // The checksum list's line for a datafile of these bytes.
    static std::string checksumLine(const std::string &name, const std::vector<unsigned char> &bytes);
};
