// Every kind of piece and every bonus item must be told apart by shape and pattern, not by colour
// alone: on a real frame at the largest and the smallest cells, each pair differs plainly in
// greyscale and for the three common colour vision deficiencies.

#include "BoardFixture.h"

#include <allegro.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ColourViews.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"

namespace
{

// Mean absolute difference (8-bit) that two kinds must keep in every view.
const double MinDifference = 20.0;

struct Shown {
    std::string name;
    int group; // entries of one group are the same kind (the changer's three pictures)
    int x, y;
};

class PieceTypesApartTest : public BoardFixture
{
  protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        pool = loadBitmapChecked("./data/images/border.pcx");
        canvas = create_bitmap(365, 365);
    }
    void TearDown() override
    {
        destroy_bitmap(canvas);
        destroy_bitmap(pool);
        BoardFixture::TearDown();
    }

    // The pool floor the pieces float over, as the board shows it.
    void clearToPool() { stretch_blit(pool, canvas, 0, 0, pool->w, pool->h, 0, 0, canvas->w, canvas->h); }

    // One steady piece of each kind on an n x n board at a pulse brightness, drawn into the canvas.
    std::vector<Shown> drawPieces(int n, float brightness)
    {
        steadyLevel(n);
        clearToPool();
        const struct {
            const char *name;
            int type, cycle, group;
        } kinds[] = {{"plain", Flonket::Plain, 0, 0},
                     {"double", Flonket::Double, 0, 1},
                     {"tenfold", Flonket::Tenfold, 0, 2},
                     {"stone", Flonket::Stone, 0, 3},
                     {"changer as plain", Flonket::Changer, 0, 4},
                     {"changer as double", Flonket::Changer, 1, 4},
                     {"changer as stone", Flonket::Changer, 2, 4}};
        std::vector<Shown> shown;
        int index = 0;
        for (const auto &kind : kinds) {
            Flonket *piece = board->piece(index % n, index / n);
            ++index;
            piece->setTypeForTest(kind.type);
            piece->setColourForTest(kind.cycle);
            piece->setLookForTest(brightness, 0);
            piece->setInsetForTest(0);
            piece->setFadeForTest(false, piece->isSinking(), 255);
            piece->forgetPaintForTest();
            piece->draw(canvas);
            shown.push_back({kind.name, kind.group, piece->left(), piece->top()});
        }
        cell = board->cellSize();
        return shown;
    }

    // Every pair of different kinds, in every view; the failures listed in one message.
    void expectApart(const std::vector<Shown> &shown, const std::string &what)
    {
        std::ostringstream failures;
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b) {
                if (shown[a].group == shown[b].group)
                    continue;
                for (ColourView view : allColourViews()) {
                    const double d = meanViewDifference(view, canvas, shown[a].x, shown[a].y, canvas, shown[b].x,
                                                        shown[b].y, cell, cell);
                    if (d < MinDifference)
                        failures << "  " << shown[a].name << " / " << shown[b].name << " in " << colourViewName(view)
                                 << ": " << d << "\n";
                }
            }
        EXPECT_TRUE(failures.str().empty()) << what << ", cell " << cell << ":\n" << failures.str();
    }

    // Keeps a picture of the canvas (and its deuteranopia view) where VIVIDURA_PICTURE_DIR asks.
    void keepPicture(const std::string &name, int w, int h)
    {
        const char *dir = std::getenv("VIVIDURA_PICTURE_DIR");
        if (!dir)
            return;
        BITMAP *copy = create_bitmap(w, h * 2);
        blit(canvas, copy, 0, 0, 0, 0, w, h);
        blit(canvas, copy, 0, 0, 0, h, w, h);
        BITMAP *lower = create_sub_bitmap(copy, 0, h, w, h);
        convertToView(ColourView::Deuteranopia, lower);
        destroy_bitmap(lower);
        save_bitmap((std::string(dir) + "/" + name).c_str(), copy, nullptr);
        destroy_bitmap(copy);
    }

    BITMAP *pool = nullptr;
    BITMAP *canvas = nullptr;
    int cell = 0;
};

TEST_F(PieceTypesApartTest, EveryKindOfPieceStandsApartInEveryView)
{
    const struct {
        int n;
        float brightness;
    } cases[] = {{5, 1.0f}, {5, 0.4f}, {30, 1.0f}, {30, 0.4f}};
    for (const auto &c : cases) {
        const std::vector<Shown> shown = drawPieces(c.n, c.brightness);
        expectApart(shown, "n = " + std::to_string(c.n) + ", brightness " + std::to_string(c.brightness));
        if (c.n == 5 && c.brightness == 1.0f)
            keepPicture("pieces.pcx", 365, shown[5].y + cell + shown[0].y);
        if (c.n == 30 && c.brightness == 1.0f)
            keepPicture("pieces-small.pcx", 100, 30);
    }
}

TEST_F(PieceTypesApartTest, EveryBonusItemStandsApartInEveryView)
{
    const char *names[] = {"clock", "bomb", "bolt", "percent", "ultima"};
    for (int n : {5, 30}) {
        steadyLevel(n);
        const int size = board->cellSize();
        Flonket *piece = board->piece(1, 1);
        // Every frame of each item as the board shows it on a plain piece, one picture per frame.
        struct Frame {
            std::string name;
            int type;
            BITMAP *picture;
        };
        std::vector<Frame> shown;
        Bonus *item = board->bonus(0);
        for (int type = 1; type <= 5; ++type) {
            item->setup(type, (std::string("./data/images/") + names[type - 1] + ".pcx").c_str(),
                        piece->left() + size / 5, piece->top() + size / 5, 32, 32, 1, size);
            const int frames = item->pictureStrip()->w / 32;
            for (int frame = 0; frame < frames; ++frame) {
                clearToPool();
                piece->draw(canvas);
                item->showFrameForTest(frame);
                // Bonus::draw adds the board's 20-pixel place on the back buffer.
                item->placeForTest(piece->left() + size / 5 - 20, piece->top() + size / 5 - 20, item->goalLeft(),
                                   item->goalTop(), tickCount);
                item->draw(canvas, size, size);
                BITMAP *picture = create_bitmap(size, size);
                blit(canvas, picture, piece->left() + size / 5, piece->top() + size / 5, 0, 0, size, size);
                shown.push_back({std::string(names[type - 1]) + " frame " + std::to_string(frame), type, picture});
            }
        }
        std::ostringstream failures;
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b) {
                if (shown[a].type == shown[b].type)
                    continue;
                for (ColourView view : allColourViews()) {
                    const double d =
                        meanViewDifference(view, shown[a].picture, 0, 0, shown[b].picture, 0, 0, size, size);
                    if (d < MinDifference)
                        failures << "  " << shown[a].name << " / " << shown[b].name << " in " << colourViewName(view)
                                 << ": " << d << "\n";
                }
            }
        EXPECT_TRUE(failures.str().empty()) << "items at n = " << n << ", cell " << size << ":\n" << failures.str();
        for (Frame &f : shown)
            destroy_bitmap(f.picture);
    }
}

} // namespace
