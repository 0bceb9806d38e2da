#include "highscores/OnlineRequest.h"

#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "app/Settings.h"
#include "highscores/ErrorLog.h"

std::atomic<bool> OnlineRequest::busy{false};

// What the worker owns while it runs. The requester and the worker share it, so a worker that is
// left running at shutdown still has its URL and body.
struct OnlineRequest::Transfer {
    std::string url;
    bool keepBody = false;
    long timeoutSeconds = 30;
    std::string body; // worker only, until published
    // Written once by the worker after the last byte; taken by the main thread.
    std::atomic<std::string *> published{nullptr};
    // Set by the worker as its last step, after any body is published.
    std::atomic<bool> done{false};

    ~Transfer() { delete published.load(); }
};

namespace
{

size_t receiveBody(char *data, size_t size, size_t count, void *userData)
{
    std::string &body = *static_cast<std::string *>(userData);
    const size_t length = size * count;
    const size_t room = OnlineRequest::MaxResponseBytes - body.size();
    if (length > room) {
        // Keep what fits; taking less than offered makes libcurl end the transfer.
        body.append(data, room);
        return room;
    }
    body.append(data, length);
    return length;
}

size_t dropBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

OnlineRequest::OnlineRequest()
{
    // libcurl's global set-up is not thread-safe: do it once, on the main thread, before any worker.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

OnlineRequest::~OnlineRequest()
{
    for (int wait = 0; wait < 100 && busy.load(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (thread.joinable()) {
        if (busy.load())
            thread.detach();
        else
            thread.join();
    }
}

bool OnlineRequest::get(const char *url)
{
    return start(url, true);
}

bool OnlineRequest::send(const char *url)
{
    return start(url, false);
}

bool OnlineRequest::start(const char *url, bool keepBody)
{
    if (!settings || settings->allow_online == 0)
        return false;
    if (busy.load())
        return true;
    // The previous worker has finished (busy is clear): close it before starting the next.
    if (thread.joinable())
        thread.join();
    transfer = std::make_shared<Transfer>();
    transfer->url = url;
    transfer->keepBody = keepBody;
    transfer->timeoutSeconds = timeoutSeconds;
    busy.store(true);
    try {
        thread = std::thread(work, transfer);
    } catch (const std::system_error &) {
        busy.store(false);
        errorLog("Could not create thread!");
        _exit(0);
    }
    return true;
}

void OnlineRequest::work(std::shared_ptr<Transfer> transfer)
{
    CURL *curl = curl_easy_init();
    if (!curl) {
        transfer->done.store(true);
        busy.store(false);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, transfer->url.c_str());
    // Signals cannot reach a worker thread safely; time-outs then rely on libcurl's own clock.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The address comes from config.ini: only ever speak HTTP, never file:// or the like.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An error page is no table and a refused score no success: both count as failed transfers.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (transfer->keepBody) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer->body);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, dropBody);
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, transfer->timeoutSeconds);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        char line[64];
        std::snprintf(line, sizeof(line), "curl_easy_perform failed.  errcode = %d", static_cast<int>(result));
        errorLog(line);
    }
    // Whatever arrived with a 200 is handed over, also after an error; a redirect's or any other
    // status's body is no table and no version. The main thread never sees a body half-written.
    if (transfer->keepBody && status == 200 && !transfer->body.empty())
        transfer->published.store(new std::string(std::move(transfer->body)));
    transfer->done.store(true);
    busy.store(false);
}

bool OnlineRequest::finished() const
{
    return transfer && transfer->done.load();
}

bool OnlineRequest::hasResponse() const
{
    return transfer && transfer->published.load() != nullptr;
}

const char *OnlineRequest::response() const
{
    std::string *body = transfer ? transfer->published.load() : nullptr;
    return body ? body->c_str() : nullptr;
}

void OnlineRequest::release()
{
    // Called once the body is published; the worker is at most clearing busy, so this is short.
    if (thread.joinable())
        thread.join();
    transfer.reset();
}
