#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A misbehaving service on 127.0.0.1: it accepts connections and then fails in one chosen way.
class LoopbackSocketServer
{
  public:
    enum Behaviour {
        NeverAnswer, // reads the request and keeps the connection open without a word
        HangUp,      // reads the request and hangs up without an answer
        CutBody,     // promises a longer body than it sends, then hangs up
        HttpError,   // answers 500 with a body that looks like a table
        Flood,       // starts a table and then sends a megabyte more
        Redirect,    // answers 301 with a body that looks like a table
        SlowVersion, // answers the version after SlowAnswerMs, a table at once
    };
    static constexpr int SlowAnswerMs = 1500;

    explicit LoopbackSocketServer(Behaviour behaviour);
    ~LoopbackSocketServer();
    LoopbackSocketServer(const LoopbackSocketServer &) = delete;
    LoopbackSocketServer &operator=(const LoopbackSocketServer &) = delete;

    bool listening() const { return port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    int connections() const { return accepted.load(); }
    // Closes every connection it holds and stops accepting.
    void stop();

    // A port on 127.0.0.1 that nothing listens on.
    static int closedPort();

    int port = 0;

  private:
    void serve();
    void answer(int connection);

    Behaviour behaviour;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::vector<int> held;
    std::thread worker;
};
