#pragma once

#include <initializer_list>

// The board's rules are written in terms of what rand() returns. This test program defines rand()
// itself, so a test can say what the next draws are; once the script runs out, draws come from a
// fixed generator, so every run is the same.
void scriptRand(std::initializer_list<int> values);
void scriptRandRepeat(int value, int count);
void clearRandScript();
int randDrawsLeft();
