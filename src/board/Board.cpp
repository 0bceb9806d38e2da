/*
 * Runs the playing field: newLevel lays out a square grid of pieces and starts the clock, update
 * moves it on and judges the level, and draw paints it on the canvas. load has to come first,
 * since the pieces, the bonuses and the goal bar are made there once and only set up again for
 * each level. The bonuses array owns the bonus objects, while the item slots merely point at them.
 * One update takes the buttons, then the pieces and bonuses, then the goal and the time bar, so
 * the verdict rests on what that same call has counted.
 */
#include "board/Board.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Controls.h"
#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "effects/ParticleEmitter.h"
#include "highscores/HighScores.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "ui/GUI.h"
#include "ui/Option.h"
#include "ui/Title.h"
#include "water/ProgressBar.h"

namespace
{

// The picture, frame count of each bonus kind, indexed by Bonus::Type.
struct BonusKind {
    const char *name; // relative to data/
    int frames;
};
// Kind 0 means no bonus and has no picture; the strips start at the first real kind, hence the -
// 1.
const BonusKind BonusKinds[6] = {{nullptr, 0},
                                 {dataFiles::BonusStrips[Bonus::Clock - 1], 12},
                                 {dataFiles::BonusStrips[Bonus::Bomb - 1], 4},
                                 {dataFiles::BonusStrips[Bonus::Bolt - 1], 4},
                                 {dataFiles::BonusStrips[Bonus::Percent - 1], 8},
                                 {dataFiles::BonusStrips[Bonus::Ultima - 1], 8}};

// Clock placement redraws until it finds a steady piece away from bonus 0; on a board where no such
// piece exists it would never end, so it gives up after this many refused draws.
const int MaxClockDraws = 100000;

void addScore(int points)
{
    if (game.score)
        game.score->add(points);
}

} // namespace

Board::Board() = default;

// Whole division: levels 0 to 4 give 1, levels 5 to 9 give 2. It goes by the game's level, not by
// the piece level kept here.
int Board::multiplier()
{
    return game.level / 5 + 1;
}

// addChain raises the step by 2 from 10, so the even cases are met in turn and every step from 34
// on gets the last word.
const char *Board::comboWord(int step)
{
    switch (step) {
    case 10:
        return "Good!";
    case 12:
        return "Nice!";
    case 14:
        return "Sweet!";
    case 16:
        return "Phat!";
    case 18:
        return "Pow!";
    case 20:
        return "Mega!";
    case 22:
        return "Gnarly!!";
    case 24:
        return "Holy Cow!!";
    case 26:
        return "Crazy!!";
    case 28:
        return "Awesome!!";
    case 30:
        return "Killer!!!";
    case 32:
        return "IMPOSSIBLE!!!";
    default:
        return "Uber!!!";
    }
}

void Board::load(int canvasWidth, int canvasHeight, int canvasMargin)
{
    // The game cannot show a piece without its sprite, so a missing one stops it like any other picture.
    pieceImage = loadBitmapChecked(dataFiles::dataPath(dataFiles::PieceImage).c_str());
    for (int i = 0; i < dataFiles::TypeImageCount; ++i)
        typeImages[i] = loadBitmapChecked(dataFiles::dataPath(dataFiles::TypeImages[i]).c_str());
    width = canvasWidth;
    height = canvasHeight;
    canvasBitmap = createBitmapChecked(width, height);
    clear_to_color(canvasBitmap, makecol(0, 0, 0));
    margin = canvasMargin;

    progress = std::make_unique<ProgressBar>();
    progress->create(400, 50, false, true);

    helpButton = std::make_unique<Option>();
    helpButton->create("", 101, OptionChoice, 440, 410, 190, 60, 101, 0);
    helpButton->setItem("Help", 0);
    helpButton->freeze();

    // The whole storage is filled once, whatever size a level uses, so newLevel never has to
    // allocate a piece.
    for (int i = 0; i < Storage; ++i)
        for (int j = 0; j < Storage; ++j)
            grid[i][j] = std::make_unique<Flonket>();
    for (std::unique_ptr<Bonus> &bonus : bonuses)
        bonus = std::make_unique<Bonus>();
}

// Takes effect at the next newLevel, which hands it to the pieces; those already on the board keep
// theirs.
void Board::setLevel(int pieceLevel)
{
    level = pieceLevel;
}

