/*
 * Runs the screen after a game: it ranks the score, takes a typed name, stores the result and
 * draws the table over a dimmed picture of the last frame. A game starts with begin, which resets
 * the state and prepares that picture. Each update then steps the fireworks, ranks the score
 * again, scrolls toward the player's row and handles input last, so the input sees the fresh rank.
 * The place and row found there decide what the drawing shows and whether Enter saves anything.
 * The score tables belong to the caller and must outlive the screen.
 */
#include "highscores/GameOverScreen.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Game.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "effects/Firework.h"
#include "effects/ParticleEmitter.h"
#include "highscores/OnlineScores.h"
#include "highscores/ScoreTable.h"
#include "level/Score.h"
#include "ui/Title.h"

// Used by savePendingScore when no name has been typed.
const char *const GameOverScreen::UnnamedPlayer = "bad_data";

namespace
{

// The table's backdrop covers the headings above it too, so the HUD's labels below stay out of them.
// It stops short of the Help button's outline at y = 411, which still tells the screen apart.
const int BackdropLeft = 60;
const int BackdropTop = 62;
const int BackdropRight = 580;
const int BackdropBottom = 409;
// How far the backdrop darkens what is under it (of 255), on top of the whole screen's dimming.
const int BackdropStrength = 215;
// Shared by begin and draw, so the prepared picture and one dimmed in place are equally dark.
const int ScreenDimming = 184;
const int TicksBetweenLaunches = 50;
const int TicksBetweenScrollSteps = 10;

// True only when more than the interval has passed; the absolute value also covers a tickCount
// that has gone back.
bool ticksPassed(int since, int interval)
{
    return std::abs(tickCount - since) > interval;
}

int currentScore()
{
    return game.score ? game.score->score : 0;
}

// Skips empty and hidden rows. The caller works out height and rank from the row's index, so a
// skipped row leaves a gap and the others keep their places.
void addOnlineLine(std::vector<ScoreLine> &lines, const HighScoreEntry &entry, int y, int rank)
{
    if (entry.score == 0 || std::strcmp(entry.name, OnlineScores::HiddenRowName) == 0)
        return;
    lines.push_back({y, rank, entry.name, entry.score, entry.name[0] != '\0', false});
}

} // namespace

GameOverScreen::GameOverScreen(ScoreTable &localTable, OnlineScores &onlineTable)
    : local(localTable), online(onlineTable), tableBitmap(createBitmapChecked(TableWidth, TableHeight)),
      snapshot(createBitmapChecked(Display::FrameWidth, Display::FrameHeight)),
      dimmedSnapshot(createBitmapChecked(Display::FrameWidth, Display::FrameHeight))
{
    // A new Allegro bitmap has undefined contents, and begin leaves both pictures alone when it
    // gets no frame.
    clear_to_color(snapshot, makecol(0, 0, 0));
    clear_to_color(dimmedSnapshot, makecol(0, 0, 0));
    for (std::unique_ptr<Firework> &firework : fireworks)
        firework = std::make_unique<Firework>();
}

GameOverScreen::~GameOverScreen()
{
    destroy_bitmap(tableBitmap);
    destroy_bitmap(snapshot);
    destroy_bitmap(dimmedSnapshot);
}

// Resets the state of the last game but keeps the typed name. With a null frame the earlier
// pictures stay in use.
void GameOverScreen::begin(BITMAP *lastFrame)
{
    fireworkTick = tickCount;
    saved = false;
    saveFailure.clear();
    placeKind = Place::Local;
    row = 0;
    scroll = 0;
    // Masked, as the play frame always went over the picture kept from the game before.
    if (!lastFrame)
        return;
    draw_sprite(snapshot, lastFrame, 0, 0);
    // The snapshot starts black and takes no mask-coloured pixel, and dimming toward black makes
    // none, so the dimmed copy blitted whole is exactly the snapshot copied and dimmed in place.
    blit(snapshot, dimmedSnapshot, 0, 0, 0, 0, Display::FrameWidth, Display::FrameHeight);
    // Dimming once here lets drawScreen copy a finished picture instead of darkening the whole
    // frame at each draw.
    set_trans_blender(0, 0, 0, 0);
    drawLitSprite(dimmedSnapshot, dimmedSnapshot, 0, 0, makecol(0, 0, 0), ScreenDimming);
}

// Null counts as an empty name, and a long one is cut to fit. The length is taken from the stored
// copy, so typing goes on at its real end.
void GameOverScreen::setPlayerName(const char *text)
{
    std::snprintf(name, sizeof(name), "%s", text ? text : "");
    typedLength = static_cast<int>(std::strlen(name));
}

// The cursor stays on for 30 ticks and off for 5; update does not call this.
void GameOverScreen::updateCursor()
{
    if (!ticksPassed(blinkTick, blinkPeriod))
        return;
    blinkTick = tickCount;
    if (blinkOn) {
        blinkOn = 0;
        blinkPeriod = 5;
    } else {
        blinkOn = 1;
        blinkPeriod = 30;
    }
}

