#pragma once

#include <string>

#include "highscores/HighScoreEntry.h"

// The local table of 20 rows and its file "./data/hsc": 32-byte records, no header, in any order.
// A save merges the new score with the file as it is on disk at that moment, so two games running in
// one directory keep each other's rows.
class ScoreTable
{
  public:
    static constexpr int Rows = 20;
    static constexpr int RecordSize = 32;
    static const char *const ScoreFile;
    // Rows this program adds carry this version tag.
    static constexpr float AddedRowVersion = 1.9f;

    ScoreTable();

    void clear();
    // Keeps the best 20 records of the file, whatever their order; the file's order breaks ties.
    void load();
    // The row a score takes when saved, or -1: only a score above some row's score earns a place,
    // so an offer is made exactly when the save keeps it (and 0 points is never a high score).
    int rankOf(int score) const;

    // Merges one new row with the file on disk and writes the result atomically. Returns true when
    // the row was written; on failure error() tells why and the file on disk is unchanged. The
    // table in memory then holds what the file holds.
    bool save(const char *name, int score, int level);
    const std::string &error() const { return lastError; }

    HighScoreEntry &row(int i) { return rows[i]; }
    const HighScoreEntry &row(int i) const { return rows[i]; }
    bool isEmpty() const;

  private:
    bool readFile();
    bool writeFile(const HighScoreEntry &added);

    HighScoreEntry rows[Rows];
    std::string lastError;
};
