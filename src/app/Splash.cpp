/*
 * Shows two pictures in turn, each fading in over the back buffer, and then fades to black. Each
 * loop first works through the pending ticks, which advance the fade and redraw the scratch frame,
 * and then blends that frame onto the buffer and copies the buffer to the screen.
 */
#include <allegro.h>

#include "app/Controls.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "highscores/WebAddress.h"

namespace
{

// One picture fading in over what the back buffer already shows, for three seconds or until Esc.
void fadeInPicture(BITMAP *frame, BITMAP *picture, bool withAddress)
{
    set_trans_blender(0, 0, 0, 0);
    tickCount = 1;
    int alpha = 0;
    while (tickCount < secondsToTicks(3) && !key[KEY_ESC]) {
        while (pendingTicks.load() > 0) {
            ++tickCount;
            if (alpha < 255 && everyNthTick(5)) {
                alpha += 10;
                set_trans_blender(0, 0, 0, alpha);
            }
            stretch_sprite(frame, picture, 0, 0, buffer->w, buffer->h);
            if (withAddress)
                textprintf_centre_ex(frame, ::font, game.settings->width / 2, 10, makecol(0, 0, 0), -1, "%s",
                                     webAddress);
            pendingTicks.fetch_sub(1);
        }
        framesThisSecond.fetch_add(1);
        // The buffer keeps the previous blend, so even a low alpha builds up from frame to frame.
        draw_trans_sprite(buffer, frame, 0, 0);
        draw_sprite(screen, buffer, 0, 0);
    }
}

} // namespace

void Game::splash(bool show)
{
    if (!show)
        return;
    BITMAP *logo = loadBitmapChecked("./data/images/allegro.pcx");
    BITMAP *second = static_cast<BITMAP *>(miscData[3].dat);
    BITMAP *frame = createBitmapChecked(buffer->w, buffer->h);
    clear_to_color(frame, makecol(0, 0, 0));

    clear_bitmap(buffer);
    fadeInPicture(frame, logo, false);
    // An Esc still held from the first picture would otherwise end the second fade at once, since
    // its loop tests the same key.
    while (waitKeyRelease(KEY_ESC)) {
    }
    fadeInPicture(frame, second, true);

    // The fade to black always runs in full; Esc does nothing here.
    tickCount = 1;
    // Steps of 10 take alpha from 250 to 260 at the 26th, which ends the loop.
    int alpha = 0;
    while (alpha < 255) {
        clear_bitmap(second);
        while (pendingTicks.load() > 0) {
            ++tickCount;
            if (everyNthTick(5)) {
                alpha += 10;
                set_trans_blender(0, 0, 0, alpha);
            }
            stretch_sprite(frame, second, 0, 0, buffer->w, buffer->h);
            pendingTicks.fetch_sub(1);
        }
        draw_trans_sprite(buffer, frame, 0, 0);
        draw_sprite(screen, buffer, 0, 0);
    }
    while (waitKeyRelease(KEY_ESC)) {
    }
    // The second picture belongs to the loaded datafile, so only the two bitmaps made here are
    // destroyed.
    destroy_bitmap(logo);
    destroy_bitmap(frame);
}
