#include "signals.h"

#include "portablemath.h"

namespace fixtures {

namespace {

// 2 cos(2 pi f / 44100) and sin(2 pi f / 44100) for a few frequencies, from the portable sine.
struct Partial {
    double twoCos;
    double s1;
};

Partial partial(double hz, double rate) {
    const double w = 2.0 * portable::kPi * hz / rate; // below pi / 2 for every use here
    const double s = portable::sin(w);
    const double c = portable::sin(portable::kPi / 2 - w);
    return {2.0 * c, s};
}

// The last `fade` samples of a sound that stops at `end` faded out (a smooth step).
double endFade(long long n, long long end, long long fade) {
    const long long left = end - 1 - n;
    if (left >= fade) {
        return 1.0;
    }
    const double u = static_cast<double>(left) / fade;
    return u * u * (3.0 - 2.0 * u);
}

} // namespace

void addTone(Channel& x, long long from, long long count, double twoCos, double s1,
             double amplitude, double decayPerSample) {
    double previous = 0.0;
    double current = s1;
    double gain = amplitude;
    for (long long n = 0; n < count && from + n < static_cast<long long>(x.size()); ++n) {
        const double y = n == 0 ? 0.0 : current;
        x[static_cast<std::size_t>(from + n)] += gain * y;
        if (n > 0) {
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        gain *= decayPerSample;
    }
}

Channel tones(long long frames, std::uint32_t seed) {
    Channel x(static_cast<std::size_t>(frames), 0.0);
    const double hz[] = {220.0, 330.0, 441.0, 587.0, 880.0, 1318.0};
    const double level[] = {0.12, 0.08, 0.06, 0.05, 0.03, 0.02};
    for (int k = 0; k < 6; ++k) {
        const Partial p = partial(hz[k], 44100.0);
        addTone(x, 0, frames, p.twoCos, p.s1, level[k]);
    }
    Noise noise(seed);
    for (double& v : x) {
        v += 1e-4 * noise.next();
    }
    // Faded in and out over 20 ms (a smooth step): music that stops dead ends on a click.
    const long long fade = 882;
    for (long long n = 0; n < fade && n < frames; ++n) {
        const double u = static_cast<double>(n) / fade;
        const double g = u * u * (3.0 - 2.0 * u);
        x[static_cast<std::size_t>(n)] *= g;
        x[static_cast<std::size_t>(frames - 1 - n)] *= g;
    }
    return x;
}

void addDrumHit(Channel& x, long long at, double level, std::uint32_t seed) {
    Noise noise(seed);
    // A two-pole resonance near 3 kHz driven by the burst, and a 90 Hz thump.
    const Partial body = partial(3000.0, 44100.0);
    const double radius = 0.97;
    double y1 = 0.0;
    double y2 = 0.0;
    double envelope = level;
    const double decay = 0.99955; // about -60 dB over 150 ms
    for (long long n = 0; n < 6615 && at + n < static_cast<long long>(x.size()); ++n) {
        const double excitation = envelope * noise.next();
        const double y = excitation + radius * body.twoCos * y1 - radius * radius * y2;
        y2 = y1;
        y1 = y;
        x[static_cast<std::size_t>(at + n)] += (0.3 * y + 0.5 * excitation) * endFade(n, 6615, 441);
        envelope *= decay;
    }
    const Partial thump = partial(90.0, 44100.0);
    Channel low(6615, 0.0);
    addTone(low, 0, 6615, thump.twoCos, thump.s1, 2.0 * level, 0.9996);
    for (long long n = 0; n < 6615 && at + n < static_cast<long long>(x.size()); ++n) {
        x[static_cast<std::size_t>(at + n)] +=
            low[static_cast<std::size_t>(n)] * endFade(n, 6615, 441);
    }
}

void addPluck(Channel& x, long long at, int period, double level, std::uint32_t seed) {
    Noise noise(seed);
    std::vector<double> line(static_cast<std::size_t>(period));
    for (double& v : line) {
        v = level * noise.next();
    }
    std::size_t head = 0;
    for (long long n = 0; n < 22050 && at + n < static_cast<long long>(x.size()); ++n) {
        const std::size_t next = (head + 1) % line.size();
        const double out = line[head];
        line[head] = 0.498 * (line[head] + line[next]);
        head = next;
        x[static_cast<std::size_t>(at + n)] += out * endFade(n, 22050, 441);
    }
}

void addPianoNote(Channel& x, long long at, double level) {
    // Partials of a 262 Hz string, a little stretched, each faded in over the 1 ms hammer.
    for (int k = 1; k <= 8; ++k) {
        const double hz = 262.0 * k * (1.0 + 0.0004 * k * k);
        const Partial p = partial(hz, 44100.0);
        Channel note(static_cast<std::size_t>(44100), 0.0);
        addTone(note, 0, 44100, p.twoCos, p.s1, level / k, 1.0 - 0.00002 * k);
        for (long long n = 0; n < 44100 && at + n < static_cast<long long>(x.size()); ++n) {
            const double hammer = n < 44 ? n / 44.0 : 1.0;
            x[static_cast<std::size_t>(at + n)] +=
                hammer * endFade(n, 44100, 882) * note[static_cast<std::size_t>(n)];
        }
    }
}

void addClick(Channel& x, long long at, int length, int rise, double peak) {
    // e^(-n / tau) reaches 1/100 at the end: tau = (length - rise) / ln 100.
    const double tau = (length - rise) / 4.605170185988091;
    double value = 1.0;
    const double step = portable::exp(-1.0 / tau);
    for (int n = 0; n < length && at + n < static_cast<long long>(x.size()); ++n) {
        double shape;
        if (n < rise) {
            shape = static_cast<double>(n + 1) / rise;
        } else {
            shape = value;
            value *= step;
        }
        // The last 15 % tapers to nothing: a click that stopped dead would end on another.
        const double left = static_cast<double>(length - 1 - n) / (0.15 * length);
        const double taper = length > 6 && left < 1.0 ? left * left * (3.0 - 2.0 * left) : 1.0;
        x[static_cast<std::size_t>(at + n)] += peak * shape * taper;
    }
}

} // namespace fixtures
