// The game-side tests against the service share the high-score tests' fixture.
#include "../highscores/HighScoresFixture.cpp"
