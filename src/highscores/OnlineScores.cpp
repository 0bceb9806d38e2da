/*
 * Exchanges scores with a web service one request at a time and keeps the received table in rows.
 * Requests and submissions are first marked as waiting; startWaiting() picks the next when none is
 * running, and takeAnswer() reads the finished one. update() runs both, so it has to be called
 * regularly for answers to arrive. runningExchange decides how an answer is read, and versionOk
 * gates both submissions and ranking.
 */
#include "highscores/OnlineScores.h"

#include <allegro.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Settings.h"
#include "highscores/ErrorLog.h"
#include "highscores/OnlineRequest.h"
#include "highscores/ScoreCode.h"
#include "highscores/UrlEncoding.h"
#include "highscores/WebAddress.h"

const char *const OnlineScores::VersionText = "2.0.1";
const char *const OnlineScores::HiddenRowName = "Vividura_Version";

namespace
{

// The largest value a row may hold: the empty row's unreachable score is above every real one.
const long LargestRowValue = 2147483646L;

// path has to begin with '/', since nothing is put between it and the base.
std::string serviceAddress(const char *path)
{
    const char *base = settings && settings->online_url ? settings->online_url : DefaultOnlineUrl;
    return std::string(base) + path;
}

// A field of a table row that is a whole number the table can hold, or -1.
long rowNumber(const char *text, int length)
{
    // 2147483646 has ten digits, so longer fields cannot fit. "2147483646" passes, while
    // "2147483647", an empty field and a signed number all give -1.
    if (length <= 0 || length > 10)
        return -1;
    long value = 0;
    for (int i = 0; i < length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value <= LargestRowValue ? value : -1;
}

void showLoading(const char *text)
{
    // Straight onto the screen: the request may take a while and the next frame replaces it.
    if (screen)
        textout_ex(screen, ::font, text, 1, 1, makecol(255, 255, 255), -1);
}

bool onlineOff()
{
    return !settings || settings->allow_online == 0;
}

} // namespace

OnlineScores::OnlineScores() : requester(std::make_unique<OnlineRequest>())
{
    clear();
}

OnlineScores::~OnlineScores() = default;

void OnlineScores::clear()
{
    for (HighScoreEntry &entry : rows)
        entry.clearOnline();
}

// True from the request until its answer is taken, so asking again meanwhile adds no second
// exchange.
bool OnlineScores::tableAwaited() const
{
    return tableWaiting || runningExchange == Exchange::Table;
}

bool OnlineScores::versionAwaited() const
{
    return versionWaiting || runningExchange == Exchange::Version;
}

void OnlineScores::requestTable()
{
    showLoading("Loading High Scores...");
    if (onlineOff()) {
        tableWaiting = false;
        return;
    }
    if (tableAwaited())
        return;
    tableWaiting = true;
    startWaiting();
}

void OnlineScores::requestVersion()
{
    showLoading("Loading Version...");
    if (onlineOff()) {
        versionWaiting = false;
        return;
    }
    if (versionAwaited())
        return;
    versionWaiting = true;
    startWaiting();
}

void OnlineScores::submit(const char *name, int score, int level, int bestChain)
{
    if (!versionOk) {
        const std::string message =
            std::string("Version incompatibility.  Please go to ") + webAddress + " to get the most recent version.";
        errorLog(message.c_str());
        return;
    }
    if (onlineOff())
        return;
    // The slot holds one finished URL, so later changes to the name or score do not reach it.
    submissionWaiting = submissionUrl(name, score, level, bestChain);
    startWaiting();
}

void OnlineScores::update()
{
    takeAnswer();
    startWaiting();
}

void OnlineScores::takeAnswer()
{
    if (runningExchange == Exchange::None || !requester->finished())
        return;
    // Null when no body came with a 200 status, an empty body included; the rows then stay as they
    // were.
    const char *answer = requester->hasResponse() ? requester->response() : nullptr;
    switch (runningExchange) {
    case Exchange::Table:
        tableLoadFailed = answer == nullptr;
        if (answer)
            parse(answer);
        break;
    case Exchange::Version:
        // An unanswered version request blocks nothing: the service checks the version itself.
        if (answer)
            versionOk = isCurrentVersion(answer);
        break;
    default:
        break;
    }
    // Frees the body answer points to, so parsing has to come first. It also joins the worker,
    // which leaves the busy flag clear: a busy requester would return true for the next exchange
    // without sending it.
    requester->release();
    runningExchange = Exchange::None;
}

void OnlineScores::startWaiting()
{
    if (runningExchange != Exchange::None)
        return;
    // The version goes first, so a submission waiting behind it learns whether it may be sent.
    if (versionWaiting) {
        versionWaiting = false;
        start(Exchange::Version, serviceAddress("/games/vividura/version.php") + "?action=version");
    } else if (tableWaiting) {
        tableWaiting = false;
        start(Exchange::Table, serviceAddress("/games/vividura/highscore.php") + "?action=get");
    } else if (!submissionWaiting.empty()) {
        const std::string url = submissionWaiting;
        submissionWaiting.clear();
        // Asked again because a version answer may have arrived since submit() accepted the score;
        // if it did not match, the submission is dropped here.
        if (versionOk)
            start(Exchange::Submission, url);
    }
}

bool OnlineScores::start(Exchange kind, const std::string &url)
{
    // False means online scores are off; runningExchange then stays None, so takeAnswer() waits
    // for nothing.
    const bool started = kind == Exchange::Submission ? requester->send(url.c_str()) : requester->get(url.c_str());
    if (started)
        runningExchange = kind;
    else if (kind == Exchange::Table)
        tableLoadFailed = true;
    return started;
}

std::string OnlineScores::submissionUrl(const char *playerName, int score, int level, int bestChain)
{
    char name[HighScoreEntry::NameSize];
    HighScoreEntry::copyText(name, sizeof(name), playerName ? playerName : "", HighScoreEntry::NameSize);
    for (char &c : name)
        if (c == ' ')
            c = '_';
    if (name[0] == '\0')
        std::strcpy(name, "bad_data");
    if (score < 0)
        score = 0;
    const char *key = settings && settings->score_key ? settings->score_key : DefaultScoreKey;
    // Computed from the final name and score, after the underscores, the "bad_data" default and
    // the floor of zero, but before percent encoding.
    const int code = scoreCode(name, score, key);
    const std::string address = serviceAddress("/games/vividura/highscore.php");
    const std::string encodedName = percentEncode(name);
    // With a score of up to 10 digits and three other numbers of up to 11 characters, the tail
    // needs 83 characters and a NUL.
    char tail[160];
    std::snprintf(tail, sizeof(tail), "&score=%d&version=%s&level=%d&code=%d&best=%d", score, VersionText, level, code,
                  bestChain);
    return address + "?action=submit&name=" + encodedName + tail;
}

// "Ann/12/3/4500/" fills one row: name Ann, info 12, level 3, score 4500. A field counts only once
// its closing '/' is reached, so a last row without it is not stored.
void OnlineScores::parse(const char *text)
{
    // Every four fields make one row: name, info (the best chain), level, score. The first field
    // may be empty; every later one holds at least the character after its '/'.
    struct Field {
        const char *start;
        int length;
    };
    Field fields[4] = {};
    int field = 0;
    int row = 0;
    const char *start = text;
    const char *scan = text;
    while (*scan && row < Rows) {
        if (*scan != '/') {
            ++scan;
            continue;
        }
        fields[field] = {start, static_cast<int>(scan - start)};
        if (++field == 4) {
            field = 0;
            const long best = rowNumber(fields[1].start, fields[1].length);
            const long level = rowNumber(fields[2].start, fields[2].length);
            const long score = rowNumber(fields[3].start, fields[3].length);
            const bool hidden = fields[0].length == static_cast<int>(std::strlen(HiddenRowName)) &&
                                std::strncmp(fields[0].start, HiddenRowName, fields[0].length) == 0;
            // A malformed row, or the service's own, takes no place.
            if (best >= 0 && level >= 0 && score >= 0 && !hidden) {
                // row advances only here, so a rejected row leaves no gap and the next good one
                // takes its place.
                HighScoreEntry &entry = rows[row++];
                HighScoreEntry::copyText(entry.name, HighScoreEntry::NameSize, fields[0].start, fields[0].length);
                HighScoreEntry::copyText(entry.info, HighScoreEntry::InfoSize, fields[1].start, fields[1].length);
                entry.level = static_cast<int>(level);
                entry.score = static_cast<int>(score);
            }
        }
        start = scan + 1;
        // Without this stop, setting scan one past start would step over the terminating NUL.
        if (!*start)
            break;
        scan = start + 1;
    }
}

bool OnlineScores::isCurrentVersion(const char *response)
{
    // Only the first five characters count: "2.0.1\n" and "2.0.1-beta" match, "2.0" does not.
    return std::strncmp(response, VersionText, 5) == 0;
}

// Gives the index of the first row with a lower score, which is the player's place only while rows
// run from highest to lowest. A tie displaces nothing: against 900, 700 and 500, a score of 700
// gives 2.
int OnlineScores::rankOf(int score) const
{
    if (!versionOk)
        return -1;
    for (int k = 0; k < Rows; ++k)
        if (score > rows[k].score)
            return k;
    return -1;
}

// Looks at the scores alone: unlike rankOf(), it can be true while versionOk is false.
bool OnlineScores::beats(int score) const
{
    for (const HighScoreEntry &entry : rows)
        if (entry.score < score)
            return true;
    return false;
}
