#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What every fuzz target of the game needs: Allegro without a display at 32 bits, the settings a
// default config.ini gives, and a private working directory whose data/ links to the generated
// game data, so that each input can be written to the file the game reads.
namespace fuzzing
{

// Safe to call on every input; the work is done once.
void setUpGame();
// Loads the datafiles and fonts into the global game (widgets and tables draw with them).
void loadGameData();
void writeFile(const char *name, const uint8_t *data, size_t size);
const std::string &workingDirectory();

} // namespace fuzzing
