// A song file may be damaged: opening any bytes either fails or gives a stream that decodes,
// rewinds and decodes again with the calls the player makes, within bounded work.
#include <cstdlib>
#include <vector>

#include "audio/OggStream.h"

namespace
{

// One refill of a looping song, decoded as the player's poll does it: holes are skipped, the end
// rewinds to the start, and an end met twice without a sample in between gives up. Returns false
// when the song stopped.
bool refill(OggStream *song, std::vector<char> &buffer)
{
    int remaining = static_cast<int>(buffer.size());
    char *at = buffer.data();
    bool rewoundWithoutData = false;
    while (remaining > 0) {
        const long got = ov_read(&song->decoder, at, remaining, 0, 2, 0, &song->section);
        if (got == OV_HOLE)
            continue;
        if (got < 0 || (got == 0 && rewoundWithoutData)) {
            ov_raw_seek(&song->decoder, 0);
            return false;
        }
        if (got == 0) {
            ov_raw_seek(&song->decoder, 0);
            rewoundWithoutData = true;
            continue;
        }
        if (got > remaining)
            std::abort();
        rewoundWithoutData = false;
        at += got;
        remaining -= static_cast<int>(got);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OggStream *song = OggStream::open(data, static_cast<int>(size));
    if (!song)
        return 0;
    if (song->rate <= 0)
        std::abort();
    std::vector<char> buffer(8192);
    // Enough refills to go round a short song more than once.
    for (int refills = 0; refills < 64 && refill(song, buffer); ++refills) {
    }
    if (OggStream::poll(song) != -1 || OggStream::isPlaying(song))
        std::abort();
    OggStream::close(song);
    return 0;
}
