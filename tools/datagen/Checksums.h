#pragma once

#include <string>
#include <vector>

namespace checksums
{

// Checks each datafile (named relative to the data directory) the way the game will before it
// loads it, and writes the checksum list the game compares them with. False when a datafile would
// be refused or the list cannot be written.
bool writeList(const std::string &dataDir, const std::vector<std::string> &datafiles);

} // namespace checksums
