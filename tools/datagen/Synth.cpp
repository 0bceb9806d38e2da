/*
 * Finishes mono sample buffers, stores them as 16-bit PCM WAV files, and adds reverberation to
 * stereo sample pairs. The buffer helpers work in place and keep nothing between calls, so their
 * order is up to the caller, but levels must be settled before writing because samples beyond ±1
 * are clipped there. A Reverb object does keep its delay lines from call to call, so it serves one
 * continuous stream, one sample pair at a time.
 */
#include "Synth.h"

#include <algorithm>
#include <cstdio>

namespace synth
{

void normalise(Buffer &b, double peak)
{
    double m = 0;
    for (double v : b)
        m = std::max(m, std::fabs(v));
    // A silent or empty buffer has no peak, and scaling it would divide by zero.
    if (m <= 0)
        return;
    for (double &v : b)
        v *= peak / m;
}

void fadeEdges(Buffer &b, double inSeconds, double outSeconds)
{
    size_t in = size_t(inSeconds * Rate), out = size_t(outSeconds * Rate);
    for (size_t i = 0; i < in && i < b.size(); ++i)
        b[i] *= double(i) / in;
    // Mirrors the fade-in from the end, so the last sample becomes exactly 0. In a buffer shorter
    // than both fades together the ramps overlap and multiply.
    for (size_t i = 0; i < out && i < b.size(); ++i)
        b[b.size() - 1 - i] *= double(i) / out;
}

void removeDc(Buffer &b)
{
    // A gentle high-pass at 25 Hz run forwards, then the mean removed.
    OnePole hp;
    for (double &v : b)
        v = hp.highpass(v, 25);
    double mean = 0;
    for (double v : b)
        mean += v;
    mean /= b.empty() ? 1 : double(b.size());
    for (double &v : b)
        v -= mean;
}

static void put16(FILE *f, int v)
{
    // WAV is little-endian, so the low byte goes first whatever the host's order; -2 is written as
    // FE FF.
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
}
static void put32(FILE *f, uint32_t v)
{
    put16(f, int(v & 0xFFFF));
    put16(f, int(v >> 16));
}

bool writeWav(const std::string &path, const Buffer &b, int rate)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint32_t bytes = uint32_t(b.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // This size counts what follows it: 36 header bytes plus the samples. 100 samples give 200
    // data bytes and 236 here.
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, uint32_t(rate));
    put32(f, uint32_t(rate * 2));
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (double v : b) {
        // Clamping comes first because put16 keeps only the low 16 bits, and an overshoot would
        // wrap to the opposite sign.
        long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(f, int(s));
    }
    return std::fclose(f) == 0;
}

Reverb::Reverb(double roomSize, double damping) : feedback(roomSize), damp(damping)
{
    // Unequal lengths keep the echoes from coinciding, and the right side's 23 extra samples make
    // even a mono input differ between the channels.
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int aps[] = {556, 441, 341, 225};
    const int spread = 23;
    for (int c : combs) {
        combL.push_back(Comb{std::vector<double>(size_t(c), 0.0)});
        combR.push_back(Comb{std::vector<double>(size_t(c + spread), 0.0)});
    }
    for (int a : aps) {
        apL.push_back(Allpass{std::vector<double>(size_t(a), 0.0)});
        apR.push_back(Allpass{std::vector<double>(size_t(a + spread), 0.0)});
    }
}

void Reverb::process(double inL, double inR, double &outL, double &outR)
{
    double input = (inL + inR) * 0.015;
    auto runCombs = [&](std::vector<Comb> &cs) {
        double sum = 0;
        for (Comb &c : cs) {
            double y = c.buf[c.pos];
            // Low-pass inside the feedback loop: with damp 0.25, store is 0.75 of the delayed
            // sample plus 0.25 of its old value, so high frequencies die away sooner.
            c.store = y * (1 - damp) + c.store * damp;
            c.buf[c.pos] = input + c.store * feedback;
            if (++c.pos >= c.buf.size())
                c.pos = 0;
            sum += y;
        }
        return sum;
    };
    auto runAps = [&](std::vector<Allpass> &as, double x) {
        for (Allpass &a : as) {
            double b = a.buf[a.pos];
            double y = -x + b;
            a.buf[a.pos] = x + b * 0.5;
            if (++a.pos >= a.buf.size())
                a.pos = 0;
            x = y;
        }
        return x;
    };
    outL = runAps(apL, runCombs(combL));
    outR = runAps(apR, runCombs(combR));
}

} // namespace synth
