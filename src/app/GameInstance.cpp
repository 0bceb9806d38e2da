#include "app/Game.h"

// The one Game and the back buffer live apart from the loop's code, so that tests of a single
// subsystem link only what they use.
Game game;
BITMAP *buffer = nullptr;
bool showFramerate = false;

Game::Game() = default;
