#include "board/Flonket.h"

#include <allegro.h>
#include <cstdlib>
#include <cstring>

#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "effects/ParticleEmitter.h"
#include "level/Score.h"
#include "water/Water.h"

namespace
{

// A paint that keeps the picture's old pixels under the transparent parts (makecol never gives it).
const int NoFill = -1;
// Ticks between two breaths (the inset's steps) and between two steps of the pulse.
const int BreathTicks = 16;
const int PulseTicks = 3;

// A step that runs every `interval` ticks is due once more than interval - 1 ticks have passed.
bool due(int stamp, int interval)
{
    return std::abs(tickCount - stamp) > interval - 1;
}

// The chance of a special type from the level on which it starts, capped. The cap is taken in
// single precision and compared against rand() % 100 in double precision, which is what lets the
// caps admit 11, 16 and 8 of the hundred values.
bool rollSpecial(int level, double offset, double cap)
{
    double p = (level * 0.01 - offset) * 0.5;
    if (p > cap)
        p = cap;
    const float share = static_cast<float>(p);
    return rand() % 100 < static_cast<double>(share) * 100.0;
}

// The mark laid over a changer whatever picture it shows, loaded once when the first changer
// paints; it lives as long as the process.
BITMAP *changerMark()
{
    static BITMAP *mark = nullptr;
    if (!mark)
        mark = loadBitmapChecked(dataFiles::dataPath(dataFiles::ChangerMarkImage).c_str());
    return mark;
}

} // namespace

Flonket::Flonket() = default;

void Flonket::setup(int px, int py, int pw, int ph, bool fades_in, int pieceLevel)
{
    if (image)
        destroy_bitmap(image);
    if (frameImage)
        destroy_bitmap(frameImage);
    image = createBitmapChecked(pw, ph);
    frameImage = createBitmapChecked(pw + 4, ph + 4);
    // Changers are painted without a fill and keep what lies under the transparent parts of their
    // picture; on a new bitmap that would be whatever the memory held, so start see-through.
    clear_to_color(image, makecol(255, 0, 255));
    painted = false;
    framedVersion = -1;
    x = px;
    y = py;
    w = pw;
    h = ph;
    floating = 1;
    fading = 1;
    if (fades_in) {
        sinking = 0;
        opacity = 0;
    } else {
        opacity = 255;
        sinking = 1;
    }
    brightening = 1;
    brightness = static_cast<float>((rand() % 250) * 0.00392156862745098);
    // The glow carries over from the last level; a brightness below it would tint a plain piece
    // (glow, brightness, glow) purple for the first frames, the pulse never lets it fall below.
    if (brightness < glow)
        brightness = glow;
    const int grow = rand() % 2;
    const int shrink = rand() % 2;
    inset = grow - shrink;
    breathTick = rand() % 50;
    insetShrinking = rand() % 100 > 50;
    level = pieceLevel;
    rollType();
    repaint();
}

void Flonket::rollType()
{
    type = Plain;
    if (game.board)
        game.board->maybeSpawnBonus(level, x, y);
    if (rand() % 100 == 1)
        type = Tenfold;
    if (level < 6)
        return;
    if (rollSpecial(level, 0.05, 0.1))
        type = Double;
    if (level >= 8 && rollSpecial(level, 0.07, 0.15))
        type = Changer;
    if (level >= 10 && rollSpecial(level, 0.09, 0.08))
        type = Stone;
}

void Flonket::update(int mx, int my)
{
    logWrite("FLONKET update() called!\n", 2);
    touch(mx, my);
    if (!floating)
        return;
    breathe();
    cycleType();
    pulse();
    glowNear(mx, my);
    fadeStep();
    logWrite("FLONKET update() DONE!\n", 3);
}

void Flonket::placeForTest(int left, int top, int width, int height)
{
    x = left;
    y = top;
    w = width;
    h = height;
}

void Flonket::restartColourCycleForTest(int colour, int lastStepTick)
{
    cycle = colour;
    cycles = 0;
    cycleTick = lastStepTick;
}

void Flonket::setLookForTest(float brightnessValue, float glowValue)
{
    brightness = brightnessValue;
    glow = glowValue;
}

void Flonket::setFadeForTest(bool fadingNow, bool sinkingNow, int opacityValue)
{
    fading = fadingNow;
    sinking = sinkingNow;
    opacity = opacityValue;
}

void Flonket::setBreathForTest(int value, bool shrinking)
{
    inset = value;
    insetShrinking = shrinking;
}

void Flonket::makeBreathDueForTest()
{
    breathTick = tickCount - BreathTicks;
}

void Flonket::makePulseDueForTest()
{
    pulseTick = tickCount - PulseTicks;
}

void Flonket::forgetPaintForTest()
{
    painted = false;
    framedVersion = -1;
}

void Flonket::breathe()
{
    if (!due(breathTick, BreathTicks))
        return;
    breathTick = tickCount;
    if (insetShrinking) {
        --inset;
        if (inset <= -2)
            insetShrinking = 0;
    } else {
        ++inset;
        if (inset >= 2) {
            insetShrinking = 1;
            ripple();
        }
    }
}

