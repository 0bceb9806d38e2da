#pragma once

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

struct BITMAP;

// A test with Allegro up but no display: 32-bit colour, memory bitmaps, datafiles and colour fonts
// all work. Each test runs in a fresh temporary working directory that holds a default config.ini
// and a data/ folder whose entries link to the generated game data (so data/hsc is the test's own).
class HeadlessTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads m.dat, s.dat, bp.dat and fonts.dat into the global game, as start-up and Game::init do.
    static void loadGameData();
    // Loads the game data and binds the global game's effect slots as start-up does, so that what
    // the game plays reaches its play record.
    static void bindGameSounds();
    // Writes text to a file in the working directory.
    static void writeFile(const std::string &name, const std::string &text);
    static std::string readFile(const std::string &name);

    std::string workDir;
    std::string previousDir;
};

// Thrown where the game would end after a fatal error (a missing file, no memory for a bitmap):
// the player's game exits with status 0, which must not count as a passed test.
class FatalExitInTest : public std::runtime_error
{
  public:
    FatalExitInTest() : std::runtime_error("the game reached a fatal error and would have ended here") {}
};

// Installs Allegro once for the whole test process (SYSTEM_NONE, 32 bits) with default settings
// laid out for 640 x 480 at detail HIGH, and a back buffer of that size, and makes a fatal error
// throw FatalExitInTest.
void ensureHeadlessAllegro();

// Path of the generated game directory (build/game).
std::string gameDir();
