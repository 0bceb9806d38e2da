// The picture the player sees at every screen depth and scale, and the pointer through the scale:
// the real game's play frame presented by the real display into memory bitmaps.

#include <allegro.h>
#include <cstdlib>

#include "GameSession.h"
#include "app/Display.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"

namespace
{

class DisplayTest : public GameSession
{
  protected:
    void TearDown() override
    {
        game.display.layout(Display::FrameWidth, Display::FrameHeight);
        game.display.close();
        GameSession::TearDown();
    }

    // A level under way: pieces up, water moving, the HUD filled in.
    void startLevel()
    {
        clickNewGame();
        pointAt(5, 5);
        steps(90);
    }

    // A floating piece, as near the middle of the board as there is one.
    static Flonket *middlePiece()
    {
        Board *board = game.board.get();
        const int n = board->gridSize();
        Flonket *best = nullptr;
        int bestDistance = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Flonket *piece = board->piece(i, j);
                const int distance = std::abs(2 * i - n + 1) + std::abs(2 * j - n + 1);
                if (piece->isSteady() && !piece->isSinking() && piece->pieceType() != Flonket::Stone &&
                    (!best || distance < bestDistance)) {
                    best = piece;
                    bestDistance = distance;
                }
            }
        return best;
    }
};

// Largest difference a channel may show after quantisation to `bits` and expansion back to 8 bits.
int quantisationStep(int bits)
{
    return bits >= 8 ? 0 : (256 >> bits) + 1;
}

TEST_F(DisplayTest, EveryDepthShowsThePlayFrameWithinQuantisation)
{
    startLevel();
    struct DepthCase {
        int depth;
        int redBits, greenBits, blueBits;
    };
    const DepthCase cases[] = {{15, 5, 5, 5}, {16, 5, 6, 5}, {24, 8, 8, 8}, {32, 8, 8, 8}};
    // At 1 x the frame is converted straight to the screen; at 2 x it is scaled first, then converted.
    for (const int scale : {1, 2}) {
        for (const DepthCase &c : cases) {
            const int w = Display::FrameWidth * scale, h = Display::FrameHeight * scale;
            game.display.layout(w, h);
            BITMAP *shown = create_bitmap_ex(c.depth, w, h);
            ASSERT_NE(shown, nullptr);
            clear_to_color(shown, 0);
            game.display.presentTo(buffer, shown);
            int worst[3] = {0, 0, 0};
            for (int y = 0; y < Display::FrameHeight; ++y)
                for (int x = 0; x < Display::FrameWidth; ++x) {
                    const int composed = getpixel(buffer, x, y);
                    const int seen = getpixel(shown, x * scale + scale - 1, y * scale + scale - 1);
                    const int diff[3] = {std::abs(getr32(composed) - getr_depth(c.depth, seen)),
                                         std::abs(getg32(composed) - getg_depth(c.depth, seen)),
                                         std::abs(getb32(composed) - getb_depth(c.depth, seen))};
                    for (int i = 0; i < 3; ++i)
                        worst[i] = std::max(worst[i], diff[i]);
                }
            EXPECT_LE(worst[0], quantisationStep(c.redBits)) << c.depth << " bits at " << scale << " x";
            EXPECT_LE(worst[1], quantisationStep(c.greenBits)) << c.depth << " bits at " << scale << " x";
            EXPECT_LE(worst[2], quantisationStep(c.blueBits)) << c.depth << " bits at " << scale << " x";
            destroy_bitmap(shown);
        }
    }
}

TEST_F(DisplayTest, AClickWhereAPieceIsShownTouchesThatPiece)
{
    struct Output {
        int w, h;
    };
    // 1, 2 and 3 times, 1 time centred in a larger window, and fitted smaller than the frame.
    const Output outputs[] = {{640, 480}, {1280, 960}, {1920, 1440}, {800, 600}, {400, 300}, {1000, 700}};
    for (const Output &output : outputs) {
        startLevel();
        Flonket *piece = middlePiece();
        ASSERT_NE(piece, nullptr) << output.w << " x " << output.h;
        const int cx = pieceScreenX(piece), cy = pieceScreenY(piece);

        game.display.layout(output.w, output.h);
        BITMAP *shown = create_bitmap_ex(32, output.w, output.h);
        clear_to_color(shown, 0);
        game.display.presentTo(buffer, shown);
        int sx = 0, sy = 0;
        game.display.toScreen(static_cast<float>(cx), static_cast<float>(cy), sx, sy);
        // The point shows the piece's own middle (a neighbouring frame pixel where the picture is smaller).
        const int seen = getpixel(shown, sx, sy);
        bool match = false;
        for (int dy = -1; dy <= 1 && !match; ++dy)
            for (int dx = -1; dx <= 1 && !match; ++dx)
                match = getpixel(buffer, cx + dx, cy + dy) == seen;
        EXPECT_TRUE(match) << output.w << " x " << output.h;
        destroy_bitmap(shown);

        // The pointer there, as the system reports it in screen pixels: the game's own reading of
        // the devices maps it back to the frame.
        mouse_x = sx;
        mouse_y = sy;
        for (int i = 0; i < 3; ++i) {
            ++tickCount;
            game.update();
            game.draw();
        }
        EXPECT_NEAR(game.input.x, cx, 1) << output.w << " x " << output.h;
        EXPECT_NEAR(game.input.y, cy, 1) << output.w << " x " << output.h;
        EXPECT_TRUE(piece->isSinking()) << "the piece under the pointer at " << output.w << " x " << output.h;
        mouse_x = mouse_y = 0;
        pointAt(0, 0);
        steps(2);
        game.display.layout(Display::FrameWidth, Display::FrameHeight);
        game.input.quitKey = 1;
        step();
        game.input.quitKey = 0;
        step();
    }
}

} // namespace
