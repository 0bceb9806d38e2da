/*
 * Runs the main loop and ties the parts of the game together. run() builds everything through
 * init(), then turns waiting ticks into update() calls and draws between them at the pace the
 * FramePacer allows, until quitting leads to shutdown(). currentState decides which objects step()
 * advances and draw() shows; the enter, resume and quit methods switch it along with the music.
 * Each tick works on the input record read at the end of the tick before. A frame is put together
 * in buffer and presented last. The datafiles are loaded before the objects that draw with them
 * and unloaded after those are gone.
 */
#include "app/Game.h"

#include <cstdio>
#include <cstring>

#include "app/Controls.h"
#include "app/DataFileCheck.h"
#include "app/DataFiles.h"
#include "app/FramePacer.h"
#include "app/Resources.h"
#include "app/StopSignals.h"
#include "board/Board.h"
#include "board/Lightning.h"
#include "effects/ParticleEmitter.h"
#include "highscores/HighScores.h"
#include "level/Message.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "ui/GUI.h"
#include "ui/Title.h"
#include "water/ProgressBar.h"
#include "water/Water.h"

// Puts the word at the pointer's position in the first free slot; updateMessages() empties a slot
// when its message is done.
void spawnMessage(const char *text)
{
    for (std::unique_ptr<Message> &slot : game.messages) {
        if (!slot) {
            slot = std::make_unique<Message>(text, 60, static_cast<int>(game.input.x), static_cast<int>(game.input.y));
            return;
        }
    }
    // All ten slots taken: the word is dropped.
}

void Game::loadDatafiles()
{
    sfxData = DataFileCheck::load(dataFiles::dataPath(dataFiles::SoundDatafile).c_str());
    if (!sfxData) {
        allegro_message("ERROR:  Couldn't open dat2.dat file.");
        fatalExit();
    }
    bonusPicData = DataFileCheck::load(dataFiles::dataPath(dataFiles::BonusPictureDatafile).c_str());
    if (!bonusPicData) {
        allegro_message("ERROR:  Couldn't open dat4.dat file.");
        fatalExit();
    }
    fontData = DataFileCheck::load(dataFiles::dataPath(dataFiles::FontDatafile).c_str());
    if (!fontData) {
        allegro_message("Couldn't open dat file.");
        fatalExit();
    }
    // A datafile ends with a DAT_END object; indexes past it do not exist.
    int objects = 0;
    while (fontData[objects].type != DAT_END)
        ++objects;
    auto fontAt = [&](int index) -> FONT * {
        // The index test comes first so that a short datafile is not read past its end, and the
        // type test guards the cast of dat.
        FONT *f =
            index < objects && fontData[index].type == DAT_FONT ? static_cast<FONT *>(fontData[index].dat) : nullptr;
        // Returns null instead of leaving at once, so every missing font or palette is reported
        // before the joint check below ends the game.
        if (!f)
            allegro_message("ERROR:  Could not read font file.");
        return f;
    };
    auto paletteAt = [&](int index) -> RGB * {
        RGB *p =
            index < objects && fontData[index].type == DAT_PALETTE ? static_cast<RGB *>(fontData[index].dat) : nullptr;
        if (!p)
            allegro_message("ERROR: Could not load Palette for fonts.");
        return p;
    };
    font = fontAt(4);
    fontPalette = paletteAt(5);
    optionFont = fontAt(2);
    optionPalette = paletteAt(3);
    messageFont = fontAt(6);
    alertPalette = paletteAt(7);
    headingPalette = paletteAt(8);
    // Every text of the game needs its font and palette: without them the game cannot go on.
    if (!font || !fontPalette || !optionFont || !optionPalette || !messageFont || !alertPalette || !headingPalette)
        fatalExit();
}

