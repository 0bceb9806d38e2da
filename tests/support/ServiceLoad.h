#pragma once

#include <map>
#include <string>
#include <vector>

// The load loop shared by the service's load test and its benchmark: many clients at once on
// loopback, each on one kept-alive connection, sending table reads and submissions.
struct ServiceLoadPlan {
    enum class Mix {
        // Three submissions in four requests, a third of them forged, and one table read.
        Mixed,
        ReadsOnly,
        SubmissionsOnly,
    };
    int port = 0;
    int clients = 50;
    int requestsPerClient = 200;
    Mix mix = Mix::Mixed;
    std::string key;
    // Makes the names of this run differ from those of earlier runs on the same table.
    std::string tag;
};

struct ServiceLoadResult {
    // Seconds of each request, by kind.
    std::vector<double> readSeconds;
    std::vector<double> submitSeconds;
    // The valid submissions that were answered 200: name to score.
    std::map<std::string, int> stored;
    // Anything unexpected (at most a few, for a readable report).
    std::vector<std::string> problems;
    int refusedByRateLimit = 0;
    int refusedOtherwise = 0;
    int transportFailures = 0;
    double wallSeconds = 0.0;

    static double percentile(std::vector<double> seconds, double fraction);
};

ServiceLoadResult runServiceLoad(const ServiceLoadPlan &plan);

// A table answer of the game's form: 100 rows of four fields, each ended by a slash, no NUL.
bool wellFormedTable(const std::string &body);
