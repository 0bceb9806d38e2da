/*
 * Synthesises the game's sound effects sample by sample and writes them as WAV files. Each effect
 * has a function that makes a zeroed buffer, fills it from decaying tones and filtered noise, and
 * returns it at whatever level results. writeAll() runs these functions in the order of the
 * effects() list, then filters, trims and levels each buffer before saving it. Noise comes from
 * generators with fixed seeds, so the output repeats from run to run.
 */
#include "Sounds.h"

#include <algorithm>
#include <cmath>

#include "Synth.h"

namespace sounds
{
namespace
{

using namespace synth;

// The samples start at zero because bell() and mallet() add to what is there. A fraction of a
// sample at the end is dropped.
Buffer make(double seconds)
{
    return Buffer(size_t(seconds * Rate), 0.0);
}

// An FM bell: carrier at f, modulator at ratio x f with a decaying index.
void bell(Buffer &b, double start, double f, double decay, double amp, double ratio = 3.5, double index = 2.2)
{
    // The voice rings from here to the end of the buffer, and a start beyond the end adds nothing.
    // Voices may overlap, as each one is summed into b.
    size_t s0 = size_t(start * Rate);
    double pc = 0, pm = 0;
    for (size_t i = s0; i < b.size(); ++i) {
        double t = double(i - s0) / Rate;
        // The 2 ms ramp avoids a click at the start. The modulation below dies away twice as fast
        // as the loudness, so the tone begins bright and ends close to a pure sine.
        double env = expDecay(t, decay) * std::min(1.0, t / 0.002);
        double mod = sine(pm) * index * expDecay(t, decay * 0.5);
        b[i] += amp * env * std::sin(2 * Pi * pc + mod);
        pc += f / Rate;
        pm += f * ratio / Rate;
    }
}

// A soft mallet tone: sine plus a little second harmonic.
void mallet(Buffer &b, double start, double f, double decay, double amp)
{
    size_t s0 = size_t(start * Rate);
    for (size_t i = s0; i < b.size(); ++i) {
        double t = double(i - s0) / Rate;
        double env = expDecay(t, decay) * std::min(1.0, t / 0.004);
        // The pitch is constant, so the phase can be taken straight from t. The second harmonic
        // has an extra, faster decay and is heard mostly in the strike.
        b[i] += amp * env * (std::sin(2 * Pi * f * t) + 0.25 * std::sin(4 * Pi * f * t) * expDecay(t, decay * 0.3));
    }
}

Buffer bomb()
{
    Buffer b = make(1.3);
    Rng rng(1);
    Svf lp;
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        double cutoff = 150 + 3200 * std::exp(-t / 0.09);
        double n = lp.run(rng.range(-1, 1), cutoff, 0.7);
        double f = 40 + 90 * std::exp(-t / 0.06);
        // The pitch falls from 130 towards 40 Hz, so the phase is summed step by step; computing
        // it as f * t would give the wrong pitch while f changes.
        phase += f / Rate;
        double thump = std::sin(2 * Pi * phase) * expDecay(t, 0.22);
        double crackle = (rng.uniform() < 0.002 * expDecay(t, 0.3)) ? rng.range(-0.6, 0.6) : 0;
        b[i] = n * 1.4 * expDecay(t, 0.35) + thump * 0.9 + crackle;
    }
    return b;
}

Buffer combo()
{
    Buffer b = make(0.7);
    const double notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        bell(b, i * 0.055, noteFrequency(notes[i]), 0.28, 0.35, 2.0, 1.2);
    return b;
}

Buffer levelWon()
{
    Buffer b = make(2.0);
    const double notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        bell(b, i * 0.12, noteFrequency(notes[i]), 0.5, 0.3, 1.0, 1.8);
        mallet(b, i * 0.12, noteFrequency(notes[i] - 12), 0.4, 0.2);
    }
    // Final chord.
    const double chord[] = {72, 76, 79, 84, 88};
    // Five bells sound at once here, so each gets 0.16 instead of the 0.3 used for the single
    // notes.
    for (double n : chord)
        bell(b, 0.5, noteFrequency(n), 0.9, 0.16, 1.0, 1.2);
    mallet(b, 0.5, noteFrequency(48), 0.8, 0.3);
    return b;
}

