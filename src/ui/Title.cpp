/*
 * Turns clicks and slider drags on paged menu widgets into game actions, in front of a pool of
 * simulated water. init clears the fields and build then makes the bitmaps, water, pumps and
 * widgets, which update and draw both need. An update stirs the water first, then updateWidgets
 * picks one widget value and passes it to handle, which tries the groups of actions and last the
 * page links. goToPage only notes the wanted page; updateWidgets makes it current some ticks
 * later. The settings, the volumes and the score table live outside this class and are read and
 * written in place.
 */
#include "ui/Title.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/DataFiles.h"
#include "app/Game.h"
#include "app/Resources.h"
#include "highscores/HighScores.h"
#include "ui/HelpPages.h"
#include "ui/Option.h"
#include "water/Pump.h"
#include "water/Water.h"

namespace
{

// These paths are static objects built before main runs, so dataPath must work without any
// start-up code of the game. Their C strings stay valid for as long as the program runs.
const std::string HelpFile = dataFiles::dataPath(dataFiles::HelpFile);
const std::string BorderPicture = dataFiles::dataPath(dataFiles::PoolFloorImage);
const std::string SurfacePicture = dataFiles::dataPath(dataFiles::SurfaceImage);
const int BackgroundObject = 4;
// updateWidgets waits for more than this many ticks, so a page change takes effect once tickCount
// is at least 31 past the call to goToPage.
const int PageSwitchDelay = 30;
// The pointer stirs the pool at full strength. The pumps' drops land beside "New Game" and
// "High Scores" many times a second: gentler drops keep their sunk captions readable while the water
// still shimmers under the jets.
const int PointerRippleStrength = 100000;
const int PumpRippleStrength = 1200;
const int FlyInSpacing = 30;

// Slots of the options screen's widgets that the actions read or change.
enum MenuSlot {
    // These numbers must agree with the plain slot numbers in buildMenus. Together they fill slots
    // 0 to 25 without a gap, and the help file's widgets are loaded behind them, from MenuSlots
    // on.
    ScoreListSlot = 6,
    OnlineSwitchSlot = 7,
    ModeSlot = 11,
    GraphicsSlot = 13,
    SfxLabelSlot = 14,
    SfxSliderSlot = 15,
    MusicLabelSlot = 16,
    MusicSliderSlot = 17,
    MouseLabelSlot = 20,
    MouseSliderSlot = 21,
    MouseSupportSlot = 23,
    AllowOnlineSlot = 25,
};

using Action = Title::Action;

// Every action that opens a page, and the page: the main menu's entries, the ways back, and the
// help file's links between its pages.
const struct PageLink {
    // Each value may stand in the table only once, because linkedPage stops at the first match.
    // Pages may repeat: 15, 18, 21 and 24 all lead to the main menu.
    int value;
    int page;
} PageLinks[] = {
    {static_cast<int>(Action::HighScores), Title::PageHighScores},
    {static_cast<int>(Action::Options), Title::PageOptions},
    {static_cast<int>(Action::Credits), Title::PageCredits},
    {static_cast<int>(Action::Help), Title::PageFirstHelp},
    {static_cast<int>(Action::MainMenuOrResume), Title::PageMainMenu},
    {15, Title::PageMainMenu},
    {16, Title::PageMadeWith},
    {17, Title::PageCredits},
    {18, Title::PageMainMenu},
    {19, Title::PageTips},
    {20, Title::PageMadeWith},
    {21, Title::PageMainMenu},
    {22, Title::PageKeys},
    {23, Title::PageTips},
    {24, Title::PageMainMenu},
    {25, 8},
    {26, 30},
    {27, 35},
    {28, 36},
    {29, 39},
    {30, 9},
    {31, 11},
    {32, 12},
    {33, 13},
    {34, 14},
    {35, 20},
    {36, 26},
    {37, 10},
    {38, 9},
    {39, 15},
    {40, 16},
    {41, 17},
    {42, 18},
    {43, 19},
    {44, 21},
    {45, 22},
    {46, 23},
    {47, 24},
    {48, 25},
    {49, 27},
    {50, 28},
    {51, 29},
    {52, 31},
    {53, 32},
    {54, 33},
    {55, 34},
    {56, 37},
    {57, 38},
    {58, 40},
    {59, 41},
    {60, 42},
};

// The list's content height for each view of the high-score table.
const int LocalListHeight = 3300;
const int OnlineListHeight = 750;

BITMAP *miscObject(int index)
{
    if (!game.miscData)
        return nullptr;
    // A datafile is an array closed by a DAT_END entry, with no length at hand. For index 4 the
    // entries 0 to 4 are checked, and an end mark among them gives null instead of a read past the
    // array.
    for (int i = 0; i <= index; ++i)
        if (game.miscData[i].type == DAT_END)
            return nullptr;
    return static_cast<BITMAP *>(game.miscData[index].dat);
}

int value(Action action)
{
    return static_cast<int>(action);
}

// The fraction is cut off, not rounded: volume 128 is 50.2 percent and shows as 50, while 127 is
// 49.8 percent and shows as 49.
int percentOfVolume(int volume)
{
    return static_cast<int>(static_cast<float>(volume) * (1.0f / 255.0f) * 100.0f);
}

} // namespace

