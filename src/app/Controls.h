#pragma once

// Numbered actions bound to a key or a joystick input. One repeat-delay clock is shared by all
// actions: an action tested with a delay is refused for that many ticks after any accepted action.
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
    ~Controls();
    Controls(const Controls &) = delete;
    Controls &operator=(const Controls &) = delete;

    void bind(int action, bool useJoystick, int code, int kind);
    bool isActive(int joystick, int action, int delay);
    bool pressed(int action) { return isActive(0, action, 0); }
    bool pressed(int action, int delay) { return isActive(0, action, delay); }

    int lastActionTick = 0;

  private:
    bool joystickDown(int joystick, int action) const;

    int *keys;
    int *joyKinds;
    int *joyCodes;
};

extern Controls controls;

// True while key was down on entry; waits for its release (except for the Enter keys) and empties
// the key buffer. Callers repeat it until it returns false.
bool waitKeyRelease(int key);
