#pragma once

#include <string>

#include "HttpServer.h"
#include "RateLimiter.h"
#include "TableKeeper.h"

// Answers the game's three requests (the table of the best 100 scores, the current version, and
// score submissions checked with the shared key), the page and list of the scores, and the health
// check of a load balancer.
class ScoreService
{
  public:
    // The game keeps 19 characters of a name; a longer one did not come from it.
    static constexpr size_t MaxNameLength = 19;
    static constexpr int MaxLevel = 1000;
    static constexpr int MaxBestChain = 100000;
    // The game sends its version ("2.0.1"); room for a few more characters of later ones.
    static constexpr size_t MaxVersionLength = 16;
    // A row of this name is the game's hidden marker: stored, it would hold a place nobody sees.
    static const char *const HiddenName;

    ScoreService(TableKeeper &keeper, RateLimiter &limiter, std::string key, std::string version);
    // The server that deferred answers go back to.
    void attach(HttpServer &server) { this->server = &server; }

    // An HttpServer handler.
    bool handle(const HttpRequest &request, HttpResponse &response);

  private:
    bool answerScores(const HttpRequest &request, HttpResponse &response);
    bool acceptSubmission(const HttpRequest &request, HttpResponse &response);

    TableKeeper &keeper;
    RateLimiter &limiter;
    HttpServer *server = nullptr;
    std::string key;
    std::string version;
};
