/*
 * Runs the game's widgets: it moves their animations on by the tick counter, answers the pointer
 * and draws them with Allegro. create() allocates the bitmaps and starts the fly-in; from then on
 * update() advances the state, and draw() or drawFlat() shows it. The two halves meet in inset,
 * alpha, shown and the zoom fields, which update() changes and drawing only reads. A face is first
 * composed at full size in canvas, reused while its parts stay the same, and then stretched,
 * blended or stamped into the title water.
 */
#include "ui/Option.h"

#include <allegro.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

const std::string FramePicture = dataFiles::dataPath(dataFiles::OptionFrameImage);
// startZoom() has this count written into its own factors as 1/15, so both must change together or
// the widget misses its place.
const int ZoomSteps = 15;
const int PulsePeriod = 16;
const int FadePeriod = 6;
// 255 / 51 gives exactly five steps between invisible and opaque, at least 30 ticks with
// FadePeriod at 6.
const int FadeStep = 51;
const int RevealWait = 20;
// Negative because the wheel counts down as the list moves down: wheel -20 stands for a scroll
// position of 100.
const int WheelFactor = -5;
const int RippleStrength = 50000;
const int CharWidth = 9;
const int LineHeight = 18;
// A sunk face drawn flat (below HIGH): its colours at two thirds with a little of the water over it,
// in 256ths.
const int SunkFaceWeight = 170;
// Both weights add up to 208 of 256, so a blended channel reaches at most 207 and needs no
// clamping.
const int SunkWaterWeight = 38;

// Distance between now and a stamp; taken as an absolute value so that a reset of the clock never
// stalls an animation.
long long ticksSince(int stamp)
{
    return std::llabs(static_cast<long long>(tickCount) - stamp);
}

int clampColour(int c)
{
    return std::min(255, std::max(0, c));
}

// Magenta is the colour Allegro's masked drawing skips in true-colour bitmaps. Pixels of this
// colour in a face stay see-through.
int maskColour()
{
    return makecol(255, 0, 255);
}

// Serves as a state as well as a colour: chooseGradient() compares hoverColour with it to learn
// whether the pointer is away.
int awayColour()
{
    return makecol(0, 100, 0);
}

// Gradient band count for the detail level; HIGH uses the configured count.
int bandCount()
{
    if (!settings)
        return 5;
    if (settings->isLow())
        return 5;
    if (settings->isMedium())
        return 50;
    return settings->segments;
}

// Null while there is no title screen; callers then leave the water effect out.
Water *titleWater()
{
    return game.title ? game.title->water.get() : nullptr;
}

// Float positions come from the zoom path; clamp before converting so a far-off widget stays defined.
int toInt(float v)
{
    // Only NaN differs from itself; converting it to int would be undefined.
    if (!(v == v))
        return 0;
    if (v > 1e9f)
        return 1000000000;
    if (v < -1e9f)
        return -1000000000;
    return static_cast<int>(v);
}

} // namespace

// Sets the fields init() leaves alone, so a later init() keeps kind, font, palette and page.
Option::Option()
{
    kind = OptionLabel;
    font = nullptr;
    palette = nullptr;
    page = 0;
    init();
}

// Bitmap pointers are set to null without being freed, so this belongs before create(), not on a
// widget that already owns bitmaps.
void Option::init()
{
    std::memset(text, 0, sizeof(text));
    std::memset(items, 0, sizeof(items));
    shown = true;
    pulseTick = 0;
    inset = 0;
    pulseGrowing = 1;
    x = y = w = h = 0;
    textLayer = canvas = frameImage = picture = nullptr;
    value = 0;
    hoverColour = 0;
    fading = false;
    fadingOut = true;
    alpha = 255;
    fadeTick = 0;
    hoverSoundPlayed = false;
    zooming = false;
    zoomStarted = false;
    zoomInterval = 0;
    zoomDelay = 0;
    zoomTick = 0;
    zoomW = zoomH = zoomScale = zoomScaleStep = zoomX = zoomY = zoomY0 = zoomSlope = zoomXStep = 0.0f;
    zoomStepsLeft = 0;
    sliderPos = 0;
    dragging = false;
    gripHovered = false;
    selectedItem = 0;
    revealTick = 0;
    // With the largest int as the delay, the elapsed ticks in reveal() do not exceed it and
    // nothing is revealed.
    revealDelay = NoRevealPending;
    contentHeight = 0;
    scrollPos = 0;
    thumbHeight = 0;
    sinking = false;
    wrap = false;
    centred = 1;
    textRise = 15;
    frozen = false;
    frameVisible = true;
    gradR = gradG = gradB = 0;
}

