/*
 * Carries a bonus item from its place on the board to its effect on play. Each update advances the
 * picture, tests the pointer and moves the item nearer its target, which starts out equal to its
 * position. A pick-up points the target at a free inventory slot, adds to the score, hands the
 * item to the board and asks it to use an item straight away. Activation turns the type into calls
 * on the board, sounds, particles and lightning, aimed at wherever the pointer is at that moment.
 */
#include "board/Bonus.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "board/Lightning.h"
#include "effects/ParticleEmitter.h"
#include "level/Score.h"

Bonus::Bonus() = default;

void Bonus::setup(int kind, const char *image, int px, int py, int pw, int ph, int frameCount, int cellSize)
{
    // With position and target equal, glide leaves the item still until it is picked up.
    x = targetX = px;
    y = targetY = py;
    w = pw;
    h = ph;
    frames = frameCount;
    cell = cellSize;
    frame = 0;
    alive = 1;
    type = kind;
    // A new item under the pointer waits until the pointer has left it once.
    inside = 1;
    collected = 0;
    // Setup can run again on the same object, so the earlier strip is freed before its pointer is
    // overwritten.
    if (strip)
        destroy_bitmap(strip);
    strip = loadBitmapChecked(image);
    frameDelay = type == Clock ? 15 : 5;
}

void Bonus::update(int mx, int my)
{
    logWrite("BONUS update() called!\n", 2);
    animate();
    pickUp(mx, my);
    glide();
    logWrite("BONUS update() DONE!\n", 2);
}

void Bonus::animate()
{
    // A frame lasts until more than frameDelay ticks have passed: 16 for the clock, 6 for the
    // others.
    if (std::abs(tickCount - animTick) <= frameDelay)
        return;
    ++frame;
    if (frame >= frames)
        frame = 0;
    animTick = tickCount;
}

void Bonus::pickUp(int mx, int my)
{
    if (!alive)
        return;
    // The edges do not count, and the square is one cell wide whatever the picture's size: at x 40
    // with a cell of 36, mx must be 41 to 75.
    if (!(x < mx && mx < x + cell && y < my && my < y + cell)) {
        inside = 0;
        return;
    }
    if (collected || inside)
        return;
    Board *board = game.board.get();
    if (!board)
        return;
    const int slot = board->freeSlot();
    // With no free slot nothing is marked, so a pointer resting on the item tries again on each
    // update.
    if (slot == -1)
        return;
    // The bomb, the bolt and Ultima make their sound when they act.
    if (type == Clock || type == Percent)
        game.dj.playSound(SoundSlot::PickUp);
    targetX = board->slotLeft(slot);
    targetY = board->slotTop(slot);
    board->putItem(slot, this);
    if (game.score)
        game.score->add(25);
    inside = 1;
    collected = 1;
    if (game.starEmitter)
        game.starEmitter->burst(50, x + cell / 2, y + cell / 2, 32, 32, 0.8f, 0.01f, 5.0f, 0.03f, 10, 0.6f);
    // The pointer is over the board, so the first item of the inventory acts at once.
    board->useItem();
}

void Bonus::glide()
{
    if (std::abs(tickCount - moveTick) <= 5)
        return;
    // A step is a fifth of the way left, so the item slows down: from 100 pixels off it moves 20,
    // then 16. Within 2 pixels the step is already 0, so adding it after the snap cannot
    // overshoot.
    const int dx = (targetX - x) / 5;
    const int dy = (targetY - y) / 5;
    if (std::abs(targetX - x) < 2)
        x = targetX;
    x += dx;
    if (std::abs(targetY - y) < 2)
        y = targetY;
    y += dy;
    moveTick = tickCount;
}

void Bonus::draw(BITMAP *bitmap, int dw, int dh)
{
    logDraw("BONUS draw() called!\n");
    if (strip) {
        // In the inventory an item shows at its own size, on the board at the size of a piece.
        const int drawW = collected ? w : dw;
        const int drawH = collected ? h : dh;
        masked_stretch_blit(strip, bitmap, frame * w, 0, w, h, x + Board::ScreenOffset, y + Board::ScreenOffset, drawW,
                            drawH);
    }
    logDraw("BONUS draw() DONE!\n");
}

// False means that nothing happened, because the pointer was off the play area or there is no
// board. A type without a case still returns true.
bool Bonus::activate()
{
    const float sx = game.input.x;
    const float sy = game.input.y;
    if (sx < 20 || sx > 420 || sy < 20 || sy > 420)
        return false;
    Board *board = game.board.get();
    if (!board)
        return false;
    const int mx = static_cast<int>(sx - Board::ScreenOffset);
    const int my = static_cast<int>(sy - Board::ScreenOffset);
    switch (type) {
    case Clock:
        if (game.fluffEmitter)
            game.fluffEmitter->burst(150, 565, 142, 65, 25, 1.0f, 0.01f, 1.0f, 0.05f, 60, 1.0f);
        board->restartClock();
        break;
    case Bomb: {
        game.dj.playSound(SoundSlot::Bang);
        const int c = board->columnAt(mx, my);
        const int r = board->rowAt(mx, my);
        if (game.fireEmitter)
            game.fireEmitter->burst(100, mx, my, 50, 50, 1.0f, 0.01f, 1.0f, 0.05f, 30, 0.45f);
        // Every cell within two steps along rows and columns.
        const int cells[13][2] = {{c, r},         {c - 1, r},     {c - 2, r},     {c + 1, r}, {c + 2, r},
                                  {c - 1, r + 1}, {c, r + 1},     {c + 1, r + 1}, {c, r + 2}, {c - 1, r - 1},
                                  {c, r - 1},     {c + 1, r - 1}, {c, r - 2}};
        // Near an edge the list holds cells off the grid, such as column -2 when c is 0, so this
        // relies on sinkAt to cope with them.
        for (const auto &target : cells)
            board->sinkAt(target[0], target[1]);
        break;
    }
    case Bolt: {
        game.dj.playSound(SoundSlot::Bolt);
        const int c = board->columnAt(mx, my);
        const int r = board->rowAt(mx, my);
        // Both loops run to MaxSize, not to the current grid size, and pass the crossing cell
        // twice.
        for (int i = 0; i < Board::MaxSize; ++i)
            board->sinkAt(c, i);
        for (int j = 0; j < Board::MaxSize; ++j)
            board->sinkAt(j, r);
        if (game.lightning) {
            const int px = static_cast<int>(sx);
            const int py = static_cast<int>(sy);
            const int half = board->cellSize() / 2;
            game.lightning->strike(px, py, px - half, px + half, py - half, py + half);
        }
        break;
    }
    case Percent:
        // Repeated use compounds: a target of 0.8 drops to 0.6, then to 0.45.
        board->setTarget(board->target() * 0.75f);
        break;
    case Ultima:
        game.dj.playSound(SoundSlot::Ultima);
        board->startFlash();
        break;
    default:
        break;
    }
    return true;
}

// A lastMoveTick at least 6 ticks before tickCount lets the next glide move at once.
void Bonus::placeForTest(int left, int top, int goalX, int goalY, int lastMoveTick)
{
    x = left;
    y = top;
    targetX = goalX;
    targetY = goalY;
    moveTick = lastMoveTick;
}

Bonus::~Bonus()
{
    if (strip)
        destroy_bitmap(strip);
    strip = nullptr;
}
