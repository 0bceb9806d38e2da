// The water skips the copies and blends that would leave rows as they are: frame after frame, and
// across every change of its inputs, it must draw exactly what the plain path draws from scratch.

#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessTest.h"
#include "PixelPaths.h"
#include "app/Clock.h"
#include "app/Resources.h"
#include "water/Water.h"

namespace
{

int differingPixels(BITMAP *a, BITMAP *b)
{
    int wrong = 0;
    for (int y = 0; y < a->h; ++y)
        wrong += std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * sizeof(uint32_t)) != 0;
    return wrong;
}

enum class Step {
    Draw,         // a frame, checked against the plain path
    Settle,       // twenty frames of unchanged water, so that every trail row settles
    Calm,         // flat water everywhere
    Bend,         // a patch of slopes across a few groups of columns and rows
    Ripple,       // a drop, then one step of the waves
    Stamp,        // a picture sunk into the water: the still picture changes
    MovingStamp,  // a widget stamped a little further each time, as the options fly in
    EdgeStamp,    // pictures sunk across the water's edges
    ClearLayer,   // the title's page switch
    Resize,       // the water made again at another size
    Reset,        // the water made again at the same size
    Shrink,       // the simulated area shrinks, as on a slow machine
    TrailChange,  // another trail strength
    RefractAlone, // a refraction without a frame, as a test or a tool may run it
};

struct RowsCase {
    const char *name;
    int width, height;
    int targetW, targetH; // the same size: blended and copied band by band; else stretched
    std::vector<Step> steps;
};

using S = Step;
const RowsCase RowsCases[] = {
    {"first frame", 400, 400, 400, 400, {S::Draw}},
    {"a group that calms", 400, 400, 400, 400, {S::Bend, S::Draw, S::Draw, S::Calm, S::Draw, S::Settle, S::Draw}},
    {"a group that starts to bend",
     400,
     400,
     400,
     400,
     {S::Calm, S::Settle, S::Bend, S::Draw, S::Calm, S::Draw, S::Draw}},
    {"a group that starts to bend, stretched",
     400,
     400,
     540,
     350,
     {S::Calm, S::Settle, S::Bend, S::Draw, S::Calm, S::Draw, S::Draw}},
    {"the still picture changes where rows bend",
     400,
     400,
     400,
     400,
     {S::Calm, S::Settle, S::Bend, S::Stamp, S::Draw, S::Calm, S::Draw, S::Settle}},
    {"a resize", 400, 400, 400, 400, {S::Calm, S::Settle, S::Resize, S::Draw, S::Bend, S::Draw, S::Calm, S::Settle}},
    {"a water reset", 129, 97, 129, 97, {S::Bend, S::Settle, S::Reset, S::Draw, S::Calm, S::Draw, S::Settle}},
    {"the title water cleared at a page switch",
     400,
     400,
     540,
     350,
     {S::Stamp, S::Calm, S::Settle, S::ClearLayer, S::Draw, S::Settle}},
    {"the options flying in",
     400,
     400,
     540,
     350,
     {S::Calm, S::Settle, S::MovingStamp, S::Ripple, S::Draw, S::MovingStamp, S::Ripple, S::Draw, S::MovingStamp,
      S::Draw, S::MovingStamp, S::Ripple, S::Draw, S::Settle}},
    {"stamps over the still picture, across its edges and again unchanged",
     400,
     400,
     540,
     350,
     {S::Calm, S::Settle, S::Stamp, S::Draw, S::Bend, S::EdgeStamp, S::Draw, S::Stamp, S::Draw, S::EdgeStamp, S::Ripple,
      S::Draw, S::Settle}},
    {"ripples stepped frame after frame",
     251,
     203,
     251,
     203,
     {S::Ripple, S::Draw, S::Ripple, S::Draw, S::Ripple, S::Draw, S::Settle, S::Ripple, S::Draw}},
    {"the simulated area shrinks",
     400,
     400,
     400,
     400,
     {S::Calm, S::Settle, S::Bend, S::Draw, S::Shrink, S::Draw, S::Calm, S::Draw, S::Settle}},
    {"another trail strength", 400, 400, 400, 400, {S::Bend, S::Draw, S::Calm, S::Settle, S::TrailChange, S::Settle}},
    {"a refraction without a frame",
     400,
     400,
     400,
     400,
     {S::Calm, S::Settle, S::Bend, S::RefractAlone, S::Calm, S::Draw, S::Draw, S::Settle}},
};

