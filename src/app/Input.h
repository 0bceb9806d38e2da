#pragma once

// What the player did, read once at the start of every tick. Rules and widgets take the pointer,
// its buttons, the wheel and the keys from here, never from Allegro's globals, so a whole tick sees
// one consistent picture of the mouse and the keyboard.
class Input
{
  public:
    static const int LeftButton = 1;
    static const int RightButton = 2;
    // The characters (the low byte of a readkey() value) that edit rather than type.
    static const int BackspaceChar = 8;
    static const int EnterChar = 13;
    static const int EscapeChar = 27;
    // Allegro's key codes run below this (its KEY_MAX).
    static const int KeyCount = 127;

    // Buttons, wheel, keys and one typed character from Allegro; the pointer is read by the game
    // through the display's mapping.
    void readDevices();
    // One character from the key buffer (through the keyboard hooks when there is no driver).
    void takeTyped();
    // Enter counts as let go until it is pressed again: a key held down must not answer twice.
    void releaseEnter();
    // For the loops that run outside the ticks (the splash): a key held right now, and a wait for
    // its release (not for the Enter keys) that then empties the key buffer. The wait returns
    // whether the key was down; callers repeat it until it returns false.
    static bool keyHeldNow(int code);
    static bool waitKeyRelease(int code);

    // The mouse's movement since the last reading, in screen pixels (Allegro's mickeys), which the
    // game's own pointer follows.
    void readMickeys();

    // Mouse Support: the system's pointer shown over the screen or hidden. The last request is kept,
    // which is what a run without a mouse can see of it.
    enum class PointerRequest { None, Shown, Hidden };
    static void showSystemPointer(bool shown);
    static PointerRequest systemPointerRequest;

    // A key by Allegro's code (KEY_ESC, KEY_SPACE, ...), as it was held when the record was filled.
    bool keyDown(int code) const { return code >= 0 && code < KeyCount && keys[code]; }

    bool leftButton() const { return (buttons & LeftButton) != 0; }
    bool rightButton() const { return (buttons & RightButton) != 0; }

    // The pointer in frame pixels.
    float x = 0.0f;
    float y = 0.0f;
    // Allegro's button bits and wheel position.
    int buttons = 0;
    int wheel = 0;
    bool quitKey = false;  // Q: from play back to the title
    bool enterKey = false; // Enter: the name on the game-over screen is done
    // One character from the key buffer as readkey() gives it (scan code high, ASCII low), 0 if none.
    int typed = 0;
    // Every key, by Allegro's code: the actions bound in Controls read them here.
    bool keys[KeyCount] = {};
    // The mouse's movement at the last reading, in screen pixels.
    int mickeyX = 0;
    int mickeyY = 0;
};