Title::Title()
{
    init();
}

// Meant for an object that owns no bitmaps yet: the pointers are set to null without destroying
// what they held. The widgets, pumps and water are freed, since they sit in smart pointers.
void Title::init()
{
    water.reset();
    currentPage = 0;
    pendingPage = -1;
    switchTick = 0;
    switchDelay = NoSwitchPending;
    heldValue = 0;
    surroundings = waterBitmap = border = background = scratch = nullptr;
    surroundingsPainted = false;
    leftPump.reset();
    rightPump.reset();
    for (std::unique_ptr<Option> &widget : widgets)
        widget.reset();
    clickedWidget = nullptr;
}

// Call it after init and once per object, because the bitmap pointers are overwritten without
// freeing the old pictures. The settings must be loaded by then: they give the water's grid size
// and the items the menus start on.
void Title::build()
{
    surroundings = createBitmapChecked(Display::FrameWidth, Display::FrameHeight);
    surroundingsPainted = false;
    scratch = createBitmapChecked(Display::FrameWidth, Display::FrameHeight);
    water = std::make_unique<Water>();
    water->setTextures(BorderPicture.c_str(), SurfacePicture.c_str());
    water->create(settings->wwidth, settings->wheight, 6, 3, 85);
    water->setSurfaceAlpha(70);
    border = loadBitmapChecked(BorderPicture.c_str());
    // Null if the misc data is not loaded or ends before this entry. draw allows for that and
    // leaves plain grey around the pool.
    background = miscObject(BackgroundObject);
    waterBitmap = createBitmapChecked(540, 350);
    // At the LOW detail level the water draws nothing: the frame then shows this plain dark pool.
    clear_to_color(waterBitmap, makecol(0, 0, 0));
    leftPump = std::make_unique<Pump>();
    leftPump->setup(100, 0, 110, 20, 140, 50, 80);
    rightPump = std::make_unique<Pump>();
    rightPump->setup(500, 0, 510, 20, 540, 50, 80);
    buildMenus();
    loadHelp();
}

// Replaces whatever widget the slot held. The returned pointer is only borrowed for further
// set-up: the slot keeps ownership, and the pointer dies when the slot is filled again or reset.
Option *Title::addWidget(int slot, const char *caption, int page, int kind, int x, int y, int w, int h, int value,
                         int zoomDelay)
{
    widgets[slot] = std::make_unique<Option>();
    Option *widget = widgets[slot].get();
    widget->init();
    if (kind == OptionButton)
        widget->createButton(caption, page, x, y, w, h, value, zoomDelay);
    else
        widget->create(caption, page, kind, x, y, w, h, value, zoomDelay);
    return widget;
}

