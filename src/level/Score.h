#pragma once

struct BITMAP;

// The player's points, rendered right-aligned into a picture that the HUD's "Score" panel shows.
class Score
{
  public:
    static constexpr int Cap = 9999999;

    Score() = default;
    ~Score();
    Score(const Score &) = delete;
    Score &operator=(const Score &) = delete;

    void init(int width, int height);
    void add(int points);
    void subtract(int points);
    void reset();
    void draw();
    BITMAP *bitmap() const { return picture; }

    int score = 0;
    int width = 0;

  private:
    BITMAP *picture = nullptr;
};
