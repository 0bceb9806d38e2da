#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The real score service, started on a free port of 127.0.0.1 with its database in the test's
// working directory, and stopped again when the test ends.
class ServiceProcess
{
  public:
    ~ServiceProcess() { stop(); }
    // False when the executable is missing or does not report its port within a few seconds.
    bool start(const std::vector<std::string> &options = {});
    void stop();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    static std::string executable();

    int port = 0;
    pid_t pid = -1;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// The service's table text: the given rows, then free places up to 100 rows.
std::string tableOf(const std::string &rows, int count);

// A plain GET with libcurl, bounded to a few seconds.
HttpAnswer httpGet(const std::string &url);
