/*
 * Starts the score service as a child process, learns its port from its first output line, and
 * stops it again. It also holds the HTTP client and the table text that the tests use. start()
 * must succeed before url() is useful; stop() may be called repeatedly.
 */
#include "ServiceProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HeadlessTest.h"

std::string ServiceProcess::executable()
{
    const char *fromEnv = std::getenv("VIVIDURA_SERVER");
    if (fromEnv && *fromEnv)
        return fromEnv;
    return VIVIDURA_SERVER_PATH;
}

bool ServiceProcess::start(const std::vector<std::string> &options)
{
    int output[2];
    if (pipe(output) != 0)
        return false;
    std::vector<std::string> arguments{executable(), "--host", "127.0.0.1", "--port", "0", "--db", "scores.db"};
    // Options follow the defaults, so one such as --db can appear twice on the command line.
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid = fork();
    if (pid == 0) {
        dup2(output[1], 1);
        const int log = open("service.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0)
            dup2(log, 2);
        close(output[0]);
        // execv() wants a null-terminated array of writable pointers; these point into arguments,
        // which must stay unchanged until the call.
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit() skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // With the parent's write end closed, read() reports end of file as soon as the child dies, so
    // a failed start need not use up the deadline.
    close(output[1]);
    if (pid < 0) {
        close(output[0]);
        return false;
    }
    // The service prints "listening on http://127.0.0.1:PORT" once it accepts connections.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char chunk[128];
        const ssize_t got = read(output[0], chunk, sizeof(chunk));
        if (got <= 0)
            break;
        line.append(chunk, got);
    }
    close(output[0]);
    const size_t colon = line.rfind(':');
    if (line.rfind("listening on http://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
        stop();
        return false;
    }
    port = std::atoi(line.c_str() + colon + 1);
    return port > 0;
}

void ServiceProcess::stop()
{
    // This guard matters: kill() with -1 would signal every process the user may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Allows 100 waits of 50 ms, about five seconds, before SIGKILL.
    for (int wait = 0; wait < 100; ++wait) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

namespace
{

size_t collect(char *data, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(data, size * count);
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

} // namespace

std::string tableOf(const std::string &rows, int count)
{
    // count must equal the rows in the text: 3 gives 97 free places.
    std::string text = rows;
    for (int free = count; free < 100; ++free)
        text += "_/0/0/0/";
    return text;
}

HttpAnswer httpGet(const std::string &url)
{
    HttpAnswer answer;
    CURL *curl = curl_easy_init();
    if (!curl)
        return answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // HTTP errors such as 403 still count as CURLE_OK here; status stays 0 only when the transfer
    // itself fails.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}
