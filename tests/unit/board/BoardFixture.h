#pragma once

#include "HeadlessTest.h"

class Board;
class Flonket;

// A loaded board in the global game, with a real score, chooser, time bar and emitters, on the
// generated data. The pointer starts far off the board; tickCount starts at 1000.
class BoardFixture : public HeadlessTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Sets up a level of n x n pieces at the given level number with every piece steady and plain,
    // no bonus items, and the clock started.
    void steadyLevel(int n, int levelNumber = 1, float target = 0.7f, int ticks = 1800);
    // Moves the pointer to a point in board coordinates.
    static void pointAt(int x, int y);
    static void pointOff();
    // The centre of a piece, in board coordinates.
    static void pointAtPiece(int column, int row);
    // One logic tick: the clock advances and the board updates.
    static void tick(int count = 1);
    static int score();
    static int floatingCount();

    Board *board = nullptr;
};
