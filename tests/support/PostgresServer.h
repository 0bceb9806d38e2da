#pragma once

#include <string>

// A real PostgreSQL server of its own for a test or a benchmark: a fresh cluster made with initdb
// in a temporary directory (as the unprivileged user "nobody" when run as root, since initdb refuses
// root), listening on a free port of 127.0.0.1 and a socket in that directory, stopped (and the
// directory removed) by stop() or at destruction.
class PostgresServer
{
  public:
    ~PostgresServer() { stop(); }

    // False with a reason in error() when the binaries are missing or the server does not start.
    bool start();
    void stop();
    bool running() const { return port > 0; }

    // A new empty database on this server; its libpq connection URI, or empty on failure.
    std::string createDatabase(const std::string &name);
    std::string uri(const std::string &database) const;
    const std::string &error() const { return lastError; }

    // The one server of this process, started on first use and stopped when the process ends.
    static PostgresServer &shared();

    // Where Debian puts the server's programs (PostgreSQL 15 and later).
    static std::string binaryDirectory();

  private:
    bool run(const std::string &command);

    std::string directory;
    int port = 0;
    std::string lastError;
};
