#include "app/Log.h"

FILE *logFile = nullptr;
int logLevel = 0;

bool logOpen(const char *path)
{
    logFile = std::fopen(path, "w");
    return logFile != nullptr;
}

void logClose()
{
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void logWrite(const char *text, int level)
{
    if (level > logLevel || !logFile)
        return;
    std::fprintf(logFile, "%s", text);
    // The milestones are few; flushing them makes the log show how far a run got, even a crashed one.
    if (level == 0)
        std::fflush(logFile);
}

void logDraw(const char *text)
{
    if (logLevel < 5 || !logFile)
        return;
    std::fprintf(logFile, "%s", text);
}
