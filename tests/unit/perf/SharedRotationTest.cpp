// Particles drawn from the emitter's shared turned pictures against every particle turning its own
// picture with rotate_sprite, on the same bursts.

#include <allegro.h>
#include <cstdlib>
#include <cstring>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Resources.h"
#include "effects/ParticleEmitter.h"

namespace
{

int differingRows(BITMAP *a, BITMAP *b)
{
    int wrong = 0;
    for (int y = 0; y < a->h; ++y)
        wrong += std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * 4) != 0;
    return wrong;
}

class SharedRotationTest : public HeadlessTest
{
  protected:
    void TearDown() override
    {
        tickCount = 0;
        HeadlessTest::TearDown();
    }
};

// Each game emitter, with bursts started a frame apart so that more angles are in use at once than
// a picture has slots, particles over every edge of a clipped target, dying ones, and the spin
// running past a full turn.
TEST_F(SharedRotationTest, SharedPicturesEqualEachParticleTurnedAlone)
{
    const struct {
        const char *path;
        int frames, width, height, interval;
    } strips[] = {
        {"./data/images/fluff.bmp", 0, 8, 8, 2},
        {"./data/images/zip.bmp", 0, 8, 8, 0},
        {"./data/images/stars.pcx", 4, 16, 16, 0},
        {"./data/images/fire.bmp", 4, 16, 16, 0},
    };
    BITMAP *shared = createBitmapChecked(320, 240);
    BITMAP *alone = createBitmapChecked(320, 240);
    for (const auto &strip : strips) {
        SCOPED_TRACE(strip.path);
        ParticleEmitter sharing, turning;
        ParticleEmitter *both[2] = {&sharing, &turning};
        for (ParticleEmitter *emitter : both)
            emitter->load(strip.path, strip.frames, strip.width, strip.height, strip.interval);
        clear_to_color(shared, makecol(30, 70, 110));
        clear_to_color(alone, makecol(30, 70, 110));
        // A clipping rectangle inside the target, and bursts reaching past it and past the target.
        set_clip_rect(shared, 12, 9, 300, 230);
        set_clip_rect(alone, 12, 9, 300, 230);
        tickCount = 0;
        int wrongFrames = 0;
        for (int frame = 0; frame < 220; ++frame) {
            ++tickCount;
            if (frame < 12 || frame % 37 == 0) {
                const int seed = 100 + frame;
                for (ParticleEmitter *emitter : both) {
                    std::srand(static_cast<unsigned>(seed));
                    emitter->burst(30, (frame * 53) % 320, (frame * 31) % 240, 160, 120, 1.0f, 0.2f, 2.0f, 0.02f,
                                   40 + frame % 60, 0.4f + 0.05f * static_cast<float>(frame % 12));
                }
            }
            for (ParticleEmitter *emitter : both)
                emitter->update();
            sharing.draw(shared);
            turning.drawPlain(alone);
            wrongFrames += differingRows(shared, alone) != 0;
        }
        EXPECT_EQ(wrongFrames, 0);
    }
    destroy_bitmap(shared);
    destroy_bitmap(alone);
}

} // namespace
