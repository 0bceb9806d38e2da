#include "level/Penalty.h"

#include <algorithm>
#include <allegro.h>
#include <cstdlib>
#include <string>

#include "app/Clock.h"
#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"

namespace
{

// Indexed by card kind, so the order must follow the numbering of the kinds.
const char *const Captions[Penalty::KindCount] = {
    "",
    "Lose one second.",
    "Extra row/column of flonkets.",
    "Need one more percent of flonkets underwater.",
    "Lose two seconds.",
    "Lose four seconds.",
    "Need two more percent of flonkets underwater.",
    "Need three more percent of flonkets underwater.",
    "Two extra rows/columns of flonkets.",
    "Gain one second.",
    "Need one less percent of flonkets underwater.",
    "3000 POINTS!",
    "Maxed out!",
    "Random...",
};

// Where the six cards lie on the panel: 0..2 face down, 3..5 face up.
const int PlaceAt[Penalty::Places][2] = {{109, 38}, {243, 37}, {347, 169}, {250, 320}, {103, 318}, {19, 173}};

const int AnimatedFrames = 8;
const int SlideStep = 20;
const int ZoomStep = 3;
const int ZoomLimit = 150;
// Zoom values are half the drawn width and height: 32 draws a card 64 pixels wide.
const int RestingZoom = 32;

// The card pictures by kind, in the order they are loaded: the 32-pixel strips "<stem>.pcx" and, for
// the card that grows when it is taken, the same strips drawn large in "<stem>_large.pcx".
const struct {
    int kind;
    const char *stem;
} Strips[] = {
    {CardGainOneSecond, "time_inc"},
    {CardLoseOneSecond, "time_dec"},
    {CardLoseTwoSeconds, "time_dec_2"},
    {CardLoseFourSeconds, "time_dec_4"},
    {CardOneLessPercent, "percent_dec"},
    {CardOneMorePercent, "percent_inc"},
    {CardTwoMorePercent, "percent_inc_2"},
    {CardThreeMorePercent, "percent_inc_3"},
    {CardExtraRow, "row_inc"},
    {CardTwoExtraRows, "row_inc_2"},
    {CardPoints, "bonus_package"},
    {CardHidden, "question"},
    {CardMaxed, "maxed"},
    {CardNone, "maxed"},
};

// Scales frame (sx, sy, size x size) of a large card strip smoothly onto the target: each target
// pixel is the mean of the source pixels it covers; a pixel mostly covered by mask stays clear.
void drawCardScaled(BITMAP *strip, int sx, int sy, int size, BITMAP *target, int dx, int dy, int dw, int dh)
{
    if (dw <= 0 || dh <= 0)
        return;
    const int mask = makecol(255, 0, 255);
    for (int j = 0; j < dh; ++j) {
        const int ty = dy + j;
        if (ty < target->ct || ty >= target->cb)
            continue;
        const int y0 = sy + j * size / dh;
        const int y1 = std::max(y0 + 1, sy + (j + 1) * size / dh);
        for (int i = 0; i < dw; ++i) {
            const int tx = dx + i;
            if (tx < target->cl || tx >= target->cr)
                continue;
            const int x0 = sx + i * size / dw;
            const int x1 = std::max(x0 + 1, sx + (i + 1) * size / dw);
            int r = 0, g = 0, b = 0, shown = 0, total = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const int c = getpixel(strip, x, y);
                    ++total;
                    if (c == mask)
                        continue;
                    r += getr(c);
                    g += getg(c);
                    b += getb(c);
                    ++shown;
                }
            if (shown * 2 < total || shown == 0)
                continue;
            putpixel(target, tx, ty, makecol(r / shown, g / shown, b / shown));
        }
    }
}

} // namespace

// A kind outside the table gives an empty caption, so the index stays in range.
const char *cardCaption(int kind)
{
    return kind >= 0 && kind < Penalty::KindCount ? Captions[kind] : "";
}

Penalty::~Penalty()
{
    // The place images only point at these; the panel belongs to the datafile.
    for (BITMAP *&image : kindImage) {
        if (image)
            destroy_bitmap(image);
        image = nullptr;
    }
    for (BITMAP *&image : largeImage) {
        if (image)
            destroy_bitmap(image);
        image = nullptr;
    }
}

void Penalty::load()
{
    panel = static_cast<BITMAP *>(game.bonusPicData[0].dat);
    const int w = panel->w;
    const int h = panel->h;
    usePalette(game.alertPalette);
    textout_centre_ex(panel, game.messageFont, "Level", w / 2, h / 2 - 80, -1, -1);
    textout_centre_ex(panel, game.messageFont, "Complete!", w / 2, h / 2 - 40, -1, -1);
    usePalette(game.headingPalette);
    textout_centre_ex(panel, game.font, "Choose one of", w / 2, h / 2 + 20, -1, -1);
    textout_centre_ex(panel, game.font, "the six options...", w / 2, h / 2 + 40, -1, -1);
    panelW = w;
    panelH = h;
    chosenKind = CardNone;

    for (const auto &strip : Strips)
        kindImage[strip.kind] = loadBitmapChecked(dataFiles::dataPath(dataFiles::cardImage(strip.stem)).c_str());

    for (int place = 0; place < 3; ++place) {
        showFace(place, CardHidden, AnimatedFrames);
        placeX[place] = PlaceAt[place][0];
        placeY[place] = PlaceAt[place][1];
    }
}