void Option::create(const char *caption, int pageNumber, int widgetKind, int left, int top, int width, int height,
                    int result, int delay)
{
    // Each widget loads its own copy of the frame picture, and the destructor frees it.
    frameImage = loadBitmapChecked(FramePicture.c_str());
    page = pageNumber;
    w = width;
    h = height;
    canvas = createBitmapChecked(w, h);
    textLayer = createBitmapChecked(w, h);
    x = left;
    y = top;
    setText(caption);
    hoverColour = awayColour();
    value = result;
    zoomTick = 0;
    zoomInterval = 7;
    // Must follow the size and position above: startZoom() divides by w and derives the flight
    // path from x, y and h.
    startZoom(delay);
    kind = widgetKind;
    font = game.font;
    palette = game.fontPalette;
}

void Option::createButton(const char *caption, int pageNumber, int left, int top, int width, int height, int result,
                          int delay)
{
    create(caption, pageNumber, OptionButton, left, top, width, height, result, delay);
}

// The widget owns all four bitmaps, the frame included. The fonts and palettes are borrowed from
// game and are not freed here.
Option::~Option()
{
    scoreView.reset();
    BITMAP **owned[] = {&canvas, &picture, &textLayer, &frameImage};
    for (BITMAP **bitmap : owned) {
        if (*bitmap)
            destroy_bitmap(*bitmap);
        *bitmap = nullptr;
    }
}

void Option::setText(const char *caption)
{
    std::strncpy(text, caption ? caption : "", TextSize - 1);
    // strncpy writes no terminator when the caption fills the room, so the last byte is set by
    // hand. At most 1023 characters are kept.
    text[TextSize - 1] = '\0';
}

void Option::setItem(const char *itemText, int index)
{
    if (index < 0 || index >= ItemCount)
        return;
    // Longer texts are cut to what the slot holds.
    std::strncpy(items[index], itemText ? itemText : "", ItemSize - 1);
    items[index][ItemSize - 1] = '\0';
}

void Option::selectItem(int index)
{
    selectedItem = std::min(ItemCount - 1, std::max(0, index));
}

// Steps to the next filled slot and wraps to slot 0, which is taken without a check. With "On",
// "Off" and two empty slots, going on from 1 passes 2 and 3, reaches 4 and returns to 0.
void Option::nextItem()
{
    ++selectedItem;
    while (selectedItem < ItemCount && items[selectedItem][0] == '\0')
        ++selectedItem;
    if (selectedItem >= ItemCount)
        selectedItem = 0;
}

int Option::selected() const
{
    return kind == OptionChoice ? selectedItem : 0;
}

// The borders themselves do not count: with x = 10 and w = 100 the pointer must lie strictly
// between 10 and 110.
bool Option::pointerOver() const
{
    return x < game.input.x && game.input.x < x + w && y < game.input.y && game.input.y < y + h;
}

// Returns value on each call while the button is held over the widget, and 0 otherwise, so a
// widget whose value is 0 cannot report a click this way. Only the first answer of a press sets
// freshPress; update() ends the press once it sees the button up.
int Option::clicked()
{
    if (pointerOver() && game.input.leftButton()) {
        freshPress = !pressTaken;
        pressTaken = true;
        // A click on a choice does not change the item here. It starts a fade-out, at whose end
        // fade() moves to the next item and reveal() brings the face back.
        if (kind == OptionChoice) {
            fading = true;
            fadingOut = true;
        }
        return value;
    }
    return 0;
}

// Needs kind and w to be set already. The knob travels w - 20 pixels, so with w = 220 a fraction
// of 0.5 puts sliderPos at 100, and slider() turns that back into 0.5.
void Option::setSlider(float fraction)
{
    if (kind != OptionSlider)
        return;
    fraction = std::min(1.0f, std::max(0.0f, fraction));
    sliderPos = static_cast<int>(fraction * static_cast<float>(w - 20));
}

float Option::slider() const
{
    // A widget of 20 pixels or less has no travel to divide by.
    if (w - 20 <= 0)
        return 0.0f;
    return static_cast<float>(sliderPos) / static_cast<float>(w - 20);
}

void Option::setContentHeight(int pixels)
{
    contentHeight = pixels;
    if (pixels <= 0) {
        thumbHeight = h;
        return;
    }
    // The thumb takes the same share of the bar as the visible part takes of the content: h = 300
    // and 900 pixels of content give a thumb of 100.
    thumbHeight = static_cast<int>(static_cast<float>(h) * (static_cast<float>(h) / static_cast<float>(pixels)));
}

bool Option::onPage(int pageNumber) const
{
    // A widget with page -1 is shared by the pages numbered above 6.
    return page == pageNumber || (page == -1 && pageNumber > 6);
}

