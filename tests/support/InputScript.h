#pragma once

#include <string>

// The player's side of a headless game: tests build the game's input record (game.input) and queue
// typed characters here, and the game takes one character a tick as it would from the keyboard.
namespace inputScript
{

// Serves the queue through Allegro's keyboard hooks (there is no keyboard driver headless), so
// the game's clear_keybuf() empties it as it would empty the real buffer.
void hookKeyQueue();
// Gives the key buffer back to Allegro.
void unhookKeyQueue();
void queueKeys(const std::string &text);
// A readkey() value as it is: a character, or a scan code in the high byte.
void queueKey(int code);
void clearKeyQueue();
bool keysQueued();

// Buttons, wheel and keys up, no character waiting; the pointer stays where it is.
void releaseAll();
// The record for the next tick: the pointer and buttons as the test set them, one queued character.
void beginTick();

} // namespace inputScript
