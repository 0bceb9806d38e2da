/*
 * Puts the global game into one known starting state before a test and gives tests the means to
 * drive widgets without a player. Time is tickCount and the pointer is game.input, both shared by
 * the whole program, so the helpers write them directly and SetUp has to reset them. settle builds
 * on the same helpers to carry a widget past its animations.
 */
#include "UiFixture.h"

#include <allegro.h>
#include <cstring>

#include "app/Game.h"
#include "highscores/HighScores.h"
#include "ui/Option.h"
#include "ui/Title.h"

void UiFixture::SetUp()
{
    HeadlessTest::SetUp();
    loadGameData();
    // A failed ASSERT here skips the test body, though TearDown still runs.
    ASSERT_NE(game.font, nullptr);
    ASSERT_NE(game.miscData, nullptr);
    tickCount = 0;
    pendingTicks = 0;
    game.input.buttons = 0;
    game.input.wheel = 0;
    pointAway();
    game.resetState(GameState::TitleMenu);
    game.title = nullptr;
    game.highScores = nullptr;
    game.allowOnline = false;
    game.quit = false;
    setLevel("HIGH");
    settings->r = 40;
    settings->g = 90;
    settings->b = 140;
    settings->shade = 2;
    settings->segments = 100;
    settings->still_background = 0;
    settings->mouse_icon = 1;
    settings->mouse_speed = 1.0f;
    settings->allow_online = 0;
    settings->card = 2;
    settings->sfx = 200;
    settings->music = 160;
    // Has to follow the assignments above, since it takes the volumes from them: music first, then
    // sfx, here 160 and 200.
    game.dj.init(settings->music, settings->sfx, settings->pan, settings->mspeed);
}

void UiFixture::TearDown()
{
    game.input.buttons = 0;
    game.title = nullptr;
    game.resetState(GameState::TitleMenu);
    HeadlessTest::TearDown();
}

void UiFixture::tick(Option &widget, int count)
{
    for (int i = 0; i < count; ++i) {
        ++tickCount;
        widget.update();
    }
}

void UiFixture::pointAt(float x, float y)
{
    game.input.x = x;
    game.input.y = y;
}

void UiFixture::pointAway()
{
    // Negative coordinates lie off the 640 by 480 screen, so no widget placed on it is under the
    // pointer.
    pointAt(-500.0f, -500.0f);
}

void UiFixture::setLevel(const char *level)
{
    std::strcpy(settings->level, level);
}

int UiFixture::differingPixels(BITMAP *a, BITMAP *b)
{
    int count = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            count += getpixel(a, x, y) != getpixel(b, x, y);
    return count;
}

std::unique_ptr<Option> UiFixture::makeWidget(const char *caption, int page, int kind, int x, int y, int w, int h,
                                              int value, int zoomDelay)
{
    std::unique_ptr<Option> widget = std::make_unique<Option>();
    widget->init();
    widget->create(caption, page, kind, x, y, w, h, value, zoomDelay);
    return widget;
}

void UiFixture::settle(Option &widget)
{
    pointAway();
    // A button only starts to sink on the tick after its fly-in ends, so look twice.
    for (int round = 0; round < 2; ++round) {
        // The bound of 300 ticks keeps a widget that never stops animating from hanging the test.
        for (int i = 0; i < 300 && (widget.zooming || widget.fading); ++i)
            tick(widget);
        tick(widget);
    }
}
