// The chooser's pictures as a player sees them: the card that grows when it is taken is drawn at the
// size it is shown, not a 32-pixel icon blown up into blocks.

#include <allegro.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "level/Penalty.h"

namespace
{

class ChooserArtTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        game.target = 0.7;
        game.levelSeconds = 30;
        game.boardSize = 5;
        game.input.buttons = 0;
        tickCount = 1000;
        std::srand(11);
        chooser = std::make_unique<Penalty>();
        chooser->load();
        chooser->open(120, 40);
        chooser->setTarget(120, 40);
    }
    void TearDown() override
    {
        game.input.buttons = 0;
        tickCount = 0;
        chooser.reset();
        HeadlessTest::TearDown();
    }

    std::unique_ptr<Penalty> chooser;
};

// A card blown up from 32 x 32 can show at most 1024 colours however large it grows; one drawn at
// its size shows the gradients and smooth edges of the large picture.
TEST_F(ChooserArtTest, TheTakenCardIsDrawnAtTheSizeItIsShown)
{
    const int place = 3;
    chooser->click(chooser->panelX() + chooser->placeX[place] + 16, chooser->panelY + chooser->placeY[place] + 16);
    ASSERT_EQ(chooser->zoomPlace, place);
    BITMAP *frame = create_bitmap(640, 480);
    for (int zoom : {48, 100, 148}) {
        chooser->zoomW = chooser->zoomH = zoom;
        clear_to_color(frame, makecol(0, 0, 0));
        chooser->draw(frame);
        std::set<int> colours;
        const int cx = chooser->placeX[place], cy = chooser->placeY[place];
        for (int y = cy - zoom; y < cy + zoom; ++y)
            for (int x = cx - zoom; x < cx + zoom; ++x)
                colours.insert(getpixel(frame, x, y));
        EXPECT_GT(colours.size(), 1100u) << "card shown at " << 2 * zoom << " pixels: " << colours.size() << " colours";
        if (const char *dir = std::getenv("VIVIDURA_PICTURE_DIR"))
            save_bitmap((std::string(dir) + "/chooser-zoom-" + std::to_string(zoom) + ".pcx").c_str(), frame, nullptr);
    }
    destroy_bitmap(frame);
}

// The pad's cleft at 12 o'clock shows water, never the board through a hole in the picture.
TEST_F(ChooserArtTest, ThePadHasNoHoleInside)
{
    BITMAP *panel = static_cast<BITMAP *>(game.bonusPicData[0].dat);
    const int cx = panel->w / 2, cy = panel->h / 2, inner = panel->w / 2 - 6;
    int holes = 0;
    for (int y = 0; y < panel->h; ++y)
        for (int x = 0; x < panel->w; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < inner * inner &&
                getpixel(panel, x, y) == makecol(255, 0, 255))
                ++holes;
    EXPECT_EQ(holes, 0);
}

} // namespace
