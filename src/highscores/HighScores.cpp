/*
 * Keeps the local and online score tables, runs the game-over screen and talks to the score
 * service. Local rows come from a binary file that is rewritten when a ranked game ends; online
 * rows come from a text reply picked up by a later update. While the game is over, update ranks
 * the current score, and the result in game.hsKind and game.hsRow decides what is drawn, whether a
 * name can be typed and what Enter saves or submits. Online ranking and submitting wait until a
 * version reply has matched.
 */
#include "highscores/HighScores.h"

#include <allegro.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/Game.h"
#include "app/Resources.h"
#include "board/Board.h"
#include "effects/Firework.h"
#include "effects/ParticleEmitter.h"
#include "highscores/ErrorLog.h"
#include "highscores/OnlineRequest.h"
#include "highscores/ScoreCode.h"
#include "highscores/UrlEncoding.h"
#include "highscores/WebAddress.h"
#include "level/Score.h"
#include "ui/Title.h"

const char *const HighScores::ScoreFile = "./data/hsc";
const char *const HighScores::VersionText = "2.0.1";
const char *const HighScores::HiddenRowName = "Vividura_Version";

namespace
{

// The file is rewritten beside itself and renamed over the old one, so a failed write keeps it.
const char *const ScoreFileTemp = "./data/hsc.new";
// Goes into the file with a newly added row; a submission sends VersionText instead.
const float AddedRowVersion = 1.9f;

// Builds the value from the lowest byte up, so the file reads the same on any byte order: 10 27 00
// 00 in hex gives 10000.
int readInt32(const unsigned char *bytes)
{
    const uint32_t value =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    int32_t result;
    std::memcpy(&result, &value, 4);
    return result;
}

void writeInt32(unsigned char *bytes, int value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
}

// Layout: name in bytes 0 to 19, score at 20, version bits at 24, level at 28. loadLocal reads the
// same offsets, so both must change together. The info text is not stored.
void encodeRecord(unsigned char *record, const char *name, int score, float version, int level)
{
    std::memset(record, 0, HighScores::RecordSize);
    HighScoreEntry::copyText(reinterpret_cast<char *>(record), HighScoreEntry::NameSize, name,
                             HighScoreEntry::NameSize);
    writeInt32(record + 20, score);
    int versionBits;
    std::memcpy(&versionBits, &version, 4);
    writeInt32(record + 24, versionBits);
    writeInt32(record + 28, level);
}

// Leading digits of a table field, as atoi reads them, but held to the int range.
int fieldNumber(const char *text)
{
    // strtol stops at the '/' after the field, so the text needs no terminator; a field without
    // digits gives 0.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The interval must be exceeded, not just reached: 30 passes at the 31st tick. The absolute
// difference lets a counter that was set back pass as well.
bool ticksPassed(int since, int interval)
{
    return std::abs(tickCount - since) > interval;
}

std::string serviceAddress(const char *path)
{
    const char *base = settings && settings->online_url ? settings->online_url : DefaultOnlineUrl;
    return std::string(base) + path;
}

} // namespace

HighScores::HighScores()
{
    // Online rows start at the unreachable score, so a game cannot rank among them before a table
    // has been received.
    clearTables();
    tableBitmap = createBitmapChecked(TableWidth, TableHeight);
    requester = new OnlineRequest;
    for (Firework *&firework : fireworks)
        firework = new Firework;
}

int HighScores::currentScore()
{
    return game.score ? game.score->score : 0;
}

void HighScores::clearTables()
{
    for (int i = 0; i < LocalRows; ++i)
        localRow(i).clearLocal();
    for (int k = 0; k < OnlineRows; ++k)
        onlineRow(k).clearOnline();
}

// Rebuilds the table from the file, putting each accepted record in the place of the lowest row. A
// file that cannot be opened leaves an empty table.
void HighScores::loadLocal()
{
    PACKFILE *file = pack_fopen(ScoreFile, "r");
    for (int i = 0; i < LocalRows; ++i)
        localRow(i).clearLocal();
    if (file) {
        // A record cut short keeps the previous record's bytes in the part it lacks.
        unsigned char record[RecordSize] = {};
        for (;;) {
            const long got = pack_fread(record, RecordSize, file);
            if (got <= 0)
                break;
            // Searched again for every record, as the previous one may have filled this row. Among
            // equal scores the first row is taken, so empty rows fill from the top.
            int lowest = 0;
            for (int i = 1; i < LocalRows; ++i)
                if (localRow(i).score < localRow(lowest).score)
                    lowest = i;
            const int score = readInt32(record + 20);
            // Wide arithmetic: a stored score near the int limits must not overflow the margin.
            if (int64_t(score) > int64_t(localRow(lowest).score) - 10) {
                HighScoreEntry &row = localRow(lowest);
                HighScoreEntry::copyText(row.name, HighScoreEntry::NameSize, reinterpret_cast<char *>(record),
                                         HighScoreEntry::NameSize);
                row.score = score;
                // The version is stored as the raw bits of a float, so they are copied back rather
                // than converted.
                const int versionBits = readInt32(record + 24);
                std::memcpy(&row.version, &versionBits, 4);
                row.level = readInt32(record + 28);
            }
            // A short read means the end of the file, so the loop stops after using that record.
            if (got < RecordSize)
                break;
        }
        pack_fclose(file);
    }
    sortLocal();
}

// Selection sort, highest score first, which localRank relies on. Empty rows sink below positive
// scores. The info text is not exchanged, because loading does not fill it for local rows.
void HighScores::sortLocal()
{
    for (int i = 0; i < LocalRows; ++i) {
        int best = i;
        for (int j = i + 1; j < LocalRows; ++j)
            if (localRow(j).score > localRow(best).score)
                best = j;
        if (best != i) {
            HighScoreEntry &a = localRow(i);
            HighScoreEntry &b = localRow(best);
            std::swap(a.level, b.level);
            std::swap(a.score, b.score);
            std::swap(a.version, b.version);
            char name[HighScoreEntry::NameSize];
            std::memcpy(name, a.name, sizeof(name));
            std::memcpy(a.name, b.name, sizeof(name));
            std::memcpy(b.name, name, sizeof(name));
        }
    }
}

// Writes the table plus the current game to the file, leaving the rows in memory as they are;
// loadLocal must follow to show the new one. True means that the new row was added and the file
// replaced. A rewrite that adds no row also returns false.
bool HighScores::saveLocal()
{
    FILE *file = std::fopen(ScoreFileTemp, "wb");
    if (!file)
        return false;
    const int score = currentScore();
    bool written = false;
    bool ok = true;
    unsigned char record[RecordSize];
    for (int i = 0; i < LocalRows && ok; ++i) {
        const HighScoreEntry &row = localRow(i);
        encodeRecord(record, row.name, row.score, row.version, row.level);
        ok = std::fwrite(record, RecordSize, 1, file) == 1;
        // The new record follows the first row it beats: rows 900 and 500 with a score of 700 are
        // written as 900, 500, 700. Sorting on load puts it in order. The flag keeps it from being
        // added again after each lower row.
        if (ok && !written && score > row.score) {
            encodeRecord(record, game.playerName, score, AddedRowVersion, game.level);
            ok = std::fwrite(record, RecordSize, 1, file) == 1;
            written = true;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the score file's name
    // on incomplete contents.
    ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first so that the file is closed even after an earlier failure.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(ScoreFileTemp, ScoreFile) != 0) {
        std::remove(ScoreFileTemp);
        return false;
    }
    return written;
}

// Gives the first row that the score reaches, or -1 if every row is higher. A tie takes the place
// of the equal row: with 900 and 500 stored, 500 gives row 1.
int HighScores::localRank(int score) const
{
    for (int i = 0; i < LocalRows; ++i)
        if (localRow(i).score <= score)
            return i;
    return -1;
}

int HighScores::onlineRank(int score) const
{
    // Without a matching version submit would send nothing, so no online rank is offered.
    if (!versionOk)
        return -1;
    for (int k = 0; k < OnlineRows; ++k)
        if (onlineRow(k).score <= score)
            return k;
    return -1;
}

// Unlike onlineRank, a tie does not count here and the version is not checked; submit does that.
bool HighScores::beatsOnline(int score) const
{
    for (int k = 0; k < OnlineRows; ++k)
        if (onlineRow(k).score < score)
            return true;
    return false;
}

// Clearing the pointers makes a second call harmless. updateGameOver must not run afterwards,
// since it uses the fireworks without checking them.
void HighScores::release()
{
    if (tableBitmap)
        destroy_bitmap(tableBitmap);
    tableBitmap = nullptr;
    delete requester;
    requester = nullptr;
    for (Firework *&firework : fireworks) {
        delete firework;
        firework = nullptr;
    }
}

void HighScores::showLoading(const char *text)
{
    // Straight onto the screen: the request may take a while and the next frame replaces it.
    if (screen)
        textout_ex(screen, ::font, text, 1, 1, makecol(255, 255, 255), -1);
}

void HighScores::requestTable()
{
    fireworkTick = tickCount;
    showLoading("Loading High Scores...");
    const std::string url = serviceAddress("/games/vividura/highscore.php") + "?action=get";
    // The flag tells takeResponse to read the next reply as a score table; requestVersion sets its
    // own flag in the same way.
    tableRequested = requester->get(url.c_str());
}

void HighScores::requestVersion()
{
    showLoading("Loading Version...");
    const std::string url = serviceAddress("/games/vividura/version.php") + "?action=version";
    versionRequested = requester->get(url.c_str());
}

// Builds the address that reports the current game. The name is cut to 19 characters, spaces
// become underscores, so "my name" is sent as "my_name", and an empty name gets a placeholder.
std::string HighScores::submissionUrl() const
{
    char name[HighScoreEntry::NameSize];
    HighScoreEntry::copyText(name, sizeof(name), game.playerName, HighScoreEntry::NameSize);
    for (char &c : name)
        if (c == ' ')
            c = '_';
    if (name[0] == '\0')
        std::strcpy(name, "bad_data");
    // Clamped before the code is computed, so that the code and the score field describe the same
    // number.
    int score = currentScore();
    if (score < 0)
        score = 0;
    const char *key = settings && settings->score_key ? settings->score_key : DefaultScoreKey;
    // Computed from the name before percent-encoding, with the underscores already in place.
    const int code = scoreCode(name, score, key);
    const int best = game.board ? game.board->bestChain : 0;
    const std::string address = serviceAddress("/games/vividura/highscore.php");
    const std::string encodedName = percentEncode(name);
    // Three full-width signed numbers, a score of up to ten digits and the version text need 83
    // characters at most, so the tail is not cut.
    char tail[160];
    std::snprintf(tail, sizeof(tail), "&score=%d&version=%s&level=%d&code=%d&best=%d", score, VersionText, game.level,
                  code, best);
    return address + "?action=submit&name=" + encodedName + tail;
}

// Needs a live requester and reads the name and score from game, so call it before either is
// reset.
void HighScores::submit()
{
    if (!versionOk) {
        const std::string message =
            std::string("Version incompatibility.  Please go to ") + webAddress + " to get the most recent version.";
        errorLog(message.c_str());
        return;
    }
    requester->send(submissionUrl().c_str());
}

// Reads name/info/level/score/ groups. In "abc/x/3/500/" the four slashes close the name "abc",
// the info "x", level 3 and score 500, and then the next row begins. A last field without its
// closing slash is ignored, and rows that are not reached keep what they held.
void HighScores::parseOnline(const char *text)
{
    int field = 0;
    int row = 0;
    const char *start = text;
    // The first field may be empty; every later one holds at least the character after its '/'.
    const char *scan = text;
    while (*scan && row < OnlineRows) {
        if (*scan != '/') {
            ++scan;
            continue;
        }
        HighScoreEntry &entry = onlineRow(row);
        const int length = static_cast<int>(scan - start);
        switch (field) {
        case 0:
            HighScoreEntry::copyText(entry.name, HighScoreEntry::NameSize, start, length);
            break;
        case 1:
            HighScoreEntry::copyText(entry.info, HighScoreEntry::InfoSize, start, length);
            break;
        case 2:
            entry.level = fieldNumber(start);
            break;
        default:
            entry.score = fieldNumber(start);
            // The score is the last field of a group, so only it moves on to the next row; the
            // loop condition then stops extra rows from running past the table.
            ++row;
            break;
        }
        field = (field + 1) % 4;
        start = scan + 1;
        // Without this check, scan would be set beyond the terminator when the text ends in a
        // slash.
        if (!*start)
            break;
        scan = start + 1;
    }
}

bool HighScores::isCurrentVersion(const char *response)
{
    // Only the first five characters count: "2.0.1\n" and "2.0.1-beta" match, "2.0" does not.
    return std::strncmp(response, VersionText, 5) == 0;
}

// Handles at most one reply per update, according to the request flags. With neither flag set the
// reply is dropped unread.
void HighScores::takeResponse()
{
    if (!requester || !requester->hasResponse())
        return;
    const char *response = requester->response();
    if (tableRequested) {
        parseOnline(response);
        tableRequested = false;
    }
    if (versionRequested) {
        versionRequested = false;
        versionOk = isCurrentVersion(response);
    }
    // Comes last because response points to text held by the requester.
    requester->release();
}

void HighScores::update()
{
    logWrite("HSC update() called!\n", 2);
    takeResponse();
    // The text cursor stays visible for a little over 30 ticks and hidden for a little over 5.
    if (ticksPassed(blinkTick, blinkPeriod)) {
        blinkTick = tickCount;
        if (blinkOn) {
            blinkOn = 0;
            blinkPeriod = 5;
        } else {
            blinkOn = 1;
            blinkPeriod = 30;
        }
    }
    if (game.state == GameOver)
        updateGameOver();
    logWrite("HSC update() DONE!\n", 3);
}

void HighScores::updateGameOver()
{
    for (Firework *firework : fireworks)
        if (!firework->isDone())
            firework->update();
    // This uses the kind found by the previous update, as ranking comes further down. At most one
    // idle firework is launched each time, and the wait restarts even if all are busy.
    if (game.hsKind > 0 && ticksPassed(fireworkTick, 50)) {
        for (Firework *firework : fireworks) {
            if (firework->isDone()) {
                firework->launch();
                break;
            }
        }
        fireworkTick = tickCount;
    }

    // Online is tried first, so a score that fits both tables counts as online (2) rather than
    // local (1). Kind 0 means no rank.
    const int score = currentScore();
    int rank = onlineRank(score);
    if (rank != -1) {
        game.hsKind = 2;
        game.hsRow = rank;
    } else if ((rank = localRank(score)) != -1) {
        game.hsKind = 1;
        game.hsRow = rank;
    } else {
        game.hsKind = 0;
        game.hsRow = 0;
    }

    // Scrolls towards the player's row, slower as it gets near, and stops within 175 of it so that
    // the row does not end up at the very top. For a target of 1200 it goes from 0 to 200 in steps
    // of 100, to 700 in steps of 50 and to 1030 in steps of 10.
    if (ticksPassed(scrollTick, 10)) {
        const int target = game.hsRow * RowHeight;
        if (game.hsScroll + 1000 < target)
            game.hsScroll += 100;
        else if (game.hsScroll + 500 < target)
            game.hsScroll += 50;
        else if (game.hsScroll + 175 < target)
            game.hsScroll += 10;
        scrollTick = tickCount;
    }

    handleInput();
}

void HighScores::handleInput()
{
    if (key[KEY_ENTER]) {
        // Drops the buffered Enter, and anything typed with it, so that the title menu does not
        // receive it.
        clear_keybuf();
        game.state = TitleMenu;
        if (game.title)
            game.title->restart();
        game.dj.stop();
        if (game.hsKind != 0) {
            // saveLocal only changes the file, so the table is read again to include the new row.
            // The submission still uses the same name and score.
            saveLocal();
            loadLocal();
            if (beatsOnline(currentScore()))
                submit();
        }
        // Fireworks are stepped only while the game is over, so one left running would resume at
        // the next game over.
        for (Firework *firework : fireworks)
            if (!firework->isDone())
                firework->stop();
    }
    // readkey waits when the buffer is empty, hence the check first. One key is taken per update,
    // and its low byte is the character.
    if (game.hsKind != 0 && keypressed()) {
        const int c = readkey() & 0xFF;
        // Keeps one place free for the terminator.
        const int limit = static_cast<int>(sizeof(game.playerName)) - 1;
        if (c == 8) {
            if (game.nameLength > 0)
                --game.nameLength;
            game.playerName[game.nameLength] = '\0';
            game.dj.playSound(13);
        } else if (game.nameLength >= limit || c == 13 || c == 27 || c == 0) {
            // Full name, Enter, Esc, or a key without a character (which would cut the name short).
        } else {
            game.playerName[game.nameLength] = static_cast<char>(c);
            ++game.nameLength;
            game.playerName[game.nameLength] = '\0';
            game.dj.playSound(13);
        }
    }
}

// The order of the layers matters: trails and stars are drawn first and dimmed with the rest of
// the picture, the glares then tint the dimmed result, and the text comes last so that it stays
// clear. The table goes to game.hsTableBitmap instead of target.
void HighScores::drawGameOver(BITMAP *target)
{
    logDraw("HSC draw_highscore() called!\n");
    for (Firework *firework : fireworks)
        if (!firework->isDone())
            firework->drawTrail(target);
    if (game.hsKind > 0 && game.starEmitter)
        game.starEmitter->draw(target);
    set_trans_blender(0, 0, 0, 0);
    // Blends the whole picture towards black, by 184 of 255 or about 72 percent.
    draw_lit_sprite(target, target, 0, 0, 184);
    for (Firework *firework : fireworks)
        if (!firework->isDone())
            firework->drawGlare(target);

    // A palette applies to the text drawn after it, so these calls cannot be moved freely among
    // the text calls.
    set_palette(game.headingPalette);
    clear_to_color(game.hsTableBitmap, makecol(255, 0, 255));
    const int halfWidth = settings->width / 2;
    const int halfHeight = settings->height / 2;
    FONT *text = game.font;
    if (game.hsKind == 2 || game.hsKind == 1) {
        textprintf_ex(target, text, 80, 70, -1, -1, "Rank");
        textprintf_ex(target, text, 147, 70, -1, -1, "Name");
        textprintf_ex(target, text, 470, 70, -1, -1, "Score");
        if (game.hsKind == 2)
            textprintf_centre_ex(target, text, halfWidth + 2, 12, -1, -1, "You got an Online High Score!");
        textprintf_centre_ex(target, text, halfWidth, 445, -1, -1, "Type your name.  Press Enter to submit score!");
        set_palette(game.alertPalette);
        if (game.hsKind == 2) {
            textprintf_centre_ex(target, text, halfWidth, 10, -1, -1, "You got an Online High Score!");
            drawOnlineEntry(game.hsTableBitmap, -game.hsScroll, 30, game.hsRow);
        } else {
            textprintf_centre_ex(target, text, halfWidth, 10, -1, -1, "You got a Local High Score!");
            drawLocalEntry(game.hsTableBitmap, -game.hsScroll, 30, game.hsRow);
        }
    } else {
        set_palette(game.alertPalette);
        textprintf_centre_ex(target, text, halfWidth, halfHeight - 30, -1, -1, "Game Over!");
        textprintf_centre_ex(target, text, halfWidth, halfHeight + 30, -1, -1,
                             "Keep trying.  Press Enter to continue...");
    }
    logDraw("HSC draw_highscore() DONE!\n");
}

// Skipped rows leave a gap, since rank and height come from the caller. A row never received has
// an empty name and the unreachable score, so its score is not shown. The line points to the name
// in the table, which must not change before it is drawn.
void HighScores::addOnlineRowLine(std::vector<TableLine> &lines, int k, int y, int rank) const
{
    const HighScoreEntry &entry = onlineRow(k);
    if (entry.score == 0 || std::strcmp(entry.name, HiddenRowName) == 0)
        return;
    lines.push_back({y, rank, entry.name, entry.score, entry.name[0] != '\0', false});
}

std::vector<HighScores::TableLine> HighScores::localLines() const
{
    std::vector<TableLine> lines;
    for (int i = 0; i < LocalRows; ++i) {
        const HighScoreEntry &entry = localRow(i);
        if (entry.score != 0)
            lines.push_back({64 + RowHeight * i, i + 1, entry.name, entry.score, true, false});
    }
    return lines;
}

std::vector<HighScores::TableLine> HighScores::onlineLines() const
{
    std::vector<TableLine> lines;
    for (int k = 0; k < OnlineRows; ++k)
        addOnlineRowLine(lines, k, 64 + RowHeight * k, k + 1);
    return lines;
}

// Lists the local table with the current player inserted at row. d is the shift from index to rank
// and grows by one after the player: for row 2, the stored rows 0 and 1 rank 1 and 2, the player 3
// and the stored row 2 ranks 4.
std::vector<HighScores::TableLine> HighScores::localEntryLines(int row) const
{
    std::vector<TableLine> lines;
    int d = 1;
    for (int i = 0; i < LocalRows; ++i) {
        if (i == row) {
            lines.push_back({(i + d) * RowHeight, i + d, game.playerName, currentScore(), true, true});
            d = 2;
        }
        const HighScoreEntry &entry = localRow(i);
        if (entry.score != 0)
            lines.push_back({(i + d) * RowHeight, i + d, entry.name, entry.score, true, false});
    }
    return lines;
}

std::vector<HighScores::TableLine> HighScores::onlineEntryLines(int row) const
{
    std::vector<TableLine> lines;
    int d = 2;
    // The picture shows 99 online rows; a player placed last (row 99) still gets a row below them.
    for (int k = 0; k < OnlineRows; ++k) {
        if (k == row) {
            lines.push_back({(k + d) * RowHeight, k + d - 1, game.playerName, currentScore(), true, true});
            d = 3;
        }
        if (k < OnlineRows - 1)
            addOnlineRowLine(lines, k, (k + d) * RowHeight, k + d - 1);
    }
    return lines;
}

// Redraws the shared table bitmap from scratch, so its contents must be copied out before the next
// call. The mask colour around the text stays transparent when the bitmap is stretched onto its
// destination.
void HighScores::drawLines(const std::vector<TableLine> &lines, RGB *rowPalette, bool withHeadings)
{
    FONT *text = game.font;
    clear_to_color(tableBitmap, makecol(255, 0, 255));
    set_palette(rowPalette);
    if (withHeadings) {
        textprintf_ex(tableBitmap, text, 10, 10, -1, -1, "Rank");
        textprintf_ex(tableBitmap, text, 80, 10, -1, -1, "Name");
        textprintf_ex(tableBitmap, text, 400, 10, -1, -1, "Score");
    }
    for (const TableLine &row : lines) {
        // The player's line gets its own palette, and the row palette is restored afterwards for
        // the lines below.
        if (row.player)
            set_palette(game.fontPalette);
        textprintf_ex(tableBitmap, text, 10, row.y, -1, -1, "%d.", row.rank);
        // The name goes through "%s" because a typed percent sign would otherwise be read as a
        // format.
        textprintf_ex(tableBitmap, text, 80, row.y, -1, -1, "%s", row.name);
        if (row.showScore)
            textprintf_right_ex(tableBitmap, text, 490, row.y, -1, -1, "%d", row.score);
        if (row.player) {
            if (blinkOn) {
                // The cursor stands right after the typed name, two pixels wide.
                const int x = 80 + text_length(text, row.name);
                const int green = makecol(0, 255, 0);
                line(tableBitmap, x, row.y, x, row.y + RowHeight, green);
                line(tableBitmap, x + 1, row.y, x + 1, row.y + RowHeight, green);
            }
            set_palette(rowPalette);
        }
    }
}

void HighScores::drawLocal(BITMAP *dest, int y, int margin)
{
    logDraw("HSC draw() called!\n");
    drawLines(localLines(), game.fontPalette, true);
    // A negative y scrolls the table up, here by no more than 1100 pixels; the online table has no
    // such limit. The margin shrinks the picture in both directions.
    stretch_sprite(dest, tableBitmap, 0, y < -1100 ? -1100 : y, dest->w - margin, TableHeight - margin);
    logDraw("HSC draw() DONE!\n");
}

void HighScores::drawOnline(BITMAP *dest, int y, int margin)
{
    logDraw("HSC draw_online() called!\n");
    drawLines(onlineLines(), game.fontPalette, true);
    stretch_sprite(dest, tableBitmap, 0, y, dest->w - margin, TableHeight - margin);
    logDraw("HSC draw_online() DONE!\n");
}

void HighScores::drawLocalEntry(BITMAP *dest, int y, int margin, int row)
{
    logDraw("HSC draw() called!\n");
    // No headings here, since drawGameOver writes its own on the screen. The alert palette sets
    // the stored rows apart from the player's line.
    drawLines(localEntryLines(row), game.alertPalette, false);
    stretch_sprite(dest, tableBitmap, 0, y < -1100 ? -1100 : y, dest->w - margin, TableHeight - margin);
    logDraw("HSC draw_() DONE!\n");
}

void HighScores::drawOnlineEntry(BITMAP *dest, int y, int margin, int row)
{
    logDraw("HSC draw_online() called!\n");
    drawLines(onlineEntryLines(row), game.alertPalette, false);
    stretch_sprite(dest, tableBitmap, 0, y, dest->w - margin, TableHeight - margin);
    logDraw("HSC draw_online() DONE!\n");
}
