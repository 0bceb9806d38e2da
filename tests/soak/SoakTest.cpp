// The real game driven headless for a long time by a seeded random player who goes everywhere a
// player can: the title's pages and options, play with sweeps and button presses, the chooser
// between levels, the game-over screen with a typed name, and the help pages over a paused game.
// Nothing may fail on the way, and memory must stop growing once the game has warmed up.
#include <allegro.h>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "InputScript.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "highscores/HighScores.h"
#include "level/Penalty.h"
#include "ui/Option.h"
#include "ui/Title.h"
#include "water/Water.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: what the program holds allocated right now, without the quarantine.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace
{

const int DefaultTicks = 200000;
const int WarmTicks = 20000;
const int SampleEvery = 500;
const int ReportEvery = 20000;
// A frame costs some fifty ticks under the sanitizers: frames are drawn at random gaps of this many
// ticks on average, so that every state is still drawn many times over.
const int MeanDrawGap = 25;
const double AllowedGrowth = 0.05;

long residentBytes()
{
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the game holds allocated: what a leak of its blocks makes grow, whatever the allocator does
// with its free pages.
long heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long>(mallinfo2().uordblks);
#endif
}

// The resident size after the allocator has handed its free pages back to the system: what the game
// holds, plus the pages its live blocks are scattered over. Under AddressSanitizer it is not judged:
// freed blocks wait in the quarantine (256 MB) to catch late use, so the resident size climbs by
// hundreds of megabytes; purging the quarantine (__sanitizer_purge_allocator) would blunt exactly that
// check, and even after a purge the sanitizer's own allocator regions and bookkeeping grow by up to
// 5 % over a run while the game's memory in use stays flat. Memory in use is judged in both builds.
#if defined(__SANITIZE_ADDRESS__)
const bool ResidentJudged = false;

long residentAfterTrim()
{
    return residentBytes();
}
#else
const bool ResidentJudged = true;

long residentAfterTrim()
{
    malloc_trim(0);
    return residentBytes();
}
#endif

int envOr(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// What the player is doing; each goal lasts a number of ticks, then the player picks the next.
enum class Goal { Wait, Click, Sweep, Hop, Type };

class RandomPlayer
{
  public:
    explicit RandomPlayer(unsigned seed) : random(seed) {}

    void act();

    std::set<GameState> statesSeen;
    std::set<int> pagesSeen;
    bool chooserSeen = false;
    bool nameTyped = false;
    bool helpWhilePaused = false;

  private:
    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    void pointTo(int x, int y);
    void pressFor(int ticks);
    void releaseAll();
    void startGoal(Goal next, int ticks) { goal = next, goalTicks = ticks; }

    void onTitle();
    void onPlaying();
    void onChooser();
    void onGameOver();
    void clickWidget();

    std::mt19937 random;
    Goal goal = Goal::Wait;
    int goalTicks = 0;
    int pressTicks = 0;
    int enterTicks = 0;
    int sweepX = 0, sweepY = 0, sweepSpeed = 4;
    int ticksInMenus = 0;
    int lastLevel = -1;
    bool careful = true;
};

void RandomPlayer::pointTo(int x, int y)
{
    game.input.x = static_cast<float>(std::max(0, std::min(639, x)));
    game.input.y = static_cast<float>(std::max(0, std::min(479, y)));
}

void RandomPlayer::pressFor(int ticks)
{
    pressTicks = ticks;
    game.input.buttons = chance(5) ? Input::RightButton : Input::LeftButton;
}

void RandomPlayer::releaseAll()
{
    if (pressTicks > 0 && --pressTicks == 0)
        game.input.buttons = 0;
    if (enterTicks > 0 && --enterTicks == 0)
        game.input.enterKey = false;
    game.input.quitKey = false;
}

void RandomPlayer::clickWidget()
{
    Title *title = game.title.get();
    int candidates[Title::WidgetSlots];
    int count = 0;
    for (int i = 0; i < Title::WidgetSlots; ++i)
        if (title->widgets[i] && title->widgets[i]->onPage(title->currentPage))
            candidates[count++] = i;
    if (count == 0 || chance(10)) {
        pointTo(below(640), below(480));
    } else {
        // After a long while in the menus, look for the way back into a game.
        int slot = candidates[below(count)];
        if (ticksInMenus > 3000)
            for (int i = 0; i < count; ++i)
                if (title->widgets[candidates[i]]->value == 1 || title->widgets[candidates[i]]->value == 9)
                    slot = candidates[i];
        const Option *widget = title->widgets[slot].get();
        pointTo(widget->x + 1 + below(std::max(1, widget->w - 2)), widget->y + 1 + below(std::max(1, widget->h - 2)));
    }
    pressFor(1 + below(4));
}

void RandomPlayer::onTitle()
{
    ++ticksInMenus;
    pagesSeen.insert(game.title->currentPage);
    if (game.state() == GameState::PausedMenu && game.title->currentPage >= 7)
        helpWhilePaused = true;
    if (goalTicks > 0)
        return;
    if (chance(4)) {
        // Wander with the pointer: the widgets glow and zoom under it.
        pointTo(below(640), below(480));
        startGoal(Goal::Wait, 5 + below(30));
    } else {
        clickWidget();
        startGoal(Goal::Click, 10 + below(60));
    }
}

void RandomPlayer::onPlaying()
{
    ticksInMenus = 0;
    Board *board = game.board.get();
    if (game.level != lastLevel) {
        // Some levels are played to be won, others carelessly, so that games also end.
        lastLevel = game.level;
        careful = !chance(3);
    }
    if (chance(500))
        pressFor(1 + below(3));
    if (chance(4000)) {
        const Option *help = board->helpWidget();
        pointTo(help->x + help->w / 2, help->y + help->h / 2);
        pressFor(2);
        startGoal(Goal::Click, 5);
        return;
    }
    if (chance(40000)) {
        game.input.quitKey = true;
        return;
    }
    if (goalTicks > 0) {
        if (goal == Goal::Sweep) {
            const int atX = static_cast<int>(game.input.x), atY = static_cast<int>(game.input.y);
            const int dx = sweepX - atX, dy = sweepY - atY;
            const int step = sweepSpeed;
            pointTo(atX + std::max(-step, std::min(step, dx)), atY + std::max(-step, std::min(step, dy)));
        }
        return;
    }
    const int size = board->gridSize();
    if (careful && size > 0) {
        // Hop onto a floating piece that can sink.
        for (int tries = 0; tries < 20; ++tries) {
            const Flonket *piece = board->piece(below(size), below(size));
            if (piece && piece->isSteady() && piece->pieceType() != Flonket::Stone) {
                pointTo(piece->left() + piece->width() / 2 + Board::ScreenOffset,
                        piece->top() + piece->height() / 2 + Board::ScreenOffset);
                break;
            }
        }
        startGoal(Goal::Hop, 2 + below(4));
    } else {
        sweepX = below(420);
        sweepY = below(420);
        sweepSpeed = 2 + below(20);
        startGoal(Goal::Sweep, 10 + below(60));
    }
}

void RandomPlayer::onChooser()
{
    chooserSeen = true;
    if (goalTicks > 0)
        return;
    Penalty *penalty = game.penalty.get();
    const int place = below(Penalty::Places);
    bool found = false;
    for (int y = 0; y < 480 && !found; y += 4)
        for (int x = 0; x < 640 && !found; x += 4)
            if (penalty->hits(place, x, y)) {
                pointTo(x + 8, y + 8);
                found = true;
            }
    if (!found)
        pointTo(below(640), below(480));
    if (chance(2))
        pressFor(2);
    startGoal(Goal::Click, 10 + below(40));
}

void RandomPlayer::onGameOver()
{
    ticksInMenus = 0;
    if (goalTicks > 0)
        return;
    if (chance(5)) {
        game.input.enterKey = true;
        enterTicks = 1;
        startGoal(Goal::Wait, 5);
        return;
    }
    // A few characters, now and then a correction.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.'\"%;/";
    for (int n = 1 + below(5); n > 0; --n)
        inputScript::queueKey(chance(6) ? Input::BackspaceChar : letters[below(sizeof(letters) - 1)]);
    nameTyped = true;
    pointTo(below(640), below(480));
    startGoal(Goal::Type, 10 + below(50));
}

void RandomPlayer::act()
{
    releaseAll();
    if (goalTicks > 0)
        --goalTicks;
    statesSeen.insert(game.state());
    switch (game.state()) {
    case GameState::TitleMenu:
    case GameState::PausedMenu:
        onTitle();
        break;
    case GameState::Playing:
        if (game.chooserShowing())
            onChooser();
        else
            onPlaying();
        break;
    case GameState::GameOver:
        onGameOver();
        break;
    }
}

// The least memory seen while the game held one size of waters and boards; 0 until sampled.
struct Floors {
    long inUse = 0;
    long resident = 0;
};

void lower(long &floor, long bytes)
{
    floor = floor == 0 ? bytes : std::min(floor, bytes);
}

double growth(long first, long second)
{
    return static_cast<double>(second - first) / static_cast<double>(first);
}

// The grid sizes of the play water and the title water, which set how much their bitmaps hold.
std::string waterSizes()
{
    return std::to_string(game.water->width) + "x" + std::to_string(game.water->height) + "/" +
           std::to_string(game.title->water->width) + "x" + std::to_string(game.title->water->height);
}

// A new player first leafs through every page of the title, the credits and the help. The pictures
// of every page's widgets are made at start-up but take up memory only once they are first drawn
// (the system hands out a page of memory when it is first written), so without this the resident
// size would climb by megabytes whenever the random player found a page for the first time.
void leafThroughEveryPage()
{
    const int SwitchTicks = 200;
    std::set<int> pages;
    for (const std::unique_ptr<Option> &widget : game.title->widgets)
        if (widget && widget->page >= 0)
            pages.insert(widget->page);
    pages.insert(0);
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        game.title->goToPage(*page);
        for (int tick = 0; tick < SwitchTicks && game.title->currentPage != *page; ++tick) {
            ++tickCount;
            inputScript::beginTick();
            game.step();
        }
        EXPECT_EQ(game.title->currentPage, *page) << "the title did not open its page";
        game.draw();
    }
}

class SoakTest : public HeadlessTest
{
};

TEST_F(SoakTest, RandomPlayerGoesEverywhereWithoutFaultsOrGrowingMemory)
{
    const unsigned seed = static_cast<unsigned>(
        envOr("VIVIDURA_SOAK_SEED",
              static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff)));
    const int ticks = envOr("VIVIDURA_SOAK_TICKS", DefaultTicks);
    std::printf("soak: seed %u (VIVIDURA_SOAK_SEED=%u repeats this run), %d ticks\n", seed, seed, ticks);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);

    inputScript::hookKeyQueue();
    game.miscData = load_datafile("./data/images/m.dat");
    ASSERT_NE(game.miscData, nullptr);
    game.init();
    game.highScores->loadLocal();
    leafThroughEveryPage();

    RandomPlayer player(seed);
    std::mt19937 drawGaps(seed ^ 0x5eedu);
    int nextDraw = 1;
    // Memory in use swings with what the game holds at the moment (a bigger board, fireworks,
    // messages, the online table), and the detail level picked on the options screen sizes the two
    // waters when they are next set up: MEDIUM simulates 100 x 100, the others 400 x 400, megabytes
    // apart; and pieces keep their pictures once a board that large was played. A leak raises the
    // floor of the swings: for each size of the waters and largest board seen in both halves,
    // the least memory in use in the second half of the run is compared with the least in the first
    // half, which starts after warming up. The resident size is compared the same way.
    const int halfway = WarmTicks + (ticks - WarmTicks) / 2;
    std::map<std::string, Floors> firstFloors, secondFloors;
    // Every sample of each size in order, for a run that held no size in both halves.
    std::map<std::string, std::vector<Floors>> samples;
    // The board keeps the pictures of every piece a larger board used, ready for the next one.
    int largestBoard = 0;
    long warmResident = 0;
    for (int tick = 1; tick <= ticks; ++tick) {
        player.act();
        ++tickCount;
        inputScript::beginTick();
        game.step();
        if (tick == nextDraw) {
            game.draw();
            nextDraw += 1 + static_cast<int>(drawGaps() % (2 * MeanDrawGap - 1));
        }
        // Quit from the menu ends the real loop; here the player simply goes on.
        game.quit = false;
        ASSERT_TRUE(game.state() >= GameState::TitleMenu && game.state() <= GameState::PausedMenu)
            << "at tick " << tick;
        if (tick < WarmTicks || tick % SampleEvery != 0)
            continue;
        largestBoard = std::max(largestBoard, game.boardSize);
        const std::string holding = waterSizes() + ", boards up to " + std::to_string(largestBoard);
        Floors &floors = (tick < halfway ? firstFloors : secondFloors)[holding];
        const long inUse = heapBytes();
        const long resident = residentAfterTrim();
        lower(floors.inUse, inUse);
        lower(floors.resident, resident);
        samples[holding].push_back({inUse, resident});
        if (tick == WarmTicks)
            warmResident = resident;
        if (tick % ReportEvery == 0)
            std::printf("soak: tick %d, state %d, level %d, waters %s, in use %.2f MB, resident %.1f MB (%+.1f %% "
                        "since tick %d)\n",
                        tick, static_cast<int>(game.state()), game.level, holding.c_str(), inUse / 1048576.0,
                        resident / 1048576.0, 100.0 * (resident - warmResident) / warmResident, WarmTicks);
    }
    if (ticks >= 2 * WarmTicks) {
        auto judge = [](const std::string &holding, const Floors &first, const Floors &second) {
            const double inUseGrowth = growth(first.inUse, second.inUse);
            const double residentGrowth = growth(first.resident, second.resident);
            std::printf("soak: waters %s, least memory in use %.2f MB in the first half, %.2f MB in the second "
                        "(%+.1f %%)\n",
                        holding.c_str(), first.inUse / 1048576.0, second.inUse / 1048576.0, 100.0 * inUseGrowth);
            EXPECT_LE(inUseGrowth, AllowedGrowth) << "memory in use grew with waters " << holding;
            if (!ResidentJudged)
                return;
            std::printf("soak: waters %s, least resident %.1f MB in the first half, %.1f MB in the second (%+.1f %%)\n",
                        holding.c_str(), first.resident / 1048576.0, second.resident / 1048576.0,
                        100.0 * residentGrowth);
            EXPECT_LE(residentGrowth, AllowedGrowth) << "resident memory grew with waters " << holding;
        };
        int compared = 0;
        for (const auto &[holding, first] : firstFloors) {
            const auto found = secondFloors.find(holding);
            if (found == secondFloors.end())
                continue;
            ++compared;
            judge(holding, first, found->second);
        }
        // A run whose second half only played larger boards or other water sizes compares the size it
        // held longest, its earlier samples against its later ones.
        if (compared == 0) {
            const std::vector<Floors> *longest = nullptr;
            std::string holding;
            for (const auto &[size, list] : samples)
                if (!longest || list.size() > longest->size()) {
                    longest = &list;
                    holding = size;
                }
            const size_t MinimumSamples = 8;
            if (longest && longest->size() >= MinimumSamples) {
                Floors first, second;
                for (size_t i = 0; i < longest->size(); ++i) {
                    Floors &floors = i < longest->size() / 2 ? first : second;
                    lower(floors.inUse, (*longest)[i].inUse);
                    lower(floors.resident, (*longest)[i].resident);
                }
                ++compared;
                judge(holding + " (held longest; its own halves)", first, second);
            }
        }
        // Without any comparison the run has not shown that memory stays flat: that is no pass.
        EXPECT_GT(compared, 0) << "no size of the waters and boards was held long enough; memory not compared";
    }

    // The player must really have been everywhere, or the run proves less than it claims.
    EXPECT_EQ(player.statesSeen, (std::set<GameState>{GameState::TitleMenu, GameState::Playing, GameState::GameOver,
                                                      GameState::PausedMenu}));
    EXPECT_TRUE(player.chooserSeen);
    EXPECT_TRUE(player.nameTyped);
    EXPECT_TRUE(player.helpWhilePaused);
    EXPECT_TRUE(player.pagesSeen.count(0) && player.pagesSeen.count(1) && player.pagesSeen.count(2))
        << "main menu, high scores and options";
    inputScript::clearKeyQueue();
    inputScript::unhookKeyQueue();
}

} // namespace
