// Whole frames and ticks of the game as the main loop runs them, headless on the generated data.

#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "GameBench.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "board/Lightning.h"
#include "effects/ParticleEmitter.h"
#include "highscores/HighScores.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "ui/GUI.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

// This process's own peak resident size in KiB (VmHWM), or -1.
long ownPeakKib()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof(line), status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// The game as start-up leaves it: m.dat loaded and Game::init done, pointer drawn by the game.
void ensureGame()
{
    benchHeadlessSetup();
    settings->self_optimize = 0;
    settings->mouse_icon = 0;
    settings->framerate = 0;
    showFramerate = false;
    static bool ready = false;
    // Other benchmarks borrow the global game's objects and may leave them released.
    if (ready && game.title && game.board && game.hud && game.water)
        return;
    ready = true;
    if (!game.miscData)
        game.miscData = load_datafile("./data/images/m.dat");
    game.init();
}

void tick(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        ++tickCount;
        game.update();
    }
}

// A level in play the way New Game and the level progression set it up: n x n pieces, the pieces'
// fade-ins done, the pointer resting off the board.
// Still water in both grids. Ripples carry over into a re-created Water, so without this each
// figure would start from whatever the figures run before it left, and read differently with the
// path's figures run one by one than all in one process.
void calmWater(Water *water)
{
    for (int index = 0; index < 2; ++index)
        std::memset(water->grid(index), 0, sizeof(int16_t) * Water::GridSize * Water::GridSize);
}

void startLevel(int levelNumber, int size)
{
    ensureGame();
    std::srand(21);
    calmWater(game.water.get());
    game.resetState(GameState::Playing);
    game.newGame();
    game.level = levelNumber - 1;
    game.boardSize = size;
    game.input.x = game.input.y = 600.0f;
    game.nextLevel();
    game.fluffEmitter->clear();
    game.zipEmitter->clear();
    game.starEmitter->clear();
    game.fireEmitter->clear();
    tick(60);
}

// Everything the play screen can show at once: 30 x 30 pieces, every emitter full, the lightning
// striking, the chooser up over the darkened screen.
void startWorstFrame()
{
    startLevel(30, 30);
    // Water rippling as it does under a busy player.
    for (int i = 0; i < 40; ++i)
        game.water->disturb(1 + std::rand() % 398, 1 + std::rand() % 398, 5000);
    tick(20);
    ParticleEmitter *emitters[] = {game.fluffEmitter.get(), game.zipEmitter.get(), game.starEmitter.get(),
                                   game.fireEmitter.get()};
    for (ParticleEmitter *emitter : emitters)
        emitter->burst(ParticleEmitter::MaxParticles, 210, 210, 200, 200, 1.0f, 0.0f, 1.0f, 0.0f, 100000, 1.0f);
    game.lightning->strike(200, 200, 188, 212, 188, 212);
    game.lightning->update();
    game.board->stopForTest();
    game.penalty->open(-400, 40);
    tick(3);
    // The chooser slides in while the pieces and particles stay as they are.
    for (int i = 0; i < 200; ++i) {
        ++tickCount;
        game.penalty->update();
    }
}

void BM_PlayFrameLevel1(benchmark::State &state)
{
    startLevel(1, 5);
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_PlayFrameLevel1)->Unit(benchmark::kMicrosecond);

// The same after ten seconds of play: the pieces' breathing has spread ripples over much of the pool
// (about a third of the eight-pixel groups bend light, against one in a hundred just after the start).
void BM_PlayFrameLevel1Rippled(benchmark::State &state)
{
    startLevel(1, 5);
    tick(540);
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_PlayFrameLevel1Rippled)->Unit(benchmark::kMicrosecond);

// The frame drawn right after a tick, as in real play: the pulse, the glow and the water have moved,
// so the caches that a repeated frame finds valid must be made again. Only the frame is timed.
void frameAfterEachTick(benchmark::State &state)
{
    double timed = 0.0;
    for (auto _ : state) {
        ++tickCount;
        game.update();
        game.board->restartClock();
        const auto start = std::chrono::steady_clock::now();
        game.draw();
        benchmark::ClobberMemory();
        recordTimedPart(state, start, timed);
    }
    reportTimedUnits(state, timed);
}

