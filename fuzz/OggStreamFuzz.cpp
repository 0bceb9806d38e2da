// A song file may be damaged: opening any bytes either fails or gives a stream that decodes,
// rewinds and decodes again through the player's own refill decoding, within bounded work.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/OggStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<OggStream> opened = OggStream::open(data, static_cast<int>(size));
    OggStream *song = opened.get();
    if (!song)
        return 0;
    if (song->rate <= 0)
        std::abort();
    song->loop = true;
    // A guard word after the buffer: the decoding must never write past what it was given.
    std::vector<char> buffer(8192 + 2);
    buffer[8192] = 0x5a;
    buffer[8193] = static_cast<char>(0xa5);
    // Enough refills to go round a short song more than once; a looping song only ends on an error.
    for (int refills = 0; refills < 64; ++refills) {
        const int result = OggStream::decode(song, buffer.data(), 8192);
        if (buffer[8192] != 0x5a || buffer[8193] != static_cast<char>(0xa5))
            std::abort();
        if (result == -2)
            break;
        if (result != 0)
            std::abort();
    }
    if (OggStream::poll(song) != -1 || OggStream::isPlaying(song))
        std::abort();
    return 0;
}