void Title::buildMenus()
{
    // The value is what ties a button to its effect, since handle sees nothing else of it. The
    // rows lie 55 pixels apart, and each zoom delay is 30 more than the one above, from 0 to 150.
    addWidget(0, "New Game", PageMainMenu, OptionButton, 140, 120, 230, 50, value(Action::NewGame), 0);
    addWidget(1, "High Scores", PageMainMenu, OptionButton, 140, 175, 260, 50, value(Action::HighScores), 30);
    addWidget(2, "Options", PageMainMenu, OptionButton, 140, 230, 220, 50, value(Action::Options), 60);
    addWidget(3, "Credits", PageMainMenu, OptionButton, 140, 285, 220, 50, value(Action::Credits), 90);
    addWidget(4, "Help", PageMainMenu, OptionButton, 140, 340, 200, 50, value(Action::Help), 120);
    addWidget(5, "Quit", PageMainMenu, OptionButton, 140, 395, 200, 50, value(Action::Quit), 150);

    addWidget(ScoreListSlot, "", PageHighScores, OptionList, 70, 120, 500, 270, value(Action::ScoreList), 0)
        ->setContentHeight(LocalListHeight);
    Option *online = addWidget(OnlineSwitchSlot, "", PageHighScores, OptionChoice, 420, 390, 150, 45,
                               value(Action::LocalOrOnline), 30);
    online->setItem("Local", 0);
    online->setItem("Online", 1);
    if (settings->allow_online == 1)
        online->selectItem(1);
    // A choice with a single item has nothing to choose between and serves as a push button.
    // Update, Save and Cancel are made the same way.
    addWidget(8, "", PageHighScores, OptionChoice, 220, 390, 200, 45, value(Action::MainMenuOrResume), 0)
        ->setItem("Main Menu", 0);
    addWidget(9, "", PageHighScores, OptionChoice, 70, 390, 150, 45, value(Action::Update), 0)->setItem("Update", 0);

    addWidget(10, "Mode: ", PageOptions, OptionLabel, 70, 120, 220, 35, value(Action::Label), 0);
    Option *mode = addWidget(ModeSlot, "", PageOptions, OptionChoice, 295, 120, 255, 35, value(Action::DisplayMode), 0);
    mode->setItem("Windowed", 0);
    mode->setItem("Full Screen", 1);
    // Item 1 is "Full Screen" and goes with card 1. changeSetting writes the same pairing, so the
    // two places must be changed together.
    if (settings->card == 1)
        mode->selectItem(1);
    addWidget(12, "Graphics:", PageOptions, OptionLabel, 70, 155, 220, 35, value(Action::Label), 0);
    Option *graphics =
        addWidget(GraphicsSlot, "", PageOptions, OptionChoice, 295, 155, 255, 35, value(Action::Graphics), 0);
    graphics->setItem("High", 0);
    graphics->setItem("Medium", 1);
    graphics->setItem("Low", 2);
    // Any level that is neither HIGH nor medium shows as "Low", so the choice has a valid item
    // whatever the settings hold.
    if (std::strcmp(settings->level, "HIGH") == 0)
        graphics->selectItem(0);
    else if (settings->isMedium())
        graphics->selectItem(1);
    else
        graphics->selectItem(2);
    // The label is made with an empty text and captioned next. The order matters: setVolumeCaption
    // does nothing while the slot is empty.
    addWidget(SfxLabelSlot, "", PageOptions, OptionLabel, 70, 190, 220, 35, value(Action::Label), 0);
    setVolumeCaption(SfxLabelSlot, "SFX: %d%%", game.dj.sfxVolume);
    addWidget(SfxSliderSlot, "", PageOptions, OptionSlider, 295, 190, 255, 35, value(Action::SfxSlider), 0)
        ->setSlider(static_cast<float>(game.dj.sfxVolume) / 255.0f);
    addWidget(MusicLabelSlot, "", PageOptions, OptionLabel, 70, 225, 220, 35, value(Action::Label), 0);
    setVolumeCaption(MusicLabelSlot, "Music: %d%%", game.dj.musicVolume);
    addWidget(MusicSliderSlot, "", PageOptions, OptionSlider, 295, 225, 255, 35, value(Action::MusicSlider), 0)
        ->setSlider(static_cast<float>(game.dj.musicVolume) / 255.0f);
    addWidget(18, "", PageOptions, OptionChoice, 70, 400, 150, 45, value(Action::Save), 0)->setItem("Save", 0);
    addWidget(19, "", PageOptions, OptionChoice, 400, 400, 150, 45, value(Action::Cancel), 0)->setItem("Cancel", 0);
    addWidget(MouseLabelSlot, "", PageOptions, OptionLabel, 70, 260, 220, 35, value(Action::Label), 0);
    setMouseCaption();
    // The slider runs from 0 to 1 and the speed up to 5, so 0.2 is the inverse of the factor 5 in
    // adjustSlider: a speed of 2.5 puts the slider at 0.5.
    addWidget(MouseSliderSlot, "", PageOptions, OptionSlider, 295, 260, 255, 35, value(Action::MouseSlider), 0)
        ->setSlider(settings->mouse_speed * 0.2f);
    addWidget(22, "Mouse Support: ", PageOptions, OptionLabel, 70, 295, 220, 35, value(Action::Label), 0);
    Option *support =
        addWidget(MouseSupportSlot, "", PageOptions, OptionChoice, 295, 295, 255, 35, value(Action::MouseSupport), 0);
    support->setItem("Hardware", 0);
    support->setItem("Software", 1);
    if (settings->mouse_icon == 0)
        support->selectItem(1);
    addWidget(24, "Online: ", PageOptions, OptionLabel, 70, 330, 220, 35, value(Action::Label), 0);
    Option *allow =
        addWidget(AllowOnlineSlot, "", PageOptions, OptionChoice, 295, 330, 255, 35, value(Action::AllowOnline), 0);
    allow->setItem("Allow", 0);
    allow->setItem("Disconnected", 1);
    if (settings->allow_online == 0)
        allow->selectItem(1);
}

