/*
 * Routes a request by its path and either fills in the response and returns true, or returns false
 * when the answer will come later through the server's deliver(). Only a queued submission is
 * deferred. It first passes the rate limit, the field checks, the reserved name, the check value
 * and the health flag, in that order, and then goes to the keeper, whose callback answers by
 * ticket. attach() must therefore come before the first submission.
 */
#include "ScoreService.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "highscores/ScoreCode.h"

namespace
{

// A whole decimal number in the int range, optionally negative; nothing else.
bool parseInt(const std::string &text, int &value)
{
    // The longest int, "-2147483648", has 11 characters. Empty text is refused here because strtol
    // would turn it into 0 without an error.
    if (text.empty() || text.size() > 11 || text[0] == ' ' || text[0] == '+')
        return false;
    char *end = nullptr;
    // strtol sets errno only on failure; a value left from an earlier call would make a good
    // number look out of range.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 2147483648 parses without an error and only the comparison with
    // INT_MAX refuses it.
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Empty text passes, since the version is optional here. The ranges are compared directly, so the
// locale has no influence.
bool versionText(const std::string &text)
{
    if (text.size() > ScoreService::MaxVersionLength)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
              c == '_' || c == '+'))
            return false;
    return true;
}

HttpResponse page(const std::string &body, const char *type)
{
    HttpResponse response;
    response.body = body;
    response.contentType = type;
    return response;
}

} // namespace

const char *const ScoreService::HiddenName = "Vividura_Version";

// The keeper and the limiter are held by reference and must outlive the service.
ScoreService::ScoreService(TableKeeper &keeper, RateLimiter &limiter, std::string key, std::string version)
    : keeper(keeper), limiter(limiter), key(std::move(key)), version(std::move(version))
{
}

bool ScoreService::handle(const HttpRequest &request, HttpResponse &response)
{
    if (request.path == "/games/vividura/highscore.php")
        return answerScores(request, response);
    if (request.path == "/games/vividura/version.php") {
        response = request.param("action") == "version" ? page(version, "text/plain")
                                                        : HttpResponse::text(400, "unknown action\n");
        return true;
    }
    if (request.path == "/") {
        // The shared pointer returned by pages() lives until the end of this statement, so the
        // text is copied before a rebuild could free it.
        response = page(keeper.pages()->html, "text/html; charset=utf-8");
        return true;
    }
    if (request.path == "/api/scores") {
        response = page(keeper.pages()->json, "application/json");
        return true;
    }
    if (request.path == "/healthz") {
        // Reads a flag that the keeper's thread maintains; frequent probes cause no database work.
        response =
            keeper.healthy() ? HttpResponse::text(200, "ok\n") : HttpResponse::text(503, "score table unavailable\n");
        return true;
    }
    response = HttpResponse::text(404, "not found\n");
    return true;
}

bool ScoreService::answerScores(const HttpRequest &request, HttpResponse &response)
{
    const std::string action = request.param("action");
    if (action == "get") {
        response = page(keeper.pages()->text, "text/plain");
        return true;
    }
    if (action == "submit")
        return acceptSubmission(request, response);
    response = HttpResponse::text(400, "unknown action\n");
    return true;
}

bool ScoreService::acceptSubmission(const HttpRequest &request, HttpResponse &response)
{
    // Every attempt counts, forged ones too: the limit also slows guessing of check values.
    if (!limiter.allow(request.address)) {
        response = HttpResponse::text(429, "too many submissions; try again in a minute\n");
        response.headers.emplace_back("Retry-After", "60");
        return true;
    }
    ScoreSubmission entry;
    entry.name = request.param("name");
    entry.version = request.param("version");
    int code = 0;
    // The game's names are C strings: a NUL would hide the rest of the name from the check value.
    bool valid = !entry.name.empty() && entry.name.size() <= MaxNameLength &&
                 entry.name.find('\0') == std::string::npos && parseInt(request.param("score"), entry.score) &&
                 parseInt(request.param("level"), entry.level) && parseInt(request.param("code"), code);
    // Neither level, best chain nor version is covered by the check value: each is held to what a
    // game can send.
    if (valid && request.hasParam("best"))
        valid = parseInt(request.param("best"), entry.best);
    // parseInt lets negative numbers through, so the lower bounds are needed: a score of -5 parses
    // and is refused here. Without a "best" parameter the value stays 0, which is in range.
    valid = valid && entry.score >= 0 && entry.level >= 1 && entry.level <= MaxLevel && entry.best >= 0 &&
            entry.best <= MaxBestChain && versionText(entry.version);
    if (!valid) {
        response = HttpResponse::text(400, "bad submission\n");
        return true;
    }
    if (entry.name == HiddenName) {
        response = HttpResponse::text(400, "reserved name\n");
        return true;
    }
    if (code != scoreCode(entry.name.c_str(), entry.score, key.c_str())) {
        response = HttpResponse::text(403, "check value does not match\n");
        return true;
    }
    // Refuses early, before taking a place in the queue. The storage can still fail after this
    // test, so the callback below handles that outcome as well.
    if (!keeper.healthy()) {
        response = HttpResponse::text(503, "score table unavailable\n");
        return true;
    }
    // The callback runs later on the keeper's thread, when the request may be gone: it takes the
    // pointer and the ticket by value and must not refer to request or response.
    HttpServer *answerTo = server;
    const uint64_t ticket = request.ticket;
    const bool queued = keeper.submit(std::move(entry), [answerTo, ticket](TableKeeper::Outcome outcome) {
        // A replay answers as the first one did: a retried request must not look like a failure.
        answerTo->deliver(ticket, outcome == TableKeeper::Outcome::Unavailable
                                      ? HttpResponse::text(503, "score table unavailable\n")
                                      : HttpResponse::text(200, "OK\n"));
    });
    // A refused submission never runs its callback, so the answer has to be given here.
    if (!queued) {
        response = HttpResponse::text(503, "busy; try again\n");
        return true;
    }
    return false;
}
