#include <allegro.h>

#include "BenchSupport.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "ui/GUI.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

// The title as the game builds it, on the generated data.
Title *makeTitle()
{
    benchHeadlessSetup();
    settings->self_optimize = 0;
    if (!game.miscData)
        game.miscData = load_datafile("./data/images/m.dat");
    if (!game.fontData)
        game.loadDatafiles();
    game.dj.init(160, 200, 128, 1000);
    tickCount = 0;
    game.title = std::make_unique<Title>();
    Title *title = game.title.get();
    title->build();
    return title;
}

void step(Title *title, int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        ++tickCount;
        title->update();
    }
}

void releaseTitle(Title *title)
{
    if (title == game.title.get())
        game.title.reset();
}

// One title frame with the main menu flown in and every entry raised (the pointer rests over each
// entry in turn while they arrive, as a player's would).
void BM_TitleFrameMainMenu(benchmark::State &state)
{
    Title *title = makeTitle();
    step(title, 230);
    for (int slot = 0; slot < 6; ++slot) {
        Option *entry = title->widgets[slot].get();
        entry->zooming = false;
        entry->shown = true;
        entry->fading = false;
        entry->alpha = 255;
    }
    game.input.x = 250;
    game.input.y = 145;
    for (auto _ : state) {
        title->draw(buffer);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    releaseTitle(title);
}
BENCHMARK(BM_TitleFrameMainMenu)->Unit(benchmark::kMicrosecond);

// One frame of the options screen while its sixteen widgets fly in (the clock is held where the
// first ones are mid-way and translucent).
void BM_TitleFrameOptionsFlyIn(benchmark::State &state)
{
    Title *title = makeTitle();
    game.input.x = game.input.y = -100;
    title->goToPage(2);
    step(title, 100);
    for (auto _ : state) {
        title->draw(buffer);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    releaseTitle(title);
}
BENCHMARK(BM_TitleFrameOptionsFlyIn)->Unit(benchmark::kMicrosecond);

// The HUD as the game lays it out, composed onto the back buffer.
void BM_HudDraw(benchmark::State &state)
{
    benchHeadlessSetup();
    if (!game.fontData)
        game.loadDatafiles();
    GUI hud;
    hud.create("./data/images/back2.pcx", 640, 480);
    hud.addPicturePanel(0, "Board Container", "./data/images/border.pcx", 10, 10, 400, 400);
    hud.addSubPanel(1, 0, "Board", 15, 15, 365, 365);
    hud.addPanel(2, "Flonket Progress", 10, 420, 400, 50);
    hud.addPanel(3, "Score", 420, 10, 210, 45);
    hud.addPanel(4, "Level", 420, 60, 210, 55);
    hud.addPanel(13, "Multiplier", 420, 250, 210, 45);
    hud.setShowName(13, 1);
    hud.setColour(40, 90, 140);
    hud.drawPanel(13);
    for (auto _ : state) {
        ++tickCount;
        hud.update();
        hud.draw(buffer);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_HudDraw)->Unit(benchmark::kMicrosecond);

} // namespace
