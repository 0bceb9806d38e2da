#include "ScriptedRand.h"

#include <cstdlib>
#include <deque>

namespace
{

std::deque<int> script;
unsigned int fallbackState = 12345u;

} // namespace

void scriptRand(std::initializer_list<int> values)
{
    script.insert(script.end(), values.begin(), values.end());
}

void scriptRandRepeat(int value, int count)
{
    script.insert(script.end(), count, value);
}

void clearRandScript()
{
    script.clear();
    fallbackState = 12345u;
}

int randDrawsLeft()
{
    return static_cast<int>(script.size());
}

// Takes the place of the C library's rand() for the whole test program, the game's code included.
extern "C" int rand() noexcept
{
    if (!script.empty()) {
        const int value = script.front();
        script.pop_front();
        return value;
    }
    fallbackState = fallbackState * 1103515245u + 12345u;
    return static_cast<int>((fallbackState >> 16) & 0x7fff);
}
