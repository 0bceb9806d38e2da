#pragma once

struct BITMAP;

// One spark of a burst: it flies from where it was made, falls under a constant pull, spins and
// fades out over its life. It only draws; it has no effect on the game.
class Particle
{
  public:
    Particle() = default;
    ~Particle();
    Particle(const Particle &) = delete;
    Particle &operator=(const Particle &) = delete;

    // Copies the frame (number frameIndex of its emitter's strip) into the particle's own picture
    // and starts it; both bitmaps are made here, so drawing and stepping allocate nothing.
    void setup(BITMAP *frame, float x, float y, float vx, float vy, float fall, int life, int interval, float opacity,
               int frameIndex = 0);
    void update();
    // Turns its own picture and blends it: the plain way, and the reference for the shared one.
    void draw(BITMAP *target);
    // The two halves of draw: step the spin and give the fixed-point angle to turn the picture by,
    // then blend a picture turned by it (the particle's own or one shared with others).
    int nextAngle();
    void drawTurned(BITMAP *target, BITMAP *turned) const;
    // Its own picture turned by the fixed-point angle, for a picture no shared cache holds.
    BITMAP *turnOwnPicture(int turn);

    // The level the particle is blended with now: its remaining life scaled by its opacity.
    int fadeLevel() const;

    bool isAlive() const { return alive != 0; }
    int frame() const { return frameIndex; }
    BITMAP *picture() const { return image; }
    float positionX() const { return x; }
    float positionY() const { return y; }
    float speedX() const { return vx; }
    float speedY() const { return vy; }
    int lifeLeft() const { return life; }
    int lifeSpan() const { return maxLife; }
    int stepInterval() const { return interval; }
    // The spin in degrees, 0..360.
    int spin() const { return angle; }
    BITMAP *turnPicture() const { return turnImage; }

    // Fixtures only: a particle part way through its life or its spin.
    void setLifeForTest(int left) { life = left; }
    void setSpinForTest(int degrees) { angle = degrees; }

  private:
    unsigned char alive = 0;
    float x = 0.0f;
    float vx = 0.0f;
    float y = 0.0f;
    float vy = 0.0f;
    float fall = 0.0f;
    int angle = 0;
    // Which frame of its emitter's strip the picture was copied from.
    int frameIndex = 0;
    int life = 0;
    int maxLife = 0;
    int tick = 0;
    int interval = 0;
    float opacity = 0.0f;
    BITMAP *image = nullptr;
    BITMAP *turnImage = nullptr;
};
