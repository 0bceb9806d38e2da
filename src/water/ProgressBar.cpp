/*
 * Keeps and paints a bar that fills towards a target: it pulses on the way, flashes white on
 * reaching it and then fades. create or init makes the canvas and restart sets the colours and the
 * target. After that setFill takes the share, update turns it into pixels and colours, and draw
 * repaints the canvas only when its look has changed. The pulse and the fade share the fields
 * pulse and lastPulseTick, with pulsing and complete deciding which of them runs.
 */
#include "water/ProgressBar.h"

#include <allegro.h>
#include <cmath>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"

namespace
{

const float PulseStep = 0.05f;
const float FadeStep = 0.03f;
// The fade takes a step after more than five ticks, so at least six apart. At 0.03 a step, 34
// steps bring the pulse from 1 to just below 0.
const int FadeInterval = 5;
const int ShadeLength = 256;
const int ShadeStart = 6;

int white()
{
    return makecol(255, 255, 255);
}

} // namespace

int ProgressBar::blendTowards(int a, int b, float t)
{
    // The limit matters at the end of the fade, where the pulse drops to about -0.02: it counts as
    // 0 and gives back the base colour exactly. A channel of 100 blended halfway to 255 becomes
    // 177.
    if (t < 0.0f)
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    auto channel = [t](int from, int to) { return static_cast<int>(from + std::abs(from - to) * t); };
    return makecol(channel(getr(a), getr(b)), channel(getg(a), getg(b)), channel(getb(a), getb(b)));
}

void ProgressBar::createCanvas()
{
    // Each level start sets the bar up anew; the old picture goes first.
    if (canvas)
        destroy_bitmap(canvas);
    canvas = createBitmapChecked(width, height);
    // The new canvas is empty, so the next draw must paint it even if the look equals the one
    // drawn last.
    drawn = false;
}

bool ProgressBar::Look::operator==(const Look &other) const
{
    return fillPixels == other.fillPixels && barColour == other.barColour && bgColour == other.bgColour &&
           markerX == other.markerX && complete == other.complete && showText == other.showText && fill == other.fill &&
           target == other.target;
}

ProgressBar::Look ProgressBar::look() const
{
    Look now;
    now.fillPixels = fillPixels;
    now.barColour = barColour;
    now.bgColour = bgColour;
    now.markerX = static_cast<int>(width * target);
    now.complete = complete;
    now.showText = showText;
    // The share and the target are printed only on a bar with text.
    if (showText) {
        now.fill = fill;
        now.target = target;
    }
    return now;
}

// Sets no colours and no target; restart has to follow before the bar is shown. init does both,
// but leaves showText as it was.
void ProgressBar::create(int w, int h, bool sound, bool text)
{
    width = w;
    height = h;
    pulseSound = sound;
    showText = text;
    createCanvas();
}

void ProgressBar::init(int w, int h, int bar, int background, float goal, bool sound)
{
    width = w;
    height = h;
    pulseSound = sound;
    createCanvas();
    restart(bar, background, goal);
}

// The base colours are kept apart from the shown ones because each blend starts from the base;
// blending the shown colour again would drift towards white. The fill is not touched and is set
// through setFill.
void ProgressBar::restart(int bar, int background, float goal)
{
    barBase = barColour = bar;
    bgBase = bgColour = background;
    target = goal;
    complete = false;
    pulsing = true;
}

void ProgressBar::setBarColour(int colour)
{
    barBase = barColour = colour;
}

void ProgressBar::setTarget(float value)
{
    target = value;
}

