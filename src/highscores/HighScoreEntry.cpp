/*
 * Resets score rows and fills their fixed-size text fields.
 */
#include "highscores/HighScoreEntry.h"

#include <cstring>

void HighScoreEntry::clearLocal()
{
    level = 0;
    score = 0;
    version = 0.0f;
    std::memset(info, 0, sizeof(info));
    std::memset(name, 0, sizeof(name));
}

void HighScoreEntry::clearOnline()
{
    clearLocal();
    score = UnreachableScore;
}

void HighScoreEntry::copyText(char *field, int size, const char *text, int length)
{
    int kept = 0;
    while (kept < length && kept < size - 1 && text[kept] != '\0')
        ++kept;
    // Zeroing comes before copying, so text must not overlap field; size must be at least 1.
    std::memset(field, 0, size);
    std::memcpy(field, text, kept);
}
