#pragma once

struct BITMAP;

// The opening sequence, one logic tick at a time: the library's card fades in, then the second
// picture with the web address fades in over it, then everything fades to black. Each picture
// stays three seconds or until Esc; a held Esc is waited out before the next picture, and the
// fade to black ignores it. Game::splash drives it on the clock; a test drives it tick by tick.
class Splash
{
  public:
    enum class Phase {
        Logo,
        LogoEscHeld, // the logo was skipped: the second picture waits for Esc to be let go
        Address,
        FadeOut,
        FadeOutEscHeld, // the sequence ends once Esc is up
        Done,
    };

    // The pictures stay the caller's; frame is where each tick stretches the picture up now.
    Splash(BITMAP *logo, BITMAP *second, BITMAP *frame);

    // Once each time round the loop, before its ticks: ends a picture after three seconds or when
    // Esc is held, ends a wait once Esc is up, and blackens the second picture during the fade-out.
    void pass(bool escHeld);
    // One logic tick of the picture up now: the fade a step further every fifth tick, the picture
    // stretched into the frame. Nothing while a wait for Esc is on.
    void tick();
    // The frame blended over the back buffer at the fade's level.
    void blend(BITMAP *buffer) const;

    Phase phase() const { return current; }
    bool done() const { return current == Phase::Done; }
    // Ticks run and frames are drawn only while a picture is up, not while Esc is waited out.
    bool showing() const;
    // The fade-out's frames are not counted in the frame rate.
    bool countsFrames() const { return current == Phase::Logo || current == Phase::Address; }
    int alpha() const { return fade; }

  private:
    void start(Phase next);

    BITMAP *logo;
    BITMAP *second;
    BITMAP *frame;
    Phase current = Phase::Logo;
    int fade = 0;
};
