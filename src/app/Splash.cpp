#include "app/Splash.h"

#include <allegro.h>

#include "app/DataFiles.h"
#include "app/FramePacer.h"
#include "app/Game.h"
#include "app/Input.h"
#include "app/Resources.h"
#include "app/StopSignals.h"
#include "highscores/WebAddress.h"

Splash::Splash(BITMAP *logoPicture, BITMAP *secondPicture, BITMAP *framePicture)
    : logo(logoPicture), second(secondPicture), frame(framePicture)
{
    start(Phase::Logo);
}

void Splash::start(Phase next)
{
    current = next;
    if (next == Phase::Logo || next == Phase::Address || next == Phase::FadeOut) {
        tickCount = 1;
        fade = 0;
        // Every fade starts from nothing. The fade to black too: left at the 260 the second picture
        // ended on, the blend of its black frame overflows and the screen flashes white.
        set_trans_blender(0, 0, 0, 0);
    }
}

bool Splash::showing() const
{
    return current == Phase::Logo || current == Phase::Address || current == Phase::FadeOut;
}

void Splash::pass(bool escHeld)
{
    for (;;) {
        switch (current) {
        case Phase::Logo:
        case Phase::Address:
            if (tickCount < secondsToTicks(3) && !escHeld)
                return;
            start(current == Phase::Logo ? Phase::LogoEscHeld : Phase::FadeOut);
            break;
        case Phase::LogoEscHeld:
        case Phase::FadeOutEscHeld:
            if (escHeld)
                return;
            // The Esc that skipped a picture must not reach the menu as a typed key.
            clear_keybuf();
            start(current == Phase::LogoEscHeld ? Phase::Address : Phase::Done);
            break;
        case Phase::FadeOut:
            if (fade < 255) {
                clear_bitmap(second);
                return;
            }
            start(Phase::FadeOutEscHeld);
            break;
        case Phase::Done:
            return;
        }
    }
}

void Splash::tick()
{
    if (!showing())
        return;
    ++tickCount;
    // The fade-out has no upper test: its last step sets 260.
    if ((current == Phase::FadeOut || fade < 255) && everyNthTick(5)) {
        fade += 10;
        set_trans_blender(0, 0, 0, fade);
    }
    BITMAP *picture = current == Phase::Logo ? logo : second;
    stretch_sprite(frame, picture, 0, 0, frame->w, frame->h);
    if (current == Phase::Address)
        textprintf_centre_ex(frame, ::font, Display::FrameWidth / 2, 10, makecol(0, 0, 0), -1, "%s", webAddress);
}

void Splash::blend(BITMAP *buffer) const
{
    draw_trans_sprite(buffer, frame, 0, 0);
}

void Game::splash(bool show)
{
    if (!show)
        return;
    BITMAP *logo = loadBitmapChecked(dataFiles::dataPath(dataFiles::SplashCardImage).c_str());
    BITMAP *second = static_cast<BITMAP *>(miscData[3].dat);
    BITMAP *frame = createBitmapChecked(buffer->w, buffer->h);
    clear_to_color(frame, makecol(0, 0, 0));
    clear_bitmap(buffer);

    Splash sequence(logo, second, frame);
    // Each frame blends the picture in a little further: a fade lasts as long as it was made to only
    // when frames are paced. Every picture starts its own schedule.
    FramePacer pacer(settings->max_fps);
    Splash::Phase paced = sequence.phase();
    while (!StopSignals::requested()) {
        sequence.pass(Input::keyHeldNow(KEY_ESC));
        if (sequence.done())
            break;
        if (!sequence.showing()) {
            // Esc still held between pictures: the ticks wait with the picture.
            rest(1);
            continue;
        }
        if (sequence.phase() != paced) {
            pacer = FramePacer(settings->max_fps);
            paced = sequence.phase();
        }
        while (pendingTicks.load() > 0) {
            sequence.tick();
            pendingTicks.fetch_sub(1);
        }
        if (pacer.sleepUntilDue())
            continue;
        if (sequence.countsFrames())
            framesThisSecond.fetch_add(1);
        sequence.blend(buffer);
        display.present(buffer);
        pacer.frameDrawn(FramePacer::nowMicros());
    }
    destroy_bitmap(logo);
    destroy_bitmap(frame);
}
