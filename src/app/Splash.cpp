#include <allegro.h>

#include "app/Controls.h"
#include "app/DataFiles.h"
#include "app/FramePacer.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "app/StopSignals.h"
#include "highscores/WebAddress.h"

namespace
{

// One picture fading in over what the back buffer already shows, for three seconds or until Esc.
void fadeInPicture(BITMAP *frame, BITMAP *picture, bool withAddress)
{
    set_trans_blender(0, 0, 0, 0);
    tickCount = 1;
    int alpha = 0;
    // Each frame blends the picture in a little further: the fade lasts as long as it was made to
    // only when frames are paced.
    FramePacer pacer(game.settings->max_fps);
    while (tickCount < secondsToTicks(3) && !key[KEY_ESC] && !StopSignals::requested()) {
        while (pendingTicks.load() > 0) {
            ++tickCount;
            if (alpha < 255 && everyNthTick(5)) {
                alpha += 10;
                set_trans_blender(0, 0, 0, alpha);
            }
            stretch_sprite(frame, picture, 0, 0, buffer->w, buffer->h);
            if (withAddress)
                textprintf_centre_ex(frame, ::font, Display::FrameWidth / 2, 10, makecol(0, 0, 0), -1, "%s",
                                     webAddress);
            pendingTicks.fetch_sub(1);
        }
        if (pacer.sleepUntilDue())
            continue;
        framesThisSecond.fetch_add(1);
        draw_trans_sprite(buffer, frame, 0, 0);
        game.display.present(buffer);
        pacer.frameDrawn(FramePacer::nowMicros());
    }
}

} // namespace

void Game::splash(bool show)
{
    if (!show)
        return;
    BITMAP *logo = loadBitmapChecked(dataFiles::dataPath(dataFiles::SplashCardImage).c_str());
    BITMAP *second = static_cast<BITMAP *>(miscData[3].dat);
    BITMAP *frame = createBitmapChecked(buffer->w, buffer->h);
    clear_to_color(frame, makecol(0, 0, 0));

    clear_bitmap(buffer);
    fadeInPicture(frame, logo, false);
    while (waitKeyRelease(KEY_ESC)) {
    }
    fadeInPicture(frame, second, true);

    // The fade to black always runs in full; Esc does nothing here, a stop signal ends it.
    tickCount = 1;
    int alpha = 0;
    FramePacer pacer(settings->max_fps);
    while (alpha < 255 && !StopSignals::requested()) {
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
        if (pacer.sleepUntilDue())
            continue;
        draw_trans_sprite(buffer, frame, 0, 0);
        game.display.present(buffer);
        pacer.frameDrawn(FramePacer::nowMicros());
    }
    while (waitKeyRelease(KEY_ESC)) {
    }
    destroy_bitmap(logo);
    destroy_bitmap(frame);
}