Buffer goal()
{
    Buffer b = make(0.9);
    bell(b, 0.0, noteFrequency(79), 0.35, 0.4, 1.0, 1.5);
    bell(b, 0.11, noteFrequency(84), 0.5, 0.45, 1.0, 1.5);
    bell(b, 0.11, noteFrequency(91), 0.4, 0.12, 3.0, 0.8);
    return b;
}

Buffer tick()
{
    Buffer b = make(0.07);
    Rng rng(4);
    Svf bp;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        double click = bp.run(rng.range(-1, 1), 1800, 4) * expDecay(t, 0.006);
        double body = std::sin(2 * Pi * 880 * t) * expDecay(t, 0.012) * 0.5;
        double thump = std::sin(2 * Pi * 140 * t) * expDecay(t, 0.02) * 0.6;
        b[i] = click + body + thump;
    }
    return b;
}

Buffer bolt()
{
    Buffer b = make(1.4);
    Rng rng(5);
    Svf hp, rumble;
    double phase = 0;
    double f = 120;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        // Every 300 samples a new pitch is drawn and held, between 80 and 980 Hz at first and
        // closing in on 80 as the decay goes on. The phase carries on across the jumps.
        if (i % 300 == 0)
            f = 80 + rng.range(0, 900) * expDecay(t, 0.25);
        phase += f / Rate;
        double buzz = saw(phase, f / Rate) * expDecay(t, 0.18);
        double n = rng.range(-1, 1);
        // Called for its effect on the filter's state: hp.high on the next line is valid for this
        // sample only after the run.
        hp.run(n, 2500, 0.8);
        double hiss = hp.high * expDecay(t, 0.12);
        double thunder = rumble.run(n, 180 + 200 * expDecay(t, 0.4), 0.7) * std::min(1.0, t / 0.05) * expDecay(t, 0.45);
        b[i] = buzz * 0.5 + hiss * 0.6 + thunder * 2.0;
    }
    return b;
}

Buffer gameOver()
{
    Buffer b = make(1.8);
    const double notes[] = {67, 63, 60, 55};
    for (int i = 0; i < 4; ++i) {
        mallet(b, i * 0.28, noteFrequency(notes[i]), 0.5, 0.35);
        bell(b, i * 0.28, noteFrequency(notes[i]), 0.4, 0.12, 1.0, 0.8);
    }
    return b;
}

Buffer touch()
{
    Buffer b = make(0.14);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        // The pitch glides up from 260 towards 960 Hz, covering about 63% of the way in the first
        // 30 ms.
        double f = 260 + 700 * (1 - std::exp(-t / 0.03));
        phase += f / Rate;
        double env = std::min(1.0, t / 0.003) * expDecay(t, 0.035);
        b[i] = std::sin(2 * Pi * phase) * env + 0.2 * std::sin(4 * Pi * phase) * env * expDecay(t, 0.02);
    }
    return b;
}

Buffer ultima()
{
    Buffer b = make(2.2);
    Rng rng(8);
    Svf sweep;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        double cutoff = 300 + 3800 * std::sin(std::min(1.0, t / 1.6) * Pi * 0.5);
        double n = sweep.run(rng.range(-1, 1), cutoff, 2.5);
        double env = std::sin(std::min(1.0, t / 2.2) * Pi);
        // This pass assigns rather than adds, so it must come before the bells and the shimmer or
        // it would wipe them out. The half-sine envelope spans the full 2.2 seconds and returns to
        // silence at the end.
        b[i] = n * env * 0.7;
    }
    const double chord[] = {60, 67, 72, 76, 79, 84};
    for (int i = 0; i < 6; ++i)
        bell(b, 0.15 + i * 0.09, noteFrequency(chord[i]), 0.9, 0.14, 1.0, 1.0);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        double shimmer = 0;
        for (int k = 0; k < 3; ++k)
            shimmer += std::sin(2 * Pi * noteFrequency(72 + k * 7) * (1 + 0.003 * std::sin(2 * Pi * 5 * t)) * t);
        b[i] += shimmer * 0.08 * std::sin(std::min(1.0, t / 2.2) * Pi);
    }
    return b;
}

Buffer pickup()
{
    Buffer b = make(0.5);
    bell(b, 0.0, noteFrequency(88), 0.14, 0.4, 2.0, 1.0);
    bell(b, 0.07, noteFrequency(95), 0.25, 0.4, 2.0, 1.0);
    return b;
}

