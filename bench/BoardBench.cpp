#include <allegro.h>
#include <cstdlib>

#include "BenchSupport.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "level/Score.h"

namespace
{

// A board of n x n pieces a second into its level: the fade-ins are done and the pieces that
// started going under have sunk, so the frame shows what a player sees most of the time.
Board *makeSettledBoard(int n)
{
    benchHeadlessSetup();
    if (!game.fontData)
        game.loadDatafiles();
    if (!game.boardCanvas) {
        game.boardCanvas = createBitmapChecked(400, 400);
        clear_to_color(game.boardCanvas, makecol(20, 60, 90));
    }
    if (!game.score)
        game.score = std::make_unique<Score>();
    std::srand(11);
    game.level = 1;
    game.board = std::make_unique<Board>();
    Board *board = game.board.get();
    board->load(365, 365, 0);
    board->setLevel(1);
    board->newLevel(n, 0.7f, 1800);
    game.input.x = game.input.y = -1000.0f;
    for (int i = 0; i < 60; ++i) {
        ++tickCount;
        board->update();
    }
    return board;
}

void BM_BoardDraw(benchmark::State &state)
{
    Board *board = makeSettledBoard(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        board->draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    game.board.reset();
}
BENCHMARK(BM_BoardDraw)->Arg(5)->Arg(30);

} // namespace