void GameOverScreen::update()
{
    for (const std::unique_ptr<Firework> &firework : fireworks)
        if (!firework->isDone())
            firework->update();
    if (placeKind != Place::None && ticksPassed(fireworkTick, TicksBetweenLaunches)) {
        // At most one rocket starts per interval. The tick is stored even when all are busy, so
        // the next try waits a full interval again.
        for (const std::unique_ptr<Firework> &firework : fireworks) {
            if (firework->isDone()) {
                firework->launch();
                break;
            }
        }
        fireworkTick = tickCount;
    }
    updateOutcome();
    if (ticksPassed(scrollTick, TicksBetweenScrollSteps)) {
        // The steps shrink as the row comes near, and scrolling stops within 175 of it. For a
        // target of 1200 the scroll goes by 100 to 200, by 50 to 700 and by 10 to 1030. It never
        // moves back, even if the target becomes smaller.
        const int target = row * ScoreView::RowHeight;
        if (scroll + 1000 < target)
            scroll += 100;
        else if (scroll + 500 < target)
            scroll += 50;
        else if (scroll + 175 < target)
            scroll += 10;
        scrollTick = tickCount;
    }
    handleInput();
}

// An online place wins over a local one, and -1 means no place in either table. Ranking again at
// every update lets a change in a table show without a restart of the screen.
void GameOverScreen::updateOutcome()
{
    const int score = currentScore();
    int rank = online.rankOf(score);
    if (rank != -1) {
        placeKind = Place::Online;
        row = rank;
    } else if ((rank = local.rankOf(score)) != -1) {
        placeKind = Place::Local;
        row = rank;
    } else {
        placeKind = Place::None;
        row = 0;
    }
}

bool GameOverScreen::save(const char *name)
{
    // Set before the result is known, so a failed save is not tried again by the next Enter or by
    // savePendingScore.
    saved = true;
    if (local.save(name, currentScore(), game.level))
        return true;
    // A refusal without an error text counts as success; only a real error is kept for the screen
    // and the log.
    if (local.error().empty())
        return true;
    saveFailure = "Could not save the score: " + local.error();
    logWrite((saveFailure + "\n").c_str(), 0);
    return false;
}

// Stores a score that Enter has not saved yet, in the local table only. It asks for the local rank
// itself, because placeKind may name an online place.
void GameOverScreen::savePendingScore()
{
    if (saved || game.state() != GameState::GameOver || local.rankOf(currentScore()) < 0)
        return;
    save(name[0] ? name : UnnamedPlayer);
}

void GameOverScreen::leave()
{
    game.enterTitle();
    // Stopped rockets count as done, so none carries on when the screen next begins.
    for (const std::unique_ptr<Firework> &firework : fireworks)
        if (!firework->isDone())
            firework->stop();
}

void GameOverScreen::handleInput()
{
    if (game.input.enterKey) {
        clear_keybuf();
        // A failed save keeps the screen up with the reason; the next Enter leaves.
        if (placeKind != Place::None && !saved) {
            // The local save comes first, but its failure does not hold back the online
            // submission.
            const bool stored = save(name);
            if (online.beats(currentScore()))
                online.submit(name, currentScore(), game.level, game.board ? game.board->bestChainLength() : 0);
            if (!stored) {
                // Without this the same key press could count as the next Enter and leave before
                // the reason is read.
                game.input.releaseEnter();
                return;
            }
        }
        leave();
        return;
    }
    if (placeKind != Place::None && game.input.typed != 0) {
        const int c = game.input.typed & 0xFF;
        // One place is kept for the closing zero.
        const int limit = NameSize - 1;
        if (c == Input::BackspaceChar) {
            if (typedLength > 0)
                --typedLength;
            name[typedLength] = '\0';
            game.dj.playSound(SoundSlot::Hover);
        } else if (typedLength >= limit || c == Input::EnterChar || c == Input::EscapeChar || c == 0) {
            // Full name, Enter, Esc, or a key without a character (which would cut the name short).
        } else {
            name[typedLength] = static_cast<char>(c);
            ++typedLength;
            name[typedLength] = '\0';
            game.dj.playSound(SoundSlot::Hover);
        }
    }
}

// Merges the player's line into the table's rows without changing the table. Rank is i + d, and d
// grows by one after the player: with row 2 the entries 0 and 1 get ranks 1 and 2, the player 3,
// and entry 2 moves down to 4.
std::vector<ScoreLine> GameOverScreen::localEntryLines(int row) const
{
    std::vector<ScoreLine> lines;
    int d = 1;
    for (int i = 0; i < ScoreTable::Rows; ++i) {
        if (i == row) {
            lines.push_back({(i + d) * ScoreView::RowHeight, i + d, name, currentScore(), true, true});
            d = 2;
        }
        const HighScoreEntry &entry = local.row(i);
        if (entry.score != 0)
            lines.push_back({(i + d) * ScoreView::RowHeight, i + d, entry.name, entry.score, true, false});
    }
    return lines;
}