// Returns 1 when at least one clock was placed, otherwise 0. A count outside 0 to MaxSize is
// clamped.
unsigned char Board::newLevel(int count, float levelTarget, int ticks)
{
    size = count < 0 ? 0 : (count > MaxSize ? MaxSize : count);
    if (size != 0) {
        // Dividing by size + 2 leaves about two cells' width to share out as gaps. With 380 usable
        // pixels and 8 pieces, a cell is 38 and a gap (380 - 304) / 9 = 8. Size 0 skips this and
        // keeps the former values.
        cell = (width - 2 * margin) / (size + 2);
        gap = (width - 2 * margin - size * cell) / (size + 1);
    }
    breakChain();
    running = 1;
    targetShare = levelTarget;
    progress->restart(makecol(0, 255, 0), makecol(255, 0, 255), targetShare);
    progress->setTarget(targetShare);
    progress->setFill(0);
    // Arms the goal reward again; update pays it once and then clears this.
    goalPending = 1;
    flash = 0;
    flashTick = 0;
    flashRadius = 0;
    flashAlpha = 0;
    flashPeak = 0;
    timeLimit = ticks;
    startTick = tickCount;
    // The old bonuses go before placeClocks looks for free ones.
    killBonuses();
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            // About one piece in five starts the level already going under.
            const int roll = rand() % 100;
            const int px = margin + gap + i * (gap + cell);
            const int py = margin + gap + j * (gap + cell);
            grid[i][j]->setup(px, py, cell, cell, roll <= 80, level);
        }
    }
    // The clocks come after the pieces, because their places are taken from pieces that are
    // already set up and steady.
    const unsigned char placed = placeClocks(size);
    // Setting up the pieces takes time that the level's clock must not count.
    startTick = tickCount;
    return placed;
}

void Board::restartClock()
{
    startTick = tickCount;
}

// May be called before load, when there is no bar yet; newLevel replaces the value with its own
// target.
void Board::setTarget(float t)
{
    targetShare = t;
    if (progress)
        progress->setTarget(t);
}

// Gives -1 only for an empty board. A point on no piece, such as one in a gap, yields the last
// column.
int Board::columnAt(int x, int y) const
{
    if (size == 0)
        return -1;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            if (grid[i][j]->contains(x, y))
                return i;
    return size - 1;
}

// Scans in the same order as columnAt, so for one point the two answers name the same piece, or
// the last one when none is hit.
int Board::rowAt(int x, int y) const
{
    if (size == 0)
        return -1;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            if (grid[i][j]->contains(x, y))
                return j;
    return size - 1;
}

void Board::paintPiece(BITMAP *bitmap, int index, float r, float g, float b, float alpha)
{
    BITMAP *typeImage = typeImages[index];
    // The stone image is shown bare; the others get the sprite lit towards the tint.
    if (index != 2) {
        // Lit sprites take their tint from the blender, so it must be set before the sprite is
        // drawn. An alpha of 0.5 becomes a light amount of 127.
        set_trans_blender(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), 0);
        drawLitSprite(typeImage, pieceImage, 13, 12,
                      makecol32(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)),
                      static_cast<int>(alpha * 255));
    }
    stretchMaskedSprite(bitmap, typeImage, 0, 0, bitmap->w, bitmap->h);
    rect(bitmap, 0, 0, bitmap->w - 1, bitmap->h - 1, makecol(0, 0, 0));
    // The inner frame is the tint at a quarter of its strength: 200 becomes 50.
    rect(bitmap, 1, 1, bitmap->w - 2, bitmap->h - 2,
         makecol(static_cast<int>(r * 0.25f), static_cast<int>(g * 0.25f), static_cast<int>(b * 0.25f)));
}

// bestChain is left alone, so the record outlives the chain.
void Board::breakChain()
{
    chain = 0;
    chainBase = 0;
    chainStep = 10;
}

// Scores the whole chain each time, not just the new points: one point added to a chain of 9 at
// level 5 pays 10 * 2 = 20. At most one combo word is shown per call, however many points come in.
void Board::addChain(int points)
{
    chain += points;
    if (chain > bestChain)
        bestChain = chain;
    addScore(chain * multiplier());
    if (chain < chainBase + chainStep)
        return;
    // The next word is counted from here, with a step that grows by 2: single points bring words
    // at 10, 22 and 36. A jump to 30 shows just the first word and puts the next at 42.
    chainBase = chain;
    if (game.starEmitter)
        game.starEmitter->burst(10, static_cast<int>(game.input.x), static_cast<int>(game.input.y), 100, 100, 0.5f,
                                0.28f, 5.0f, 0.05f, 15, 1.0f);
    // The pitch climbs by 50 with each word: step 10 plays at 1250, step 12 at 1300.
    game.dj.playSoundAt(SoundSlot::Combo, (chainStep + 40) * 25);
    spawnMessage(comboWord(chainStep));
    chainStep += 2;
}

