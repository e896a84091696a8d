// Small synthetic fixtures for the declicker's tests, built from + - * / only (recursive
// oscillators and a linear congruential generator), so that every platform makes the same
// samples.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

using Channel = std::vector<double>;

struct Stereo {
    Channel left;
    Channel right;
};

// A reproducible uniform generator in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed)
        : state(seed) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// A sinusoid by the recursion y[n] = 2 cos(w) y[n-1] - y[n-2], from twoCos = 2 cos(w) and the
// first two samples sin(0) = 0 and sin(w) = s1 (w the angle per sample), scaled by `amplitude`.
void addTone(Channel& x, long long from, long long count, double twoCos, double s1,
             double amplitude, double decayPerSample = 1.0);

// Music that the model follows: a few partials and noise 80 dB down, faded in and out.
Channel tones(long long frames, std::uint32_t seed);

// A drum hit at `at`: a noise burst through a resonance, with a low thump, decaying over
// 150 ms, with an attack of one sample.
void addDrumHit(Channel& x, long long at, double level, std::uint32_t seed);
// A plucked string at `at`: the Karplus-Strong string of period `period` samples.
void addPluck(Channel& x, long long at, int period, double level, std::uint32_t seed);
// A piano-like attack at `at`: slightly inharmonic partials, a 1 ms hammer onset, a slow decay.
void addPianoNote(Channel& x, long long at, double level);

// A click: a rise over `rise` samples and an exponential decay to -40 dB over `length`
// samples, of `peak` (signed).
void addClick(Channel& x, long long at, int length, int rise, double peak);

} // namespace fixtures
