// Pictures kept from one frame to the next against the same pictures made afresh on the same inputs.

#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "level/Score.h"
#include "ui/GUI.h"
#include "water/Water.h"

namespace
{

int differingPixels(BITMAP *a, BITMAP *b)
{
    int wrong = 0;
    for (int y = 0; y < a->h; ++y)
        wrong += std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * 4) != 0;
    return wrong;
}

class CachedDrawingTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
    }
};

// The pointer sweeps the board so that pieces glow, pulse, sink and rise while being drawn; each
// frame the kept pictures must equal a full repaint of every piece.
TEST_F(CachedDrawingTest, BoardFramesEqualAFullRepaint)
{
    if (!game.boardCanvas)
        game.boardCanvas = createBitmapChecked(400, 400);
    clear_to_color(game.boardCanvas, makecol(20, 60, 90));
    if (!game.score)
        game.score = std::make_unique<Score>();
    std::srand(5);
    game.board = std::make_unique<Board>();
    Board &board = *game.board;
    board.load(365, 365, 0);
    board.setLevel(7);
    board.newLevel(9, 0.7f, 100000);
    BITMAP *kept = createBitmapChecked(365, 365);
    for (int frame = 0; frame < 240; ++frame) {
        game.input.x = 20.0f + static_cast<float>((frame * 7) % 380);
        game.input.y = 20.0f + static_cast<float>((frame * 3) % 380);
        ++tickCount;
        board.update();
        board.draw();
        blit(board.canvas(), kept, 0, 0, 0, 0, 365, 365);
        for (int i = 0; i < board.gridSize(); ++i)
            for (int j = 0; j < board.gridSize(); ++j) {
                board.piece(i, j)->forgetPaintForTest();
            }
        board.draw();
        ASSERT_EQ(differingPixels(kept, board.canvas()), 0) << "frame " << frame;
    }
    destroy_bitmap(kept);
    game.board.reset();
}

// Two waters given the same ripples and stamps, one recomposing its still picture on every frame;
// in the second half the simulated area shrinks a little every frame, as when the game falls behind,
// so that the pixels outside it must come from the still picture too.
TEST_F(CachedDrawingTest, WaterFramesEqualAFreshComposition)
{
    Water kept("./data/images/border.pcx", "./data/images/vortec.pcx");
    Water fresh("./data/images/border.pcx", "./data/images/vortec.pcx");
    BITMAP *sprite = createBitmapChecked(30, 30);
    BITMAP *targets[2] = {createBitmapChecked(400, 400), createBitmapChecked(400, 400)};
    Water *waters[2] = {&kept, &fresh};
    for (int k = 0; k < 2; ++k) {
        waters[k]->create(400, 400, 4, 1, 90);
        waters[k]->setSurfaceAlpha(60);
    }
    for (int frame = 0; frame < 60; ++frame) {
        // A new picture every frame, then from frame 30 on the same stamp every frame (a hidden
        // widget), which leaves the still picture as it was.
        const int shown = frame < 30 ? frame : 30;
        clear_to_color(sprite, makecol(255, 0, 255));
        circlefill(sprite, 15, 15, 5 + shown / 10, makecol(200, 40 + shown, 90));
        std::srand(frame);
        for (int k = 0; k < 2; ++k) {
            std::srand(frame);
            waters[k]->disturb(1 + std::rand() % 398, 1 + std::rand() % 398, 5000);
            ++tickCount;
            waters[k]->update();
            --tickCount;
            waters[k]->stamp(sprite, 40 + (shown / 10) * 50, 60, 60, 60);
            if (frame >= 30) {
                waters[k]->clipWidth = 400 - (frame - 30) * 7;
                waters[k]->clipHeight = 390 - (frame - 30) * 5;
            }
            if (k == 1)
                waters[k]->stillCurrent = false;
            waters[k]->draw(targets[k]);
        }
        ++tickCount;
        ASSERT_EQ(differingPixels(targets[0], targets[1]), 0) << "frame " << frame;
        if (frame > 30) {
            ASSERT_TRUE(kept.stillCurrent) << "frame " << frame;
        }
        ASSERT_EQ(std::memcmp(kept.colourGrid, fresh.colourGrid, sizeof(kept.colourGrid)), 0) << "frame " << frame;
    }
    destroy_bitmap(sprite);
    destroy_bitmap(targets[0]);
    destroy_bitmap(targets[1]);
}

// The panels' rounded frames drawn from stencils against the library's lines and arcs: the sizes of
// the play screen's panels, odd and tiny ones whose corners overlap, framed and plain, with a
// sprite and a name inside, and a panel whose clipping changes after its stencil was made.
TEST_F(CachedDrawingTest, PanelFramesFromStencilsEqualDrawnOnes)
{
    struct PanelCase {
        int w, h;
        bool named;
    };
    const PanelCase cases[] = {{400, 400, false}, {365, 365, false}, {200, 60, true}, {201, 53, false}, {100, 35, true},
                               {21, 19, false},   {12, 9, false},    {3, 3, false},   {1, 40, false},   {50, 1, false}};
    GUI stenciled, drawn;
    drawn.frameStencils = false;
    BITMAP *sprite = createBitmapChecked(30, 20);
    clear_to_color(sprite, makecol(255, 0, 255));
    circlefill(sprite, 15, 10, 8, makecol(250, 200, 20));
    for (GUI *hud : {&stenciled, &drawn}) {
        hud->create("./data/images/back2.pcx", 1400, 400);
        for (int slot = 0, x = 0; slot < static_cast<int>(sizeof(cases) / sizeof(cases[0])); ++slot) {
            hud->addPanel(slot, "Level", x, 0, cases[slot].w, cases[slot].h);
            hud->setShowName(slot, cases[slot].named);
            x += cases[slot].w;
        }
        hud->setColour(40, 90, 200);
    }
    for (int round = 0; round < 4; ++round) {
        if (round == 3)
            for (GUI *hud : {&stenciled, &drawn})
                set_clip_rect(hud->panels[2]->bitmap, 3, 2, 150, 40);
        for (int slot = 0; slot < static_cast<int>(sizeof(cases) / sizeof(cases[0])); ++slot)
            for (GUI *hud : {&stenciled, &drawn}) {
                if (round % 2 == 0)
                    hud->drawFramed(slot, sprite, 4, 3);
                else
                    hud->drawPanel(slot);
            }
        ASSERT_EQ(differingPixels(stenciled.panelSheet, drawn.panelSheet), 0) << "round " << round;
    }
    destroy_bitmap(sprite);
}

} // namespace