// Needs buffer for its size and score for the picture made halfway through, so init() creates the
// score before calling this.
void Game::createHud()
{
    hud = std::make_unique<GUI>();
    hud->create(dataFiles::dataPath(dataFiles::HudTileImage).c_str(), buffer->w, buffer->h);
    hud->addPicturePanel(HudBoardContainer, "Board Container", dataFiles::dataPath(dataFiles::PoolFloorImage).c_str(),
                         10, 10, 400, 400);
    hud->addSubPanel(HudBoard, HudBoardContainer, "Board", 15, 15, 365, 365);
    hud->addPanel(HudGoalBar, "Flonket Progress", 10, 420, 400, 50);
    hud->addPanel(HudScore, "Score", 420, 10, 210, 45);
    hud->setShowName(HudScore, 1);
    // The score picture belongs between panels 3 and 4 ("Score" and "Level").
    if (score)
        score->init(210, 50);
    hud->addPanel(HudLevel, "Level", 420, 60, 210, 55);
    hud->setShowName(HudLevel, 1);
    numberCanvas = createBitmapChecked(210, 50);
    hud->addPanel(HudTimeBar, "Time", 420, 160, 210, 25);
    hud->addPanel(HudTimeLabel, "Time", 420, 120, 100, 40);
    hud->setShowName(HudTimeLabel, 1);
    hud->addPanel(HudTimeDisplay, "Time Display", 530, 120, 100, 40);
    hud->addPanel(HudMultiplier, "Multiplier", 420, 250, 210, 45);
    hud->setShowName(HudMultiplier, 1);
    hud->addPanel(HudBestChain, "Best", 420, 300, 210, 45);
    hud->setShowName(HudBestChain, 1);
    hud->addPanel(HudCurrentChain, "Current", 420, 350, 210, 45);
    hud->setShowName(HudCurrentChain, 1);
}

void Game::init()
{
    // A second init (the tests, the settings fuzzer) replaces the pictures of the first.
    freeCanvases();
    input = Input();
    loadDatafiles();
    score = std::make_unique<Score>();
    highScores = std::make_unique<HighScores>();
    cursorBitmap = load_bitmap(dataFiles::dataPath(dataFiles::PointerImage).c_str(), nullptr);
    if (settings->mouse_icon == 1)
        Input::showSystemPointer(true);
    createHud();
    {
        char underPath[64], surfacePath[64];
        std::snprintf(underPath, sizeof(underPath), "%s%s%s", dataFiles::Root, dataFiles::ImageFolder,
                      settings->wunder_water);
        std::snprintf(surfacePath, sizeof(surfacePath), "%s%s%s", dataFiles::Root, dataFiles::ImageFolder,
                      settings->wwater_surface);
        water = std::make_unique<Water>(underPath, surfacePath);
    }
    board = std::make_unique<Board>();
    board->load(365, 365, 0);
    progressBar = std::make_unique<ProgressBar>();
    fluffEmitter = std::make_unique<ParticleEmitter>();
    fluffEmitter->load(dataFiles::dataPath(dataFiles::FluffImage).c_str(), 0, 8, 8, 2);
    zipEmitter = std::make_unique<ParticleEmitter>();
    zipEmitter->load(dataFiles::dataPath(dataFiles::ZipImage).c_str(), 0, 8, 8, 0);
    starEmitter = std::make_unique<ParticleEmitter>();
    starEmitter->load(dataFiles::dataPath(dataFiles::StarsImage).c_str(), 4, 16, 16, 0);
    fireEmitter = std::make_unique<ParticleEmitter>();
    fireEmitter->load(dataFiles::dataPath(dataFiles::FireImage).c_str(), 4, 16, 16, 0);
    boardCanvas = createBitmapChecked(400, 400);
    clear_to_color(boardCanvas, makecol(0, 0, 0));
    tickCount = 0;
    lightning = std::make_unique<Lightning>();
    penalty = std::make_unique<Penalty>();
    penalty->load();
    dj.init(settings->music, settings->sfx, settings->pan, settings->mspeed);
    dj.bindGameSounds();
    for (std::unique_ptr<Message> &slot : messages)
        slot.reset();
    title = std::make_unique<Title>();
    title->build();
    currentState = GameState::TitleMenu;
    chooserResult = 0;
    allowOnline = settings->allow_online != 0;
}

void Game::run()
{
    showFramerate = settings->framerate == 1;
    pendingTicks = 0;
    tickCount = 0;
    init();
    dj.addSong(dataFiles::dataPath(dataFiles::PlaySong).c_str());
    dj.addSong(dataFiles::dataPath(dataFiles::MenuSong).c_str());
    dj.setLooping();
    highScores->loadLocal();
    dj.stop();

    // Fixed-rate logic, paced drawing: every due tick runs before a frame, and the pacer only ever
    // holds back frames, never ticks.
    FramePacer pacer(settings->max_fps);
    while (!controls.pressed(input, ActionQuit, 5)) {
        if (quit || StopSignals::requested())
            break;
        // Ticks are taken off one at a time and the count is read anew each round, so ticks added
        // during update() are kept, and so is a value resumePlaying() writes there. Three waiting
        // ticks mean three updates and then one frame.
        while (pendingTicks.load() != 0) {
            pendingTicks.fetch_sub(1);
            ++tickCount;
            update();
        }
        // After a sleep the loop starts over, so the quit tests and any ticks that fell due
        // meanwhile come before the frame. The default bound asks for at most 0.1 seconds at a
        // time.
        if (pacer.sleepUntilDue())
            continue;
        framesThisSecond.fetch_add(1);
        draw();
        // The pacer adds its interval to the last due time, not to the time drawing ended, so at
        // 50 frames a second frames stay 20000 microseconds apart unless one comes late.
        pacer.frameDrawn(FramePacer::nowMicros());
        if (pacer.unlimited() && pendingTicks.load() != 0)
            rest(1);
    }

    // Esc on the game-over screen leaves the game: the score on it is saved first, as Enter would.
    highScores->savePendingScore();
    dj.stop();
    dj.destroy();
    shutdown();
}

