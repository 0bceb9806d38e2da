/*
 * Each call opens and closes the log itself, sharing no handle.
 */
#include "highscores/ErrorLog.h"

#include <cstdio>

void errorLog(const char *message)
{
    FILE *file = std::fopen("errlog", "a");
    if (!file)
        return;
    std::fprintf(file, "ERROR:  %s\n", message);
    std::fclose(file);
}