// Hands the reader the whole widget array with the bounds 26 and 220, so the menu slots below
// MenuSlots are left to buildMenus.
void Title::loadHelp()
{
    HelpPages reader;
    reader.load(HelpFile.c_str(), widgets, MenuSlots, WidgetSlots);
}

// Starts a page change but leaves currentPage alone, so the old page is still drawn and still
// takes clicks during the wait. A second call before the switch replaces the pending page and
// starts the wait afresh.
void Title::goToPage(int page)
{
    int delay = 0;
    for (const std::unique_ptr<Option> &widget : widgets) {
        if (!widget)
            continue;
        // Sinking comes before the zoom because a widget can be on both pages, as when the main
        // menu is opened from itself. Such a widget goes under and is then started again.
        if (widget->onPage(currentPage))
            widget->sink();
        if (widget->onPage(page)) {
            // The delay grows before it is used, so the new page's widgets get 30, 60, 90 and so
            // on in slot order. The six main menu buttons end at 180.
            delay += FlyInSpacing;
            widget->startZoom(delay);
        }
    }
    switchDelay = PageSwitchDelay;
    switchTick = tickCount;
    pendingPage = page;
}

void Title::restart()
{
    // The clock must be reset before goToPage, which notes the current tick as the start of the
    // wait. With a noted tick of 5000 and a clock back at 0, the distance would pass 30 at once
    // and the page would change without a wait.
    tickCount = 0;
    pendingTicks = 0;
    goToPage(PageMainMenu);
}

float titleWaterScaleX(int gridWidth)
{
    return static_cast<float>(gridWidth) / 520.0f;
}

float titleWaterScaleY(int gridHeight)
{
    return static_cast<float>(gridHeight) / 330.0f;
}

// Column 0 lies at screen x 60, the pool's left edge. On a grid 260 wide the scale is 0.5, so x
// 320 gives (320 - 60) * 0.5 = column 130. Nothing is clamped here: a position outside the pool
// gives a column outside the grid.
int titleWaterColumn(int gridWidth, float screenX)
{
    return static_cast<int>((screenX - 60.0f) * titleWaterScaleX(gridWidth));
}

int titleWaterRow(int gridHeight, float screenY)
{
    return static_cast<int>((screenY - 110.0f) * titleWaterScaleY(gridHeight));
}

void Title::update()
{
    logWrite("TITLE update() called!\n", 2);
    // The pointer stirs the water on every tick.
    water->disturb(titleWaterColumn(water->width, game.input.x), titleWaterRow(water->height, game.input.y),
                   PointerRippleStrength);
    Pump *pumps[] = {leftPump.get(), rightPump.get()};
    for (Pump *pump : pumps) {
        pump->update();
        const int dropX = pump->takeDropX();
        const int dropY = pump->takeDropY();
        // Zero stands for "no drop", so a ripple needs both coordinates to be non-zero. The drop's
        // position is in screen pixels and goes through the same mapping as the pointer.
        if (dropX != 0 && dropY != 0)
            water->disturb(titleWaterColumn(water->width, static_cast<float>(dropX)),
                           titleWaterRow(water->height, static_cast<float>(dropY)), PumpRippleStrength);
    }
    // At the low level the ripples are not computed at all. The widgets below are updated
    // regardless, so the menu works the same at each level.
    if (!settings->isLow())
        water->update();
    updateWidgets();
    logWrite("TITLE update() DONE!\n", 3);
}

