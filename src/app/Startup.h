#pragma once

// Brings up the log, settings, graphics, input, timers, sound, the back buffer, the default keys
// and the first datafile, in that order. Any fatal failure ends the process with status 0.
void startUp();