// Unlike resumePlaying(), this starts over with newGame() and nextLevel() and does not put back
// the saved tick counts.
void Game::enterPlaying()
{
    if (highScores) {
        highScores->requestVersion();
        highScores->loadLocal();
    }
    currentState = GameState::Playing;
    dj.stop();
    newGame();
    nextLevel();
}

void Game::resumePlaying()
{
    currentState = GameState::Playing;
    dj.stop();
    // run() goes on counting ticks while the pause menu is up; putting back the counts saved by
    // enterPaused() takes that time out again.
    tickCount = savedTicks;
    pendingTicks = savedPending;
}

void Game::enterPaused()
{
    currentState = GameState::PausedMenu;
    dj.stop();
    if (title)
        title->goToPage(Title::PageFirstHelp);
    savedTicks = tickCount;
    savedPending = pendingTicks;
}

void Game::enterGameOver()
{
    currentState = GameState::GameOver;
    if (highScores)
        highScores->beginGameOver(buffer);
    // Key presses still queued from play are thrown away so they are not read as input on the
    // game-over screen.
    clear_keybuf();
}

void Game::quitToTitle()
{
    clear_keybuf();
    currentState = GameState::TitleMenu;
    dj.stop();
    if (title)
        title->goToPage(Title::PageMainMenu);
}

void Game::enterTitle()
{
    currentState = GameState::TitleMenu;
    if (title)
        title->restart();
    dj.stop();
}

// True once the board has stopped and its flash is over. updatePlaying() and drawPlaying() share
// this test, so what is advanced and what is shown agree; it also means the darkening and the
// green flash do not fall in the same frame.
bool Game::chooserShowing() const
{
    return !board->isRunning() && !board->isFlashing();
}

void Game::updatePlaying()
{
    dj.update(0);
    // The rest of this tick still runs; the new state takes effect in draw() or in the next
    // step().
    if (input.quitKey)
        quitToTitle();
    // The low setting leaves out the movement of water, particles and HUD; board, lightning and
    // progress bar do not depend on it.
    if (!settings->isLow())
        water->update();
    if (!settings->isLow()) {
        fluffEmitter->update();
        zipEmitter->update();
        starEmitter->update();
        fireEmitter->update();
    }
    lightning->update();
    if (!settings->isLow())
        hud->update();
    if (!chooserShowing()) {
        board->update();
        progressBar->setFill(board->timeUsedShare());
        progressBar->update();
    } else {
        updateChooser();
        // Looked at after the chooser has run, so a level marked pending by then starts within
        // this same tick.
        if (nextLevelPending)
            nextLevel();
    }
}

void Game::update()
{
    // Uses the input record the previous tick left behind; the first tick after init() sees a
    // fresh Input.
    step();
    // The record for the next tick is taken as this one ends, the moment the pointer always was.
    readInput();
}

void Game::step()
{
    logWrite("******** GAME updating *********\n", 1);
    highScores->update();
    // The game-over screen answers first: an Enter that leaves it lets the title run this tick.
    if (currentState == GameState::GameOver)
        highScores->updateGameOver();
    switch (currentState) {
    case GameState::TitleMenu:
    case GameState::PausedMenu:
        dj.update(1);
        title->update();
        break;
    case GameState::GameOver:
        starEmitter->update();
        break;
    case GameState::Playing:
        updatePlaying();
        break;
    }
    updateMessages();
    logWrite("******** GAME updating complete*********\n", 1);
}

void Game::updateMessages()
{
    // A finished message frees its slot, or the slots fill and no combo word shows again.
    for (std::unique_ptr<Message> &slot : messages) {
        if (!slot)
            continue;
        slot->update();
        if (slot->done)
            slot.reset();
    }
}

void Game::readInput()
{
    if (settings->mouse_icon == 1) {
        display.toFrame(mouse_x, mouse_y, input.x, input.y);
    } else {
        input.readMickeys();
        moveOwnPointer();
    }
    input.readDevices();
}