void Title::updateWidgets()
{
    // The difference is taken in long long because the two int ticks could overflow when
    // subtracted. With no switch pending the delay is the largest int and pendingPage is -1, and
    // either one keeps the page as it is.
    if (std::llabs(static_cast<long long>(tickCount) - switchTick) > switchDelay && pendingPage != -1) {
        switchDelay = NoSwitchPending;
        switchTick = tickCount;
        currentPage = pendingPage;
        // The old page's widgets were stamped into the water as they sank; they vanish with it.
        water->clearLayer();
        pendingPage = -1;
    }
    // The drag is read before the widget's own update, so it reflects the state left by the
    // previous tick. Each widget on the page is still updated, even after a dragged one is found.
    bool dragging = false;
    for (const std::unique_ptr<Option> &widget : widgets) {
        if (!widget || !widget->onPage(currentPage))
            continue;
        if (!dragging)
            dragging = widget->isDragging();
        widget->update();
    }
    // A drag repeats the slider's action on each tick. The first click on the SFX slider sends 110
    // through handle, adjustSlider stores 110 in heldValue, and the following ticks send it again
    // without asking for clicks. Dragging something that stored no value sends 0, which handle
    // ignores.
    if (dragging) {
        handle(heldValue);
        return;
    }
    heldValue = 0;
    int value = 0;
    for (const std::unique_ptr<Option> &widget : widgets) {
        if (!widget || !widget->onPage(currentPage))
            continue;
        value = widget->clicked();
        // The first widget in slot order that reports a value wins, so one tick handles at most
        // one click. clickedWidget is set only while handle runs; the handlers use it to read the
        // choice and to tell a fresh press from a held one.
        if (value != 0) {
            clickedWidget = widget.get();
            break;
        }
    }
    handle(value);
    clickedWidget = nullptr;
}

// During a click the clicked widget answers and the slot is ignored. The slot counts only when
// handle is called without a click, and an empty slot then reads as item 0.
int Title::shownItem(int slot) const
{
    if (clickedWidget)
        return clickedWidget->selected();
    return widgets[slot] ? widgets[slot]->selected() : 0;
}

// The format must take exactly one int, the percentage worked out from a volume of 0 to 255.
void Title::setVolumeCaption(int slot, const char *format, int volume)
{
    if (!widgets[slot])
        return;
    char caption[64];
    std::snprintf(caption, sizeof(caption), format, percentOfVolume(volume));
    widgets[slot]->setText(caption);
}

void Title::setMouseCaption()
{
    if (!widgets[MouseLabelSlot])
        return;
    char caption[64];
    // A speed of 1 reads as 100%, so the slider's full range of up to 5 shows as at most 500%.
    std::snprintf(caption, sizeof(caption), "Mouse: %d%%", static_cast<int>(settings->mouse_speed * 100.0f));
    widgets[MouseLabelSlot]->setText(caption);
}

int Title::linkedPage(int value)
{
    for (const PageLink &link : PageLinks)
        if (link.value == value)
            return link.page;
    return NoPage;
}

void Title::adjustSlider(Action action)
{
    // Remembered so that updateWidgets can repeat this action while the slider is dragged; the
    // first tick without a drag sets it back to 0.
    heldValue = value(action);
    if (action == Action::SfxSlider && widgets[SfxSliderSlot]) {
        // Slider 0.5 gives 127.5, cut to 127. The caption is then made from the volume the sound
        // object holds, not from the slider.
        game.dj.setSfxVolume(static_cast<int>(widgets[SfxSliderSlot]->slider() * 255.0f));
        setVolumeCaption(SfxLabelSlot, "SFX: %d%%", game.dj.sfxVolume);
    } else if (action == Action::MusicSlider && widgets[MusicSliderSlot]) {
        game.dj.setMusicVolume(static_cast<int>(widgets[MusicSliderSlot]->slider() * 255.0f));
        setVolumeCaption(MusicLabelSlot, "Music: %d%%", game.dj.musicVolume);
    } else if (action == Action::MouseSlider && widgets[MouseSliderSlot]) {
        float speed = widgets[MouseSliderSlot]->slider() * 5.0f;
        // The lower limit keeps the pointer movable and keeps the division below away from zero.
        if (speed < 0.1f)
            speed = 0.1f;
        settings->mouse_speed = speed;
        if (settings->mouse_icon == 1) {
            // Allegro moves the mouse more slowly for larger numbers, hence the reciprocal: speed
            // 0.5 gives 2 and speed 0.1 gives 10.
            const int k = static_cast<int>(1.0f / speed);
            set_mouse_speed(k, k);
        }
        setMouseCaption();
    }
}

