#include "app/Game.h"

#include <cstring>

#include "app/Controls.h"
#include "app/Resources.h"

// Wiring points marked "WIRE(subsystem)" are filled in as each subsystem lands.

void spawnMessage(const char *text)
{
    // WIRE(level): the first empty slot of game.messages gets a Message with a life of 60 ticks at
    // the pointer, truncated to integers; all ten taken drops it.
    (void)text;
}

void Game::loadDatafiles()
{
    sfxData = load_datafile("./data/sfx/s.dat");
    if (!sfxData) {
        allegro_message("ERROR:  Couldn't open dat2.dat file.");
        fatalExit();
    }
    bonusPicData = load_datafile("./data/images/bp.dat");
    if (!bonusPicData) {
        allegro_message("ERROR:  Couldn't open dat4.dat file.");
        fatalExit();
    }
    fontData = load_datafile("./data/fonts.dat");
    if (!fontData) {
        allegro_message("Couldn't open dat file.");
        fatalExit();
    }
    // A datafile ends with a DAT_END object; indexes past it do not exist.
    int objects = 0;
    while (fontData[objects].type != DAT_END)
        ++objects;
    auto fontAt = [&](int index) -> FONT * {
        FONT *f = index < objects && fontData[index].type == DAT_FONT ? static_cast<FONT *>(fontData[index].dat)
                                                                       : nullptr;
        if (!f)
            allegro_message("ERROR:  Could not read font file.");
        return f;
    };
    auto paletteAt = [&](int index) -> RGB * {
        RGB *p = index < objects && fontData[index].type == DAT_PALETTE ? static_cast<RGB *>(fontData[index].dat)
                                                                        : nullptr;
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

void Game::createHud()
{
    // WIRE(ui): hud = new GUI; GUI::create with "./data/images/back2.pcx" and the size of buffer;
    // the panels 0, 1, 2, 3, (Score::init 210 x 50), 4, (numberCanvas), 5, 15, 18, 13, 16, 17.
    numberCanvas = createBitmapChecked(210, 50);
}

void Game::init()
{
    mouseX = mouseY = 0.0f;
    loadDatafiles();
    // WIRE(level, highscores): score = new Score; highScores = new HighScores.
    playerName[0] = '\0';
    cursorBitmap = load_bitmap("./data/images/mouse.bmp", nullptr);
    if (settings->mouse_icon == 1)
        show_mouse(screen);
    createHud();
    // WIRE(water): water = new Water(under-water path, surface path).
    // WIRE(board): board = new Board; board->load(365, 365, 0).
    // WIRE(water): progressBar = new ProgressBar.
    // WIRE(effects): the four emitters with their load arguments.
    boardCanvas = createBitmapChecked(400, 400);
    clear_to_color(boardCanvas, makecol(0, 0, 0));
    tickCount = 0;
    // WIRE(board): lightning = new Lightning.
    // WIRE(level): penalty = new Penalty; penalty->load().
    dj.init(settings->music, settings->sfx, settings->pan, settings->mspeed);
    static const int slotObjects[][2] = {{1, 9},  {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
                                         {9, 8},  {10, 0},  {11, 1},  {12, 10}, {13, 11}, {14, 12}, {15, 13}};
    for (const auto &binding : slotObjects)
        dj.setSound(binding[0], binding[1]);
    for (Message *&slot : messages)
        slot = nullptr;
    // WIRE(ui): title = new Title; title->build().
    state = TitleMenu;
    hsRow = hsScroll = nameLength = hsKind = 0;
    hsTableBitmap = createBitmapChecked(500, 320);
    snapshotBitmap = createBitmapChecked(settings->width, settings->height);
    clear_to_color(snapshotBitmap, makecol(0, 0, 0));
    chooserResult = 0;
    allowOnline = settings->allow_online != 0;
}

void Game::run()
{
    showFramerate = settings->framerate == 1;
    pendingTicks = 0;
    tickCount = 0;
    init();
    dj.addSong("./data/music/Right On!.ogg");
    dj.addSong("./data/music/FlonketMe.ogg");
    dj.setLooping();
    // WIRE(highscores): highScores->loadLocal().
    dj.stop();

    while (!controls.pressed(ActionQuit, 5)) {
        if (quit)
            break;
        while (pendingTicks.load() != 0) {
            pendingTicks.fetch_sub(1);
            ++tickCount;
            update();
        }
        framesThisSecond.fetch_add(1);
        draw();
        if (pendingTicks.load() != 0)
            rest(1);
    }

    dj.stop();
    dj.destroy();
    shutdown();
}

void Game::updatePlaying()
{
    dj.update(0);
    if (key[KEY_Q]) {
        clear_keybuf();
        state = TitleMenu;
        dj.stop();
        // WIRE(ui): title->goToPage(0).
    }
    // WIRE(water, effects, board, ui): water, emitters, lightning, GUI, then the board and time bar
    // while it runs, or the chooser between levels.
}

void Game::update()
{
    logWrite("******** GAME updating *********\n", 1);
    // WIRE(highscores): highScores->update() in every state.
    switch (state) {
    case TitleMenu:
    case PausedMenu:
        dj.update(1);
        // WIRE(ui): title->update().
        break;
    case GameOver:
        // WIRE(effects): starEmitter->update().
        break;
    default:
        updatePlaying();
        break;
    }
    // WIRE(level): update the ten messages, deleting those that are done.

    if (settings->mouse_icon == 1) {
        mouseX = static_cast<float>(mouse_x);
        mouseY = static_cast<float>(mouse_y);
    } else {
        int dx = 0, dy = 0;
        get_mouse_mickeys(&dx, &dy);
        mouseX += dx * settings->mouse_speed;
        mouseY += dy * settings->mouse_speed;
        position_mouse(static_cast<int>(mouseX), static_cast<int>(mouseY));
    }
    logWrite("******** GAME updating complete*********\n", 1);
}

void Game::drawNumber(int panel, int value)
{
    clear_to_color(numberCanvas, makecol(255, 0, 255));
    set_palette(fontPalette);
    textprintf_right_ex(numberCanvas, font, 200, 10, -1, -1, "%d", value);
    // WIRE(ui): hud->drawFramed(panel, numberCanvas, 0, 0).
    (void)panel;
}

void Game::drawPlaying()
{
    // WIRE(water, board, ui, level, effects): the play frame in its order.
    clear_to_color(buffer, makecol(0, 0, 0));
}

void Game::drawPointer()
{
    if (settings->mouse_icon == 0) {
        if (cursorBitmap)
            draw_sprite(buffer, cursorBitmap, static_cast<int>(mouseX), static_cast<int>(mouseY));
    } else {
        scare_mouse();
    }
}

void Game::drawFramerate()
{
    const int h = settings->height;
    set_trans_blender(0, 0, 0, 100);
    rect(buffer, 0, h - 32, 230, h, makecol(0, 0, 255));
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    rectfill(buffer, 0, h - 32, 230, h, makecol(0, 0, 139));
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    const int fps = framesPerSecond.load();
    set_palette(black_palette);
    textprintf_ex(buffer, font, 9, h - 29, -1, -1, "Framerate:  %dfps", fps);
    textprintf_ex(buffer, font, 11, h - 31, -1, -1, "Framerate:  %dfps", fps);
    set_palette(alertPalette);
    textprintf_ex(buffer, font, 10, h - 30, -1, -1, "Framerate:  %dfps", fps);
}

void Game::draw()
{
    logWrite("******** GAME drawing *********\n", 1);
    switch (state) {
    case TitleMenu:
    case PausedMenu:
        // WIRE(ui): title->draw(buffer).
        clear_to_color(buffer, makecol(0, 0, 0));
        break;
    case GameOver:
        draw_sprite(buffer, snapshotBitmap, 0, 0);
        // WIRE(highscores): highScores->drawGameOver(buffer).
        draw_sprite(buffer, hsTableBitmap, 70, 100);
        break;
    default:
        drawPlaying();
        break;
    }
    // WIRE(level): draw the ten messages.
    drawPointer();
    if (showFramerate)
        drawFramerate();
    acquire_screen();
    blit(buffer, screen, 0, 0, 0, 0, settings->width, settings->height);
    release_screen();
    if (settings->mouse_icon == 1)
        unscare_mouse();
    logWrite("******** GAME drawing complete *********\n", 1);
}

void Game::shutdown()
{
    // WIRE(board, ui, water): destroy each that exists, in the order board, GUI, water.
    // WIRE(highscores): highScores->release().
    // WIRE(effects): destroy and delete the emitters: fluff, zip, star, fire.
    if (hsTableBitmap)
        destroy_bitmap(hsTableBitmap);
    if (snapshotBitmap)
        destroy_bitmap(snapshotBitmap);
    if (numberCanvas)
        destroy_bitmap(numberCanvas);
    hsTableBitmap = snapshotBitmap = numberCanvas = nullptr;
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
    allegro_exit();
}
