/*
 * Draws widgets into memory bitmaps and compares the pixels with colours, text or whole pictures
 * that the tests work out for themselves. A widget first composes its face in its own canvas and
 * text layer. drawFlat then puts that face at its place, while draw goes through a screen-sized
 * scratch bitmap or, for a sunken widget, stamps into the title's water. The look also depends on
 * shared state: the detail level, the gradient settings and the palettes in game. A canvas is read
 * only after a draw, because drawing is what fills it.
 */
#include <allegro.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "ui/Option.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

// Adds to the shared fixture two screen-sized bitmaps, the widgets a test has made, and helpers
// that build the pictures to compare with.
class OptionDrawTest : public UiFixture
{
  protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // create_bitmap uses the colour depth in force at the time of the call, so the base set-up
        // runs first. Both bitmaps start with undefined contents, and tests that read the
        // background back clear or fill it themselves.
        dest = create_bitmap(640, 480);
        scratch = create_bitmap(640, 480);
    }

    void TearDown() override
    {
        destroy_bitmap(dest);
        destroy_bitmap(scratch);
        // The title (game.title, freed by the fixture) owns its water.
        UiFixture::TearDown();
    }

    // Makes a widget that lives as long as the test object. The reference stays valid when later
    // calls make the vector grow, because only the unique_ptr moves and not the Option it points
    // to; tests rely on this when they hold several widgets at once.
    Option &widget(const char *caption, int kind, int x, int y, int w, int h)
    {
        owned.push_back(makeWidget(caption, 0, kind, x, y, w, h));
        return *owned.back();
    }

    // A title that has nothing but its water, so that widgets can ripple and stamp into it.
    Water &titleWater()
    {
        game.title = std::make_unique<Title>();
        Title &title = *game.title;
        title.water = std::make_unique<Water>();
        title.water->setTextures("./data/images/border.pcx", "./data/images/vortec.pcx");
        title.water->create(400, 400, 6, 3, 85);
        return *title.water;
    }

    // The caption lines as a reader expects them: each line drawn at (10, 10 + 18 k).
    BITMAP *expectedLines(const Option &option, const std::vector<std::string> &lines)
    {
        // The caller owns the bitmap and must destroy it. It has the size of the widget, so it can
        // be compared pixel for pixel with the widget's text layer.
        BITMAP *reference = create_bitmap(option.w, option.h);
        // Magenta is the mask colour of Allegro's true-colour bitmaps. The comparison covers the
        // ground between the letters as well, so the reference needs the same colour there as an
        // empty text layer.
        clear_to_color(reference, makecol(255, 0, 255));
        // Text colour -1 draws a colour font in its own colours, which are looked up in the
        // current palette. The widget's palette must therefore be selected before the text is
        // drawn.
        set_palette(option.palette);
        for (size_t k = 0; k < lines.size(); ++k)
            textout_ex(reference, option.font, lines[k].c_str(), 10, 10 + 18 * static_cast<int>(k), -1, -1);
        return reference;
    }

    // Fills a bitmap with a ground that differs from pixel to pixel: one column to the right adds
    // 7 to red, one row down adds 5 to green, both modulo 256. A face blended at the wrong place
    // or strength then shows up, which a plain ground could hide.
    static void fillPattern(BITMAP *bitmap)
    {
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x)
                putpixel(bitmap, x, y, makecol((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    }

    BITMAP *dest = nullptr;
    BITMAP *scratch = nullptr;
    std::vector<std::unique_ptr<Option>> owned;
};

// Reads one pixel row of the composed gradient for each case. Band k has the start colour less k
// times the shade, with each channel held at 0. At LOW, row 35 is in band 3, so 100, 150, 250 less
// 120 gives 0, 30, 130.
TEST_F(OptionDrawTest, GradientBandsByDetailLevel)
{
    struct Case {
        const char *level;
        int segments, shade;
        // The start colour is that of the top band. The row is counted from the top of the canvas,
        // and r, g, b is the colour expected there.
        int startR, startG, startB;
        int row;
        int r, g, b;
    };
    // LOW and MEDIUM ignore the configured count: 100 and 7 are set here, yet five and fifty bands
    // are drawn. At MEDIUM row 49 is band 49, so red is 100 - 49 * 2 = 2. At HIGH ten bands share
    // fifty rows, so row 4 ends the first band and row 5 starts the second.
    const Case cases[] = {
        // LOW: five bands of ten rows; each band overdraws the last row of the one before.
        {"LOW", 100, 40, 100, 150, 250, 0, 100, 150, 250},
        {"LOW", 100, 40, 100, 150, 250, 9, 100, 150, 250},
        {"LOW", 100, 40, 100, 150, 250, 10, 60, 110, 210},
        {"LOW", 100, 40, 100, 150, 250, 35, 0, 30, 130},
        {"LOW", 100, 40, 100, 150, 250, 49, 0, 0, 90},
        // MEDIUM: fifty bands of one row.
        {"MEDIUM", 7, 2, 100, 150, 250, 49, 2, 52, 152},
        // HIGH: the configured count.
        {"HIGH", 10, 10, 100, 150, 250, 4, 100, 150, 250},
        {"HIGH", 10, 10, 100, 150, 250, 5, 90, 140, 240},
        {"HIGH", 10, 10, 100, 150, 250, 45, 10, 60, 160},
    };
    for (const Case &c : cases) {
        setLevel(c.level);
        settings->segments = c.segments;
        settings->shade = c.shade;
        settings->r = c.startR;
        settings->g = c.startG;
        settings->b = c.startB;
        // The empty caption keeps letters off the sampled column, and the height of 50 divides
        // evenly by all three band counts.
        Option &face = widget("", OptionLabel, 10, 10, 200, 50);
        face.freeze();
        face.drawFlat(dest);
        EXPECT_EQ(getpixel(face.canvas, 100, c.row), makecol(c.r, c.g, c.b)) << c.level << " row " << c.row;
    }
}

// A face is kept from one draw to the next while nothing it is made of changes. After each change
// the kept face must be the one a widget given that change from the start composes.
TEST_F(OptionDrawTest, AKeptFaceFollowsEveryChangeOfWhatItIsMadeOf)
{
    struct Case {
        const char *name;
        int kind;
        // A plain function pointer, so the lambdas cannot capture anything. They reach the
        // settings, the level and game as globals.
        void (*change)(Option &);
    };
    const Case cases[] = {
        {"caption set", OptionButton, [](Option &o) { o.setText("Quit"); }},
        {"caption written in place", OptionButton, [](Option &o) { std::strcpy(o.text, "Help"); }},
        {"pointer over", OptionButton, [](Option &o) { o.hoverColour = makecol(180, 0, 0); }},
        {"colour setting", OptionButton, [](Option &) { settings->r = 200; }},
        {"shade setting", OptionButton, [](Option &) { settings->shade = 25; }},
        {"band count", OptionButton, [](Option &) { settings->segments = 12; }},
        {"detail level", OptionButton, [](Option &) { setLevel("MEDIUM"); }},
        {"frame shown", OptionButton, [](Option &o) { o.frameVisible = true; }},
        {"small font", OptionButton, [](Option &o) { o.setSmallFont(1); }},
        {"other palette", OptionButton, [](Option &o) { o.palette = game.alertPalette; }},
        {"not centred", OptionButton, [](Option &o) { o.setCentred(0); }},
        {"caption raised", OptionButton, [](Option &o) { o.textRise = 2; }},
        {"wrapped", OptionLabel,
         [](Option &o) {
             o.setText("A caption long enough to be wrapped onto a second line");
             o.setWrap();
         }},
        {"picture", OptionLabel, [](Option &o) { o.setPicture("./data/images/help_bomb.pcx"); }},
        {"another picture", OptionLabel,
         [](Option &o) {
             o.setPicture("./data/images/help_bomb.pcx");
             o.setPicture("./data/images/help_clock.pcx");
         }},
        {"slider moved", OptionSlider, [](Option &o) { o.sliderPos = 90; }},
        {"slider grip lit", OptionSlider, [](Option &o) { o.gripHovered = true; }},
        {"choice item", OptionChoice, [](Option &o) { o.selectItem(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some changes alter the global settings or the level, so each case starts by putting back
        // all the values that another case may have changed.
        setLevel("HIGH");
        settings->segments = 30;
        settings->shade = 4;
        settings->r = 40;
        settings->g = 90;
        settings->b = 140;
        // Builds the same unchanged widget each time. Both items are filled in for every kind, so
        // that selectItem(1) in the last case has a text to show.
        auto make = [&]() -> Option & {
            Option &o = widget("Options", c.kind, 10, 10, 230, 50);
            o.setItem("First", 0);
            o.setItem("Second", 1);
            o.freeze();
            return o;
        };
        Option &before = make();
        before.drawFlat(dest);
        Option &kept = make();
        // The second draw, with nothing changed between, is the one that can reuse the kept face.
        // Only then does the change come, so a change the widget fails to notice would leave the
        // old face in its canvas.
        kept.drawFlat(dest);
        kept.drawFlat(dest);
        c.change(kept);
        kept.drawFlat(dest);
        Option &fresh = make();
        // The change is made before this widget's first draw, so its face is composed with the
        // change and owes nothing to an earlier one. Changes to global settings are applied a
        // second time here, which does no harm because they set fixed values.
        c.change(fresh);
        fresh.drawFlat(dest);
        EXPECT_EQ(differingPixels(kept.canvas, fresh.canvas), 0);
        // And the change shows: the face before it was another.
        EXPECT_GT(differingPixels(before.canvas, fresh.canvas), 0);
    }
}

// The hover colour reaches the gradient through update(), so the pointer is placed first, then the
// widget updated, then drawn. With five bands over fifty rows, row 5 is still in the top band and
// shows the start colour without any shade taken off.
TEST_F(OptionDrawTest, PointerOverTurnsTheGradientRed)
{
    settings->segments = 5;
    Option &face = widget("", OptionChoice, 10, 10, 200, 50);
    face.freeze();
    pointAt(100, 30);
    face.update();
    face.drawFlat(dest);
    EXPECT_EQ(face.gradR, 180);
    EXPECT_EQ(getpixel(face.canvas, 100, 5), makecol(180, 0, 0));
}

// Compares the wrapped text layer with lines placed by hand. A break uses up the space or the
// backslash and n it falls on, so neither shows at the end of a line or the start of the next.
TEST_F(OptionDrawTest, WordWrapBreaksAtTheLastSpaceThatFitsOrAtABackslashN)
{
    struct Case {
        const char *caption;
        int width;
        std::vector<std::string> lines;
    };
    // In 200 pixels the first caption breaks at 15, the last space within 22 characters. In 100
    // pixels the eleven characters of the line seven eight stay together, while one two three,
    // with thirteen, loses its last word to the next line. The doubled backslash puts two
    // characters into the caption, not a newline.
    const Case cases[] = {
        // 25 characters in 200 pixels (22 a line), spaces at 5 and 15.
        {"Flonk etsAreFun andSinkIn", 200, {"Flonk etsAreFun", "andSinkIn"}},
        {"First\\nSecond part", 150, {"First", "Second part"}},
        // Short enough for one line: the pair is drawn as it stands.
        {"First\\nSecond", 200, {"First\\nSecond"}},
        // No space to break at: one long line.
        {"Unbreakablewordthatgoesonandon", 100, {"Unbreakablewordthatgoesonandon"}},
        {"one two three four five six seven eight", 100, {"one two", "three four", "five six", "seven eight"}},
    };
    for (const Case &c : cases) {
        Option &label = widget(c.caption, OptionLabel, 10, 10, c.width, 120);
        label.setCentred(0);
        label.setWrap();
        label.drawFlat(dest);
        BITMAP *reference = expectedLines(label, c.lines);
        EXPECT_EQ(differingPixels(label.textLayer, reference), 0) << c.caption;
        destroy_bitmap(reference);
    }
}

// The caption contains printf conversions, so a widget that passed it on as a format string would
// draw something else or read arguments that are not there.
TEST_F(OptionDrawTest, CaptionIsLiteralTextCentredOrAtTheCorner)
{
    Option &centred = widget("100% %s %d", OptionLabel, 10, 10, 220, 35);
    centred.drawFlat(dest);
    BITMAP *reference = create_bitmap(220, 35);
    clear_to_color(reference, makecol(255, 0, 255));
    set_palette(centred.palette);
    // The middle of the 220 pixel width is 110. The text starts 15 pixels above half the height,
    // and 35 / 2 is 17 in integers, so its top is at row 2.
    textout_centre_ex(reference, centred.font, "100% %s %d", 110, 17 - 15, -1, -1);
    EXPECT_EQ(differingPixels(centred.textLayer, reference), 0);

    Option &corner = widget("100% %s %d", OptionLabel, 10, 10, 220, 35);
    corner.setCentred(0);
    corner.setSmallFont(1);
    corner.drawFlat(dest);
    clear_to_color(reference, makecol(255, 0, 255));
    // The small font goes with the option palette. The palette is named here directly instead of
    // being read from the widget, so the test also checks that setSmallFont selected it.
    set_palette(game.optionPalette);
    textout_ex(reference, game.optionFont, "100% %s %d", 10, 10, -1, -1);
    EXPECT_EQ(differingPixels(corner.textLayer, reference), 0);
    destroy_bitmap(reference);
}

// Follows a button that has sunk after its fly-in: the face has to appear in the water's board
// layer, at the place that matches the button's position on screen, and nowhere on the
// destination.
TEST_F(OptionDrawTest, SubmergedWidgetIsStampedIntoTheTitleWater)
{
    Water &water = titleWater();
    Option &entry = widget("New Game", OptionButton, 140, 120, 230, 50);
    settle(entry);
    // The rest of the test means nothing for a raised button, which would be drawn on screen, so
    // it stops here unless the button has sunk.
    ASSERT_FALSE(entry.shown);
    clear_to_color(dest, makecol(1, 2, 3));
    entry.draw(dest, scratch);

    // The pool shows its 400 x 400 grid over (60, 110)-(580, 440) of the screen: the stamp must lie
    // under the widget's own place on screen, not beside it.
    const float sx = 400.0f / 520.0f, sy = 400.0f / 330.0f;
    // Screen positions become pool cells by taking off the pool's corner and scaling. With an
    // inset of 0, left is 80 * 400 / 520 = 61 and top is 10 * 400 / 330 = 12. The size, 176 by 60
    // cells, then puts right at 237 and bottom at 72.
    const int left = static_cast<int>((140 + entry.inset - 60) * sx);
    const int top = static_cast<int>((120 + entry.inset - 110) * sy);
    const int right = left + static_cast<int>(230 * sx - 2 * entry.inset);
    const int bottom = top + static_cast<int>(50 * sy - 2 * entry.inset);
    const int mask = makecol(255, 0, 255);
    int inside = 0, outside = 0;
    for (int y = 0; y < water.height; ++y)
        for (int x = 0; x < water.width; ++x) {
            // Cells still in the mask colour were not stamped. The bool counts as 0 or 1 in the
            // sums below.
            const bool stamped = getpixel(water.boardLayer, x, y) != mask;
            if (x >= left && x < right && y >= top && y < bottom)
                inside += stamped;
            else
                outside += stamped;
        }
    // More than half of the rectangle is enough, as masked parts of the face may leave gaps.
    // Outside it, not one cell may be touched.
    EXPECT_GT(inside, (right - left) * (bottom - top) / 2);
    EXPECT_EQ(outside, 0);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            ASSERT_EQ(getpixel(dest, x, y), makecol(1, 2, 3)) << "a submerged widget draws nothing on screen";
}

// At LOW detail a sunken widget leaves no stamp in the water, although the title has one, and it
// must still come back when the pointer reaches it.
TEST_F(OptionDrawTest, SubmergedWidgetIsInvisibleAtLowDetail)
{
    setLevel("LOW");
    Water &water = titleWater();
    Option &entry = widget("New Game", OptionButton, 140, 120, 230, 50);
    settle(entry);
    clear_to_color(dest, makecol(1, 2, 3));
    entry.draw(dest, scratch);
    int stamped = 0;
    for (int y = 0; y < water.height; ++y)
        for (int x = 0; x < water.width; ++x)
            stamped += getpixel(water.boardLayer, x, y) != makecol(255, 0, 255);
    EXPECT_EQ(stamped, 0);

    // Raised under the pointer it shows again.
    pointAt(200, 140);
    // Forty ticks are enough for a full fade-in of five steps, six ticks apart. The pixel read
    // afterwards lies near the middle of the button.
    for (int i = 0; i < 40; ++i)
        tick(entry);
    entry.draw(dest, scratch);
    EXPECT_NE(getpixel(dest, 250, 145), makecol(1, 2, 3));
}

// The widget copies only the part of the scratch bitmap it drew into; the picture must be the same
// as putting the whole screen-sized scratch onto the screen.
TEST_F(OptionDrawTest, ConfinedCopyMatchesTheWholeScreenCopy)
{
    struct Case {
        const char *name;
        int x, y, w, h;
        int zoomSteps; // -1: settled and raised
        int alpha;     // forced alpha for raised faces
    };
    // The alphas are multiples of the fade step of 51: 102 is two steps and 153 is three. At the
    // bottom right the face would reach 760 by 510, and at the top left only 70 by 40 pixels of it
    // are on screen.
    const Case cases[] = {
        {"first zoom step, wider than the screen", 140, 120, 230, 50, 1, -1},
        {"half way", 140, 120, 230, 50, 7, -1},
        {"raised, opaque", 140, 120, 230, 50, -1, 255},
        {"raised, half faded", 140, 120, 230, 50, -1, 153},
        {"raised, off the bottom right", 560, 450, 200, 60, -1, 255},
        {"raised, translucent off the top left", -50, -20, 120, 60, -1, 102},
    };
    BITMAP *expected = create_bitmap(640, 480);
    BITMAP *wholeScratch = create_bitmap(640, 480);
    for (const Case &c : cases) {
        Option &face = widget("Options", OptionChoice, c.x, c.y, c.w, c.h);
        face.setItem("Options", 0);
        if (c.zoomSteps >= 0) {
            // Alpha is still 0 on the tick of the first zoom step, because the fade starts one
            // tick later. Waiting for it as well makes sure there is something to see in the first
            // case.
            while (face.zoomStepsLeft > 15 - c.zoomSteps || face.alpha == 0)
                tick(face);
            ASSERT_TRUE(face.zooming);
        } else {
            face.zooming = false;
            face.shown = true;
            face.alpha = c.alpha;
        }
        fillPattern(dest);
        // Both pictures start from the same ground, so the expected one has to be copied before
        // draw changes dest.
        blit(dest, expected, 0, 0, 0, 0, 640, 480);
        // This grey is not the mask colour. If draw copied more of the scratch than it had
        // prepared, grey pixels would get into dest and the comparison would fail.
        clear_to_color(scratch, makecol(9, 9, 9));
        face.draw(dest, scratch);

        // The whole-screen way, from the face the draw has just composed.
        clear_to_color(wholeScratch, makecol(255, 0, 255));
        // The zoom position and size are floats, cut to whole pixels here. A raised face uses its
        // own box, made smaller on each side by the inset.
        if (face.zooming) {
            stretch_sprite(wholeScratch, face.canvas, static_cast<int>(face.zoomX), static_cast<int>(face.zoomY),
                           static_cast<int>(face.zoomW), static_cast<int>(face.zoomH));
            set_trans_blender(0, 0, 0, face.alpha);
            translucentBlit(wholeScratch, 0, 0, expected, 0, 0, 640, 480, face.alpha);
        } else {
            stretch_sprite(wholeScratch, face.canvas, face.x + face.inset, face.y + face.inset, face.w - 2 * face.inset,
                           face.h - 2 * face.inset);
            if (face.alpha >= 255) {
                draw_sprite(expected, wholeScratch, 0, 0);
            } else {
                set_trans_blender(0, 0, 0, face.alpha);
                draw_trans_sprite(expected, wholeScratch, 0, 0);
            }
        }
        BITMAP *before = create_bitmap(640, 480);
        fillPattern(before);
        // If the canvas had stayed empty, both pictures would be the bare pattern and would agree.
        // This check rules that out.
        EXPECT_GT(differingPixels(before, dest), 100) << c.name << ": the face was drawn";
        destroy_bitmap(before);
        EXPECT_EQ(differingPixels(expected, dest), 0) << c.name;
    }
    destroy_bitmap(expected);
    destroy_bitmap(wholeScratch);
}

// No tick is run, so the widget is still at the very start of its fly-in and must leave the
// destination untouched.
TEST_F(OptionDrawTest, ZoomingFaceIsNotDrawnBeforeItsFirstStep)
{
    Option &face = widget("Options", OptionLabel, 140, 230, 220, 50);
    clear_to_color(dest, makecol(1, 2, 3));
    face.draw(dest, scratch);
    for (int y = 0; y < 480; y += 5)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(getpixel(dest, x, y), makecol(1, 2, 3));
}

// Draws very small sliders in both ways and looks at the face and a border of ten pixels around
// it. Any changed pixel in that border means that the drawing ran over the edge.
TEST_F(OptionDrawTest, TinyAndHiddenFramesDrawWithoutTouchingOutsideTheCanvas)
{
    const int sizes[][2] = {{1, 1}, {5, 30}, {39, 39}, {40, 41}, {61, 12}};
    const int background = makecol(1, 2, 3);
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        Option &face = widget("x", OptionSlider, 300, 200, size[0], size[1]);
        face.zooming = false;
        face.alpha = 255;
        for (int pass = 0; pass < 2; ++pass) {
            clear_to_color(dest, background);
            if (pass == 0)
                face.draw(dest, scratch);
            else
                face.drawFlat(dest);
            int outside = 0, inside = 0;
            for (int y = 190; y < 200 + size[1] + 10; ++y)
                for (int x = 290; x < 300 + size[0] + 10; ++x) {
                    const bool within = x >= 300 && x < 300 + size[0] && y >= 200 && y < 200 + size[1];
                    const bool changed = getpixel(dest, x, y) != background;
                    outside += changed && !within;
                    inside += changed && within;
                }
            EXPECT_EQ(outside, 0) << (pass == 0 ? "draw" : "drawFlat") << " touched pixels around the face";
            // The 1 by 1 and 5 by 30 faces are checked only for pixels outside. The other sizes
            // must also change more than half of their own area.
            if (size[0] >= 39 && size[1] >= 12) {
                EXPECT_GT(inside, size[0] * size[1] / 2) << (pass == 0 ? "draw" : "drawFlat") << " drew no face";
            }
        }
    }
}

// The face covers columns 500 to 599, so columns 499 and 600 must keep the ground. Screen point
// (550, 421) is canvas point (50, 1) after taking off the position (500, 420).
TEST_F(OptionDrawTest, FlatDrawPutsTheFaceAtItsPlace)
{
    Option &help = widget("Help", OptionChoice, 500, 420, 100, 40);
    help.setItem("Help", 0);
    help.freeze();
    clear_to_color(dest, makecol(1, 2, 3));
    help.drawFlat(dest);
    EXPECT_EQ(getpixel(dest, 499, 440), makecol(1, 2, 3));
    EXPECT_EQ(getpixel(dest, 550, 421), getpixel(help.canvas, 50, 1));
    EXPECT_EQ(getpixel(dest, 600, 440), makecol(1, 2, 3));
}

TEST_F(OptionDrawTest, ListDrawsTrackAndThumbAtTheScrollPosition)
{
    Option &list = widget("", OptionList, 70, 120, 500, 270);
    list.setContentHeight(3300);
    // Ten notches at five pixels each move the thumb to 50. This happens before freeze(), because
    // a frozen widget only hovers.
    game.input.wheel = -10;
    tick(list);
    ASSERT_EQ(list.scrollPos, 50);
    list.freeze();
    list.drawFlat(dest);
    // The thumb is 22 pixels high for this content and starts at 50, so row 60 lies on it and row
    // 200 on the bare track. Column 470 is its left border and 475 is inside it.
    EXPECT_EQ(getpixel(list.canvas, 475, 60), makecol(200, 200, 200)) << "thumb";
    EXPECT_EQ(getpixel(list.canvas, 475, 200), makecol(47, 79, 79)) << "track";
    EXPECT_EQ(getpixel(list.canvas, 470, 60), makecol(180, 180, 180)) << "thumb outline";
}

} // namespace
