#pragma once

// One row of the local or the online table.
class HighScoreEntry
{
  public:
    static constexpr int NameSize = 20;
    static constexpr int InfoSize = 10;
    // No game can beat an online row that was never received.
    static constexpr int UnreachableScore = 2147483647;

    void clearLocal();
    void clearOnline();
    // Copies at most size - 1 characters of text and ends them with a NUL; the rest is zeroed.
    static void copyText(char *field, int size, const char *text, int length);

    int level = 0;
    int score = 0;
    float version = 0.0f;
    char info[InfoSize] = {};
    char name[NameSize] = {};
};