// Places off the board are ignored, including the -1 that columnAt and rowAt give for an empty
// one.
void Board::sinkAt(int column, int row)
{
    if (column >= 0 && column < size && row >= 0 && row < size)
        grid[column][row]->sink();
}

void Board::update()
{
    logWrite("BOARD update() called!\n", 2);
    pollItemButtons();

    // The pointer is in screen coordinates, while the pieces lie in those of the canvas.
    const int mx = static_cast<int>(game.input.x - ScreenOffset);
    const int my = static_cast<int>(game.input.y - ScreenOffset);
    // Stays true when there are no pieces at all, so an empty board counts as cleared.
    bool cleared = true;
    int under = 0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            Flonket *piece = grid[i][j].get();
            piece->update(mx, my);
            // At the flash's peak every piece is told to sink, before the tests below look at
            // whether it still floats.
            if (flashPeak)
                piece->sink();
            if (piece->isFloating() && piece->pieceType() != Flonket::Stone)
                cleared = false;
            if (!piece->isFloating())
                ++under;
        }
    }
    if (cleared)
        levelCleared();

    for (const std::unique_ptr<Bonus> &bonus : bonuses) {
        bonus->update(mx, my);
        if (flash)
            killBonuses();
    }

    // An empty board has nothing under water rather than an undefined share.
    shareUnder = size ? static_cast<float>(under) / static_cast<float>(size * size) : 0.0f;
    elapsed = tickCount - startTick;
    // A level without time is over at once; dividing by it would give no usable share.
    timeShare = timeLimit > 0 ? static_cast<float>(elapsed) / static_cast<float>(timeLimit) : 1.0f;
    progress->setFill(shareUnder);
    progress->update();

    // Asked only after the bar has been given this update's share. goalPending keeps the reward to
    // once a level, even if the share drops and rises again.
    if (progress->isComplete() && goalPending) {
        progress->setBarColour(makecol(0, 0, 255));
        addScore(50);
        game.dj.playSound(SoundSlot::Goal);
        if (game.fluffEmitter)
            game.fluffEmitter->burst(150, 210, 445, 200, 25, 1.0f, 0.01f, 1.0f, 0.05f, 60, 1.0f);
        goalPending = 0;
    }

    // This is the game's own bar for the time, not the board's goal bar.
    if (game.progressBar && game.progressBar->isComplete())
        timeUp();
    stepFlash();
    checkHelp();
    logWrite("BOARD update() done!\n", 3);
}

// No floating piece left but stones: the level is won at once.
void Board::levelCleared()
{
    running = 0;
    // Pieces sunk by a flash earn no clearing bonus. Without one, level 4 pays 2000.
    if (!flash)
        addScore(500 * game.level);
    game.dj.playSound(SoundSlot::LevelWon);
    if (game.penalty)
        game.penalty->setTarget(120, 40);
}

// The goal bar was brought up to date earlier in the same update, so pieces that went under in
// this very tick still count.
void Board::timeUp()
{
    running = 0;
    // Once reached in a level the goal stays reached, even if pieces were raised again since.
    if (progress->isComplete()) {
        // While the flash runs, the cleared test ends the level once everything has sunk.
        if (!flash) {
            game.dj.playSound(SoundSlot::LevelWon);
            if (game.penalty)
                game.penalty->setTarget(120, 40);
        }
        return;
    }
    gameOver();
}

void Board::gameOver()
{
    game.dj.playSound(SoundSlot::GameOver);
    game.enterGameOver();
}

// Rises by 6 at most once every 3 ticks. From 0 the 43rd step reaches 258, which is cut to 255 and
// starts the peak, with the radius at 301. It then falls by 10, and the 26th step goes below 0 and
// ends the flash.
void Board::stepFlash()
{
    if (!flash)
        return;
    if (!flashPeak && std::abs(tickCount - flashTick) > 2) {
        flashAlpha += 6;
        flashRadius += 7;
        flashTick = tickCount;
        if (flashAlpha > 255) {
            flashAlpha = 255;
            flashPeak = 1;
            if (game.fluffEmitter)
                game.fluffEmitter->burst(500, 200, 200, 200, 200, 1.0f, 0.01f, 1.0f, 0.05f, 100, 0.5f);
        }
    }
    // The falling steps leave flashTick alone, so once due they run at every update.
    if (flashPeak && std::abs(tickCount - flashTick) > 2) {
        flashAlpha -= 10;
        if (flashAlpha < 0) {
            flashAlpha = 0;
            flash = 0;
            flashPeak = 0;
        }
    }
}

