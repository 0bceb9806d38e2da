// The score file must survive the game being killed at any moment of a save: what is on disk
// afterwards is the table from before the save or the one after it, never a broken one.
#include <allegro.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "HeadlessTest.h"
#include "app/Game.h"
#include "highscores/HighScores.h"
#include "level/Score.h"

namespace
{

const char *const PlayerName = "Killjoy";

std::string fileBytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class SaveKillTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        if (!game.score)
            game.score = std::make_unique<Score>();
        game.level = 3;
    }
};

// The child saves over and over, each time with one more point, so every save changes the file;
// the parent kills it at random moments and checks that the file holds only whole records the
// game wrote.
TEST_F(SaveKillTest, KilledWhileSavingLeavesTheOldOrTheNewTable)
{
    HighScores table;
    game.score->score = 100;
    table.loadLocal();
    ASSERT_TRUE(table.localTable().save(PlayerName, game.score->score, game.level));
    std::mt19937 random(20240611u);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each save writes the table it loaded plus the next score: 21 records, all whole.
            for (int score = 1000 + round * 100000;; ++score) {
                game.score->score = score;
                table.loadLocal();
                table.localTable().save(PlayerName, game.score->score, game.level);
            }
        }
        usleep(200 + random() % 20000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string bytes = fileBytes(ScoreTable::ScoreFile);
        ASSERT_FALSE(bytes.empty()) << "round " << round;
        ASSERT_EQ(bytes.size() % ScoreTable::RecordSize, 0u) << "round " << round << ": a record cut short";
        ASSERT_GE(bytes.size(), static_cast<size_t>(HighScores::LocalRows * ScoreTable::RecordSize));
        // Every record is one the game wrote: an empty row, or the player's with a score it saved.
        for (size_t at = 0; at < bytes.size(); at += ScoreTable::RecordSize) {
            const char *record = bytes.data() + at;
            int score = 0, level = 0;
            std::memcpy(&score, record + 20, 4);
            std::memcpy(&level, record + 28, 4);
            if (score == 0)
                continue;
            ASSERT_STREQ(record, "Killjoy") << "round " << round << ", record " << at / ScoreTable::RecordSize;
            ASSERT_EQ(level, 3);
            ASSERT_TRUE(score == 100 || score >= 1000) << score;
        }
    }
}

} // namespace