// sinking stays set until startZoom(), freeze() or init() clears it. Meanwhile hoverTest() is idle
// and fade() can only fade out, so neither the pointer nor a pending reveal raises the widget.
void Option::sink()
{
    fading = true;
    fadingOut = true;
    sinking = true;
}

// Turns the widget into a still one: update() then only tests for hovering, startZoom() does
// nothing and drawFlat() leaves out the frame. Only init() undoes it.
void Option::freeze()
{
    frozen = true;
    zooming = false;
    sinking = false;
    frameVisible = false;
}

void Option::setPicture(const char *path)
{
    if (picture)
        destroy_bitmap(picture);
    picture = loadBitmapChecked(path);
    // Part of the face key; without the count a new picture at the old one's address would leave
    // the old face on the canvas.
    ++pictureVersion;
}

void Option::setSmallFont(int small)
{
    // Font and palette go together, since composeFace() makes the palette current before the
    // caption is drawn; textRise lifts a centred caption to suit the font.
    if (small) {
        font = game.optionFont;
        palette = game.optionPalette;
        textRise = 5;
    } else {
        font = game.font;
        palette = game.fontPalette;
        textRise = 15;
    }
}

// Starts a flight from a face 640 wide, centred on height 240, to the widget's own place and size;
// w must not be zero. With x = 240, y = 300, w = 160 and h = 40 the scale starts at 4, zoomY0 is
// 160 and the slope 140 / 240. Fifteen steps of 16 pixels then end at 240, 300 with scale 1.
void Option::startZoom(int delay)
{
    if (frozen)
        return;
    const float s0 = 640.0f / static_cast<float>(w);
    zoomDelay = delay;
    zooming = true;
    zoomStarted = false;
    zoomStepsLeft = ZoomSteps;
    zoomW = 640.0f;
    zoomX = 0.0f;
    zoomH = static_cast<float>(h) * s0;
    zoomScale = s0;
    zoomScaleStep = (s0 - 1.0f) * (1.0f / 15.0f);
    zoomY = zoomY0 = 240.0f - zoomH * 0.5f;
    // A widget at the left edge flies straight down or up: its path has no slope.
    zoomSlope = x != 0 ? (static_cast<float>(y) - zoomY0) / static_cast<float>(x) : 0.0f;
    zoomXStep = static_cast<float>(x) * 0.06666667f;
    zoomTick = tickCount;
    shown = true;
    fading = true;
    fadingOut = false;
    // The face starts invisible, and fade() holds it so until the first zoom step is taken.
    alpha = 0;
    sinking = false;
}

// ---------------------------------------------------------------------------------------------
// One tick of life.

void Option::update()
{
    logWrite("OPTION update() called!\n", 2);
    // Clearing this when the button is up lets clicked() recognise the next press as fresh.
    if (!game.input.leftButton())
        pressTaken = false;
    if (frozen) {
        hoverTest();
    } else {
        // mainMenuRule() comes last because fade() may just have moved to another item; the rule
        // then corrects the choice in the same update.
        pulse();
        hoverTest();
        fade();
        zoomStep();
        dragSlider();
        scrollBar();
        reveal();
        // The right button skips the fly-in: the face stands at its place from the next draw on.
        if (game.input.rightButton())
            zooming = false;
        mainMenuRule();
    }
    logWrite("OPTION update() DONE!\n", 3);
}

// Bobs inset between -1 and 2, one pixel per 16 ticks or more. A smaller inset means a larger
// face, so the water is rippled at the moment the face is smallest.
void Option::pulse()
{
    if (zooming || frozen)
        return;
    if (ticksSince(pulseTick) < PulsePeriod)
        return;
    if (pulseGrowing) {
        --inset;
        if (inset < 0)
            pulseGrowing = 0;
    } else {
        ++inset;
        if (inset >= 2) {
            pulseGrowing = 1;
            if (shown)
                rippleCorners();
        }
    }
    pulseTick = tickCount;
}

void Option::rippleCorners()
{
    Water *water = titleWater();
    if (!water)
        return;
    const int corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    for (const auto &corner : corners)
        water->disturb(titleWaterColumn(water->width, static_cast<float>(corner[0])),
                       titleWaterRow(water->height, static_cast<float>(corner[1])), RippleStrength);
}