void Board::checkHelp()
{
    if (!helpButton)
        return;
    helpButton->update();
    if (helpButton->clicked() == 0)
        return;
    game.enterPaused();
}

// buttonHeld makes one press act once, however long it is held. It is released only when both
// actions and both mouse buttons are up, which is tested on each call, while new presses are taken
// at least 2 ticks apart.
void Board::pollItemButtons()
{
    if (std::abs(tickCount - inputTick) > 1 && !buttonHeld) {
        if (controls.pressed(game.input, ActionPrimary) || game.input.leftButton()) {
            useItem();
            buttonHeld = 1;
        }
        if (controls.pressed(game.input, ActionSecondary) || game.input.rightButton()) {
            buttonHeld = 1;
            rotateItems();
        }
        inputTick = tickCount;
    }
    if (buttonHeld && !controls.pressed(game.input, ActionPrimary) && !controls.pressed(game.input, ActionSecondary) &&
        !game.input.leftButton() && !game.input.rightButton())
        buttonHeld = 0;
}

void Board::draw()
{
    logDraw("BOARD draw() called!\n");
    if (game.boardCanvas)
        stretchMaskedSprite(canvasBitmap, game.boardCanvas, 0, 0, canvasBitmap->w, canvasBitmap->h);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            grid[i][j]->draw(canvasBitmap);
    progress->draw();
    if (game.hud) {
        game.hud->setColour(0, 0, 0);
        // The goal bar's panel is drawn again only when the bar's picture changed.
        GUI &hud = *game.hud;
        // The version number stands for the picture last drawn in the panel; while it is unchanged
        // the drawing below is skipped.
        hud.redrawUnlessShowing(HudGoalBar, progress->pictureVersion(), [&] {
            hud.drawFramed(HudGoalBar, progress->bitmap(), 0, 0);
            hud.drawRoundRect(HudGoalBar, 0, 0, 399, 49, makecol(135, 206, 235));
            hud.drawRoundRect(HudGoalBar, 1, 1, 398, 48, makecol(135, 206, 250));
        });
        // The black set above was for this panel only; the colour from the settings is put back
        // for later drawing.
        game.hud->setColour(settings->r, settings->g, settings->b);
    }
    // Drawn last so that the disc covers the pieces. The drawing mode is global in Allegro, so it
    // has to go back to solid or later shapes would be translucent too.
    if (flash) {
        set_trans_blender(0, 0, 0, flashAlpha);
        drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
        circlefill(canvasBitmap, 200, 200, flashRadius, makecol(0, 100, 0));
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    }
    logDraw("BOARD draw() DONE!\n");
}

void Board::drawHelp(BITMAP *bitmap)
{
    if (helpButton)
        helpButton->drawFlat(bitmap);
    // The frame follows the button made in load: 440 + 190 = 630 and 410 + 60 = 470.
    rect(bitmap, 440, 410, 630, 470, makecol(135, 206, 235));
    rect(bitmap, 441, 411, 629, 469, makecol(135, 206, 250));
}

void Board::drawBonuses(BITMAP *bitmap)
{
    if (flash)
        return;
    for (const std::unique_ptr<Bonus> &bonus : bonuses)
        if (bonus->isAlive())
            bonus->draw(bitmap, cell, cell);
}

// The lowest empty slot, or -1 when all are full, which putItem ignores.
int Board::freeSlot() const
{
    for (int s = 0; s < SlotCount; ++s)
        if (!items[s])
            return s;
    return -1;
}

// The slot borrows the bonus and never frees it; whatever pointer was there is overwritten.
void Board::putItem(int slot, Bonus *bonus)
{
    if (slot >= 0 && slot < SlotCount)
        items[slot] = bonus;
}

// Moves each item one slot down and the first to the end, empty slots included: A, B, C becomes B,
// C, A. The first is saved beforehand because the loop overwrites it at once.
void Board::rotateItems()
{
    Bonus *first = items[0];
    if (first) {
        first->glideTo(slotX[SlotCount - 1], slotY[SlotCount - 1]);
    }
    for (int k = 1; k < SlotCount; ++k) {
        if (items[k])
            items[k]->glideTo(slotX[k - 1], slotY[k - 1]);
        items[k - 1] = items[k];
    }
    items[SlotCount - 1] = first;
}

