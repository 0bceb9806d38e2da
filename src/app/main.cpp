/*
 * Starts the subsystems, runs the game, then closes the log last.
 */
#include <allegro.h>

#include "app/Game.h"
#include "app/Log.h"
#include "app/Startup.h"

int main()
{
    startUp();
    game.splash(true);
    game.run();
    logWrite("Program shutting down!\n", 0);
    logClose();
    return 0;
}
END_OF_MAIN()