void Title::setMouseSupport()
{
    // The choice still shows the item before the click: "Hardware" switches to the game's own pointer.
    if (shownItem(MouseSupportSlot) == 0) {
        Input::showSystemPointer(false);
        settings->mouse_icon = 0;
    } else {
        Input::showSystemPointer(true);
        settings->mouse_icon = 1;
    }
}

// Cancel undoes only the volumes, back to the values saved last (those read at start-up until a Save).
void Title::cancelOptions()
{
    game.dj.setSfxVolume(settings->sfx);
    game.dj.setMusicVolume(settings->music);
    // The sliders are placed from the volumes just set above, so the volumes have to be restored
    // first.
    if (widgets[SfxSliderSlot])
        widgets[SfxSliderSlot]->setSlider(static_cast<float>(game.dj.sfxVolume) / 255.0f);
    if (widgets[MusicSliderSlot])
        widgets[MusicSliderSlot]->setSlider(static_cast<float>(game.dj.musicVolume) / 255.0f);
    // The captions follow the restored volumes, so the screen never shows a volume that is not set.
    setVolumeCaption(SfxLabelSlot, "SFX: %d%%", game.dj.sfxVolume);
    setVolumeCaption(MusicLabelSlot, "Music: %d%%", game.dj.musicVolume);
    goToPage(PageMainMenu);
}

void Title::startNewGame()
{
    game.enterPlaying();
}

// Play goes on where the Help button stopped it.
void Title::resumeGame()
{
    game.resumePlaying();
}

bool Title::startOrLeave(Action action)
{
    switch (action) {
    case Action::NewGame:
        startNewGame();
        return true;
    case Action::Quit:
        game.quit = true;
        return true;
    case Action::MainMenuOrResume:
        // Outside a pause this value is refused here, falls through the other groups and reaches
        // linkedPage, which opens the main menu.
        if (game.state() != GameState::PausedMenu)
            return false;
        resumeGame();
        return true;
    default:
        return false;
    }
}

bool Title::changeScoreView(Action action)
{
    switch (action) {
    case Action::HighScores:
        // A held button answers every tick; the service is asked once per press.
        if (game.highScores && (!clickedWidget || clickedWidget->isFreshPress()))
            game.highScores->requestTable();
        return false; // and the page opens
    case Action::LocalOrOnline: {
        const bool showingLocal = shownItem(OnlineSwitchSlot) == 0;
        if (widgets[ScoreListSlot])
            widgets[ScoreListSlot]->setContentHeight(showingLocal ? LocalListHeight : OnlineListHeight);
        // The click is leaving the item still shown: "Local" on show means the switch goes to
        // "Online", so the flag becomes true. The Update button reads it to pick its source, and
        // draw reads it to pick the sheet.
        game.allowOnline = showingLocal;
        return true;
    }
    case Action::Update:
        if (game.highScores && (!clickedWidget || clickedWidget->isFreshPress())) {
            if (game.allowOnline)
                game.highScores->requestTable();
            else
                game.highScores->loadLocal();
        }
        return true;
    default:
        return false;
    }
}

