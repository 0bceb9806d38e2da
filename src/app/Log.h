#pragma once

#include <cstdio>

// The leveled text log "log". A message is written only when its level is at most the setting
// debug_level; the test comes before any formatting, so a disabled call costs one comparison.
extern FILE *logFile;
extern int logLevel;

bool logOpen(const char *path);
void logClose();
void logWrite(const char *text, int level);
void logDraw(const char *text);