void Game::moveOwnPointer()
{
    // Mickeys are screen pixels; on a scaled picture they move the pointer by frame pixels.
    const float zoom = static_cast<float>(display.zoom());
    // With a zoom of 2 and a mouse_speed of 1, 10 mickeys move the pointer 5 frame pixels.
    // Fractions stay in input.x and input.y, so slow movement on a scaled picture adds up.
    input.x += input.mickeyX * settings->mouse_speed / zoom;
    input.y += input.mickeyY * settings->mouse_speed / zoom;
    int screenX = 0, screenY = 0;
    display.toScreen(input.x, input.y, screenX, screenY);
    position_mouse(screenX, screenY);
}

void Game::drawNumber(int panel, int value)
{
    usePalette(fontPalette);
    hud->redrawUnlessShowing(panel, value, [&] {
        clear_to_color(numberCanvas, makecol(255, 0, 255));
        // Right-aligned at x 200, so longer numbers grow to the left. The first -1 keeps the
        // font's own colours, the second leaves the background as it is, here magenta, Allegro's
        // mask colour in true-colour bitmaps.
        textprintf_right_ex(numberCanvas, font, 200, 10, -1, -1, "%d", value);
        hud->drawFramed(panel, numberCanvas, 0, 0);
    });
}

// Works from back to front: board and panels are brought up to date, hud->draw() puts them in
// buffer, then help, bonuses, particles and lightning go over them. The colour and palette calls
// apply to the drawing that follows them, so moving a panel's drawing can change its colours.
void Game::drawPlaying()
{
    water->draw(boardCanvas);
    board->draw();
    hud->drawInto(HudBoard, board->canvas(), 0, 0);
    // The number panels are drawn again only when what they show changed.
    hud->redrawUnlessShowing(HudScore, score->score, [&] {
        score->draw();
        hud->drawFramed(HudScore, score->bitmap(), 0, 0);
    });
    hud->setColour(settings->r, settings->g, settings->b);
    drawNumber(HudLevel, level);
    hud->redrawUnlessShowing(HudTimeLabel, 0, [&] { hud->drawPanel(HudTimeLabel); });
    // Seconds left, in the alert colours for the last five.
    const int secondsLeft = levelSeconds - board->elapsedTicks() / tickRate;
    hud->redrawUnlessShowing(HudTimeDisplay, secondsLeft, [&] {
        clear_to_color(numberCanvas, makecol(255, 0, 255));
        if (secondsLeft <= 5)
            usePalette(alertPalette);
        textprintf_centre_ex(numberCanvas, font, 50, 10, -1, -1, "%d sec.", secondsLeft);
        hud->drawFramed(HudTimeDisplay, numberCanvas, 0, 0);
    });
    usePalette(fontPalette);
    hud->setColour(0, 128, 0);
    // Levels 1 to 4 show 1, levels 5 to 9 show 2, since the division drops the remainder.
    drawNumber(HudMultiplier, level / 5 + 1);
    drawNumber(HudBestChain, board->bestChainLength());
    drawNumber(HudCurrentChain, board->chainLength());
    hud->setColour(settings->r, settings->g, settings->b);
    progressBar->draw();
    hud->setColour(0, 0, 0);
    hud->redrawUnlessShowing(HudTimeBar, progressBar->pictureVersion(),
                             [&] { hud->drawFramed(HudTimeBar, progressBar->bitmap(), 0, 0); });
    hud->setColour(settings->r, settings->g, settings->b);
    hud->draw(buffer);
    board->drawHelp(buffer);
    board->drawBonuses(buffer);
    if (!settings->isLow()) {
        fluffEmitter->draw(buffer);
        zipEmitter->draw(buffer);
        starEmitter->draw(buffer);
        fireEmitter->draw(buffer);
    }
    lightning->draw(buffer);
    if (chooserShowing()) {
        // Between levels the chooser is up: darken the whole screen toward black and draw it over.
        set_trans_blender(0, 0, 0, 0);
        // Drawn onto itself, the buffer is mixed with black; the chooser comes after so that it
        // keeps its full brightness.
        drawLitSprite(buffer, buffer, 0, 0, makecol(0, 0, 0), 150);
        penalty->draw(buffer);
    }
    if (board->isFlashing()) {
        // The ultima flash tints the whole screen green.
        set_trans_blender(0, 255, 0, 0);
        drawLitSprite(buffer, buffer, 0, 0, makecol(0, 255, 0), board->flashStrength() / 2);
    }
}