void ProgressBar::setFill(float value)
{
    // Held within 0 to 1, so fillPixels stays between 0 and the width.
    fill = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void ProgressBar::update()
{
    logWrite("PB update() called!\n", 2);
    fillPixels = static_cast<int>(width * fill);
    if (pulsing) {
        // The closer the fill comes to the target, the faster the pulse.
        pulseInterval = static_cast<int>((static_cast<double>(target) - fill - 0.2) * 30);
        // With target 1 and fill 0.25 the interval is 0.55 * 30 = 16.5, cut to 16. Within 0.2 of
        // the target the result is zero or less, and 1 takes its place.
        if (pulseInterval < 1)
            pulseInterval = 1;
        if (std::abs(tickCount - lastPulseTick) > pulseInterval) {
            if (rising) {
                pulse += PulseStep;
                if (pulse >= 1.0f) {
                    if (pulseSound)
                        game.dj.playSound(SoundSlot::TimePulse);
                    pulse = 1.0f;
                    rising = false;
                }
            } else {
                pulse -= PulseStep;
                if (pulse <= 0.0f) {
                    pulse = 0.0f;
                    rising = true;
                }
            }
            barColour = blendTowards(barBase, white(), pulse);
            lastPulseTick = tickCount;
        }
    }
    // Runs once per restart, as complete then blocks it. The pulse is set to 1 so that the fade
    // below starts from full white.
    if (!complete && fill * 100.0 >= target * 100.0) {
        complete = true;
        pulsing = false;
        pulse = 1.0f;
        barColour = blendTowards(barBase, white(), 1.0f);
        bgColour = blendTowards(bgBase, white(), 1.0f);
    }
    // The flash fades back to the bar colour while the background goes through grey to see-through.
    if (complete && pulse > 0.0f && std::abs(tickCount - lastPulseTick) > FadeInterval) {
        pulse -= FadeStep;
        barColour = blendTowards(barBase, white(), pulse);
        bgColour = blendTowards(makecol(0, 0, 0), white(), pulse);
        // Magenta is Allegro's mask colour in true-colour modes, so a masked copy of the canvas
        // skips these pixels. The pulse is now below 0, which ends the fade.
        if (pulse < 0.0f)
            bgColour = makecol(255, 0, 255);
        lastPulseTick = tickCount;
    }
    logWrite("PB update() DONE!\n", 3);
}

void ProgressBar::shadeBar()
{
    // The bar darkens by one step per pixel behind its leading edge and is black beyond 255 steps.
    const int edge = fillPixels;
    // For an edge at 300 this is 45: columns 294 down to 45 lose 6 to 255 per channel, and columns
    // 0 to 44 turn black. For an edge at 100 it is held at 1, so column 0 is still painted black.
    const int shadeEnd = edge - ShadeLength + 1 > 1 ? edge - ShadeLength + 1 : 1;
    const int red = getr(barColour), green = getg(barColour), blue = getb(barColour);
    for (int column = edge - ShadeStart; column >= shadeEnd; --column) {
        const int darker = edge - column;
        const int colour = makecol(red > darker ? red - darker : 0, green > darker ? green - darker : 0,
                                   blue > darker ? blue - darker : 0);
        vline(canvas, column, 0, height - 1, colour);
    }
    rectfill(canvas, 0, 0, shadeEnd - 1, height - 1, makecol(0, 0, 0));
}

void ProgressBar::drawMarker()
{
    const int x = static_cast<int>(width * target);
    // Row h lies one below the canvas, and at target 1 so does x to its right; Allegro clips what
    // falls outside.
    const int h = height;
    line(canvas, x, 0, x, h, makecol(0, 191, 255));
    rectfill(canvas, x - 3, 0, x + 3, 3, makecol(135, 206, 250));
    rectfill(canvas, x - 3, h, x + 3, h - 3, makecol(135, 206, 250));
    triangle(canvas, x - 3, 3, x, 6, x + 3, 3, makecol(135, 206, 235));
    triangle(canvas, x - 3, h - 3, x, h - 6, x + 3, h - 3, makecol(135, 206, 250));
}

void ProgressBar::draw()
{
    logDraw("PB draw() called!\n");
    const Look now = look();
    if (drawn && now == drawnLook) {
        logDraw("PB draw() DONE!\n");
        return;
    }
    drawnLook = now;
    drawn = true;
    // Counted over every bar, so that a new bar's picture never takes an old bar's number.
    static int picturesDrawn = 0;
    version = ++picturesDrawn;
    clear_bitmap(canvas);
    clear_to_color(canvas, bgColour);
    rectfill(canvas, 0, 0, fillPixels, height - 1, barColour);
    shadeBar();
    const int textX = static_cast<int>(width * 0.5);
    const int textY = static_cast<int>(height * 0.5 - 10);
    if (!complete) {
        drawMarker();
        if (showText) {
            usePalette(game.alertPalette);
            // A colour of -1 prints a colour font in its own colours, and a background of -1 lets
            // the bar show through.
            textprintf_centre_ex(canvas, game.font, textX, textY, -1, -1, "%2.1f%% of %2.0f%%", fill * 100.0,
                                 target * 100.0);
        }
    }
    if (complete && showText) {
        usePalette(game.fontPalette);
        textprintf_centre_ex(canvas, game.font, textX, textY, -1, -1, "%d%%", static_cast<int>(fill * 100.0));
    }
    logDraw("PB draw() DONE!\n");
}

ProgressBar::~ProgressBar()
{
    if (canvas)
        destroy_bitmap(canvas);
}