// Works like the local list, but each line sits one row lower than its rank: with row 4 the player
// has rank 5 at six row heights, and entry 4 follows with rank 6 at seven.
std::vector<ScoreLine> GameOverScreen::onlineEntryLines(int row) const
{
    std::vector<ScoreLine> lines;
    int d = 2;
    // The picture shows 99 online rows; a player placed last (row 99) still gets a row below them.
    for (int k = 0; k < OnlineScores::Rows; ++k) {
        if (k == row) {
            lines.push_back({(k + d) * ScoreView::RowHeight, k + d - 1, name, currentScore(), true, true});
            d = 3;
        }
        if (k < OnlineScores::Rows - 1)
            addOnlineLine(lines, online.row(k), (k + d) * ScoreView::RowHeight, k + d - 1);
    }
    return lines;
}

void GameOverScreen::drawBackdrop(BITMAP *target) const
{
    set_trans_blender(0, 0, 0, BackdropStrength);
    drawTranslucentRect(target, BackdropLeft, BackdropTop, BackdropRight, BackdropBottom, makecol(0, 0, 0),
                        BackdropStrength);
    rect(target, BackdropLeft, BackdropTop, BackdropRight, BackdropBottom, makecol(70, 90, 110));
}

// Darkens the target in place, so it must hold a fresh picture each time. The table is left in
// tableBitmap; drawScreen also puts it on the target.
void GameOverScreen::draw(BITMAP *target)
{
    logDraw("HSC draw_highscore() called!\n");
    set_trans_blender(0, 0, 0, 0);
    drawLitSprite(target, target, 0, 0, makecol(0, 0, 0), ScreenDimming);
    drawOverDimmed(target);
}

// Expects a target that is already dimmed. The order sets the layers: trails, stars and glare lie
// under the backdrop and the text.
void GameOverScreen::drawOverDimmed(BITMAP *target)
{
    // Rockets and stars go over the dimmed picture, so they keep their full colour.
    for (const std::unique_ptr<Firework> &firework : fireworks)
        if (!firework->isDone())
            firework->drawTrail(target);
    if (placeKind != Place::None && game.starEmitter)
        game.starEmitter->draw(target);
    for (const std::unique_ptr<Firework> &firework : fireworks)
        if (!firework->isDone())
            firework->drawGlare(target);

    usePalette(game.headingPalette);
    // The mask colour keeps the gaps between rows transparent and removes the last table when
    // there is no place to show.
    clearToColour(tableBitmap, makecol(255, 0, 255));
    const int halfWidth = Display::FrameWidth / 2;
    const int halfHeight = Display::FrameHeight / 2;
    FONT *text = game.font;
    if (placeKind != Place::None) {
        drawBackdrop(target);
        usePalette(game.headingPalette);
        textprintf_ex(target, text, 80, 70, -1, -1, "Rank");
        textprintf_ex(target, text, 147, 70, -1, -1, "Name");
        textprintf_ex(target, text, 470, 70, -1, -1, "Score");
        // Lies two pixels right of and below the same heading drawn later in the alert palette,
        // and so forms its shadow.
        if (placeKind == Place::Online)
            textprintf_centre_ex(target, text, halfWidth + 2, 12, -1, -1, "You got an Online High Score!");
        textprintf_centre_ex(target, text, halfWidth, 445, -1, -1, "Type your name.  Press Enter to submit score!");
        usePalette(game.alertPalette);
        ScoreSheet sheet;
        if (placeKind == Place::Online) {
            textprintf_centre_ex(target, text, halfWidth, 10, -1, -1, "You got an Online High Score!");
            sheet.lines = onlineEntryLines(row);
        } else {
            textprintf_centre_ex(target, text, halfWidth, 10, -1, -1, "You got a Local High Score!");
            sheet.lines = localEntryLines(row);
            // Only the local sheet sets this limit; the online one keeps the default of
            // ScoreSheet.
            sheet.lowestOffset = ScoreView::LocalOffsetLimit;
        }
        table.draw(tableBitmap, -scroll, 30, sheet, text, game.alertPalette, game.fontPalette, blinkOn != 0);
    } else {
        usePalette(game.alertPalette);
        textprintf_centre_ex(target, text, halfWidth, halfHeight - 30, -1, -1, "Game Over!");
        textprintf_centre_ex(target, text, halfWidth, halfHeight + 30, -1, -1,
                             "Keep trying.  Press Enter to continue...");
    }
    if (!saveFailure.empty()) {
        usePalette(game.alertPalette);
        // The message goes through "%s", so a percent sign in it is not read as a format.
        textprintf_centre_ex(target, text, halfWidth, 36, -1, -1, "%s", saveFailure.c_str());
    }
    logDraw("HSC draw_highscore() DONE!\n");
}

void GameOverScreen::drawScreen(BITMAP *target)
{
    logDraw("HSC draw_highscore() called!\n");
    blit(dimmedSnapshot, target, 0, 0, 0, 0, Display::FrameWidth, Display::FrameHeight);
    drawOverDimmed(target);
    // Comes last because drawOverDimmed fills the table bitmap anew on each call.
    drawMaskedSprite(target, tableBitmap, TableX, TableY);
}
