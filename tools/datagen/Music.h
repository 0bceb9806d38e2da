#pragma once

#include <string>

// Songs composed from the score files in content/music (*.score, format described in
// content/music/README.md), played by General MIDI instruments through FluidSynth with Debian's
// MuseScore General SoundFont, mastered to one loudness so that the end flows into the beginning,
// and encoded with libvorbisenc at 44.1 kHz stereo.
namespace music
{

// The General MIDI SoundFont of Debian's musescore-general-soundfont-small (MIT licence).
const char *const SoundFontPath = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";

struct SongInfo {
    std::string title;
    std::string output; // file name under data/music
    double seconds = 0; // loop length
};

// Renders and encodes one score; returns false (with a message on stderr) on failure.
bool renderScore(const std::string &scorePath, const std::string &musicDir, SongInfo *info = nullptr);

} // namespace music