// A button is raised only while the pointer is on it and otherwise fades out and sinks; other
// kinds just change colour. Zooming and sinking widgets and plain labels do not react.
void Option::hoverTest()
{
    if (zooming || sinking || kind == OptionLabel)
        return;
    if (pointerOver()) {
        hoverColour = makecol(139, 0, 0);
        // Plays the sound once per visit; the flag is cleared when the pointer leaves.
        if (!hoverSoundPlayed) {
            game.dj.playSound(SoundSlot::WidgetHover);
            hoverSoundPlayed = true;
        }
        // Tests shown, which stays true during a fade-out. A pointer that returns midway therefore
        // lets the fade-out finish before the button rises again.
        if (kind == OptionButton && !shown) {
            shown = true;
            fading = true;
            fadingOut = false;
        }
    } else {
        hoverSoundPlayed = false;
        hoverColour = awayColour();
        if (kind == OptionButton && shown) {
            fadingOut = true;
            fading = true;
        }
    }
}

void Option::fade()
{
    // Waits for the first zoom step, so a delayed widget does not use up its fade-in before it is
    // seen flying.
    if (frozen || !fading || (zooming && !zoomStarted))
        return;
    if (ticksSince(fadeTick) < FadePeriod)
        return;
    if (!fadingOut && !sinking) {
        alpha += FadeStep;
        // Rising enlarges the face, but not beyond an inset of -2.
        if (inset - 1 > -3)
            --inset;
        if (alpha >= 255) {
            alpha = 255;
            fading = false;
        }
    } else {
        alpha -= FadeStep;
        ++inset;
        if (alpha <= 0) {
            alpha = 0;
            fading = false;
            shown = false;
            // A clicked choice changes its item while it is out of sight and returns after
            // RevealWait. One that sinks with its page keeps its item and schedules no reveal.
            if (kind == OptionChoice && !sinking) {
                nextItem();
                revealDelay = RevealWait;
                revealTick = tickCount;
            }
        }
    }
    fadeTick = tickCount;
}

void Option::zoomStep()
{
    if (!zooming || frozen)
        return;
    // The start delay counts for the first step only. The interval shrinks from 7 to 2, so from
    // create() the steps wait at least 8, 7, 6, 5, 4 and then ten times 3 ticks: 60 in all, plus
    // the delay.
    if (ticksSince(zoomTick) <= static_cast<long long>(zoomDelay) + zoomInterval)
        return;
    zoomX += zoomXStep;
    --zoomStepsLeft;
    // The usual path gets y from x along the slope. At x = 0 zoomX does not move, so y follows the
    // share of steps done instead: after 5 of 15 it has covered a third of the way.
    if (x != 0)
        zoomY = zoomX * zoomSlope + zoomY0;
    else
        zoomY = zoomY0 + (static_cast<float>(y) - zoomY0) * static_cast<float>(ZoomSteps - zoomStepsLeft) /
                             static_cast<float>(ZoomSteps);
    zoomDelay = 0;
    zoomStarted = true;
    zoomScale = static_cast<float>(zoomStepsLeft) * zoomScaleStep + 1.0f;
    zoomW = static_cast<float>(w) * zoomScale;
    zoomH = static_cast<float>(h) * zoomScale;
    if (zoomInterval > 2)
        --zoomInterval;
    if (zoomStepsLeft == 0)
        zooming = false;
    zoomTick = tickCount;
}

void Option::dragSlider()
{
    if (kind != OptionSlider)
        return;
    // Must match the knob drawn by drawSliderTrack(): 10 pixels wide from sliderPos + 5, and 5
    // above and below the middle.
    const float knobLeft = static_cast<float>(x + sliderPos + 5);
    const float knobRight = static_cast<float>(x + sliderPos + 15);
    const float middle = static_cast<float>(y + h / 2);
    const bool overKnob =
        knobLeft < game.input.x && game.input.x < knobRight && middle - 5 < game.input.y && game.input.y < middle + 5;
    if (holdGrip(overKnob))
        sliderPos = std::min(w - 20, std::max(0, static_cast<int>(game.input.x - static_cast<float>(x))));
}

// The slider's knob and the list's thumb: hovered while the pointer is over them, grabbed with the
// left button there and held until it is let go. Returns whether the grip is being dragged.
bool Option::holdGrip(bool pointerOver)
{
    if (pointerOver) {
        gripHovered = true;
        if (game.input.leftButton())
            dragging = true;
    } else if (!dragging) {
        // The highlight is kept while a drag goes on away from the grip, and cleared on the next
        // call after the button is let go.
        gripHovered = false;
    }
    if (dragging && !game.input.leftButton())
        dragging = false;
    return dragging;
}