// At its widest the piece pushes the water at its four corners.
void Flonket::ripple()
{
    Water *water = game.water.get();
    if (!water)
        return;
    const float sx = water->width / 365.0f;
    const float sy = water->height / 365.0f;
    const int corners[4][2] = {{x, y + inset}, {x + w, y + inset}, {x, y + h + inset}, {x + w, y + h + inset}};
    for (const auto &corner : corners)
        water->disturb(static_cast<int>(corner[0] * sx), static_cast<int>(corner[1] * sy), 1000);
}

void Flonket::cycleType()
{
    if (type != Changer || !due(cycleTick, 6))
        return;
    cycleTick = tickCount;
    ++cycle;
    if (cycle > 2)
        cycle = 0;
    ++cycles;
    if (cycles >= (rand() % 2) + 50)
        type = cycle + 1;
}

void Flonket::pulse()
{
    if (!due(pulseTick, PulseTicks))
        return;
    pulseTick = tickCount;
    if (brightening) {
        brightness += 0.05f;
        if (brightness >= 1.0f) {
            brightness = 1.0f;
            brightening = 0;
        }
    } else {
        brightness -= 0.02f;
        if (brightness <= 0.4f) {
            brightness = 0.4f;
            brightening = 1;
        }
        if (glow > 0.0f && brightness < glow)
            brightness = glow;
    }
}

void Flonket::glowNear(int mx, int my)
{
    if (tickCount == hoverTick)
        return;
    hoverTick = tickCount;
    const int dx = mx - w / 2 - x;
    const int dy = my - h / 2 - y;
    if ((3 * w) * (3 * w) > dx * dx + dy * dy) {
        glow += 0.05f;
        brightness += 0.2f;
        brightening = 0;
        if (glow > 1.0f)
            glow = 1.0f;
        if (brightness > 1.0f)
            brightness = 1.0f;
    } else {
        glow -= 0.021f;
        if (glow < 0.0f)
            glow = 0.0f;
    }
}

void Flonket::fadeStep()
{
    if (!fading || !due(fadeTick, 5))
        return;
    fadeTick = tickCount;
    if (!sinking) {
        opacity += 51;
        --inset;
        if (inset < -1)
            inset = -1;
        if (opacity >= 255) {
            opacity = 255;
            fading = 0;
        }
    } else {
        opacity -= 51;
        ++inset;
        if (opacity <= 0) {
            opacity = 0;
            fading = 0;
            floating = 0;
            chime = 1000;
            stampIntoWater();
        }
    }
}

// The sunk piece leaves its picture on the pool floor, so it stays visible beneath the surface. The
// picture is the one a piece going under shows (type image 2, which is also the stone's), seen
// through deep water: softened, darkened and tinted like the pool, so that it never passes for a
// stone floating on the surface.
void Flonket::stampIntoWater()
{
    Water *water = game.water.get();
    // At LOW the water shows no picture of what lies under it.
    if (!water || !image || !game.board || settings->isLow())
        return;
    // A piece touched and sunk within one update was never repainted as going under.
    paint(2, makecol(0, 0, 0), 0, 0, 0, 1.0f);
    BITMAP *submerged = create_bitmap(image->w, image->h);
    if (!submerged)
        return;
    drawSubmerged(image, submerged);
    const float sx = water->width / 365.0f;
    const float sy = water->height / 365.0f;
    water->stamp(submerged, static_cast<int>(x * sx), static_cast<int>((y + 5) * sy), static_cast<int>(w * sx),
                 static_cast<int>(h * sy));
    destroy_bitmap(submerged);
}

void Flonket::drawSubmerged(BITMAP *picture, BITMAP *target)
{
    // The pool's deep colour, and how much of the picture's own light survives the water above it.
    const int deepR = 8, deepG = 34, deepB = 48;
    const int keep = 30; // percent
    const int pw = picture->w, ph = picture->h;
    for (int py = 0; py < ph; ++py)
        for (int px = 0; px < pw; ++px) {
            // A 3 x 3 box blur: the edges of a thing under water are never sharp.
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qy < 0 || qx >= pw || qy >= ph)
                        continue;
                    const int c = getpixel(picture, qx, qy);
                    if (c == makecol(255, 0, 255))
                        continue;
                    r += getr(c);
                    g += getg(c);
                    b += getb(c);
                    ++n;
                }
            if (!n) {
                putpixel(target, px, py, makecol(255, 0, 255));
                continue;
            }
            r /= n;
            g /= n;
            b /= n;
            putpixel(target, px, py,
                     makecol((r * keep + deepR * (100 - keep)) / 100, (g * keep + deepG * (100 - keep)) / 100,
                             (b * keep + deepB * (100 - keep)) / 100));
        }
}

