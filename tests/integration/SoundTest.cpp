// What a player hears: which effect each event of play starts, at which pitch, and which song each
// state asks for, read from the DJ's record of what it asked the mixer for.

#include <allegro.h>
#include <ostream>
#include <vector>

#include "GameSession.h"
#include "app/Game.h"
#include "audio/SoundSlots.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "level/Penalty.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

struct Heard {
    int slot, frequency;
    bool operator==(const Heard &o) const { return slot == o.slot && frequency == o.frequency; }
};

void PrintTo(const Heard &heard, std::ostream *out)
{
    *out << "slot " << heard.slot << " at " << heard.frequency;
}

Heard sound(SoundSlot slot, int frequency = 1000)
{
    return {static_cast<int>(slot), frequency};
}

class SoundTest : public GameSession
{
  protected:
    void SetUp() override
    {
        GameSession::SetUp();
        game.dj.playLog.clear();
    }

    void TearDown() override
    {
        // The songs of a test never load (their files are missing); the next test starts without them.
        game.dj.destroy();
        GameSession::TearDown();
    }

    // Every effect since the last call.
    static std::vector<Heard> heard()
    {
        std::vector<Heard> list;
        for (const PlayEntry &entry : game.dj.playLog.sounds())
            list.push_back({entry.slot, entry.frequency});
        game.dj.playLog.clear();
        return list;
    }

    // The pointer leaves the board and enters the piece again: one entry.
    static void enter(const Flonket *piece)
    {
        pointAt(5, 5);
        steps(2);
        pointAt(pieceScreenX(piece), pieceScreenY(piece));
        steps(2);
    }

    // A new game whose pieces have all come up out of the water.
    static void startPlay()
    {
        clickNewGame();
        ASSERT_TRUE(stepUntil(
            [] {
                for (int i = 0; i < game.board->gridSize(); ++i)
                    for (int j = 0; j < game.board->gridSize(); ++j)
                        if (game.board->piece(i, j)->isFloating() && game.board->piece(i, j)->isFading())
                            return false;
                return true;
            },
            200));
    }

    static void pointAtWidget(const Option *widget) { pointAt(widget->x + widget->w / 2, widget->y + widget->h / 2); }

    // The songs asked for since the last clear, as places in the playlist; a stop as -1.
    static std::vector<int> songsAskedFor()
    {
        std::vector<int> list;
        for (const PlayEntry &entry : game.dj.playLog.songs())
            list.push_back(entry.kind == PlayEntry::Kind::SongStop ? -1 : entry.song);
        game.dj.playLog.clear();
        return list;
    }

    // The change asked for the old song up to a stop, and only for the new one after it.
    static void expectStopThen(SongIndex before, SongIndex after, const char *change)
    {
        const std::vector<int> asked = songsAskedFor();
        int lastOld = -1, firstNew = -1, stop = -1;
        for (int i = 0; i < static_cast<int>(asked.size()); ++i) {
            if (asked[i] == static_cast<int>(before) && firstNew == -1)
                lastOld = i;
            if (asked[i] == static_cast<int>(after) && firstNew == -1 && i > lastOld)
                firstNew = i;
        }
        for (int i = lastOld + 1; i < firstNew && stop == -1; ++i)
            if (asked[i] == -1)
                stop = i;
        ASSERT_NE(firstNew, -1) << change << ": the new state's song is asked for";
        EXPECT_NE(stop, -1) << change << ": the old song is stopped first";
        for (int i = firstNew; i < static_cast<int>(asked.size()); ++i)
            EXPECT_NE(asked[i], static_cast<int>(before)) << change << ": only the new song afterwards";
    }
};

// Each slot plays its own sample of the effects datafile; the others stay silent.
TEST_F(SoundTest, EachSlotHoldsItsSample)
{
    const struct {
        SoundSlot slot;
        int object;
    } bindings[] = {{SoundSlot::PickUp, 9},       {SoundSlot::LevelWon, 2}, {SoundSlot::Goal, 3},
                    {SoundSlot::TimePulse, 4},    {SoundSlot::Bolt, 5},     {SoundSlot::GameOver, 6},
                    {SoundSlot::Touch, 7},        {SoundSlot::Ultima, 8},   {SoundSlot::Bang, 0},
                    {SoundSlot::Combo, 1},        {SoundSlot::Refused, 10}, {SoundSlot::Hover, 11},
                    {SoundSlot::WidgetHover, 12}, {SoundSlot::Chime, 13}};
    ASSERT_NE(game.sfxData, nullptr);
    for (const auto &b : bindings)
        EXPECT_EQ(game.dj.sounds[static_cast<int>(b.slot)], game.sfxData[b.object].dat)
            << "slot " << static_cast<int>(b.slot);
    for (int slot : {0, 8, 16, 17, 18, 19})
        EXPECT_EQ(game.dj.sounds[slot], nullptr) << "slot " << slot;
}

