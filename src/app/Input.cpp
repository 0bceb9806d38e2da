#include "app/Input.h"

#include <allegro.h>

void Input::readDevices()
{
    buttons = mouse_b;
    wheel = mouse_z;
    quitKey = key[KEY_Q] != 0;
    enterKey = key[KEY_ENTER] != 0;
    takeTyped();
}

void Input::takeTyped()
{
    typed = keypressed() ? readkey() : 0;
}

void Input::releaseEnter()
{
    enterKey = false;
    key[KEY_ENTER] = 0;
}
