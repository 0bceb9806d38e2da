#include "ScoreService.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>

#include "highscores/ScoreCode.h"

namespace
{

// A whole decimal number in the int range, optionally negative; nothing else.
bool parseInt(const std::string &text, int &value)
{
    if (text.empty() || text.size() > 11)
        return false;
    char *end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX || text[0] == ' ' || text[0] == '+')
        return false;
    value = static_cast<int>(parsed);
    return true;
}

void reject(httplib::Response &response, int status, const char *reason)
{
    response.status = status;
    response.set_content(std::string(reason) + "\n", "text/plain");
}

// A slash ends a field and the game reads the text up to its first NUL: neither may reach it
// inside a name, or one row would shift every row after it.
std::string fieldText(const std::string &text)
{
    std::string shown = text;
    for (char &c : shown)
        if (c == '/' || c == '\0')
            c = '_';
    return shown;
}

} // namespace

const char *const ScoreService::FreeRow = "_/0/0/0/";

ScoreService::ScoreService(ScoreDatabase &database, std::string key, std::string version)
    : database(database), key(std::move(key)), version(std::move(version))
{
}

void ScoreService::install(httplib::Server &server)
{
    server.Get("/games/vividura/highscore.php", [this](const httplib::Request &request, httplib::Response &response) {
        answerScores(request, response);
    });
    server.Get("/games/vividura/version.php", [this](const httplib::Request &request, httplib::Response &response) {
        answerVersion(request, response);
    });
}

std::string ScoreService::table()
{
    std::string text;
    const std::vector<ScoreDatabase::Row> rows = database.best(static_cast<int>(TableRows));
    for (const ScoreDatabase::Row &row : rows) {
        text += fieldText(row.name);
        text += '/';
        text += std::to_string(row.best) + '/';
        text += std::to_string(row.level) + '/';
        text += std::to_string(row.score) + '/';
    }
    // The game offers an online place only below a received row, and never shows rows of 0 points:
    // free places are sent as such rows, or the first score could never be submitted.
    for (size_t free = rows.size(); free < TableRows; ++free)
        text += FreeRow;
    return text;
}

void ScoreService::answerScores(const httplib::Request &request, httplib::Response &response)
{
    const std::string action = request.get_param_value("action");
    if (action == "get") {
        response.set_content(table(), "text/plain");
    } else if (action == "submit") {
        acceptSubmission(request, response);
    } else {
        reject(response, 400, "unknown action");
    }
}

void ScoreService::answerVersion(const httplib::Request &request, httplib::Response &response)
{
    if (request.get_param_value("action") != "version") {
        reject(response, 400, "unknown action");
        return;
    }
    response.set_content(version, "text/plain");
}

void ScoreService::acceptSubmission(const httplib::Request &request, httplib::Response &response)
{
    const std::string name = request.get_param_value("name");
    int score = 0, level = 0, best = 0, code = 0;
    // The game's names are C strings: a NUL would hide the rest of the name from the check value.
    if (name.empty() || name.size() > MaxNameLength || name.find('\0') != std::string::npos ||
        !parseInt(request.get_param_value("score"), score) || !parseInt(request.get_param_value("level"), level) ||
        !parseInt(request.get_param_value("code"), code)) {
        reject(response, 400, "bad submission");
        return;
    }
    if (request.has_param("best") && !parseInt(request.get_param_value("best"), best)) {
        reject(response, 400, "bad submission");
        return;
    }
    if (score < 0 || level < 0 || best < 0) {
        reject(response, 400, "bad submission");
        return;
    }
    if (code != scoreCode(name.c_str(), score, key.c_str())) {
        std::fprintf(stderr, "rejected submission: check value does not match\n");
        reject(response, 403, "check value does not match");
        return;
    }
    if (!database.add(name, score, level, best, request.get_param_value("version"))) {
        std::fprintf(stderr, "cannot store submission: %s\n", database.error().c_str());
        reject(response, 500, "cannot store");
        return;
    }
    std::fprintf(stderr, "stored score %d at level %d\n", score, level);
    response.set_content("OK\n", "text/plain");
}
