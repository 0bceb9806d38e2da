/*
 * Feeds scripted characters to Allegro's key buffer functions from one queue shared by the whole
 * process. Characters left over from one test would reach the next unless cleared.
 */
#include "InputScript.h"

#include <allegro.h>
#include <deque>

#include "app/Game.h"

namespace
{

std::deque<int> queued;

int keyWaiting()
{
    return queued.empty() ? 0 : 1;
}

int nextKey()
{
    if (queued.empty())
        return 0;
    const int code = queued.front();
    queued.pop_front();
    return code;
}

} // namespace

namespace inputScript
{

void hookKeyQueue()
{
    install_keyboard_hooks(keyWaiting, nextKey);
}

void unhookKeyQueue()
{
    install_keyboard_hooks(nullptr, nullptr);
}

void queueKeys(const std::string &text)
{
    for (char c : text)
        queued.push_back(static_cast<unsigned char>(c));
}

void queueKey(int code)
{
    queued.push_back(code);
}

void clearKeyQueue()
{
    queued.clear();
}

bool keysQueued()
{
    return !queued.empty();
}

void releaseAll()
{
    const float x = game.input.x;
    const float y = game.input.y;
    game.input = Input();
    game.input.x = x;
    game.input.y = y;
    clear_keybuf();
}

void beginTick()
{
    game.input.takeTyped();
}

} // namespace inputScript
