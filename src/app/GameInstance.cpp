#include "app/Game.h"

// The one Game and the back buffer every frame is drawn into.
Game game;
BITMAP *buffer = nullptr;
bool showFramerate = false;
