#pragma once

#include <string>

// Songs composed from the score files in content/music (*.score, format described in
// content/music/README.md): chords, bass, arpeggios, pads, melody and drums, rendered at
// 44.1 kHz stereo so that the end flows into the beginning, and encoded with libvorbisenc.
namespace music
{

struct SongInfo {
    std::string title;
    std::string output; // file name under data/music
    double seconds = 0; // loop length
};

// Renders and encodes one score; returns false (with a message on stderr) on failure.
bool renderScore(const std::string &scorePath, const std::string &musicDir, SongInfo *info = nullptr);

} // namespace music
