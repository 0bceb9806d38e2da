#pragma once

#include <cmath>
#include <cstdint>

// A small deterministic generator (SplitMix64): the same seed gives the same numbers on every
// machine, so the generated data is byte-identical from run to run.
class Rng
{
  public:
    explicit Rng(uint64_t seed) : state(seed) {}

    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    // Roughly normal, mean 0, deviation 1 (sum of uniforms).
    double gauss()
    {
        double s = 0;
        for (int i = 0; i < 6; ++i)
            s += uniform();
        return (s - 3.0) * 1.41421356;
    }

  private:
    uint64_t state;
};

// Integer hash used by the value noise below.
inline uint32_t hash3(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth value noise in 0..1, tiling with the given period (in lattice cells) when period > 0.
inline float valueNoise(float x, float y, uint32_t seed, int period = 0)
{
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto at = [&](int ix, int iy) {
        if (period > 0) {
            ix = ((ix % period) + period) % period;
            iy = ((iy % period) + period) % period;
        }
        return (hash3(ix, iy, seed) & 0xFFFFFF) / float(0xFFFFFF);
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal sum of value noise, 0..1. With period > 0 it tiles every period units of x and y.
inline float fbm(float x, float y, uint32_t seed, int octaves = 4, int period = 0)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, seed + i * 101, period);
        norm += amp;
        x *= 2;
        y *= 2;
        if (period > 0)
            period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}