Buffer refuse()
{
    Buffer b = make(0.3);
    Svf lp;
    double phase = 0, smooth = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        phase += 110.0 / Rate;
        // Two bursts of 90 ms with a 40 ms gap. The gate is smoothed by 1% of the difference per
        // sample, which keeps its switching from clicking.
        double gate = (t < 0.09 || (t > 0.13 && t < 0.22)) ? 1.0 : 0.0;
        smooth += (gate - smooth) * 0.01;
        b[i] = lp.run(square(phase, 110.0 / Rate), 900, 1.0) * smooth;
    }
    return b;
}

Buffer hoverCard()
{
    Buffer b = make(0.06);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        b[i] = std::sin(2 * Pi * 1900 * t) * expDecay(t, 0.009) * std::min(1.0, t / 0.001) +
               std::sin(2 * Pi * 950 * t) * expDecay(t, 0.015) * 0.4;
    }
    return b;
}

Buffer hoverWidget()
{
    Buffer b = make(0.11);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / Rate;
        // The glide from 520 to 1000 Hz is spread over 0.11 seconds, the length of the buffer;
        // change both together.
        double f = 520 + 480 * (t / 0.11);
        phase += f / Rate;
        double env = std::min(1.0, t / 0.006) * expDecay(t, 0.03);
        b[i] = std::sin(2 * Pi * phase) * env;
    }
    return b;
}

Buffer chime()
{
    Buffer b = make(0.6);
    bell(b, 0, noteFrequency(76), 0.3, 0.5, 3.5, 1.4);
    bell(b, 0, noteFrequency(88), 0.15, 0.12, 1.0, 0.5);
    return b;
}

} // namespace

// The position in this list is what ties a file name to its sound: writeAll() uses the same index
// for its own tables. The list is built on the first call and shared afterwards.
const std::vector<Effect> &effects()
{
    static const std::vector<Effect> list = {
        {"s00_bomb.wav", "bomb used; firework bursts"},
        {"s01_combo.wav", "combo word shown"},
        {"s02_level_won.wav", "level won"},
        {"s03_goal.wav", "goal share reached; card taken"},
        {"s04_tick.wav", "time bar pulse"},
        {"s05_bolt.wav", "bolt used"},
        {"s06_game_over.wav", "time up without the goal"},
        {"s07_touch.wav", "piece touched"},
        {"s08_ultima.wav", "ultima used"},
        {"s09_pickup.wav", "clock or percent picked up"},
        {"s10_refuse.wav", "click on no card"},
        {"s11_hover_card.wav", "card hovered; key typed"},
        {"s12_hover_widget.wav", "pointer enters a widget"},
        {"s13_chime.wav", "sinking piece touched again"},
    };
    return list;
}

bool writeAll(const std::string &dir)
{
    using Maker = Buffer (*)();
    // makers, peaks and faster run parallel to effects(), and the loop is bounded by effects()
    // alone. A new effect needs an entry at the same position in all four, or the loop reads past
    // an array or gives a sound the wrong name.
    const Maker makers[] = {bomb,  combo,  levelWon, goal,   tick,      bolt,        gameOver,
                            touch, ultima, pickup,   refuse, hoverCard, hoverWidget, chime};
    const double peaks[] = {0.85, 0.6, 0.7, 0.7, 0.45, 0.8, 0.65, 0.55, 0.75, 0.6, 0.5, 0.35, 0.35, 0.6};
    // Effects that the game plays faster (up to three times) are kept below 7 kHz so that the
    // faster playback stays clear of aliasing.
    const bool faster[] = {true,  true,  false, true,  false, false, false,
                           false, false, false, false, false, false, true};
    bool ok = true;
    for (size_t i = 0; i < effects().size(); ++i) {
        Buffer b = makers[i]();
        if (faster[i]) {
            // Two filters in series cut more steeply than one. They are created anew for each
            // effect, so nothing carries over from the previous sound.
            Svf a, c;
            for (double &v : b)
                v = c.run(a.run(v, 7000, 0.7), 7000, 0.7);
        }
        removeDc(b);
        // The fade-out is 20 ms, but at most a fifth of the sound: the 60 ms hover sound gets 12
        // ms. Levelling comes last because the steps before it can change the peak.
        fadeEdges(b, 0.001, std::min(0.02, b.size() / double(Rate) * 0.2));
        normalise(b, peaks[i]);
        // writeWav() stands before && so that it still runs after an earlier failure; one bad file
        // makes the result false without stopping the rest.
        ok = writeWav(dir + "/" + effects()[i].file, b) && ok;
    }
    return ok;
}

} // namespace sounds
