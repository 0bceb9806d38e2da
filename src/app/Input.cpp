/*
 * Copies Allegro's live mouse and key state into the record. The static key helpers read the live
 * table instead, since they serve loops in which no record is refilled.
 */
#include "app/Input.h"

#include <allegro.h>

static_assert(Input::KeyCount == KEY_MAX, "the record holds every key Allegro knows");

Input::PointerRequest Input::systemPointerRequest = Input::PointerRequest::None;

void Input::readDevices()
{
    buttons = mouse_b;
    wheel = mouse_z;
    for (int code = 0; code < KeyCount; ++code)
        keys[code] = key[code] != 0;
    quitKey = key[KEY_Q] != 0;
    enterKey = key[KEY_ENTER] != 0;
    takeTyped();
}

void Input::takeTyped()
{
    // readkey() blocks on an empty buffer, so keypressed() is asked first; further characters wait
    // for later calls.
    typed = keypressed() ? readkey() : 0;
}

void Input::releaseEnter()
{
    enterKey = false;
    keys[KEY_ENTER] = false;
    // Without this, the next readDevices() would copy the old press straight back.
    key[KEY_ENTER] = 0;
}

bool Input::keyHeldNow(int code)
{
    return code >= 0 && code < KeyCount && key[code] != 0;
}

bool Input::waitKeyRelease(int code)
{
    const bool wasDown = keyHeldNow(code);
    if (wasDown && code != KEY_ENTER && code != KEY_ENTER_PAD) {
        while (keyHeldNow(code))
            rest(1);
    }
    clear_keybuf();
    return wasDown;
}

void Input::readMickeys()
{
    get_mouse_mickeys(&mickeyX, &mickeyY);
}

void Input::showSystemPointer(bool shown)
{
    systemPointerRequest = shown ? PointerRequest::Shown : PointerRequest::Hidden;
    show_mouse(shown ? screen : nullptr);
}
