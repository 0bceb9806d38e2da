// config.ini is the player's to edit: any bytes load into settings within their limits, the options
// screen's save keeps a file that loads again, and the game draws a title frame and a play frame with
// what was loaded (a value that loads but cannot be drawn is found too).
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

void checkLimits(const Settings &s)
{
    const bool inRange =
        s.sfx >= 0 && s.sfx <= 255 && s.music >= 0 && s.music <= 255 && s.pan >= 0 && s.pan <= 255 && s.mspeed >= 0 &&
        s.mspeed <= 2000 && s.clock_speed >= 5 && s.clock_speed <= 1000 && s.r >= 0 && s.r <= 255 && s.g >= 0 &&
        s.g <= 255 && s.b >= 0 && s.b <= 255 && s.segments >= 5 && s.segments <= Settings::MaxSegments &&
        s.shade >= -Settings::MaxShade && s.shade <= Settings::MaxShade &&
        (s.still_background == 0 || s.still_background == 1) && (s.mouse_icon == 0 || s.mouse_icon == 1) &&
        s.mouse_speed >= 0.1f && s.mouse_speed <= 5.0f && s.wwidth >= 0 && s.wwidth <= 400 && s.wheight >= 0 &&
        s.wheight <= 400 && (s.allow_online == 0 || s.allow_online == 1) &&
        (s.self_optimize == 0 || s.self_optimize == 1) && s.self_optimize_limit >= 0 && s.self_optimize_limit <= 1000 &&
        s.debug_level >= 0 && s.debug_level <= 5 && (s.card == 1 || s.card == 2);
    const bool texts = std::strlen(s.level) < sizeof(s.level) && s.wunder_water && s.wwater_surface &&
                       std::strlen(s.wunder_water) <= Settings::MaxImageName &&
                       std::strlen(s.wwater_surface) <= Settings::MaxImageName && s.online_url && s.score_key;
    if (!inRange || !texts)
        std::abort();
}

// The global game, set up once, draws with the global settings loaded from the input.
void drawWithLoadedSettings()
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        fuzzing::setUpGame();
        game.miscData = load_datafile("./data/images/m.dat");
        if (!game.miscData)
            std::abort();
        game.init();
        game.dj.stop();
    }
    settings->load();
    // The title's water is made at start-up from the water settings; the board's at every level.
    game.title->water->create(settings->wwidth, settings->wheight, 6, 3, 85);
    game.resetState(GameState::TitleMenu);
    game.title->restart();
    ++tickCount;
    game.update();
    game.draw();
    game.resetState(GameState::Playing);
    game.newGame();
    game.nextLevel();
    ++tickCount;
    game.update();
    game.draw();
    game.resetState(GameState::TitleMenu);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::setUpGame();
    fuzzing::writeFile("config.ini", data, size);
    Settings loaded;
    loaded.load();
    checkLimits(loaded);
    loaded.save();
    Settings reloaded;
    reloaded.load();
    checkLimits(reloaded);
    drawWithLoadedSettings();
    return 0;
}
