#pragma once

#include <allegro.h>
#include <memory>

#include "app/Clock.h"
#include "app/Display.h"
#include "app/Input.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "audio/DJ.h"

class GUI;
class Water;
class Board;
class ProgressBar;
class ParticleEmitter;
class Lightning;
class Penalty;
class Title;
class Score;
class Message;
class HighScores;

// What a level may ask at most, and what the first level asks. Level progression, the chooser's
// cards and the HUD all read them from here.
namespace LevelRules
{
constexpr int StartBoardSize = 5;
constexpr int MaxBoardSize = 30;
constexpr int StartSeconds = 30;
constexpr int MinSeconds = 5;
constexpr double StartTarget = 0.7;
constexpr double MaxTarget = 1.0;
} // namespace LevelRules

// Which screen the ticks run; see CONTRIBUTING.md for the ways between them.
enum class GameState : int {
    TitleMenu = 1,
    Playing = 2,
    GameOver = 3,
    PausedMenu = 4,
};

// The hub of the program: it owns every screen object, holds the parameters of the game in
// progress and runs the fixed-rate loop. There is exactly one, the global `game`. What init()
// makes, Game holds (unique_ptr for objects, a bitmap or datafile until shutdown frees it).
class Game
{
  public:
    static const int MessageSlots = 10;

    Game();
    ~Game();
    Game(const Game &) = delete;
    Game &operator=(const Game &) = delete;

    void run();
    void init();
    void update();
    // The floating words, at the end of every tick in every state.
    void updateMessages();
    void draw();
    // Frees every object and bitmap init() made, then the datafiles, then closes Allegro.
    void shutdown();
    // The objects and bitmaps of shutdown() alone: the datafiles and Allegro stay.
    void freeObjects();
    // The number, board and pointer pictures init() makes.
    void freeCanvases();
    void splash(bool show);
    // Fills the input record at the end of every tick, for the next one: the pointer through the
    // display's scale, then the buttons, the wheel and the keys.
    void readInput();
    // The game's own pointer follows the mouse's movement in the record, at the mouse_speed setting.
    void moveOwnPointer();
    // One tick of the state that is up, on the input record as it stands.
    void step();

    // The state changes, each with what entering its state needs.
    GameState state() const { return currentState; }
    // A new game from the title: the local table is reread, the music stops, level one is dealt.
    void enterPlaying();
    // Back from the paused help pages: the clock goes on from where the Help button stopped it.
    void resumePlaying();
    // The Help button: the music stops, the clock is kept and the help pages open.
    void enterPaused();
    // Time up without the goal: the game-over screen takes a picture of the last frame.
    void enterGameOver();
    // Q in play: the main menu page, the clock runs on.
    void quitToTitle();
    // Leaving the game-over screen: the title starts over with a fresh clock.
    void enterTitle();
    // Puts the game in a state without any of the effects of entering it (fixtures and benchmarks).
    void resetState(GameState state) { currentState = state; }
    // Between levels the chooser is up: neither a level's clock nor its ultima flash is running.
    bool chooserShowing() const;

    // Level progression.
    void newGame();
    void nextLevel();
    void updateChooser();

    // Loads s.dat, bp.dat and fonts.dat and takes the fonts and palettes; a missing one ends the game.
    void loadDatafiles();

    std::unique_ptr<GUI> hud;
    std::unique_ptr<Water> water;
    BITMAP *boardCanvas = nullptr;
    BITMAP *cursorBitmap = nullptr;
    std::unique_ptr<Board> board;
    std::unique_ptr<ProgressBar> progressBar;
    std::unique_ptr<ParticleEmitter> starEmitter;
    std::unique_ptr<ParticleEmitter> fluffEmitter;
    std::unique_ptr<ParticleEmitter> zipEmitter;
    std::unique_ptr<ParticleEmitter> fireEmitter;
    std::unique_ptr<Lightning> lightning;
    std::unique_ptr<Penalty> penalty;
    int chooserResult = 0;
    DJ dj;
    // Made and kept by start-up, which reads it before there is a game; only borrowed here.
    Settings *settings = nullptr;
    std::unique_ptr<Title> title;
    DATAFILE *sfxData = nullptr;
    DATAFILE *miscData = nullptr;
    DATAFILE *bonusPicData = nullptr;
    DATAFILE *fontData = nullptr;
    FONT *font = nullptr;
    RGB *fontPalette = nullptr;
    FONT *optionFont = nullptr;
    RGB *optionPalette = nullptr;
    FONT *messageFont = nullptr;
    RGB *alertPalette = nullptr;
    RGB *headingPalette = nullptr;
    std::unique_ptr<Score> score;
    BITMAP *numberCanvas = nullptr;
    std::unique_ptr<Message> messages[MessageSlots];
    std::unique_ptr<HighScores> highScores;
    bool allowOnline = false;
    int savedTicks = 0;
    int savedPending = 0;
    int level = 0;
    int boardSize = LevelRules::StartBoardSize;
    int levelSeconds = LevelRules::StartSeconds;
    double target = LevelRules::StartTarget;
    int pieceLevel = 1;
    bool nextLevelPending = false;
    bool quit = false;
    // What the player did this tick; see readInput.
    Input input;
    Display display;

  private:
    GameState currentState = GameState::TitleMenu;

    void createHud();
    void updatePlaying();
    void drawPlaying();
    void drawNumber(int panel, int value);
    void drawPointer();
    void drawFramerate();
};

extern Game game;
// The back buffer every frame is drawn into before it is copied to the screen.
extern BITMAP *buffer;
extern bool showFramerate;

// Floats a message up from the pointer; dropped when all ten slots are taken.
void spawnMessage(const char *text);
