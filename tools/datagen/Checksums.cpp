/*
 * Writes one checksum line per datafile, in the order given. The whole list is built first, so a
 * file that cannot be read or fails the structure check returns false before the old list is
 * truncated.
 */
#include "Checksums.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/DataFileCheck.h"
#include "app/DataFiles.h"

namespace checksums
{

bool writeList(const std::string &dataDir, const std::vector<std::string> &datafiles)
{
    std::string list;
    for (const std::string &name : datafiles) {
        std::ifstream in(dataDir + "/" + name, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "datagen: cannot read %s for its checksum\n", name.c_str());
            return false;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string problem = DataFileCheck::structureProblem(bytes);
        if (!problem.empty()) {
            std::fprintf(stderr, "datagen: the game would refuse %s: %s\n", name.c_str(), problem.c_str());
            return false;
        }
        list += DataFileCheck::checksumLine(name, bytes);
    }
    const std::string path = dataDir + "/" + dataFiles::ChecksumList;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << list;
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace checksums