bool Flonket::paint(int index, int fill, float r, float g, float b, float alpha)
{
    // Everything the painted picture depends on, in the integers the drawing uses. Painting twice with
    // the same inputs changes nothing (the parts a changer leaves unpainted keep what they held), so
    // an unchanged piece keeps its picture.
    const int key[PaintKeySize] = {index,
                                   fill,
                                   static_cast<int>(r),
                                   static_cast<int>(g),
                                   static_cast<int>(b),
                                   static_cast<int>(alpha * 255),
                                   static_cast<int>(r * 0.25f),
                                   static_cast<int>(g * 0.25f),
                                   static_cast<int>(b * 0.25f)};
    if (painted && std::memcmp(key, paintKey, sizeof(key)) == 0)
        return false;
    std::memcpy(paintKey, key, sizeof(key));
    painted = true;
    ++paintVersion;
    if (fill != NoFill)
        clear_to_color(image, fill);
    game.board->paintPiece(image, index, r, g, b, alpha);
    return true;
}

void Flonket::repaint()
{
    Board *board = game.board.get();
    if (!board || !image)
        return;
    const int bright = static_cast<int>(brightness * 255);
    const float glowLevel = glow * 255 * 0.85f;
    const float halfGlow = glowLevel * 0.5f;
    // A piece going under shows as a double, so one more touch during the fade still counts.
    if (sinking == 1) {
        type = Double;
        paint(2, makecol(0, 0, 0), 0, 0, 0, 1.0f);
        return;
    }
    switch (type) {
    case Plain:
        paint(0, makecol(static_cast<int>(glowLevel), bright, static_cast<int>(glowLevel)), glowLevel, bright,
              glowLevel, brightness);
        break;
    case Double:
        paint(1, makecol(bright, static_cast<int>(halfGlow), static_cast<int>(halfGlow)), bright, halfGlow, halfGlow,
              brightness);
        break;
    case Stone:
        paint(2, NoFill, glowLevel, glowLevel, glowLevel, 0.0f);
        break;
    case Changer:
        // The pictures it cycles through are the other types'; the mark says it is none of them.
        if (paint(cycle, NoFill, glowLevel, glowLevel, glowLevel, 0.0f))
            stretchMaskedSprite(image, changerMark(), 0, 0, image->w, image->h);
        break;
    case Tenfold:
        paint(3, makecol(static_cast<int>(halfGlow), static_cast<int>(halfGlow), bright), halfGlow, halfGlow, bright,
              brightness);
        break;
    default:
        break;
    }
}

void Flonket::draw(BITMAP *canvas)
{
    logDraw("FLONKET draw() called!\n");
    if (!floating)
        return;
    repaint();
    if (settings->isLow()) {
        drawMaskedSprite(canvas, image, x, y);
    } else {
        // The frame picture only changes with the piece's picture and its inset.
        if (framedVersion != paintVersion || framedInset != inset) {
            clearToColour(frameImage, makecol(255, 0, 255));
            stretchMaskedSprite(frameImage, image, inset + 2, inset + 2, w - 2 * inset, h - 2 * inset);
            framedVersion = paintVersion;
            framedInset = inset;
        }
        if (fading) {
            set_trans_blender(0, 0, 0, opacity);
            drawTransSprite(canvas, frameImage, x, y, opacity);
        } else {
            drawMaskedSprite(canvas, frameImage, x, y);
        }
    }
    logDraw("FLONKET draw() DONE!\n");
}

bool Flonket::inTouchArea(int mx, int my) const
{
    return x + inset - 1 < mx && mx < x + w - inset + 5 && y + inset - 1 < my && my < y + h - inset + 5;
}

bool Flonket::contains(int px, int py) const
{
    return x + inset - 6 < px && px < x + w - inset + 10 && y + inset - 6 < py && py < y + h - inset + 10;
}

void Flonket::touch(int mx, int my)
{
    if (!inTouchArea(mx, my)) {
        inside = 0;
        return;
    }
    if (inside)
        return;
    Board *board = game.board.get();
    const int multiplier = Board::multiplier();
    if (!floating) {
        // Entering a sunk piece raises it again and costs the chain.
        if (game.score)
            game.score->subtract(multiplier * 50);
        if (board)
            board->breakChain();
        floating = 1;
        rollType();
        sinking = 0;
        fading = 1;
        inside = 1;
        return;
    }
    if (type != Stone) {
        if (board)
            board->addChain(type == Tenfold ? 10 : 1);
        if (sinking == 1 && fading == 1) {
            game.dj.playSoundAt(SoundSlot::Chime, chime);
            chime += 300;
            if (game.zipEmitter)
                game.zipEmitter->burst(10, x + w, y + h, 50, 50, 0.5f, 0.01f, 5.05f, 0.05f, 15, 1.0f);
        } else {
            game.dj.playSound(SoundSlot::Touch);
        }
    }
    switch (type) {
    case Plain:
    case Tenfold:
        sinking = 1;
        fading = 1;
        break;
    case Double:
        type = Plain;
        break;
    case Changer:
        type = cycle + 1;
        break;
    default:
        break;
    }
    inside = 1;
}

void Flonket::sink()
{
    if (!floating)
        return;
    if (game.score)
        game.score->add(Board::multiplier());
    fading = 1;
    sinking = 1;
}

Flonket::~Flonket()
{
    if (image)
        destroy_bitmap(image);
    if (frameImage)
        destroy_bitmap(frameImage);
}