void Penalty::open(int x, int y)
{
    // A game left while a card grew or the panel slid out must not hand its taken card to the next.
    reset();
    deal();
    chosenKind = CardNone;
    panelLeft = x;
    panelY = y;
}

void Penalty::deal()
{
    for (int place = 0; place < 3; ++place)
        placeKind[place] = drawHidden();

    const bool targetMaxed = game.target >= LevelRules::MaxTarget;
    const bool timeMaxed = game.levelSeconds <= LevelRules::MinSeconds;
    const bool sizeMaxed = game.boardSize >= LevelRules::MaxBoardSize;
    const struct {
        bool maxed;
        int kind;
    } faceUp[3] = {{targetMaxed, CardOneMorePercent}, {timeMaxed, CardLoseOneSecond}, {sizeMaxed, CardExtraRow}};
    for (int i = 0; i < 3; ++i) {
        const int place = 3 + i;
        placeX[place] = PlaceAt[place][0];
        placeY[place] = PlaceAt[place][1];
        if (faceUp[i].maxed) {
            placeKind[place] = CardMaxed;
            showFace(place, CardMaxed, 1);
        } else {
            placeKind[place] = faceUp[i].kind;
            showFace(place, faceUp[i].kind, AnimatedFrames);
        }
    }
}

int Penalty::drawHidden() const
{
    // Each roll names a kind; a kind whose handicap has reached its limit is refused and rolled again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int r = std::rand() % 100;
        if (r >= 91) {
            if (game.levelSeconds > LevelRules::MinSeconds)
                return CardLoseOneSecond;
        } else if (r >= 81) {
            if (game.levelSeconds > LevelRules::MinSeconds + 1)
                return CardLoseTwoSeconds;
        } else if (r >= 71) {
            if (game.target < LevelRules::MaxTarget)
                return CardOneMorePercent;
        } else if (r >= 66) {
            if (game.target < LevelRules::MaxTarget - 0.01)
                return CardTwoMorePercent;
        } else if (r >= 61) {
            if (game.target < LevelRules::MaxTarget - 0.02)
                return CardThreeMorePercent;
        } else if (r >= 51) {
            if (game.boardSize < LevelRules::MaxBoardSize)
                return CardExtraRow;
        } else if (r >= 46) {
            if (game.boardSize < LevelRules::MaxBoardSize - 1)
                return CardTwoExtraRows;
        } else if (r >= 31) {
            return CardPoints;
        } else if (r >= 16) {
            return CardGainOneSecond;
        } else {
            return CardOneLessPercent;
        }
    }
    return CardLoseOneSecond;
}

void Penalty::setTarget(int x, int y)
{
    targetX = x;
    targetY = y;
}

void Penalty::reset()
{
    if (zoomPlace >= 0 && zoomPlace < Places) {
        placeX[zoomPlace] = savedX;
        placeY[zoomPlace] = savedY;
    }
    zoomPlace = heldPlace = -1;
    zoomW = zoomH = RestingZoom;
    caption = CardNone;
    taken = false;
    buzzed = false;
    hovering = false;
    // A large strip is about 3 MB and only drawn while its card grows: keep none between choosers.
    for (BITMAP *&image : largeImage) {
        if (image)
            destroy_bitmap(image);
        image = nullptr;
    }
}

// Places are relative to the panel, so the hit area moves with it while it slides. The border
// pixels do not count as a hit.
bool Penalty::hits(int place, int x, int y) const
{
    const int left = panelLeft + placeX[place];
    const int top = panelY + placeY[place];
    return left < x && x < left + CardSize && top < y && y < top + CardSize;
}

// The place borrows the image from kindImage. Starting again at frame 0 keeps the frame index
// valid when the new strip has fewer frames.
void Penalty::showFace(int place, int kind, int frames)
{
    placeImage[place] = kindImage[kind];
    frame[place] = 0;
    frameCount[place] = frames;
}

