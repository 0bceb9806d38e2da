#pragma once

#include <cstdint>
#include <string>

// A submission as checked by the service, and a stored row as listed.
struct ScoreSubmission {
    std::string name;
    int score = 0;
    int level = 0;
    int best = 0;
    std::string version;
};

struct ScoreRow {
    std::string name;
    int score = 0;
    int level = 0;
    int best = 0;
    // Seconds since 1970 (UTC) when the row was stored.
    int64_t stored = 0;
};
