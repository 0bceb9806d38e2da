#pragma once

// The DJ's effect slots by what they sound for; slots 0, 8 and 16..19 are never bound.
enum class SoundSlot : int {
    PickUp = 1,       // a clock or percent item is picked up
    LevelWon = 2,     // the board cleared, or time up with the goal reached
    Goal = 3,         // the goal share reached; also a card taken, at 1500
    TimePulse = 4,    // the time bar's pulse peaks
    Bolt = 5,         // a bolt item used
    GameOver = 6,     // time up without the goal
    Touch = 7,        // a piece touched
    Ultima = 9,       // an ultima item used
    Bang = 10,        // a bomb item used; a rocket bursts
    Combo = 11,       // a combo word shown, higher with each word
    Refused = 12,     // a click the chooser refuses
    Hover = 13,       // the chooser's hover starts; a character typed or erased in name entry
    WidgetHover = 14, // the pointer enters an option widget
    Chime = 15,       // a piece already going under touched again, at its chime
};

// The songs of the playlist, in the order the game adds them.
enum class SongIndex : int {
    Play = 0, // dataFiles::PlaySong, in play
    Menu = 1, // dataFiles::MenuSong, on the title and the paused menu
};
