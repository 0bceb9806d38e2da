#pragma once

#include <memory>

#include <string>

#include "HeadlessTest.h"

struct BITMAP;
class Option;
class Title;

// The generated fonts and pictures loaded into the global game, the clock at 0, no button held and
// the pointer far off every widget. The settings the widgets read are reset for every test.
class UiFixture : public HeadlessTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // One logic tick for one widget: the clock advances, then the widget updates.
    static void tick(Option &widget, int count = 1);
    static void pointAt(float x, float y);
    static void pointAway();
    static void setLevel(const char *level);
    // Number of pixels that differ between two bitmaps of the same size.
    static int differingPixels(BITMAP *a, BITMAP *b);
    // A widget given init and create, owned by the test.
    static std::unique_ptr<Option> makeWidget(const char *caption, int page, int kind, int x, int y, int w, int h,
                                              int value = 1, int zoomDelay = 0);
    // Runs a widget's fly-in and fade-in to the end, with the pointer away.
    static void settle(Option &widget);
};
