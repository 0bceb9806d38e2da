/*
 * Puts the global game into a known game-over state, then lets tests seed score rows, queue keys
 * and step time. The game owns the HighScores object, and scores is a borrowed pointer to it,
 * valid from SetUp to TearDown. Score, board and star emitter are created once and reset for each
 * test.
 */
#include "HighScoresFixture.h"

#include "InputScript.h"

#include <allegro.h>
#include <cstring>

#include "app/Game.h"
#include "board/Board.h"
#include "effects/ParticleEmitter.h"
#include "level/Score.h"

namespace
{

// Appends the low byte first whatever the host's byte order: 258 becomes 02 01 00 00.
void writeLittleEndian(std::string &out, int value)
{
    unsigned raw;
    std::memcpy(&raw, &value, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(raw >> (8 * i)));
}

} // namespace

void HighScoresFixture::SetUp()
{
    // The base goes first because it links data/ into the working directory, and the loads below
    // use paths relative to that.
    HeadlessTest::SetUp();
    loadGameData();
    inputScript::hookKeyQueue();
    inputScript::clearKeyQueue();
    inputScript::releaseAll();
    if (!game.score)
        game.score = std::make_unique<Score>();
    game.score->score = 0;
    if (!game.board)
        game.board = std::make_unique<Board>();
    game.board->resetBestChain();
    if (!game.starEmitter) {
        game.starEmitter = std::make_unique<ParticleEmitter>();
        game.starEmitter->load("./data/images/stars.pcx", 4, 16, 16, 0);
    }
    game.starEmitter->clear();
    game.level = 1;
    game.resetState(GameState::GameOver);
    tickCount = 0;
    settings->allow_online = 0;
    // The game's own, so that the title and the game-over state find it as in play.
    game.highScores = std::make_unique<HighScores>();
    scores = game.highScores.get();
    scores->beginGameOver();
}

void HighScoresFixture::TearDown()
{
    // The object goes before the base class removes the working directory, and scores is cleared
    // because it would otherwise dangle.
    game.highScores.reset();
    scores = nullptr;
    inputScript::releaseAll();
    inputScript::clearKeyQueue();
    settings->allow_online = 0;
    HeadlessTest::TearDown();
}

std::string HighScoresFixture::record(const std::string &name, int score, float version, int level)
{
    // The name field is 20 bytes, padded with zeros; a longer name is cut there and has no
    // terminator. Three 4-byte values follow, making 32 bytes.
    std::string out(20, '\0');
    std::memcpy(&out[0], name.data(), name.size() < 20 ? name.size() : 20);
    writeLittleEndian(out, score);
    // Copies the float's bits instead of converting its value: 1.9f is 0x3FF33333 and is written
    // as 33 33 F3 3F.
    int versionBits;
    std::memcpy(&versionBits, &version, 4);
    writeLittleEndian(out, versionBits);
    writeLittleEndian(out, level);
    return out;
}

std::string HighScoresFixture::records(const std::vector<int> &scores)
{
    std::string out;
    for (int score : scores)
        out += record("P" + std::to_string(score), score, 1.9f, 1);
    return out;
}

void HighScoresFixture::setLocalScores(const std::vector<int> &values)
{
    // Visits every row, so rows from an earlier call are cleared too. Values keep the given order,
    // and any beyond LocalRows are ignored: {500, 300} fills rows 0 and 1 as L500 and L300.
    for (int i = 0; i < HighScores::LocalRows; ++i) {
        HighScoreEntry &row = localRow(i);
        row.clearLocal();
        if (i < static_cast<int>(values.size())) {
            row.score = values[i];
            std::snprintf(row.name, sizeof(row.name), "L%d", values[i]);
        }
    }
}

void HighScoresFixture::setOnlineScores(const std::vector<int> &values)
{
    for (int k = 0; k < HighScores::OnlineRows; ++k) {
        HighScoreEntry &row = onlineRow(k);
        row.clearOnline();
        if (k < static_cast<int>(values.size())) {
            row.score = values[k];
            std::snprintf(row.name, sizeof(row.name), "O%d", values[k]);
        }
    }
}

void HighScoresFixture::setScore(int points)
{
    game.score->score = points;
}

void HighScoresFixture::type(const std::string &text)
{
    inputScript::queueKeys(text);
}

void HighScoresFixture::typeCode(int code)
{
    inputScript::queueKey(code);
}

void HighScoresFixture::tick(int count)
{
    // The typed character must be taken before the updates so that they see it in the same tick.
    // The state is read after update(), so a change made there already counts.
    for (int i = 0; i < count; ++i) {
        ++tickCount;
        inputScript::beginTick();
        // As the game's tick runs them: the online exchange always, the screen while it is up.
        scores->update();
        if (game.state() == GameState::GameOver)
            scores->updateGameOver();
    }
}

std::vector<int> HighScoresFixture::localScores() const
{
    std::vector<int> out;
    for (int i = 0; i < HighScores::LocalRows; ++i)
        out.push_back(scores->localTable().row(i).score);
    return out;
}