// The same water twice: one drawn on the path under test, one on the plain path, which keeps no
// record of unchanged rows and composes its whole still picture again after every stamp.
class UnchangedRows : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        sprite = create_bitmap(37, 23);
        for (int y = 0; y < sprite->h; ++y)
            for (int x = 0; x < sprite->w; ++x)
                putpixel(sprite, x, y, makecol(200 - 5 * x, 40 + 7 * y, 90));
    }
    void TearDown() override
    {
        destroy_bitmap(sprite);
        for (BITMAP *target : targets)
            if (target)
                destroy_bitmap(target);
        HeadlessTest::TearDown();
    }

    void start(const RowsCase &c)
    {
        for (int k = 0; k < 2; ++k) {
            waters[k] = std::make_unique<Water>("./data/images/border.pcx", "./data/images/vortec.pcx");
            waters[k]->create(c.width, c.height, 4, 1, 85);
            // The title's translucent surface over the still picture.
            waters[k]->setSurfaceAlpha(70);
            targets[k] = create_bitmap(c.targetW, c.targetH);
            clear_to_color(targets[k], 0);
        }
    }

    void forBoth(const std::function<void(Water &)> &change)
    {
        change(*waters[0]);
        change(*waters[1]);
    }

    // The water under test composes only the stamped rectangle of its kept still picture; the
    // reference composes the whole still picture afresh at its next frame.
    void recomposeReference() { waters[1]->stillCurrent = false; }

    // Returns what differs, or an empty text.
    std::string drawAndCompare(PixelPath path)
    {
        for (int k = 0; k < 2; ++k) {
            setPixelPath(k == 0 ? path : PixelPath::Plain);
            waters[k]->draw(targets[k]);
        }
        setPixelPath(path);
        std::string wrong;
        if (differingPixels(waters[0]->workBitmap, waters[1]->workBitmap))
            wrong += " work picture";
        if (differingPixels(waters[0]->outputBitmap, waters[1]->outputBitmap))
            wrong += " trail";
        if (differingPixels(targets[0], targets[1]))
            wrong += " target";
        return wrong;
    }

    void run(const RowsCase &c, PixelPath path)
    {
        start(c);
        int widgetX = 300;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            switch (c.steps[i]) {
            case S::Draw:
                ASSERT_EQ(drawAndCompare(path), "") << where;
                break;
            case S::Settle:
                for (int frame = 0; frame < 20; ++frame)
                    ASSERT_EQ(drawAndCompare(path), "") << where << ", frame " << frame;
                break;
            case S::Calm:
                forBoth([](Water &w) {
                    std::memset(w.grid(0), 0, sizeof(int16_t) * Water::GridSize * Water::GridSize);
                    std::memset(w.grid(1), 0, sizeof(int16_t) * Water::GridSize * Water::GridSize);
                });
                break;
            case S::Bend:
                // Off the groups' edges on purpose: columns 13..60, rows 30..70 and the last rows.
                forBoth([](Water &w) {
                    int16_t *heights = w.newestGrid();
                    for (int x = 13; x < 61 && x < w.width; ++x) {
                        for (int y = 30; y < 71 && y < w.height; ++y)
                            heights[Water::cell(x, y)] = static_cast<int16_t>((x * 37 + y * 11) % 200 - 100);
                        for (int y = w.height - 3; y < w.height; ++y)
                            heights[Water::cell(x, y)] = static_cast<int16_t>((x * 53 + y) % 300 - 150);
                    }
                });
                break;
            case S::Ripple:
                forBoth([](Water &w) { w.disturb(w.width / 2, w.height / 3, 4000); });
                ++tickCount;
                forBoth([](Water &w) { w.update(); });
                break;
            case S::Stamp:
                forBoth([this](Water &w) { w.stamp(sprite, 20, 25, 60, 40); });
                recomposeReference();
                break;
            case S::MovingStamp:
                widgetX -= 23;
                forBoth([this, widgetX](Water &w) { w.stamp(sprite, widgetX, 140, 90, 30); });
                recomposeReference();
                break;
            case S::EdgeStamp:
                forBoth([this](Water &w) {
                    w.stamp(sprite, -15, w.height - 30, 60, 50);
                    w.stamp(sprite, w.width - 40, 10, 60, 50);
                });
                recomposeReference();
                break;
            case S::ClearLayer:
                forBoth([](Water &w) { w.clearLayer(); });
                break;
            case S::Resize:
            case S::Reset: {
                const bool resize = c.steps[i] == S::Resize;
                forBoth([resize](Water &w) { w.create(resize ? 200 : w.width, resize ? 150 : w.height, 4, 1, 85); });
                if (resize)
                    for (int k = 0; k < 2; ++k) {
                        destroy_bitmap(targets[k]);
                        targets[k] = create_bitmap(200, 150);
                        clear_to_color(targets[k], 0);
                    }
                break;
            }
            case S::Shrink:
                forBoth([](Water &w) {
                    w.clipWidth = w.width - 37;
                    w.clipHeight = w.height - 21;
                });
                break;
            case S::TrailChange:
                forBoth([](Water &w) { w.trailAlpha = 140; });
                break;
            case S::RefractAlone:
                setPixelPath(path);
                waters[0]->refract();
                waters[1]->refractPlain();
                break;
            }
        }
    }

    std::unique_ptr<Water> waters[2];
    BITMAP *targets[2] = {nullptr, nullptr};
    BITMAP *sprite = nullptr;
};

using UnchangedRowsTest = OnEveryPixelPath<UnchangedRows>;

TEST_P(UnchangedRowsTest, EveryFrameEqualsThePlainPath)
{
    for (const RowsCase &c : RowsCases) {
        SCOPED_TRACE(c.name);
        run(c, GetParam());
        if (HasFatalFailure())
            return;
        for (int k = 0; k < 2; ++k) {
            destroy_bitmap(targets[k]);
            targets[k] = nullptr;
        }
    }
}

INSTANTIATE_ON_EVERY_PIXEL_PATH(UnchangedRowsTest);

} // namespace