void Penalty::click(int x, int y)
{
    int place = -1;
    for (int i = 0; i < Places; ++i) {
        if (hits(i, x, y))
            place = i;
    }
    if (place < 0 || placeKind[place] == CardMaxed) {
        // One refusal sound per press, however long the button is held.
        if (!buzzed) {
            buzzed = true;
            game.dj.playSound(SoundSlot::Refused);
        }
        return;
    }

    chosenKind = caption = placeKind[place];
    zoomPlace = heldPlace = place;
    savedX = placeX[place];
    savedY = placeY[place];
    placeX[place] = Display::FrameWidth / 2 - 16;
    placeY[place] = Display::FrameHeight / 2 - 16;
    taken = true;
    game.dj.playSoundAt(SoundSlot::Goal, 1500);

    // Turn the face-down cards over.
    for (int i = 0; i < 3; ++i) {
        const int kind = placeKind[i];
        showFace(i, kind >= CardLoseOneSecond && kind <= CardPoints ? kind : CardHidden, AnimatedFrames);
    }
    loadLarge(placeImage[place]);
}

void Penalty::hover(int x, int y)
{
    bool any = false;
    for (int i = 0; i < Places; ++i) {
        if (hits(i, x, y) || i == heldPlace) {
            any = true;
            // The caption is chosen only when hovering starts, so sweeping across cards keeps the first.
            if (!hovering) {
                hovering = true;
                game.dj.playSound(SoundSlot::Hover);
                caption = i < 3 ? static_cast<int>(CardHidden) : placeKind[i];
            }
            if (++frame[i] >= frameCount[i])
                frame[i] = 0;
        } else {
            frame[i] = 0;
        }
    }
    if (!any) {
        hovering = false;
        caption = CardNone;
    }
}

void Penalty::slide(int &position, int target)
{
    // Whole steps only: a distance that is not a multiple of the step stops short of the target.
    if (position < target)
        position += SlideStep;
    // Tests the position already moved: from 90 towards 100 the step to 110 is taken back at once,
    // so the panel rests at 90 instead of jittering.
    if (position > target)
        position -= SlideStep;
}

void Penalty::update()
{
    logWrite("PENALTY update() called!\n", 2);
    if (!taken) {
        if (game.input.leftButton())
            click(static_cast<int>(game.input.x), static_cast<int>(game.input.y));
        else
            buzzed = false;
    }

    if (std::abs(tickCount - lastMoveTick) > 1) {
        lastMoveTick = tickCount;
        if (zoomPlace == -1) {
            slide(panelLeft, targetX);
            slide(panelY, targetY);
        } else {
            zoomW += ZoomStep;
            zoomH += ZoomStep;
            if (zoomW > ZoomLimit) {
                placeX[zoomPlace] = savedX;
                placeY[zoomPlace] = savedY;
                zoomPlace = -1;
                zoomW = zoomH = RestingZoom;
                for (int i = 0; i < 3; ++i)
                    showFace(i, CardHidden, AnimatedFrames);
                heldPlace = -1;
            }
        }
    }

    if (std::abs(tickCount - lastHoverTick) > 10) {
        hover(static_cast<int>(game.input.x), static_cast<int>(game.input.y));
        lastHoverTick = tickCount;
    }
    logWrite("PENALTY update() DONE!\n", 3);
}

void Penalty::draw(BITMAP *target) const
{
    logDraw("PENALTY draw() called!\n");
    drawMaskedSprite(target, panel, panelLeft, panelY);
    for (int i = 0; i < Places; ++i) {
        const int sourceX = CardSize * frame[i];
        if (i == zoomPlace) {
            // While zoomed the place holds a screen position that the grown card is centred on. The
            // card is drawn from its large picture at the size it is shown, not blown up from 32 pixels.
            BITMAP *large = largeFor(placeImage[i]);
            if (large) {
                const int size = large->h;
                drawCardScaled(large, size * frame[i], 0, size, target, placeX[i] - zoomW, placeY[i] - zoomH, 2 * zoomW,
                               2 * zoomH);
            } else {
                masked_stretch_blit(placeImage[i], target, sourceX, 0, CardSize, CardSize, placeX[i] - zoomW,
                                    placeY[i] - zoomH, 2 * zoomW, 2 * zoomH);
            }
        } else {
            masked_blit(placeImage[i], target, sourceX, 0, panelLeft + placeX[i], panelY + placeY[i], CardSize,
                        CardSize);
        }
    }
    usePalette(game.fontPalette);
    textprintf_centre_ex(target, game.font, Display::FrameWidth / 2, 450, -1, -1, "%s", cardCaption(caption));
    logDraw("PENALTY draw() DONE!\n");
}

BITMAP *Penalty::largeFor(BITMAP *strip) const
{
    for (int kind = 0; kind < KindCount; ++kind)
        if (kindImage[kind] && kindImage[kind] == strip)
            return largeImage[kind];
    return nullptr;
}

void Penalty::loadLarge(BITMAP *strip)
{
    for (const auto &entry : Strips)
        if (kindImage[entry.kind] == strip && !largeImage[entry.kind])
            largeImage[entry.kind] =
                loadBitmapChecked(dataFiles::dataPath(dataFiles::largeCardImage(entry.stem)).c_str());
}