void Option::scrollBar()
{
    if (kind != OptionList)
        return;
    const bool overThumb = x + w - 30 < game.input.x && game.input.x < x + w - 20 && y + scrollPos < game.input.y &&
                           game.input.y < y + scrollPos + thumbHeight;
    if (holdGrip(overThumb)) {
        scrollPos = static_cast<int>(game.input.y - static_cast<float>(y));
        // Moves the wheel counter along with the thumb, so that letting go does not jump back to
        // the old wheel position. Whole division may shift the list slightly: 103 becomes wheel
        // -20, which reads back as 100.
        position_mouse_z(scrollPos / WheelFactor);
    } else {
        scrollPos = game.input.wheel * WheelFactor;
    }
    // At either end the wheel counter is clamped too; otherwise turns made past the end would have
    // to be undone before the list moved again.
    if (scrollPos < 0) {
        scrollPos = 0;
        position_mouse_z(0);
    }
    if (scrollPos > h - thumbHeight) {
        scrollPos = h - thumbHeight;
        position_mouse_z((h - thumbHeight) / WheelFactor);
    }
}

void Option::reveal()
{
    if (ticksSince(revealTick) <= revealDelay)
        return;
    revealDelay = NoRevealPending;
    revealTick = tickCount;
    shown = true;
    fading = true;
    fadingOut = false;
}

