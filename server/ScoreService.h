#pragma once

#include <string>

#include "ScoreDatabase.h"

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

// Answers the game's three requests: the table of the best 100 scores, the current version, and
// score submissions checked with the shared key.
class ScoreService
{
  public:
    static constexpr size_t TableRows = 100;
    // The game keeps 19 characters of a name; a longer one did not come from it.
    static constexpr size_t MaxNameLength = 19;
    // A free place of the table: the game hides rows of 0 points.
    static const char *const FreeRow;

    ScoreService(ScoreDatabase &database, std::string key, std::string version);
    void install(httplib::Server &server);

    // The table in the game's format: name/info/level/score/ for each of 100 rows, info being the
    // best chain, free places filled with FreeRow.
    std::string table();

  private:
    void answerScores(const httplib::Request &request, httplib::Response &response);
    void answerVersion(const httplib::Request &request, httplib::Response &response);
    void acceptSubmission(const httplib::Request &request, httplib::Response &response);

    ScoreDatabase &database;
    std::string key;
    std::string version;
};
