#pragma once

#include <cstring>

#include "app/Settings.h"

// The settings the shipped config.ini lays out (640 x 480 at 32 bits, detail HIGH, 400 x 400 water),
// for runs that have no config.ini of their own: headless tests and benchmarks.
inline Settings *makePlaySettings()
{
    Settings *made = new Settings;
    made->width = 640;
    made->height = 480;
    made->depth = 32;
    std::strcpy(made->level, "HIGH");
    made->wwidth = 400;
    made->wheight = 400;
    made->wdamper = 4;
    made->wsmooth = 1;
    made->wclear_init = 100;
    made->wunder_water = strdup("border.pcx");
    made->wwater_surface = strdup("vortec.pcx");
    made->online_url = strdup(DefaultOnlineUrl);
    made->score_key = strdup(DefaultScoreKey);
    made->sfx = 200;
    made->music = 160;
    made->pan = 128;
    made->mspeed = 1000;
    made->r = 40;
    made->g = 90;
    made->b = 140;
    return made;
}
