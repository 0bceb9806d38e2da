#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "audio/OggStream.h"

namespace
{

// The work of one refill of the music stream without the sound device: silence the 65536-byte
// buffer the game uses and decode the song into it from memory, going round at its end.
void BM_SongRefillDecode(benchmark::State &state)
{
    benchHeadlessSetup();
    std::vector<unsigned char> song;
    if (FILE *file = std::fopen("./data/music/FlonketMe.ogg", "rb")) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            song.insert(song.end(), chunk, chunk + got);
        std::fclose(file);
    }
    std::unique_ptr<OggStream> stream = OggStream::open(song.data(), static_cast<int>(song.size()));
    if (!stream) {
        state.SkipWithError("no generated song");
        return;
    }
    std::vector<unsigned short> buffer(65536 / 2);
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0x8000);
        char *out = reinterpret_cast<char *>(buffer.data());
        int remaining = 65536;
        while (remaining > 0) {
            long rc = ov_read(&stream->decoder, out, remaining, 0, 2, 0, &stream->section);
            if (rc == 0) {
                ov_raw_seek(&stream->decoder, 0);
                continue;
            }
            if (rc == OV_HOLE)
                continue;
            if (rc < 0)
                break;
            out += rc;
            remaining -= static_cast<int>(rc);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    reportUnits(state);
}
BENCHMARK(BM_SongRefillDecode);

} // namespace
