#include <allegro.h>

#include "BenchSupport.h"
#include "app/Display.h"

namespace
{

// The scaled present: a 640 x 480 x 32 frame into a 32-bit picture of the output size, as it goes
// to the screen (the final blit to the window is the X server's share and is not counted here).
// Goals: 4 units at 2 x, 8 units at 3 x.
void BM_PresentScaled(benchmark::State &state)
{
    benchHeadlessSetup();
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    BITMAP *frame = create_bitmap_ex(32, Display::FrameWidth, Display::FrameHeight);
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x)
            putpixel(frame, x, y, makecol32(x & 255, y & 255, (x ^ y) & 255));
    BITMAP *target = create_bitmap_ex(32, width, height);
    Display display;
    display.layout(width, height);
    for (auto _ : state) {
        display.presentTo(frame, target);
        benchmark::DoNotOptimize(target->line[height - 1][0]);
    }
    reportUnits(state);
    destroy_bitmap(target);
    destroy_bitmap(frame);
}
BENCHMARK(BM_PresentScaled)->Args({640, 480})->Args({1280, 960})->Args({1920, 1440})->Args({320, 240});

// The present to a 16-bit screen: scaled at 32 bits, then converted by Allegro's blit.
void BM_PresentConverted16(benchmark::State &state)
{
    benchHeadlessSetup();
    BITMAP *frame = create_bitmap_ex(32, Display::FrameWidth, Display::FrameHeight);
    clear_to_color(frame, makecol32(40, 90, 140));
    BITMAP *target = create_bitmap_ex(16, Display::FrameWidth, Display::FrameHeight);
    Display display;
    display.layout(Display::FrameWidth, Display::FrameHeight);
    for (auto _ : state) {
        display.presentTo(frame, target);
        benchmark::DoNotOptimize(target->line[0][0]);
    }
    reportUnits(state);
    display.close();
    destroy_bitmap(target);
    destroy_bitmap(frame);
}
BENCHMARK(BM_PresentConverted16);

} // namespace
