#include "app/Startup.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/Clock.h"
#include "app/Controls.h"
#include "app/DataFileCheck.h"
#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "app/StopSignals.h"
#include "app/TimerSlack.h"

namespace
{

// With textMode set, the graphics mode is left first so that the messages are not shown over it.
// The second message adds the library's own error text.
[[noreturn]] void failWithReport(const char *message, bool textMode)
{
    if (textMode)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", message);
    allegro_message("REPORT:  %s\n", allegro_error);
    fatalExit();
}

// Read before there is a game and kept for the whole run; the game and the rest only borrow it
// through `settings`. Freed after Allegro's exit, which never looks at it.
std::unique_ptr<Settings> ownedSettings;

} // namespace

void startUp()
{
    if (!logOpen("log")) {
        std::fputs("Log file could not be opened!", stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    {
        // Allegro starts its background thread here, and it keeps this slack; the timer thread,
        // started later, keeps precise ticks.
        TimerSlack slack(TimerSlack::BackgroundThreadNanoseconds);
        if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
            failWithReport("ERROR:  Failed to initialize allegro library.  Terminating program.\n", false);
    }
    // Allegro's own handlers end the process abruptly; ours let the loops shut down cleanly.
    StopSignals::install();

    ownedSettings = std::make_unique<Settings>();
    settings = ownedSettings.get();
    game.settings = settings;
    settings->load();
    logLevel = settings->debug_level;
    logWrite("Allegro init ok!\n", 0);

    // Named before the mode is set, so the window never shows up under another name.
    set_window_title(" Vividura");
    if (!game.display.open(*settings))
        failWithReport("ERROR:  Failure to init video mode!  Terminating program.\n", true);
    logWrite("Graphics mode set!\n", 0);
    set_window_title(" Vividura");
    set_display_switch_mode(SWITCH_BACKGROUND);

    if (install_timer() != 0)
        failWithReport("ERROR:  Failed to install timer.  Terminating program.\n", true);
    logWrite("Timer installed!\n", 0);
    if (install_keyboard() != 0)
        failWithReport("ERROR:  Failed to install keyboard.  Terminating program.\n", true);
    logWrite("Keyboard installed!\n", 0);
    if (install_mouse() < 0)
        failWithReport("ERROR:  Failed to install mouse.  Terminating program.\n", true);
    logWrite("Mouse installed!\n", 0);

    reserve_voices(32, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) {
        allegro_message("ERROR:  Failure to install sound.  Attempting to run without sound.\n");
        allegro_message("REPORT:  %s\n", allegro_error);
        // Silence needs no voices; with 32 still reserved the silent driver refuses to install.
        reserve_voices(0, -1);
        if (install_sound(DIGI_NONE, MIDI_NONE, nullptr) != 0)
            failWithReport("ERROR:  Failed to install sound.  Terminating program.\n", false);
    }
    logWrite("Sound installed!\n", 0);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    tickRate = tickRateFor(settings->clock_speed);
    install_int_ex(tickCallback, BPS_TO_TIMER(tickRate));
    install_int_ex(secondCallback, BPS_TO_TIMER(1));
    logWrite("Timer routines locked and ready!\n", 0);

    // Every frame is composed at 640 x 480 x 32 whatever the screen; the display scales and converts.
    buffer = create_bitmap_ex(32, Display::FrameWidth, Display::FrameHeight);
    if (!buffer) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("ERROR:  Could not create bitmap.  Memory error.");
        fatalExit();
    }
    logWrite("Created buffer!\n", 0);
    set_trans_blender(0, 0, 0, 78);

    controls.bind(ActionQuit, false, KEY_ESC, 0);
    controls.bind(ActionLeft, false, KEY_LEFT, 0);
    controls.bind(ActionRight, false, KEY_RIGHT, 0);
    controls.bind(ActionDown, false, KEY_DOWN, 0);
    controls.bind(ActionUp, false, KEY_UP, 0);
    controls.bind(ActionPrimary, false, KEY_SPACE, 0);
    controls.bind(ActionSecondary, false, KEY_LCONTROL, 0);
    logWrite("Mapped keyboard!\n", 0);

    game.miscData = DataFileCheck::load(dataFiles::dataPath(dataFiles::MiscDatafile).c_str());
    if (!game.miscData) {
        allegro_message("ERROR:  Couldn't open dat3.dat file.");
        fatalExit();
    }
}
