// The service's answers are text from the network: any table answer fills the online rows with
// terminated texts, and any version answer is simply accepted or not.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "app/Game.h"
#include "highscores/HighScores.h"
#include "level/Score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static HighScores *table = nullptr;
    if (!table) {
        fuzzing::loadGameData();
        game.score = std::make_unique<Score>();
        table = new HighScores;
    }
    // The requester hands over a NUL-terminated body.
    const std::string text(reinterpret_cast<const char *>(data), size);
    table->onlineTable().clear();
    table->onlineTable().parse(text.c_str());
    for (int k = 0; k < HighScores::OnlineRows; ++k) {
        const HighScoreEntry &row = table->onlineTable().row(k);
        if (!std::memchr(row.name, '\0', sizeof(row.name)) || !std::memchr(row.info, '\0', sizeof(row.info)))
            std::abort();
    }
    for (const ScoreLine &line : table->onlineLines())
        if (line.name.size() >= HighScoreEntry::NameSize || line.score < 0)
            std::abort();
    table->onlineTable().rankOf(game.score->score);
    table->onlineTable().beats(game.score->score);

    const bool accepted = OnlineScores::isCurrentVersion(text.c_str());
    if (accepted != (std::strncmp(text.c_str(), OnlineScores::VersionText, 5) == 0))
        std::abort();
    return 0;
}