bool Title::changeSetting(Action action)
{
    switch (action) {
    case Action::DisplayMode:
        // The item on show is the one being left, so "Windowed" (0) stores 1, the value for full
        // screen, and "Full Screen" stores 2.
        settings->card = shownItem(ModeSlot) == 0 ? 1 : 2;
        return true;
    case Action::Graphics: {
        // The choice shows the current level; a click moves to the next one.
        static const char *const nextLevel[] = {"MEDIUM", "LOW", "HIGH"};
        const int item = shownItem(GraphicsSlot);
        // With "High" on show, item 0 picks "MEDIUM". An item outside 0 to 2 is treated as 2 and
        // gives "HIGH", so the table is never read out of range. The longest name needs seven
        // bytes in level, its end mark included.
        std::strcpy(settings->level, nextLevel[item >= 0 && item <= 2 ? item : 2]);
        return true;
    }
    case Action::Save:
        settings->save();
        goToPage(PageMainMenu);
        return true;
    case Action::Cancel:
        cancelOptions();
        return true;
    case Action::SfxSlider:
    case Action::MusicSlider:
    case Action::MouseSlider:
        adjustSlider(action);
        return true;
    case Action::MouseSupport:
        setMouseSupport();
        return true;
    case Action::AllowOnline:
        // Item 1 is "Disconnected"; clicking it away means "Allow", so 1 is stored.
        settings->allow_online = shownItem(AllowOnlineSlot) == 1 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// Value 0 means no click. The groups are tried in turn and the first that returns true ends the
// search; a group returns false to let a page link follow, as HighScores does. A value known to
// none of them, such as that of a label or the score list, has no effect.
void Title::handle(int clickedValue)
{
    const Action action = static_cast<Action>(clickedValue);
    if (action == Action::None)
        return;
    if (startOrLeave(action) || changeScoreView(action) || changeSetting(action))
        return;
    const int page = linkedPage(clickedValue);
    if (page != NoPage)
        goToPage(page);
}

void Title::draw(BITMAP *dest)
{
    logDraw("TITLE draw() called!\n");
    // The backdrop and the pool's border never change: painted once, then copied into each frame
    // around the pool, and the water is stretched over the pool. The surroundings hold no mask
    // colour (they start as a solid grey), so the copy need not test for it. Nor does the water's
    // picture: it starts black and the water draws into it only through masked copies, so its
    // stretch sets every pixel of the pool and the pool needs no copy of its own.
    if (!surroundingsPainted) {
        clear_to_color(surroundings, makecol(60, 60, 60));
        if (background)
            drawMaskedSprite(surroundings, background, 0, 0);
        // The border picture is 10 pixels larger than the pool on each side: 50 to 590 across and
        // 100 to 450 down, around a pool of 60 to 580 and 110 to 440.
        stretchMaskedSprite(surroundings, border, 50, 100, 540, 350);
        surroundingsPainted = true;
    }
    const int fullW = surroundings->w, fullH = surroundings->h;
    // Four strips leave out the pool: all rows above 110, all rows from 440 down, then the parts
    // left of x 60 and from x 580 on in the rows between.
    blit(surroundings, dest, 0, 0, 0, 0, fullW, PoolY);
    blit(surroundings, dest, 0, PoolY + PoolH, 0, PoolY + PoolH, fullW, fullH - PoolY - PoolH);
    blit(surroundings, dest, 0, PoolY, 0, PoolY, PoolX, PoolH);
    blit(surroundings, dest, PoolX + PoolW, PoolY, PoolX + PoolW, PoolY, fullW - PoolX - PoolW, PoolH);
    water->draw(waterBitmap);
    stretchMaskedSprite(dest, waterBitmap, PoolX, PoolY, PoolW, PoolH);
    leftPump->draw(dest);
    rightPump->draw(dest);
    // The sheet is handed over before the widgets are drawn, so the list shows the current scores
    // in this same frame.
    if (game.highScores && widgets[ScoreListSlot] && widgets[ScoreListSlot]->onPage(currentPage))
        widgets[ScoreListSlot]->setScoreSheet(game.highScores->scoreSheet(game.allowOnline));
    for (const std::unique_ptr<Option> &widget : widgets)
        if (widget && widget->onPage(currentPage))
            widget->draw(dest, scratch);
    logDraw("TITLE draw() DONE!\n");
}

Title::~Title()
{
    // Widgets first, then the pumps and the water they drew into, then the pictures.
    for (std::unique_ptr<Option> &widget : widgets)
        widget.reset();
    leftPump.reset();
    rightPump.reset();
    water.reset();
    // The background belongs to the misc datafile.
    BITMAP *owned[] = {surroundings, scratch, border, waterBitmap};
    // init leaves these pointers null, so an object that was never built has nothing to destroy
    // here.
    for (BITMAP *bitmap : owned)
        if (bitmap)
            destroy_bitmap(bitmap);
}
