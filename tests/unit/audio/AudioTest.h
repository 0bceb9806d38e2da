#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HeadlessTest.h"

struct OggStream;

// The audio tests need Allegro's timer and its ALSA sound driver, which only the X11 system driver
// brings up (under SYSTEM_NONE install_timer dereferences a missing mutex routine, and the ALSA
// driver is a module the X11 and console drivers load). So the process runs its own Xvfb and
// ALSA's null device (an asound.conf named by ALSA_CONFIG_PATH) for the whole run; each test still
// gets the fresh working directory of HeadlessTest.
class AudioTest : public HeadlessTest
{
  protected:
    void SetUp() override;

    using Bytes = std::vector<unsigned char>;

    struct OggPage {
        size_t offset;
        size_t length;
        int64_t granule;
    };

    static Bytes readBytes(const std::string &path);
    static void writeBytes(const std::string &path, const Bytes &bytes);
    static std::vector<OggPage> oggPages(const Bytes &bytes);
    // The whole pages of a song up to about the given length of sound: a valid, shorter song.
    static Bytes songCut(const Bytes &song, double seconds);
    // Everything the decoder gives for the song, as the stream receives it (16-bit unsigned words).
    static std::vector<uint16_t> decodeAll(const Bytes &song);
    // A generated song of the game, read from the linked data directory.
    static Bytes generatedSong(const char *name);

    // Waits until the stream has a free buffer, then polls once, so that the poll refills for sure.
    // The words written are copied into `written` when it is given. Returns the poll's result.
    static int pollRefill(OggStream *song, std::vector<uint16_t> *written = nullptr);
};

// Sample rate of the songs the tests cut; the generator encodes at 44.1 kHz.
const int SongRate = 44100;
