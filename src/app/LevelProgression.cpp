/*
 * Carries a game's difficulty from level to level. newGame() puts back the starting parameters,
 * nextLevel() turns them into a dealt board, and updateChooser() applies the chosen card to them
 * in between. They live in Game, so a card's change lasts into later levels. updateChooser()
 * raises nextLevelPending and nextLevel() lowers it.
 */
#include "app/Game.h"

#include <algorithm>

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
    board->resetBestChain();
    target = LevelRules::StartTarget;
    // nextLevel() counts up before it deals, so the first level is 1.
    level = 0;
    boardSize = LevelRules::StartBoardSize;
    levelSeconds = LevelRules::StartSeconds;
    pieceLevel = 1;
    board->setLevel(1);
    board->clearItems();
    score->reset();
    if (settings->mouse_icon == 1) {
        // Allegro's speed values run backwards, larger being slower, hence the reciprocal: a
        // setting of 0.5 gives 2.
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
        // level still holds the previous number here: on the way into level 11 it is 10, so the
        // trail is wclear_init - 20 and the surface 80.
        const int trail = clampInt(settings->wclear_init - 2 * level, 0, 255);
        const int surface = clampInt(3 * level + 50, 50, 255);
        water->create(settings->wwidth, settings->wheight, settings->wdamper, settings->wsmooth, trail);
        water->setSurfaceAlpha(surface);
    }
    progressBar->init(210, 50, makecol(139, 0, 0), makecol(255, 0, 255), 1.0, 1);
    progressBar->setFill(0);
    ++level;
    // Every fifth level is harder: with no cards taken, level 5 goes from 5 to 6 in board size, 30
    // to 27 seconds and 0.70 to 0.72 target.
    if (level % 5 == 0) {
        boardSize = std::min(boardSize + 1, LevelRules::MaxBoardSize);
        levelSeconds = std::max(levelSeconds - 3, LevelRules::MinSeconds);
        target = std::min(target + 0.02, LevelRules::MaxTarget);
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
    // Returning on each tick of the slide keeps the card from being applied more than once; the
    // slide's goal of 700 lies beyond 640 so that the panel can get past it.
    if (penalty->panelX() <= 640)
        return;
    nextLevelPending = true;
    penalty->reset();
    switch (chooserResult) {
    case CardLoseOneSecond:
        levelSeconds -= 1;
        break;
    case CardExtraRow:
        boardSize += 1;
        break;
    case CardOneMorePercent:
        target += 0.01;
        break;
    case CardLoseTwoSeconds:
        levelSeconds -= 2;
        break;
    case CardLoseFourSeconds:
        levelSeconds -= 4;
        break;
    case CardTwoMorePercent:
        target += 0.02;
        break;
    case CardThreeMorePercent:
        target += 0.03;
        break;
    case CardTwoExtraRows:
        boardSize += 2;
        score->add(3000);
        break;
    case CardGainOneSecond:
        levelSeconds += 1;
        break;
    case CardOneLessPercent:
        target -= 0.01;
        break;
    case CardPoints:
        score->add(3000);
        break;
    default:
        break;
    }
    // A card can overshoot the cap: 29 plus two rows gives 31, brought back to 30.
    if (boardSize > LevelRules::MaxBoardSize)
        boardSize = LevelRules::MaxBoardSize;
}
