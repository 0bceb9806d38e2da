// config.ini is the player's to edit: any bytes load into settings within their limits, and the
// options screen's save keeps a file that loads again.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "app/Settings.h"

namespace
{

// A value outside its limits ends the process with abort, which the fuzzer reports as a crash
// together with the input that caused it.
void checkLimits(const Settings &s)
{
    // segments is bounded only from below, wwidth and wheight only from above. A NaN in
    // mouse_speed makes both comparisons false, so it fails the check too.
    const bool inRange = s.sfx >= 0 && s.sfx <= 255 && s.music >= 0 && s.music <= 255 && s.pan >= 0 && s.pan <= 255 &&
                         s.mspeed >= 0 && s.mspeed <= 2000 && s.clock_speed >= 5 && s.clock_speed <= 1000 && s.r >= 0 &&
                         s.r <= 255 && s.g >= 0 && s.g <= 255 && s.b >= 0 && s.b <= 255 && s.segments >= 5 &&
                         (s.still_background == 0 || s.still_background == 1) &&
                         (s.mouse_icon == 0 || s.mouse_icon == 1) && s.mouse_speed >= 0.1f && s.mouse_speed <= 5.0f &&
                         s.wwidth <= 400 && s.wheight <= 400 && (s.allow_online == 0 || s.allow_online == 1) &&
                         (s.self_optimize == 0 || s.self_optimize == 1) && s.self_optimize_limit >= 0 &&
                         s.self_optimize_limit <= 1000 && s.debug_level >= 0 && s.debug_level <= 5 &&
                         (s.card == 1 || s.card == 2);
    // The pointers are tested before their lengths are taken, since strlen on null is undefined.
    const bool texts = std::strlen(s.level) < sizeof(s.level) && s.wunder_water && s.wwater_surface &&
                       std::strlen(s.wunder_water) <= Settings::MaxImageName &&
                       std::strlen(s.wwater_surface) <= Settings::MaxImageName && s.online_url && s.score_key;
    if (!inRange || !texts)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::setUpGame();
    // The file is written after the setup, which provides the working directory, and before load,
    // which reads it.
    fuzzing::writeFile("config.ini", data, size);
    Settings loaded;
    loaded.load();
    checkLimits(loaded);
    loaded.save();
    // A fresh object shows what the saved file gives by itself. Only the limits are checked again,
    // not equality with the first load.
    Settings reloaded;
    reloaded.load();
    checkLimits(reloaded);
    return 0;
}
