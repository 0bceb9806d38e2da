#include "level/Message.h"

#include <allegro.h>
#include <cstdlib>
#include <cstring>

#include "app/Clock.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"

Message::Message(const char *words, int life, int atX, int atY) : x(atX), y(atY), lifetime(life), startTick(tickCount)
{
    std::strncpy(text, words ? words : "", MaxText);
    text[MaxText] = '\0';
}

void Message::update()
{
    logWrite("MESSAGE update() called!\n", 2);
    // lastMoveTick starts at 0, so the first update after creation always rises.
    if (std::abs(tickCount - lastMoveTick) > 1) {
        lastMoveTick = tickCount;
        --y;
    }
    if (std::abs(tickCount - startTick) > lifetime)
        done = true;
    logWrite("MESSAGE update() DONE!\n", 3);
}

void Message::draw(BITMAP *target) const
{
    logDraw("MESSAGE draw() called!\n");
    if (!done) {
        usePalette(game.alertPalette);
        // textout, not textprintf: a percent sign in the word is shown as it is.
        textout_centre_ex(target, game.messageFont, text, x, y, -1, -1);
    }
    logDraw("MESSAGE draw() DONE!\n");
}
