#pragma once

class Input;

// Numbered actions bound to a key or a joystick input. One repeat-delay clock is shared by all
// actions: an action tested with a delay is refused for that many ticks after any accepted action.
// The keys come from the tick's input record, never from the keyboard itself.
enum Action {
    ActionPrimary = 0,
    ActionSecondary = 1,
    ActionQuit = 3,
    ActionLeft = 4,
    ActionRight = 5,
    ActionUp = 6,
    ActionDown = 7,
};

enum JoyInputKind {
    JoyNone = 0,
    JoyButton = 1,
    JoyStickLeft = 2,
    JoyStickRight = 3,
    JoyStickUp = 4,
    JoyStickDown = 5,
};

class Controls
{
  public:
    static const int ActionCount = 50;

    Controls();

    void bind(int action, bool useJoystick, int code, int kind);
    bool isActive(const Input &input, int joystick, int action, int delay);
    bool pressed(const Input &input, int action) { return isActive(input, 0, action, 0); }
    bool pressed(const Input &input, int action, int delay) { return isActive(input, 0, action, delay); }

    int lastActionTick = 0;

  private:
    bool joystickDown(int joystick, int action) const;

    int keys[ActionCount];
    int joyKinds[ActionCount];
    int joyCodes[ActionCount];
};

extern Controls controls;