// A shared "Main Menu" button offers its second item (a way back to the game) while play is paused.
void Option::mainMenuRule()
{
    // The button is recognised by the text of its first item, so rewording that item switches the
    // rule off.
    if (std::strcmp(items[0], "Main Menu") != 0)
        return;
    if (game.state() == GameState::PausedMenu) {
        if (selectedItem == 0)
            nextItem();
    } else if (selectedItem == 1) {
        selectedItem = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing: the face is composed in the canvas when something it is made of changed.

void Option::chooseGradient()
{
    if (hoverColour == awayColour()) {
        gradR = settings ? settings->r : 0;
        gradG = settings ? settings->g : 0;
        gradB = settings ? settings->b : 0;
    } else {
        gradR = 180;
        gradG = 0;
        gradB = 0;
    }
}

void Option::drawGradient()
{
    const int n = bandCount();
    const int shade = settings ? settings->shade : 0;
    int r = gradR, g = gradG, b = gradB;
    for (int i = 0; i < n; ++i) {
        // Edges are worked out from fractions of h, so rounding leaves no gaps. Neighbouring bands
        // share a row, which the later one takes: h = 50 with 5 bands fills 0 to 10, then 10 to
        // 20.
        const float top = static_cast<float>(h) * (static_cast<float>(i) / static_cast<float>(n));
        const float bottom = static_cast<float>(h) * (static_cast<float>(i + 1) / static_cast<float>(n));
        rectfill(canvas, 0, static_cast<int>(top), w, static_cast<int>(bottom), makecol(r, g, b));
        r = clampColour(r - shade);
        g = clampColour(g - shade);
        b = clampColour(b - shade);
    }
}

void Option::drawListContent()
{
    // Turns the thumb's place into a content offset. With h = 300, 900 pixels of content and the
    // thumb at its limit of 200, the offset is about -600, which brings the last 300 pixels into
    // view.
    const int offset =
        static_cast<int>(-(static_cast<float>(scrollPos) / static_cast<float>(h)) * static_cast<float>(contentHeight));
    // Made at the first draw of a list, so other kinds of widget do not carry one.
    if (!scoreView)
        scoreView = std::make_unique<ScoreView>();
    scoreView->draw(canvas, offset, 30, scoreSheet, game.font, game.fontPalette, game.fontPalette, false);
    rectfill(canvas, w - 30, 5, w - 20, h - 5, makecol(47, 79, 79));
    rect(canvas, w - 30, 5, w - 20, h - 5, makecol(190, 190, 190));
    const int thumbFill = (gripHovered || dragging) ? makecol(0, 100, 255) : makecol(200, 200, 200);
    rectfill(canvas, w - 30, scrollPos, w - 20, scrollPos + thumbHeight, thumbFill);
    rect(canvas, w - 30, scrollPos, w - 20, scrollPos + thumbHeight, makecol(180, 180, 180));
    rect(canvas, w - 29, scrollPos, w - 21, scrollPos + thumbHeight, makecol(160, 160, 160));
}

// The frame picture is read as a three by three grid of 20-pixel tiles. Corners are copied
// unscaled and the rest stretched, so the border keeps its thickness at any size.
void Option::drawFrame()
{
    if (!frameImage)
        return;
    const int W = w, H = h;
    masked_blit(frameImage, canvas, 0, 0, 0, 0, 20, 20);
    masked_blit(frameImage, canvas, 40, 0, W - 20, 0, 20, 20);
    masked_blit(frameImage, canvas, 0, 40, 0, H - 20, 20, 20);
    masked_blit(frameImage, canvas, 40, 40, W - 20, H - 20, 20, 20);
    // Edges and centre stretch with the face; a face too small for them keeps only its corners.
    if (W > 40)
        masked_stretch_blit(frameImage, canvas, 20, 0, 20, 20, 20, 0, W - 40, 20);
    if (H > 40) {
        masked_stretch_blit(frameImage, canvas, 0, 20, 20, 20, 0, 20, 20, H - 40);
        masked_stretch_blit(frameImage, canvas, 40, 20, 20, 20, W - 20, 20, 20, H - 40);
    }
    if (W > 40)
        masked_stretch_blit(frameImage, canvas, 20, 40, 20, 20, 20, H - 20, W - 40, 20);
    if (W > 40 && H > 40)
        masked_stretch_blit(frameImage, canvas, 20, 20, 20, 20, 20, 20, W - 40, H - 40);
}

// Breaks text at spaces, counting 9 pixels per character instead of measuring the font. With w =
// 90 ten characters fit, so "Hello brave world" becomes "Hello", "brave" and "world".
void Option::drawWrapped()
{
    const int capacity = w / CharWidth;
    const char *rest = text;
    char line[TextSize];
    int k = 0;
    while (CharWidth * static_cast<long long>(std::strlen(rest)) > w) {
        const int length = static_cast<int>(std::strlen(rest));
        int space = -1;
        for (int p = capacity - 1; p >= 1; --p) {
            if (p < length && rest[p] == ' ') {
                space = p;
                break;
            }
        }
        // A word too long for the line cannot be broken; the remaining text is then drawn as one
        // line.
        if (space < 0)
            break;
        int forced = -1;
        for (int j = 0; j < space; ++j) {
            // The mark is a backslash and the letter n, two characters in the text rather than a
            // line feed. It counts only when more text follows it.
            if (rest[j] == '\\' && rest[j + 1] == 'n' && j + 1 < length - 1)
                forced = j;
        }
        int lineLength, skip;
        if (forced >= 0) {
            lineLength = forced;
            // At least two characters are consumed on each pass, so the loop ends. The skip passes
            // over the mark or the space, which is not drawn.
            skip = forced + 2;
        } else {
            lineLength = space;
            skip = space + 1;
        }
        std::memcpy(line, rest, lineLength);
        line[lineLength] = '\0';
        textout_ex(textLayer, font, line, 10, 10 + LineHeight * k, -1, -1);
        ++k;
        rest += skip;
    }
    textout_ex(textLayer, font, rest, 10, 10 + LineHeight * k, -1, -1);
}

void Option::drawCaption()
{
    // The layer is filled with the mask colour so that only the letters reach the canvas.
    clear_to_color(textLayer, maskColour());
    if (font) {
        const char *shownText = kind == OptionChoice ? items[selectedItem] : text;
        if (wrap)
            drawWrapped();
        else if (centred)
            textout_centre_ex(textLayer, font, shownText, w / 2, h / 2 - textRise, -1, -1);
        else
            textout_ex(textLayer, font, shownText, 10, 10, -1, -1);
    }
    drawMaskedSprite(canvas, textLayer, 0, 0);
}

void Option::drawSliderTrack()
{
    const int c = h / 2;
    line(canvas, 10, c - 1, w - 10, c - 1, makecol(0, 0, 0));
    line(canvas, 8, c, w - 8, c, makecol(190, 190, 190));
    line(canvas, 10, c + 1, w - 10, c + 1, makecol(169, 169, 169));
    const int knobFill = (gripHovered || dragging) ? makecol(0, 100, 255) : makecol(200, 200, 200);
    rectfill(canvas, sliderPos + 5, c - 5, sliderPos + 15, c + 5, knobFill);
    rect(canvas, sliderPos + 5, c - 5, sliderPos + 15, c + 5, makecol(180, 180, 180));
    rect(canvas, sliderPos + 6, c - 4, sliderPos + 14, c + 4, makecol(160, 160, 160));
}

// Call after chooseGradient(), whose colours go into the key. Anything new that affects a composed
// face must be added to FaceKey, here and in sameFace(), or the canvas will keep showing the old
// face.
void Option::readFaceKey(FaceKey &key, bool withFrame) const
{
    key.withFrame = withFrame;
    key.canvas = canvas;
    key.frameImage = frameImage;
    key.picture = picture;
    key.font = font;
    key.pictureVersion = pictureVersion;
    key.kind = kind;
    key.w = w;
    key.h = h;
    key.gradR = gradR;
    key.gradG = gradG;
    key.gradB = gradB;
    key.bands = bandCount();
    key.shade = settings ? settings->shade : 0;
    key.wrap = wrap;
    key.centred = centred;
    key.textRise = textRise;
    const bool slider = kind == OptionSlider;
    // Left at zero for other kinds, whose faces do not show these values and need not be redrawn
    // for them.
    key.sliderPos = slider ? sliderPos : 0;
    key.knobLit = slider && (gripHovered || dragging);
    key.palette = palette;
    key.text.assign(text, strnlen(text, sizeof(text)));
    if (kind == OptionChoice && selectedItem >= 0 && selectedItem < ItemCount)
        key.item.assign(items[selectedItem], strnlen(items[selectedItem], ItemSize));
    else
        key.item.clear();
}

bool Option::sameFace(const FaceKey &a, const FaceKey &b)
{
    return a.canvas == b.canvas && a.frameImage == b.frameImage && a.picture == b.picture && a.font == b.font &&
           a.pictureVersion == b.pictureVersion && a.kind == b.kind && a.w == b.w && a.h == b.h &&
           a.withFrame == b.withFrame && a.gradR == b.gradR && a.gradG == b.gradG && a.gradB == b.gradB &&
           a.bands == b.bands && a.shade == b.shade && a.wrap == b.wrap && a.centred == b.centred &&
           a.textRise == b.textRise && a.sliderPos == b.sliderPos && a.knobLit == b.knobLit && a.palette == b.palette &&
           a.text == b.text && a.item == b.item;
}

void Option::composeFace(bool withFrame)
{
    // Comes before any drawing, because the colour font takes its colours from the current
    // palette.
    if (palette)
        usePalette(palette);
    chooseGradient();
    // The score list's rows and scroll bar are drawn afresh every time, and so is a face drawn with
    // whatever palette is current; every other face is kept while nothing it is made of changed.
    const bool keepable = kind != OptionList && canvas && palette;
    if (keepable) {
        readFaceKey(wantedFace, withFrame);
        if (faceComposed && sameFace(wantedFace, composedFace))
            return;
    }
    // The order is the layering: background, list, picture, frame, caption and slider, each over
    // the one before.
    drawGradient();
    if (kind == OptionList)
        drawListContent();
    if (picture)
        stretch_sprite(canvas, picture, 10, 10, w - 20, h - 20);
    if (withFrame)
        drawFrame();
    drawCaption();
    if (kind == OptionSlider)
        drawSliderTrack();
    faceComposed = keepable;
    // Swapping instead of copying hands the old key's string buffers to the next comparison.
    if (faceComposed)
        std::swap(composedFace, wantedFace);
}

void Option::stampIntoWater()
{
    Water *water = titleWater();
    if (!water)
        return;
    // Place and size are converted from title coordinates to the water's own grid, which may have
    // another resolution.
    const float sx = titleWaterScaleX(water->width);
    const float sy = titleWaterScaleY(water->height);
    water->stamp(canvas, titleWaterColumn(water->width, static_cast<float>(x + inset)),
                 titleWaterRow(water->height, static_cast<float>(y + inset)),
                 static_cast<int>(static_cast<float>(w) * sx - 2.0f * inset),
                 static_cast<int>(static_cast<float>(h) * sy - 2.0f * inset));
}

void Option::drawSunkFlat(BITMAP *dest)
{
    const int mask = maskColour();
    const int faceDepth = bitmap_color_depth(canvas), destDepth = bitmap_color_depth(dest);
    // Raw 32-bit access needs both bitmaps in that depth and dest in memory; anything else goes
    // through getpixel and putpixel.
    const bool direct = faceDepth == 32 && destDepth == 32 && is_memory_bitmap(dest);
    // Raw access does no clipping, so the loops are limited to dest's clipping rectangle
    // beforehand. Its right and bottom edges are exclusive.
    const int left = std::max(x, dest->cl), right = std::min(x + w, dest->cr);
    const int top = std::max(y, dest->ct), bottom = std::min(y + h, dest->cb);
    for (int j = top; j < bottom; ++j) {
        for (int i = left; i < right; ++i) {
            const int face = direct ? static_cast<int>(reinterpret_cast<const uint32_t *>(canvas->line[j - y])[i - x])
                                    : getpixel(canvas, i - x, j - y);
            if (face == mask)
                continue;
            const int under =
                direct ? static_cast<int>(reinterpret_cast<const uint32_t *>(dest->line[j])[i]) : getpixel(dest, i, j);
            // For example, a face value of 200 over 100 gives (34000 + 3800) >> 8 = 147.
            const int r =
                (getr_depth(faceDepth, face) * SunkFaceWeight + getr_depth(destDepth, under) * SunkWaterWeight) >> 8;
            const int g =
                (getg_depth(faceDepth, face) * SunkFaceWeight + getg_depth(destDepth, under) * SunkWaterWeight) >> 8;
            const int b =
                (getb_depth(faceDepth, face) * SunkFaceWeight + getb_depth(destDepth, under) * SunkWaterWeight) >> 8;
            const int colour = makecol_depth(destDepth, r, g, b);
            if (direct)
                reinterpret_cast<uint32_t *>(dest->line[j])[i] = static_cast<uint32_t>(colour);
            else
                putpixel(dest, i, j, colour);
        }
    }
}

namespace
{

// The screen rectangle a stretch of the face can touch. The rest of the screen-sized scratch would be
// mask colour and leave dest untouched, so only this rectangle is cleared and copied.
// Padded by two pixels and clipped to the bitmap.
struct Region {
    int left, top, width, height;
    bool empty() const { return width <= 0 || height <= 0; }
};

// A stretch wholly outside gives a width or height of zero or less, which empty() reports. On a
// bitmap 640 wide, x = 700 and w = 100 give 698 to 640, a width of -58.
Region touchedRegion(const BITMAP *bitmap, long long x, long long y, long long w, long long h)
{
    const long long pad = 2;
    long long left = std::max(0LL, x - pad);
    long long top = std::max(0LL, y - pad);
    long long right = std::min(static_cast<long long>(bitmap->w), x + w + pad);
    long long bottom = std::min(static_cast<long long>(bitmap->h), y + h + pad);
    return Region{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top)};
}

// Two bitmaps of one size and one clipping rectangle: a stretch clips the same on either.
bool sameSheet(const BITMAP *a, const BITMAP *b)
{
    return a->w == b->w && a->h == b->h && a->clip == b->clip && a->cl == b->cl && a->ct == b->ct && a->cr == b->cr &&
           a->cb == b->cb;
}

} // namespace

// Three cases: a flying face is stretched through scratch and blended; a sunk one goes into the
// water or lies flat; a raised one is drawn with its inset, directly on dest when opaque.
void Option::draw(BITMAP *dest, BITMAP *scratch)
{
    composeFace(true);
    if (zooming) {
        // Before the first step the widget is still waiting for its delay, so nothing is drawn.
        if (!zoomStarted)
            return;
        const int zx = toInt(zoomX), zy = toInt(zoomY), zw = toInt(zoomW), zh = toInt(zoomH);
        const Region region = touchedRegion(scratch, zx, zy, zw, zh);
        if (region.empty())
            return;
        rectfill(scratch, region.left, region.top, region.left + region.width - 1, region.top + region.height - 1,
                 maskColour());
        stretchMaskedSprite(scratch, canvas, zx, zy, zw, zh);
        set_trans_blender(0, 0, 0, alpha);
        translucentBlit(scratch, region.left, region.top, dest, region.left, region.top, region.width, region.height,
                        alpha);
        return;
    }
    if (!shown) {
        // Below HIGH the title water is a coarse mosaic (MEDIUM) or not drawn at all (LOW): a stamp
        // would hide the caption, so the face lies flat and dimmed where the stamp would be.
        if (settings && (settings->isLow() || settings->isMedium()))
            drawSunkFlat(dest);
        else
            stampIntoWater();
        return;
    }
    // A positive inset shrinks the face evenly on all sides: inset 2 moves it by 2 and takes 4 off
    // each dimension. A negative one enlarges it.
    const int fx = x + inset, fy = y + inset, fw = w - 2 * inset, fh = h - 2 * inset;
    if (alpha >= 255 && sameSheet(dest, scratch)) {
        // Stretched into the scratch and copied with its mask, the face lands on dest exactly as if
        // stretched onto dest itself.
        stretchMaskedSprite(dest, canvas, fx, fy, fw, fh);
        return;
    }
    const Region region = touchedRegion(scratch, fx, fy, fw, fh);
    if (region.empty())
        return;
    rectfill(scratch, region.left, region.top, region.left + region.width - 1, region.top + region.height - 1,
             maskColour());
    stretchMaskedSprite(scratch, canvas, fx, fy, fw, fh);
    if (alpha >= 255) {
        masked_blit(scratch, dest, region.left, region.top, region.left, region.top, region.width, region.height);
        return;
    }
    set_trans_blender(0, 0, 0, alpha);
    // draw_trans_sprite() draws a whole bitmap, so a sub-bitmap limits it to the touched region.
    // It shares scratch's pixels, and destroying it leaves them in place.
    BITMAP *part = create_sub_bitmap(scratch, region.left, region.top, region.width, region.height);
    if (!part)
        return;
    draw_trans_sprite(dest, part, region.left, region.top);
    destroy_bitmap(part);
}

// Ignores inset, alpha and shown, so the face stands at x, y whatever the animation state.
void Option::drawFlat(BITMAP *dest)
{
    composeFace(frameVisible);
    drawMaskedSprite(dest, canvas, x, y);
}
