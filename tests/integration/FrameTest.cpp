// What the player sees of a level: the back buffer after real frames, checked pixel by pixel where
// the picture is certain and by share of matching pixels where text is drawn.

#include <allegro.h>
#include <cstdlib>
#include <set>

#include "GameSession.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "level/Penalty.h"
#include "level/Score.h"

namespace
{

const int BoardLeft = 25; // the "Board" panel inside the board container
const int BoardTop = 25;
const int Mask = 0xFF00FF;

int maskColour()
{
    return makecol(255, 0, 255);
}

// Share of the non-mask pixels of a picture that the back buffer shows unchanged at (left, top),
// within a panel of the given size.
double shownShare(BITMAP *picture, int left, int top, int w, int h, int *counted)
{
    int total = 0, same = 0;
    for (int y = 0; y < h && y < picture->h; ++y)
        for (int x = 0; x < w && x < picture->w; ++x) {
            const int c = getpixel(picture, x, y);
            if (c == maskColour())
                continue;
            ++total;
            same += getpixel(buffer, left + x, top + y) == c;
        }
    *counted = total;
    return total ? static_cast<double>(same) / total : 0.0;
}

// A number printed the way the HUD prints it, on a mask-coloured canvas of the HUD's number size.
BITMAP *printedNumber(const char *format, int value, RGB *palette, bool centred)
{
    BITMAP *canvas = create_bitmap(210, 50);
    clear_to_color(canvas, maskColour());
    set_palette(palette);
    if (centred)
        textprintf_centre_ex(canvas, game.font, 50, 10, -1, -1, format, value);
    else
        textprintf_right_ex(canvas, game.font, 200, 10, -1, -1, format, value);
    return canvas;
}

void expectNumberShown(const char *what, const char *format, int value, RGB *palette, bool centred, int left, int top,
                       int w, int h)
{
    BITMAP *expected = printedNumber(format, value, palette, centred);
    int counted = 0;
    const double share = shownShare(expected, left, top, w, h, &counted);
    EXPECT_GT(counted, 20) << what;
    EXPECT_GT(share, 0.95) << what << " " << value;
    destroy_bitmap(expected);
}

// One channel after the buffer was lit toward a colour by level/255.
int litChannel(int original, int toward, int level)
{
    return original + (toward - original) * level / 255;
}

void expectLit(int before, int after, int r, int g, int b, int level)
{
    EXPECT_NEAR(getr(after), litChannel(getr(before), r, level), 3);
    EXPECT_NEAR(getg(after), litChannel(getg(before), g, level), 3);
    EXPECT_NEAR(getb(after), litChannel(getb(before), b, level), 3);
}

using FrameTest = GameSession;

TEST_F(FrameTest, APlayFrameShowsTheWaterThePiecesAndTheHudNumbers)
{
    clickNewGame();
    pointAt(5, 5);
    steps(40);
    Board *board = game.board.get();
    BITMAP *canvas = board->canvas();

    // A short chain, broken by entering a sunk piece, so that best and current differ.
    const Flonket *sunk = nullptr;
    int entered = 0;
    for (int i = 0; i < 5 && entered < 3; ++i)
        for (int j = 0; j < 5 && entered < 3; ++j) {
            const Flonket *piece = board->piece(i, j);
            if (!piece->isSteady())
                continue;
            if (!sunk)
                sunk = piece;
            ++entered;
            pointAt(5, 5);
            step();
            pointAt(pieceScreenX(piece), pieceScreenY(piece));
            steps(2);
        }
    ASSERT_GE(board->chainLength(), 3);
    pointAt(5, 5);
    ASSERT_TRUE(stepUntil([&] { return !sunk->isFloating(); }, 60));
    pointAt(pieceScreenX(sunk), pieceScreenY(sunk));
    steps(2);
    pointAt(5, 5);
    steps(10);
    ASSERT_EQ(board->chainLength(), 0);
    ASSERT_GE(board->bestChainLength(), 3);

    // The board's picture stands in the board container, unchanged wherever it is not transparent.
    int differing = 0;
    for (int y = 0; y < canvas->h; ++y)
        for (int x = 0; x < canvas->w; ++x) {
            const int c = getpixel(canvas, x, y);
            if (c != maskColour() && getpixel(buffer, BoardLeft + x, BoardTop + y) != c)
                ++differing;
        }
    EXPECT_EQ(differing, 0);

    // Between the pieces the water shows: a textured picture, not a flat fill or holes.
    std::set<int> waterColours;
    const int gap = 17;
    for (int x = 0; x < canvas->w; ++x) {
        for (int y : {gap / 2, canvas->h - gap / 2}) {
            const int c = getpixel(buffer, BoardLeft + x, BoardTop + y);
            EXPECT_NE(c & 0xFFFFFF, Mask);
            waterColours.insert(c);
        }
    }
    EXPECT_GT(waterColours.size(), 20u);

    // Each floating piece shows its own picture at its place on the 5 x 5 layout (cell 52, gap 17).
    int floating = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const Flonket *piece = board->piece(i, j);
            EXPECT_EQ(piece->left(), 17 + i * 69);
            EXPECT_EQ(piece->top(), 17 + j * 69);
            if (!piece->isFloating() || piece->isFading())
                continue;
            ++floating;
            const int cx = piece->width() / 2, cy = piece->height() / 2;
            EXPECT_EQ(getpixel(buffer, BoardLeft + piece->left() + cx, BoardTop + piece->top() + cy),
                      getpixel(piece->framedPicture(), cx, cy))
                << "piece " << i << ", " << j;
        }
    EXPECT_GT(floating, 10);

