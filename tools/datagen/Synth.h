#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Rng.h"

// Small synthesis toolkit shared by the sound effects and the songs.
namespace synth
{

const double Pi = 3.14159265358979323846;
const int Rate = 44100;

inline double noteFrequency(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// One-pole low-pass and high-pass filters.
struct OnePole {
    double z = 0;
    double lowpass(double x, double cutoff)
    {
        double a = 1 - std::exp(-2 * Pi * cutoff / Rate);
        z += a * (x - z);
        return z;
    }
    double highpass(double x, double cutoff) { return x - lowpass(x, cutoff); }
};

// State-variable filter (Chamberlin), stable for cutoffs well below a quarter of the rate.
struct Svf {
    double low = 0, band = 0;
    // Returns low-pass; band() and high are kept in the members.
    double high = 0;
    double run(double x, double cutoff, double q)
    {
        double f = 2 * std::sin(Pi * std::min(cutoff, Rate * 0.2) / Rate);
        double damp = 1.0 / std::max(0.5, q);
        low += f * band;
        high = x - low - damp * band;
        band += f * high;
        return low;
    }
};

// Band-limited-ish oscillators driven by a phase in cycles.
inline double sine(double phase)
{
    return std::sin(2 * Pi * phase);
}
inline double saw(double phase, double dt)
{
    double t = phase - std::floor(phase);
    double v = 2 * t - 1;
    // PolyBLEP correction.
    if (t < dt) {
        double u = t / dt;
        v -= u + u - u * u - 1;
    } else if (t > 1 - dt) {
        double u = (t - 1) / dt;
        v -= u * u + u + u + 1;
    }
    return v;
}
inline double square(double phase, double dt, double width = 0.5)
{
    return 0.5 * (saw(phase, dt) - saw(phase + width, dt));
}
inline double triangle(double phase)
{
    double t = phase - std::floor(phase);
    return 4 * std::fabs(t - 0.5) - 1;
}

inline double expDecay(double t, double seconds)
{
    return std::exp(-t / seconds);
}
// Attack-decay-sustain-release envelope for a note of the given length.
inline double adsr(double t, double length, double a, double d, double s, double r)
{
    double v;
    if (t < a)
        v = t / a;
    else if (t < a + d)
        v = 1 - (1 - s) * (t - a) / d;
    else
        v = s;
    if (t > length) {
        double rel = (t - length) / r;
        if (rel >= 1)
            return 0;
        // Release from the level reached at the note's end.
        double atEnd = length < a ? length / a : (length < a + d ? 1 - (1 - s) * (length - a) / d : s);
        return atEnd * (1 - rel);
    }
    return v;
}

// Mono buffer helpers.
using Buffer = std::vector<double>;

void normalise(Buffer &b, double peak);
void fadeEdges(Buffer &b, double inSeconds, double outSeconds);
void removeDc(Buffer &b);
bool writeWav(const std::string &path, const Buffer &b, int rate = Rate);

// Schroeder reverb on a stereo pair (interleaved processing by the caller).
class Reverb
{
  public:
    explicit Reverb(double roomSize = 0.84, double damping = 0.25);
    void process(double inL, double inR, double &outL, double &outR);

  private:
    struct Comb {
        std::vector<double> buf;
        size_t pos = 0;
        double store = 0;
    };
    struct Allpass {
        std::vector<double> buf;
        size_t pos = 0;
    };
    std::vector<Comb> combL, combR;
    std::vector<Allpass> apL, apR;
    double feedback, damp;
};

} // namespace synth