// Uses the item in the lowest filled slot. One whose activation is refused stays where it is.
void Board::useItem()
{
    int slot = 0;
    while (slot < SlotCount && !items[slot])
        ++slot;
    if (slot == SlotCount)
        return;
    // The slot's pointer is only compared until it matches a bonus the board owns; the call then
    // goes through that match.
    Bonus *found = nullptr;
    for (const std::unique_ptr<Bonus> &bonus : bonuses)
        if (bonus.get() == items[slot])
            found = bonus.get();
    if (!found || !found->activate())
        return;
    found->remove();
    // Emptied before the turn, which would otherwise carry the used item to another slot. Using A
    // of A, B, C leaves B, C and an empty slot.
    items[slot] = nullptr;
    rotateItems();
}

void Board::clearItems()
{
    for (Bonus *&item : items)
        item = nullptr;
}

// The objects stay allocated, so their places can be set up again.
void Board::killBonuses()
{
    for (const std::unique_ptr<Bonus> &bonus : bonuses)
        if (bonus)
            bonus->remove();
}

void Board::maybeSpawnBonus(int pieceLevel, int x, int y)
{
    // The last level / 10 objects are kept for the clocks of the level set-up.
    const int limit = BonusCount - game.level / 10;
    int free = -1;
    for (int i = 0; i < limit && i < BonusCount; ++i) {
        if (!bonuses[i]->isAlive()) {
            free = i;
            break;
        }
    }
    if (free < 0)
        return;
    // The chance in percent is a fifth of the piece level: 25 gives 5, and below 5 nothing ever
    // appears.
    if (rand() % 100 >= pieceLevel / 5)
        return;
    // At level 20 there are 1100 draws: 11 give an Ultima, 20 a Percent, 250 a Bolt, 600 a Bomb
    // and 219 nothing. Higher levels only add to the empty draws, so each kind grows rarer.
    const int r = rand() % (5 * game.level + 1000);
    int kind = 0;
    if (r > 400 && r <= 1000)
        kind = Bonus::Bomb;
    else if (r > 150 && r <= 400)
        kind = Bonus::Bolt;
    else if (r > 10 && r <= 30)
        kind = Bonus::Percent;
    else if (r <= 10)
        kind = Bonus::Ultima;
    if (kind == 0)
        return;
    bonuses[free]->setup(kind, dataFiles::dataPath(BonusKinds[kind].name).c_str(), x + cell / 5, y + cell / 5, 32, 32,
                         BonusKinds[kind].frames, cell);
}

unsigned char Board::placeClocks(int n)
{
    // One clock for every ten levels: none below level 10, two at level 25.
    const int wanted = game.level / 10;
    if (wanted == 0 || n <= 0)
        return 0;
    int i = 0;
    while (i < BonusCount && bonuses[i]->isAlive())
        ++i;
    if (i == BonusCount)
        return 0;
    int placed = 0;
    int refused = 0;
    while (placed < wanted && i < BonusCount && refused < MaxClockDraws) {
        const int column = rand() % n;
        const int row = rand() % n;
        const Flonket *piece = grid[column][row].get();
        if (!piece->isSteady()) {
            ++refused;
            continue;
        }
        // When filling begins at bonus 0, the first clock becomes the one that later clocks are
        // measured against. Being near it in either direction is enough for refusal, so they keep
        // out of its row and its column alike.
        const Bonus *first = bonuses[0].get();
        if (first->isAlive() &&
            (std::abs(first->left() - piece->left()) <= cell || std::abs(first->top() - piece->top()) <= cell)) {
            ++refused;
            continue;
        }
        bonuses[i]->setup(Bonus::Clock, dataFiles::dataPath(BonusKinds[Bonus::Clock].name).c_str(),
                          piece->left() + cell / 5, piece->top() + cell / 5, 32, 32, BonusKinds[Bonus::Clock].frames,
                          cell);
        ++i;
        ++placed;
    }
    return placed > 0;
}

// With length 21, base 10 and step 12, the next point reaches 22 and shows the word for step 12.
void Board::setChainForTest(int length, int base, int step)
{
    chain = length;
    chainBase = base;
    chainStep = step;
}

// flashPeak is not touched, so after newLevel the flash is still rising: a strength of 252 peaks
// at its next step.
void Board::setFlashForTest(int strength, int reach, int startedTick)
{
    flash = 1;
    flashAlpha = strength;
    flashRadius = reach;
    flashTick = startedTick;
}

void Board::stopForTest()
{
    running = 0;
    flash = 0;
}

Board::~Board()
{
    // These are plain Allegro bitmaps with no owning wrapper, so each has to be destroyed by hand.
    for (BITMAP *image : typeImages)
        if (image)
            destroy_bitmap(image);
    if (pieceImage)
        destroy_bitmap(pieceImage);
    if (canvasBitmap)
        destroy_bitmap(canvasBitmap);
    // The pieces, the items, the goal bar and the Help button free themselves.
}
