/*
 * Answers whether a numbered action is held now, by its key or else by its joystick input, and
 * holds back repeats. bind fills the tables indexed by action; isActive reads them and asks
 * joystickDown only when the key is up.
 */
#include "app/Controls.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Input.h"

Controls controls;

Controls::Controls()
{
    for (int i = 0; i < ActionCount; ++i) {
        keys[i] = -1;
        joyKinds[i] = JoyNone;
        joyCodes[i] = 0;
    }
}

void Controls::bind(int action, bool useJoystick, int code, int kind)
{
    if (action < 0 || action >= ActionCount)
        return;
    if (useJoystick) {
        joyKinds[action] = kind;
        joyCodes[action] = code;
    } else {
        keys[action] = code;
    }
}

bool Controls::joystickDown(int joystick, int action) const
{
    if (joystick < 0 || joystick >= num_joysticks)
        return false;
    const JOYSTICK_INFO &stickInfo = joy[joystick];
    // A binding can name a button or stick this joystick lacks, so the code is checked against its
    // counts before the arrays are read.
    int code = joyCodes[action];
    switch (joyKinds[action]) {
    case JoyButton:
        return code >= 0 && code < stickInfo.num_buttons && stickInfo.button[code].b;
    case JoyStickLeft:
        return code >= 0 && code < stickInfo.num_sticks && stickInfo.stick[code].axis[0].d1;
    case JoyStickRight:
        return code >= 0 && code < stickInfo.num_sticks && stickInfo.stick[code].axis[0].d2;
    case JoyStickUp:
        return code >= 0 && code < stickInfo.num_sticks && stickInfo.stick[code].axis[1].d1;
    case JoyStickDown:
        return code >= 0 && code < stickInfo.num_sticks && stickInfo.stick[code].axis[1].d2;
    default:
        return false;
    }
}

bool Controls::isActive(const Input &input, int joystick, int action, int delay)
{
    bool down = false;
    if (action >= 0 && action < ActionCount) {
        if (input.keyDown(keys[action]))
            down = true;
        else
            down = joystickDown(joystick, action);
    }
    if (!down)
        return false;
    // With a delay of 10 and an action accepted at tick 100, tick 109 is refused and 110 passes; a
    // delay of 0 refuses nothing.
    if (std::abs(tickCount - lastActionTick) < delay)
        return false;
    lastActionTick = tickCount;
    return true;
}