TEST_F(SoundTest, EachPieceSoundsAsItIsEntered)
{
    const struct {
        const char *what;
        int type;
        int entries;
        std::vector<Heard> expected;
    } cases[] = {
        {"plain, then twice again while it goes under",
         Flonket::Plain,
         3,
         {sound(SoundSlot::Touch), sound(SoundSlot::Chime, 1000), sound(SoundSlot::Chime, 1300)}},
        {"double: both entries", Flonket::Double, 2, {sound(SoundSlot::Touch), sound(SoundSlot::Touch)}},
        {"stone", Flonket::Stone, 2, {}},
        {"changer", Flonket::Changer, 1, {sound(SoundSlot::Touch)}},
        // Ten links at once: the first combo word at once, then the touch.
        {"tenfold", Flonket::Tenfold, 1, {sound(SoundSlot::Combo, 1250), sound(SoundSlot::Touch)}},
    };
    startPlay();
    Board *board = game.board.get();
    int next = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A steady piece not touched yet.
        Flonket *piece = nullptr;
        const int n = board->gridSize();
        for (; next < n * n && !piece; ++next)
            if (board->piece(next % n, next / n)->isSteady())
                piece = board->piece(next % n, next / n);
        ASSERT_NE(piece, nullptr);
        piece->setTypeForTest(c.type);
        board->setChainForTest(0, 0, 10);
        heard();
        for (int entry = 0; entry < c.entries; ++entry)
            enter(piece);
        EXPECT_EQ(heard(), c.expected);
    }

    // Ten plain links in a row: the tenth shows the first word, the twentieth-second the next, higher.
    board->setChainForTest(0, 0, 10);
    heard();
    for (int i = 0; i < 12; ++i)
        board->addChain(i == 10 ? 11 : 1);
    EXPECT_EQ(heard(), (std::vector<Heard>{sound(SoundSlot::Combo, 1250), sound(SoundSlot::Combo, 1300)}));
}

// An item is used the moment it is picked up over the board, with an empty inventory.
TEST_F(SoundTest, ItemsSoundWhenPickedUp)
{
    const struct {
        const char *what;
        int type;
        Heard expected;
    } cases[] = {
        {"clock", Bonus::Clock, sound(SoundSlot::PickUp)},   {"percent", Bonus::Percent, sound(SoundSlot::PickUp)},
        {"bomb", Bonus::Bomb, sound(SoundSlot::Bang)},       {"bolt", Bonus::Bolt, sound(SoundSlot::Bolt)},
        {"ultima", Bonus::Ultima, sound(SoundSlot::Ultima)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startPlay();
        heard();
        ASSERT_NE(pickUpItem(c.type), nullptr);
        // The way to the item may touch pieces, and what the item sinks may end the level.
        std::vector<Heard> items;
        for (const Heard &h : heard())
            if (h.slot != static_cast<int>(SoundSlot::Touch) && h.slot != static_cast<int>(SoundSlot::Chime) &&
                h.slot != static_cast<int>(SoundSlot::Combo) && h.slot != static_cast<int>(SoundSlot::LevelWon) &&
                h.slot != static_cast<int>(SoundSlot::Goal))
                items.push_back(h);
        EXPECT_EQ(items, std::vector<Heard>{c.expected});
        game.input.quitKey = 1;
        step();
        game.input.quitKey = 0;
        ASSERT_EQ(game.state(), GameState::TitleMenu);
        steps(2);
    }
}

TEST_F(SoundTest, AWonLevelSoundsTheGoalTheWinAndTheChooser)
{
    startPlay();
    heard();
    ASSERT_TRUE(clearBoard(3000));
    const std::vector<Heard> clearing = heard();
    int goals = 0, wins = 0;
    for (const Heard &h : clearing) {
        goals += h == sound(SoundSlot::Goal);
        wins += h == sound(SoundSlot::LevelWon);
    }
    EXPECT_EQ(goals, 1) << "the goal is reached once";
    ASSERT_FALSE(clearing.empty());
    EXPECT_EQ(clearing.back(), sound(SoundSlot::LevelWon));
    EXPECT_GE(wins, 1);

    Penalty *chooser = game.penalty.get();
    ASSERT_TRUE(stepUntil([&] { return chooser->panelX() == 120; }, 300));
    heard();
    const int cardX = chooser->panelX() + chooser->placeX[3] + 16, cardY = chooser->panelY + chooser->placeY[3] + 16;
    pointAt(cardX, cardY);
    std::vector<Heard> hovered;
    for (int i = 0; i < 30; ++i) {
        step();
        for (const Heard &h : heard())
            hovered.push_back(h);
    }
    EXPECT_EQ(hovered, std::vector<Heard>{sound(SoundSlot::Hover)}) << "hovering a card, however long";
    // On the panel but on no card.
    clickAt(chooser->panelX() + 2, chooser->panelY + 2);
    std::vector<Heard> refused = heard();
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), sound(SoundSlot::Refused));
    clickAt(cardX, cardY);
    std::vector<Heard> taken = heard();
    int picks = 0;
    for (const Heard &h : taken)
        picks += h == sound(SoundSlot::Goal, 1500);
    EXPECT_EQ(picks, 1) << "taking the card";
}

// The title asks for the menu song and play for the play song; every change between them stops the
// song first, so that the next one starts from its beginning.
TEST_F(SoundTest, EachChangeOfStateStopsTheSongAndAsksForTheNextOne)
{
    // Files that are not there: the DJ asks for them every tick and nothing ever streams.
    game.dj.addSong("./play-song-missing.ogg");
    game.dj.addSong("./menu-song-missing.ogg");
    steps(3);
    const std::vector<int> onTitle = songsAskedFor();
    ASSERT_FALSE(onTitle.empty());
    EXPECT_EQ(onTitle.back(), static_cast<int>(SongIndex::Menu));

    clickNewGame();
    steps(2);
    expectStopThen(SongIndex::Menu, SongIndex::Play, "New Game");

    game.input.quitKey = 1;
    step();
    game.input.quitKey = 0;
    steps(2);
    expectStopThen(SongIndex::Play, SongIndex::Menu, "Q");

    clickNewGame();
    steps(2);
    songsAskedFor();
    const Option *help = game.board->helpWidget();
    pointAtWidget(help);
    step();
    game.input.buttons = 1;
    step();
    game.input.buttons = 0;
    ASSERT_EQ(game.state(), GameState::PausedMenu);
    steps(2);
    expectStopThen(SongIndex::Play, SongIndex::Menu, "Help");
}

} // namespace