    // The numbers of the HUD in their panels.
    int counted = 0;
    EXPECT_GT(shownShare(game.score->bitmap(), 420, 10, 210, 45, &counted), 0.95);
    expectNumberShown("level", "%d", 1, game.fontPalette, false, 420, 60, 210, 55);
    expectNumberShown("multiplier", "%d", 1, game.fontPalette, false, 420, 250, 210, 45);
    expectNumberShown("best chain", "%d", board->bestChainLength(), game.fontPalette, false, 420, 300, 210, 45);
    expectNumberShown("chain", "%d", board->chainLength(), game.fontPalette, false, 420, 350, 210, 45);
    const int secondsLeft = 30 - board->elapsedTicks() / tickRate;
    expectNumberShown("time", "%d sec.", secondsLeft, game.fontPalette, true, 530, 120, 100, 40);

    // In the last five seconds the time turns to the alert colours, not before.
    ASSERT_TRUE(stepUntil([&] { return 30 - board->elapsedTicks() / tickRate == 6; }, secondsToTicks(30)));
    expectNumberShown("time", "%d sec.", 6, game.fontPalette, true, 530, 120, 100, 40);
    ASSERT_TRUE(stepUntil([&] { return 30 - board->elapsedTicks() / tickRate == 5; }, secondsToTicks(30)));
    expectNumberShown("time", "%d sec.", 5, game.alertPalette, true, 530, 120, 100, 40);
}

// With the game's own pointer (no system pointer) the mouse's movement, in screen pixels, moves it
// by mouse_speed times as many frame pixels over the zoom; its picture is drawn last, at the pointer.
TEST_F(FrameTest, TheGamesOwnPointerMovesAtItsSpeedAndIsDrawnAtThePointer)
{
    ASSERT_NE(game.cursorBitmap, nullptr);
    BITMAP *cursor = game.cursorBitmap;
    const struct {
        float speed;
        int zoom;
        int mickeyX, mickeyY;
        float movedX, movedY;
    } cases[] = {{1.0f, 1, 10, -4, 10.0f, -4.0f},
                 {2.0f, 1, 10, -4, 20.0f, -8.0f},
                 {0.5f, 1, 30, 12, 15.0f, 6.0f},
                 {2.0f, 2, 10, -4, 10.0f, -4.0f},
                 {1.0f, 1, 0, 0, 0.0f, 0.0f}};
    settings->mouse_icon = 0;
    for (const auto &c : cases) {
        const float speedBefore = settings->mouse_speed;
        settings->mouse_speed = c.speed;
        game.display.layout(640 * c.zoom, 480 * c.zoom);
        game.input.x = 300.7f;
        game.input.y = 200.2f;
        game.input.mickeyX = c.mickeyX;
        game.input.mickeyY = c.mickeyY;
        game.moveOwnPointer();
        game.display.layout(640, 480);
        settings->mouse_speed = speedBefore;
        EXPECT_FLOAT_EQ(game.input.x, 300.7f + c.movedX) << "speed " << c.speed << ", zoom " << c.zoom;
        EXPECT_FLOAT_EQ(game.input.y, 200.2f + c.movedY) << "speed " << c.speed << ", zoom " << c.zoom;

        game.draw();
        const int left = static_cast<int>(game.input.x), top = static_cast<int>(game.input.y);
        int shown = 0, wrong = 0;
        for (int y = 0; y < cursor->h; ++y)
            for (int x = 0; x < cursor->w; ++x) {
                const int p = getpixel(cursor, x, y);
                if (p == makecol(255, 0, 255))
                    continue;
                ++shown;
                wrong += getpixel(buffer, left + x, top + y) != p;
            }
        EXPECT_GT(shown, 20);
        EXPECT_EQ(wrong, 0) << "the pointer's picture at " << left << ", " << top;
    }
    settings->mouse_icon = 1;
}

TEST_F(FrameTest, TheChooserDarkensThePlayScreenAndTheUltimaTintsItGreen)
{
    clickNewGame();
    pointAt(5, 5);
    steps(40);
    // A corner of the play screen that only the HUD background covers.
    const int spotX = 415, spotY = 475;
    const int plain = getpixel(buffer, spotX, spotY);

    Bonus *ultima = pickUpItem(Bonus::Ultima);
    ASSERT_NE(ultima, nullptr);
    useItemAt(200, 200);
    Board *board = game.board.get();
    ASSERT_TRUE(board->isFlashing());
    ASSERT_TRUE(stepUntil([&] { return board->flashStrength() >= 120; }, 200));
    expectLit(plain, getpixel(buffer, spotX, spotY), 0, 255, 0, board->flashStrength() / 2);

    // The flash sinks everything; the level is cleared and the chooser comes up over a dark screen.
    ASSERT_TRUE(stepUntil([&] { return !board->isFlashing() && !board->isRunning(); }, 600));
    ASSERT_TRUE(stepUntil([] { return game.penalty->panelX() == 120; }, 300));
    steps(100);
    expectLit(plain, getpixel(buffer, spotX, spotY), 0, 0, 0, 150);
}

} // namespace