void Game::drawPointer()
{
    if (settings->mouse_icon == 0) {
        if (cursorBitmap)
            drawMaskedSprite(buffer, cursorBitmap, static_cast<int>(input.x), static_cast<int>(input.y));
    } else if (screen) {
        // Hides the system pointer while the screen is written; draw() brings it back with
        // unscare_mouse() after presenting, again only with a screen.
        scare_mouse();
    }
}

void Game::drawFramerate()
{
    const int h = Display::FrameHeight;
    set_trans_blender(0, 0, 0, 100);
    rect(buffer, 0, h - 32, 230, h, makecol(0, 0, 255));
    // Translucent mode is wanted for this fill alone; without the switch back to solid, later
    // shapes would be see-through too.
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    rectfill(buffer, 0, h - 32, 230, h, makecol(0, 0, 139));
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    const int fps = framesPerSecond.load();
    // The text goes down twice in black, one pixel down-left and one up-right of its place, and
    // then in colour at (10, h - 30), which gives it a dark edge.
    set_palette(black_palette);
    textprintf_ex(buffer, font, 9, h - 29, -1, -1, "Framerate:  %dfps", fps);
    textprintf_ex(buffer, font, 11, h - 31, -1, -1, "Framerate:  %dfps", fps);
    usePalette(alertPalette);
    textprintf_ex(buffer, font, 10, h - 30, -1, -1, "Framerate:  %dfps", fps);
}

void Game::draw()
{
    logWrite("******** GAME drawing *********\n", 1);
    switch (currentState) {
    case GameState::TitleMenu:
    case GameState::PausedMenu:
        title->draw(buffer);
        break;
    case GameState::GameOver:
        highScores->drawGameOverScreen(buffer);
        break;
    case GameState::Playing:
        drawPlaying();
        break;
    }
    for (const std::unique_ptr<Message> &message : messages) {
        if (message)
            message->draw(buffer);
    }
    drawPointer();
    if (showFramerate)
        drawFramerate();
    // Headless runs (tests, benchmarks) have no screen: the frame stays in the back buffer.
    if (screen) {
        display.present(buffer);
        if (settings->mouse_icon == 1)
            unscare_mouse();
    }
    logWrite("******** GAME drawing complete *********\n", 1);
}

Game::Game() = default;

// The members are released, not deleted: release() empties each pointer before the members' own
// destructors run. After shutdown() they are already empty. A new owning member needs a line here
// as well as in freeObjects().
Game::~Game()
{
    // The one Game outlives Allegro: Allegro's exit handler goes to atexit() after this object is
    // made, so it has run by the time this one is destroyed, and a bitmap freed now would crash the
    // exit. shutdown() frees everything on the way out; what a fatal error's exit leaves is left to
    // the system.
    (void)title.release();
    (void)board.release();
    (void)hud.release();
    (void)water.release();
    (void)penalty.release();
    (void)score.release();
    (void)progressBar.release();
    (void)lightning.release();
    for (std::unique_ptr<Message> &slot : messages)
        (void)slot.release();
    (void)highScores.release();
    (void)fluffEmitter.release();
    (void)zipEmitter.release();
    (void)starEmitter.release();
    (void)fireEmitter.release();
}

void Game::freeObjects()
{
    // Before the datafiles some of them draw with, and before Allegro.
    title.reset();
    board.reset();
    hud.reset();
    water.reset();
    penalty.reset();
    score.reset();
    progressBar.reset();
    lightning.reset();
    for (std::unique_ptr<Message> &slot : messages)
        slot.reset();
    highScores.reset();
    fluffEmitter.reset();
    zipEmitter.reset();
    starEmitter.reset();
    fireEmitter.reset();
    freeCanvases();
}

void Game::freeCanvases()
{
    // Pointers to the members, so that clearing *bitmap empties the members themselves and a
    // second call frees nothing twice; init() and shutdown() both come here.
    BITMAP **owned[] = {&numberCanvas, &boardCanvas, &cursorBitmap};
    for (BITMAP **bitmap : owned) {
        if (*bitmap)
            destroy_bitmap(*bitmap);
        *bitmap = nullptr;
    }
}

// The order matters: objects go before the datafiles they draw with, and allegro_exit() comes last
// because freeing datafiles and bitmaps still needs Allegro.
void Game::shutdown()
{
    freeObjects();
    if (fontData)
        unload_datafile(fontData);
    if (sfxData)
        unload_datafile(sfxData);
    if (miscData)
        unload_datafile(miscData);
    if (bonusPicData)
        unload_datafile(bonusPicData);
    fontData = sfxData = miscData = bonusPicData = nullptr;
    if (buffer)
        destroy_bitmap(buffer);
    buffer = nullptr;
    display.close();
    allegro_exit();
}
