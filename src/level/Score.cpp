#include "level/Score.h"

#include <allegro.h>

#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"

Score::~Score()
{
    if (picture)
        destroy_bitmap(picture);
}

void Score::init(int w, int h)
{
    width = w;
    picture = createBitmapChecked(w, h);
}

void Score::add(int points)
{
    // Compared before adding, so a huge amount cannot overflow past the cap.
    score = points >= Cap - score ? Cap : score + points;
}

void Score::subtract(int points)
{
    score = points >= score ? 0 : score - points;
}

void Score::reset()
{
    score = 0;
}

void Score::draw()
{
    logDraw("SCORE draw() called!\n");
    // Mask colour everywhere, so the panel shows only the digits.
    clear_to_color(picture, makecol(255, 0, 255));
    usePalette(game.fontPalette);
    textprintf_right_ex(picture, game.font, width - 10, 10, -1, -1, "%d", score);
    logDraw("SCORE draw() DONE!\n");
}
