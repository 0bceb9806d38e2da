#include "TablePages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{

// The stored bytes as UTF-8: valid UTF-8 stays as it is, anything else is read as Latin-1 (what the
// game's keyboard handler gives), so every name can be shown and none breaks the page.
std::string asUtf8(const std::string &bytes)
{
    bool valid = true;
    for (size_t i = 0; i < bytes.size() && valid;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) {
            valid = false;
            break;
        }
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                valid = false;
        i += length;
    }
    if (valid)
        return bytes;
    std::string converted;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            converted += static_cast<char>(c);
        } else {
            converted += static_cast<char>(0xC0 | (c >> 6));
            converted += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return converted;
}

} // namespace

const char *const TablePages::FreeRow = "_/0/0/0/";

std::string TablePages::gameField(const std::string &name)
{
    // A slash ends a field and the game reads the text up to its first NUL: neither may reach it
    // inside a name, or one row would shift every row after it.
    std::string shown = name;
    for (char &c : shown)
        if (c == '/' || c == '\0')
            c = '_';
    return shown;
}

std::string TablePages::htmlEscaped(const std::string &name)
{
    std::string escaped;
    for (char c : asUtf8(name)) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                // Control bytes have no place in a page: shown as a replacement character.
                escaped += "\xEF\xBF\xBD";
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string TablePages::jsonEscaped(const std::string &name)
{
    std::string escaped;
    for (char c : asUtf8(name)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            // Escaped also outside the control range, so that the list is safe inside a page too.
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", u);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string TablePages::utcTime(int64_t seconds)
{
    const time_t when = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

std::shared_ptr<const TablePages> TablePages::build(const std::vector<ScoreRow> &rows)
{
    auto pages = std::make_shared<TablePages>();
    int64_t latest = 0;
    for (const ScoreRow &row : rows) {
        pages->text += gameField(row.name) + '/' + std::to_string(row.best) + '/' + std::to_string(row.level) + '/' +
                       std::to_string(row.score) + '/';
        latest = std::max(latest, row.stored);
    }
    // The game offers an online place only below a received row: free places are sent as rows of
    // 0 points, or the first score could never be submitted.
    for (size_t free = rows.size(); free < TableRows; ++free)
        pages->text += FreeRow;

    const std::string updated = latest ? utcTime(latest) : std::string("never");
    std::string &html = pages->html;
    html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Vividura high scores</title>\n<style>\n"
           "body{margin:0;padding:24px 16px;font-family:sans-serif;color:#e8f0f4;"
           "background:linear-gradient(#1b2a4a,#0d3b44);min-height:100vh}\n"
           "h1{margin:0 0 4px;font-weight:600;letter-spacing:1px;color:#9fe3d8}\n"
           "p.updated{margin:0 0 16px;color:#b8c8d0}\n"
           "table{border-collapse:collapse;min-width:60%;background:rgba(0,0,0,.25)}\n"
           "th,td{padding:4px 14px;text-align:right;white-space:pre}\n"
           "th{background:rgba(159,227,216,.18);color:#9fe3d8}\n"
           "td.name,th.name{text-align:left}\n"
           "tr:nth-child(even) td{background:rgba(255,255,255,.05)}\n"
           "</style>\n</head>\n<body>\n<h1>Vividura high scores</h1>\n"
           "<p class=\"updated\">Last update: <time>" +
           updated + "</time></p>\n";
    if (rows.empty()) {
        html += "<p class=\"empty\">No scores yet.</p>\n";
    } else {
        html += "<table>\n<thead><tr><th>Rank</th><th class=\"name\">Name</th><th>Best chain</th><th>Level</th>"
                "<th>Score</th><th>Stored</th></tr></thead>\n<tbody>\n";
        int rank = 1;
        for (const ScoreRow &row : rows) {
            html += "<tr><td>" + std::to_string(rank++) + "</td><td class=\"name\">" + htmlEscaped(row.name) +
                    "</td><td>" + std::to_string(row.best) + "</td><td>" + std::to_string(row.level) + "</td><td>" +
                    std::to_string(row.score) + "</td><td>" + utcTime(row.stored) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</body>\n</html>\n";

    std::string &json = pages->json;
    json = "{\"updated\":" + std::to_string(latest) + ",\"scores\":[";
    int rank = 1;
    for (const ScoreRow &row : rows) {
        if (rank > 1)
            json += ',';
        json += "{\"rank\":" + std::to_string(rank++) + ",\"name\":\"" + jsonEscaped(row.name) +
                "\",\"best\":" + std::to_string(row.best) + ",\"level\":" + std::to_string(row.level) +
                ",\"score\":" + std::to_string(row.score) + ",\"stored\":" + std::to_string(row.stored) + "}";
    }
    json += "]}\n";
    return pages;
}
