/*
 * Runs a private PostgreSQL server for tests, with its data, logs and socket in one temporary
 * directory. start() creates the cluster and finds a port, createDatabase() adds a database and
 * returns its URI, and stop() shuts down and deletes everything. A non-empty directory means there
 * is something to clean up, and port is set only once the server is up. Failures leave their
 * reason in lastError.
 */
#include "PostgresServer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// probe is closed so that the server can bind the port; 0 means failure.
int freePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

} // namespace

std::string PostgresServer::binaryDirectory()
{
    const char *fromEnv = std::getenv("VIVIDURA_PG_BIN");
    if (fromEnv && *fromEnv)
        return fromEnv;
    std::string found;
    int newest = 0;
    if (DIR *versions = opendir("/usr/lib/postgresql")) {
        while (dirent *entry = readdir(versions)) {
            const int version = std::atoi(entry->d_name);
            const std::string bin = std::string("/usr/lib/postgresql/") + entry->d_name + "/bin";
            // Versions compare as numbers, so 15 beats 9. Names that don't start with a digit give
            // 0 and are passed over.
            if (version > newest && access((bin + "/initdb").c_str(), X_OK) == 0) {
                newest = version;
                found = bin;
            }
        }
        closedir(versions);
    }
    return found;
}

// The command is a shell line, so callers quote their paths. The directory must exist first
// because the log is opened in it.
bool PostgresServer::run(const std::string &command)
{
    // As root the programs run as "nobody"; their output goes to a log in the directory.
    const std::string wrapped =
        (getuid() == 0 ? "runuser -u nobody -- " : "") + command + " >>'" + directory + "/server.log' 2>&1 </dev/null";
    return std::system(wrapped.c_str()) == 0;
}

bool PostgresServer::start()
{
    const std::string bin = binaryDirectory();
    if (bin.empty()) {
        lastError = "no PostgreSQL server programs (Debian package postgresql) under /usr/lib/postgresql";
        return false;
    }
    char pattern[] = "/tmp/vividura-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        lastError = "no temporary directory";
        return false;
    }
    directory = pattern;
    // PostgreSQL refuses to run as root, so the unprivileged user must own the directory it writes
    // to.
    if (getuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || chown(directory.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            lastError = "cannot hand " + directory + " to the user nobody";
            return false;
        }
    }
    chmod(directory.c_str(), 0755);
    // Trust authentication lets the URIs from uri() work without a password.
    if (!run(bin + "/initdb -D '" + directory + "/data' -U vividura --auth=trust -E UTF8 --no-sync")) {
        lastError = "initdb failed; see " + directory + "/server.log";
        return false;
    }
    // A port found free may be taken a moment later by someone else: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int candidate = freePort();
        // With -w, pg_ctl returns once the server is ready or 60 seconds have passed, so success
        // means that clients can connect. The -k option keeps the socket inside the temporary
        // directory.
        if (candidate > 0 &&
            run(bin + "/pg_ctl -D '" + directory + "/data' -w -t 60 -l '" + directory + "/postgres.log' -o \"-p " +
                std::to_string(candidate) + " -k '" + directory + "' -h 127.0.0.1 -c max_connections=200\" start")) {
            port = candidate;
            return true;
        }
    }
    lastError = "pg_ctl start failed; see " + directory + "/postgres.log";
    return false;
}

void PostgresServer::stop()
{
    if (directory.empty())
        return;
    // The server has to stop before its data directory is deleted.
    if (port > 0)
        run(binaryDirectory() + "/pg_ctl -D '" + directory + "/data' -w -t 30 -m fast stop");
    port = 0;
    const std::string remove = "rm -rf '" + directory + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "cannot remove %s\n", directory.c_str());
    directory.clear();
}

std::string PostgresServer::uri(const std::string &database) const
{
    return "postgresql://vividura@127.0.0.1:" + std::to_string(port) + "/" + database;
}

std::string PostgresServer::createDatabase(const std::string &name)
{
    // A new database is created over a connection to an existing one, and initdb always provides
    // postgres.
    PGconn *admin = PQconnectdb(uri("postgres").c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection needs PQfinish too.
        lastError = PQerrorMessage(admin);
        PQfinish(admin);
        return std::string();
    }
    PGresult *result = PQexec(admin, ("CREATE DATABASE \"" + name + "\"").c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        lastError = PQerrorMessage(admin);
    PQclear(result);
    PQfinish(admin);
    return ok ? uri(name) : std::string();
}

PostgresServer &PostgresServer::shared()
{
    static PostgresServer server;
    // A start that failed after making its directory is not tried again; later callers get the
    // same stopped server and its lastError.
    if (!server.running() && server.directory.empty())
        server.start();
    return server;
}
