#pragma once

#include <memory>
#include <string>

#include "highscores/HighScoreEntry.h"

class OnlineRequest;

// The online table of 100 rows and the exchange with the score service: the table, the version
// and the submission of a new score. One request runs at a time; a request asked for while another
// runs waits its turn, and every answer is taken in as what its own request asked for.
class OnlineScores
{
  public:
    static constexpr int Rows = 100;
    static const char *const VersionText;
    // Rows under this name carry data for the service, not a player: they never take a place.
    static const char *const HiddenRowName;

    enum class Exchange {
        None,
        Table,
        Version,
        Submission,
    };

    OnlineScores();
    ~OnlineScores();
    OnlineScores(const OnlineScores &) = delete;
    OnlineScores &operator=(const OnlineScores &) = delete;

    void clear();
    void requestTable();
    void requestVersion();
    // Sends a score that beats some online row; refused (with a line in errlog) when the service
    // has said this program is out of date.
    void submit(const char *name, int score, int level, int bestChain);
    // Main thread, every tick: takes in the answer of a finished request and starts the next one.
    void update();

    void parse(const char *text);
    // The row a score would take, or -1; only a score that beats a row is offered (and sent).
    int rankOf(int score) const;
    bool beats(int score) const;

    // The submission address: name and score as sent, with their check value.
    static std::string submissionUrl(const char *name, int score, int level, int bestChain);
    // A version answer of the service accepts this program.
    static bool isCurrentVersion(const char *response);

    bool tableAwaited() const;
    bool versionAwaited() const;
    bool versionAccepted() const { return versionOk; }
    // The last table request ended without a table (service down, an error status, nothing sent).
    bool tableFailed() const { return tableLoadFailed; }
    Exchange running() const { return runningExchange; }

    HighScoreEntry &row(int k) { return rows[k]; }
    const HighScoreEntry &row(int k) const { return rows[k]; }
    OnlineRequest &request() { return *requester; }

  private:
    void startWaiting();
    bool start(Exchange kind, const std::string &url);
    void takeAnswer();

    HighScoreEntry rows[Rows];
    std::unique_ptr<OnlineRequest> requester;
    Exchange runningExchange = Exchange::None;
    bool tableWaiting = false;
    bool versionWaiting = false;
    std::string submissionWaiting;
    bool versionOk = true;
    bool tableLoadFailed = false;
};
