#pragma once

#include <string>
#include <vector>

// The fourteen sound effects of s.dat (object index = position), each designed for the event
// that the game's sound slots bind to it. Written as 16-bit mono WAV files.
namespace sounds
{

struct Effect {
    const char *file; // WAV file name
    const char *event;
};

const std::vector<Effect> &effects();
bool writeAll(const std::string &dir);

} // namespace sounds