void BM_PlayFrameAfterATickLevel1(benchmark::State &state)
{
    startLevel(1, 5);
    frameAfterEachTick(state);
}
PIXEL_PATH_BENCHMARK_MANUAL_TIME(BM_PlayFrameAfterATickLevel1);

// The same ten seconds into the level (the clock is held there), ripples over much of the pool.
void BM_PlayFrameAfterATickLevel1TenSeconds(benchmark::State &state)
{
    startLevel(1, 5);
    tick(540);
    frameAfterEachTick(state);
}
PIXEL_PATH_BENCHMARK_MANUAL_TIME(BM_PlayFrameAfterATickLevel1TenSeconds);

// One tick and one frame: every piece's pulse and glow may have moved since the last frame.
void BM_PlayTickAndFrameLevel1(benchmark::State &state)
{
    startLevel(1, 5);
    for (auto _ : state) {
        ++tickCount;
        game.update();
        game.board->restartClock();
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_PlayTickAndFrameLevel1)->Unit(benchmark::kMicrosecond);

void BM_PlayFrameLevel30(benchmark::State &state)
{
    startLevel(30, 30);
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_PlayFrameLevel30)->Unit(benchmark::kMicrosecond);

void BM_PlayFrameWorst(benchmark::State &state)
{
    startWorstFrame();
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MiB_process"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
PIXEL_PATH_BENCHMARK(BM_PlayFrameWorst);

// The worst frame right after a tick: the particles have flown on and turned, the water has moved.
// The lightning strikes again whenever it has died away (outside the timing).
void BM_PlayFrameWorstAfterATick(benchmark::State &state)
{
    startWorstFrame();
    double timed = 0.0;
    for (auto _ : state) {
        ++tickCount;
        game.update();
        if (game.lightning->lifeLeft() <= 0) {
            game.lightning->strike(200, 200, 188, 212, 188, 212);
            game.lightning->update();
        }
        const auto start = std::chrono::steady_clock::now();
        game.draw();
        benchmark::ClobberMemory();
        recordTimedPart(state, start, timed);
    }
    reportTimedUnits(state, timed);
}
PIXEL_PATH_BENCHMARK_MANUAL_TIME(BM_PlayFrameWorstAfterATick);

void BM_PlayTickLevel30(benchmark::State &state)
{
    startLevel(30, 30);
    for (auto _ : state) {
        ++tickCount;
        game.update();
        // Keep the level from running out of time however many ticks the benchmark takes.
        game.board->restartClock();
        benchmark::ClobberMemory();
    }
    if (game.state() != GameState::Playing || !game.board->isRunning())
        state.SkipWithError("the level ended during the benchmark");
    reportUnits(state);
}
BENCHMARK(BM_PlayTickLevel30)->Unit(benchmark::kMicrosecond);

void BM_GuiDraw(benchmark::State &state)
{
    startLevel(1, 5);
    game.draw();
    for (auto _ : state) {
        game.hud->draw(buffer);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_GuiDraw)->Unit(benchmark::kMicrosecond);

// The title with the main menu flown in and the pointer resting over an entry.
void BM_TitleFrameMenu(benchmark::State &state)
{
    ensureGame();
    game.resetState(GameState::TitleMenu);
    game.input.x = 250;
    game.input.y = 145;
    game.title->restart();
    calmWater(game.title->water.get());
    tick(400);
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
PIXEL_PATH_BENCHMARK(BM_TitleFrameMenu);

// The options page while its widgets fly in; the clock is held where the first ones are half way.
void BM_TitleFrameOptions(benchmark::State &state)
{
    ensureGame();
    game.resetState(GameState::TitleMenu);
    game.input.x = game.input.y = -100;
    game.title->restart();
    calmWater(game.title->water.get());
    tick(400);
    game.title->goToPage(2);
    tick(100);
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
PIXEL_PATH_BENCHMARK(BM_TitleFrameOptions);

// The game-over screen of a local high score, fireworks climbing and bursting.
void startGameOver()
{
    startLevel(1, 5);
    game.draw();
    game.score->add(5000);
    game.resetState(GameState::GameOver);
    game.highScores->gameOverScreen().begin(buffer);
    game.input.x = game.input.y = 320;
    tick(400);
}

void BM_GameOverFrame(benchmark::State &state)
{
    startGameOver();
    for (auto _ : state) {
        game.draw();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    game.resetState(GameState::TitleMenu);
}
PIXEL_PATH_BENCHMARK(BM_GameOverFrame);

// The same frame right after each tick, as the player gets it: the fireworks have climbed or burst.
void BM_GameOverFrameAfterATick(benchmark::State &state)
{
    startGameOver();
    double timed = 0.0;
    for (auto _ : state) {
        ++tickCount;
        game.update();
        const auto start = std::chrono::steady_clock::now();
        game.draw();
        benchmark::ClobberMemory();
        recordTimedPart(state, start, timed);
    }
    if (game.state() != GameState::GameOver)
        state.SkipWithError("the game-over screen ended during the benchmark");
    reportTimedUnits(state, timed);
    game.resetState(GameState::TitleMenu);
}
PIXEL_PATH_BENCHMARK_MANUAL_TIME(BM_GameOverFrameAfterATick);

// The level's water as the game makes it: 400 x 400, the first level's trail and surface.
void BM_GameWaterUpdate(benchmark::State &state)
{
    startLevel(1, 5);
    for (int i = 0; i < 20; ++i)
        game.water->disturb(1 + std::rand() % 398, 1 + std::rand() % 398, 5000);
    for (auto _ : state) {
        ++tickCount;
        game.water->update();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_GameWaterUpdate)->Unit(benchmark::kMicrosecond);

void BM_GameWaterDraw(benchmark::State &state)
{
    startLevel(1, 5);
    for (int i = 0; i < 20; ++i)
        game.water->disturb(1 + std::rand() % 398, 1 + std::rand() % 398, 5000);
    tick(40);
    for (auto _ : state) {
        game.water->draw(game.boardCanvas);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_GameWaterDraw)->Unit(benchmark::kMicrosecond);

double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Runs this executable again as a fresh process doing one job; returns the number it prints.
double runChild(const char *job)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        // The child takes the path this run measures.
        setenv("VIVIDURA_PIXEL_PATH", pixelPathName(pixelPath()), 1);
        close(pipeEnds[0]);
        execl("/proc/self/exe", "vividura_bench", "--vividura-child", job, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char text[64] = {};
    size_t got = 0;
    ssize_t n;
    while (got + 1 < sizeof(text) && (n = read(pipeEnds[0], text + got, sizeof(text) - 1 - got)) > 0)
        got += static_cast<size_t>(n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::atof(text);
}

// Start-up without the splash in a fresh process: Allegro, m.dat, Game::init, the first title
// frame. Counter "ms" is the figure; "units" relates it to the memcpy of this run.
void BM_StartupToTitle(benchmark::State &state)
{
    double total = 0.0;
    for (auto _ : state) {
        const double ms = runChild("startup");
        if (ms < 0.0) {
            state.SkipWithError("start-up child failed");
            return;
        }
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["ms"] = mean;
    state.counters["units"] = mean / 1000.0 / memcpyUnitSeconds();
}
PIXEL_PATH_BENCHMARK_MANUAL_TIME(BM_StartupToTitle);

// Peak resident memory of a fresh game process that has started and drawn the worst play frame: the
// child's own high-water mark, which starts afresh at exec (ru_maxrss carries the parent's over).
void BM_PeakMemoryWorstFrame(benchmark::State &state)
{
    double kib = 0.0;
    for (auto _ : state) {
        kib = runChild("worst-rss");
        if (kib < 0.0) {
            state.SkipWithError("memory child failed");
            return;
        }
    }
    state.counters["maxrss_MiB"] = kib / 1024.0;
}
BENCHMARK(BM_PeakMemoryWorstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int runBenchChild(const char *job)
{
    const auto start = std::chrono::steady_clock::now();
    ensureGame();
    game.resetState(GameState::TitleMenu);
    tick(1);
    game.draw();
    const double startupMs = elapsedMs(start);
    if (std::strcmp(job, "startup") == 0) {
        std::printf("%.3f\n", startupMs);
        return 0;
    }
    if (std::strcmp(job, "worst-rss") == 0) {
        startWorstFrame();
        for (int i = 0; i < 20; ++i)
            game.draw();
        std::printf("%ld\n", ownPeakKib());
        return 0;
    }
    return 2;
}
