#include "app/Game.h"

// WIRE(board, level, water): new game, next level and the chooser.
void Game::newGame()
{
    pendingTicks = 0;
    tickCount = 0;
    target = 0.7;
    level = 0;
    boardSize = 5;
    levelSeconds = 30;
    pieceLevel = 1;
}

void Game::nextLevel()
{
    ++level;
    if (level % 5 == 0) {
        if (boardSize < 30)
            ++boardSize;
        levelSeconds -= 3;
        if (levelSeconds < 5)
            levelSeconds = 5;
        target += 0.02;
        if (target > 1.0)
            target = 1.0;
    }
    ++pieceLevel;
    nextLevelPending = false;
}

void Game::updateChooser() {}
