/*
 * Sets up a new game and carries it from level to level. newGame() restores the starting values;
 * when play stops, updateChooser() applies the chosen card to them and raises nextLevelPending,
 * and nextLevel() builds the board from the result. The changes therefore add up: a card alters
 * the same fields that the regular steps in nextLevel() alter.
 */
#include "app/Game.h"

#include "board/Board.h"
#include "effects/ParticleEmitter.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "water/ProgressBar.h"
#include "water/Water.h"

namespace
{

int clampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

void Game::newGame()
{
    pendingTicks = 0;
    tickCount = 0;
    board->bestChain = 0;
    target = 0.7;
    level = 0;
    boardSize = 5;
    levelSeconds = 30;
    pieceLevel = 1;
    board->setLevel(1);
    board->clearItems();
    score->reset();
    if (settings->mouse_icon == 1) {
        // Allegro's mouse speed works inversely, with larger values meaning slower movement, hence
        // the reciprocal: 0.5 becomes 2.
        const int speed = static_cast<int>(1.0 / settings->mouse_speed);
        set_mouse_speed(speed, speed);
    }
    starEmitter->clear();
    fluffEmitter->clear();
    zipEmitter->clear();
}

void Game::nextLevel()
{
    // The water gets murkier and its surface stronger as the game goes on.
    if (!(settings->no_water_change == 1 && level > 1)) {
        const int trail = clampInt(settings->wclear_init - 2 * level, 0, 255);
        const int surface = clampInt(3 * level + 50, 50, 255);
        water->create(settings->wwidth, settings->wheight, settings->wdamper, settings->wsmooth, trail);
        water->setSurfaceAlpha(surface);
    }
    progressBar->init(210, 50, makecol(139, 0, 0), makecol(255, 0, 255), 1.0, 1);
    progressBar->setFill(0);
    ++level;
    // Every fifth level is harder: without cards, level 5 goes from size 5 to 6, from 30 to 27
    // seconds and from target 0.7 to 0.72.
    if (level % 5 == 0) {
        boardSize = boardSize + 1 > 30 ? 30 : boardSize + 1;
        levelSeconds = levelSeconds - 3 < 5 ? 5 : levelSeconds - 3;
        target = target + 0.02 > 1.0 ? 1.0 : target + 0.02;
    }
    ++pieceLevel;
    board->newLevel(boardSize, static_cast<float>(target), secondsToTicks(levelSeconds));
    board->setLevel(pieceLevel);
    nextLevelPending = false;
    penalty->open(-400, 40);
    board->restartClock();
}

void Game::updateChooser()
{
    penalty->update();
    chooserResult = penalty->result();
    if (chooserResult == 0)
        return;
    // The panel slides out to the right first; the card acts once it is past the screen edge.
    penalty->setTarget(700, 40);
    // Until the panel is past x 640 this returns each tick with nothing applied; the reset that
    // follows makes the card count once.
    if (penalty->panelX() <= 640)
        return;
    nextLevelPending = true;
    penalty->reset();
    switch (chooserResult) {
    case 1:
        levelSeconds -= 1;
        break;
    case 2:
        boardSize += 1;
        break;
    case 3:
        target += 0.01;
        break;
    case 4:
        levelSeconds -= 2;
        break;
    case 5:
        levelSeconds -= 4;
        break;
    case 6:
        target += 0.02;
        break;
    case 7:
        target += 0.03;
        break;
    case 8:
        boardSize += 2;
        score->add(3000);
        break;
    case 9:
        levelSeconds += 1;
        break;
    case 10:
        target -= 0.01;
        break;
    case 11:
        score->add(3000);
        break;
    default:
        break;
    }
    // A card can lift the size to 32, so the limit of 30 is applied again.
    if (boardSize > 30)
        boardSize = 30;
}
