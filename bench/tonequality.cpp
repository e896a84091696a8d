// Makes test signals and measures what a resampler did to them, for bench/speed-and-rate.sh.
// The signals are written as 64-bit float WAV files, exact to double precision:
//   tonequality sine FILE RATE HZ DBFS SECONDS   a sine, mono
//   tonequality impulse FILE RATE SECONDS        one sample of 0.5 at a tenth of the length
// The measurements read the first channel of a sound file:
//   tonequality tone FILE      a sine: its frequency (a least-squares fit), the worst spur
//                              (the largest line of the rest, windowed) and THD+N (all of the
//                              rest), both in dB relative to the tone; the first and last
//                              half second are left out
//   tonequality flatness FILE  an impulse response: the largest deviation of its level from
//                              its level at 1 kHz, over the third octaves from 20 Hz to 20 kHz
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> readFirstChannel(const char* path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<double> all(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, all.data(), info.frames);
    sf_close(file);
    std::vector<double> first(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = all[i * static_cast<std::size_t>(info.channels)];
    }
    rate = info.samplerate;
    return first;
}

// The sine a sin + b cos at `frequency` nearest to x in least squares; answers the residual
// energy and sets the fit.
double fitSine(const std::vector<double>& x, double rate, double frequency,
               std::vector<double>& fit) {
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    const double step = 2.0 * kPi * frequency / rate;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(step * static_cast<double>(n));
        const double c = std::cos(step * static_cast<double>(n));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double rest = 0.0;
    fit.resize(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        fit[n] = a * std::sin(step * static_cast<double>(n)) +
                 b * std::cos(step * static_cast<double>(n));
        rest += (x[n] - fit[n]) * (x[n] - fit[n]);
    }
    return rest;
}

// One step of the four-parameter sine fit: x = a sin + b cos + c, with the frequency moved by
// the step that the first-order term n (a cos - b sin) d(omega) asks for; answers the frequency.
double refine(const std::vector<double>& x, double rate, double frequency) {
    std::vector<double> fit;
    fitSine(x, rate, frequency, fit);
    const double omega = 2.0 * kPi * frequency / rate;
    const double middle = static_cast<double>(x.size()) / 2.0;
    // The amplitudes of the current fit, from two of its samples' projections.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) - middle;
        const double s = std::sin(omega * t), c = std::cos(omega * t);
        ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
    }
    const double a0 = (xs * cc - xc * sc) / (ss * cc - sc * sc);
    const double b0 = (xc * ss - xs * sc) / (ss * cc - sc * sc);
    double m[4][5] = {};
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) - middle;
        const double s = std::sin(omega * t), c = std::cos(omega * t);
        const double column[4] = {s, c, 1.0, t * (a0 * c - b0 * s)};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                m[i][j] += column[i] * column[j];
            }
            m[i][4] += column[i] * x[n];
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int k = i + 1; k < 4; ++k) {
            const double f = m[k][i] / m[i][i];
            for (int j = i; j < 5; ++j) {
                m[k][j] -= f * m[i][j];
            }
        }
    }
    double solution[4];
    for (int i = 3; i >= 0; --i) {
        double sum = m[i][4];
        for (int j = i + 1; j < 4; ++j) {
            sum -= m[i][j] * solution[j];
        }
        solution[i] = sum / m[i][i];
    }
    return frequency + solution[3] * rate / (2.0 * kPi);
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> wn = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// The power spectrum of x (its first power of two of samples) under a 7-term Blackman-Harris
// window, whose side lobes lie 180 dB down.
std::vector<double> spectrum(const std::vector<double>& x) {
    std::size_t n = 1;
    while (n * 2 <= x.size()) {
        n *= 2;
    }
    static const double kTerms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                    0.06592544638803, 0.01081174209837, 0.00077658482522,
                                    0.00001388721735};
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        double w = 0.0;
        for (int k = 0; k < 7; ++k) {
            w += (k % 2 == 0 ? 1.0 : -1.0) * kTerms[k] *
                 std::cos(2.0 * kPi * k * static_cast<double>(i) / static_cast<double>(n));
        }
        a[i] = x[i] * w;
    }
    fft(a);
    std::vector<double> power(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        power[i] = std::norm(a[i]);
    }
    return power;
}

int tone(const char* path) {
    int rate = 0;
    std::vector<double> x = readFirstChannel(path, rate);
    const auto edge = static_cast<std::size_t>(rate / 2);
    x = std::vector<double>(x.begin() + static_cast<long>(edge), x.end() - static_cast<long>(edge));
    // The frequency: the peak of the spectrum, a golden-section search on the fit, then the
    // four-parameter fit (amplitudes, offset, frequency) iterated to its end.
    const std::vector<double> coarse = spectrum(x);
    const std::size_t peak = static_cast<std::size_t>(
        std::max_element(coarse.begin() + 1, coarse.end()) - coarse.begin());
    const double bin = rate / (2.0 * static_cast<double>(coarse.size()));
    double low = (static_cast<double>(peak) - 2.0) * bin;
    double high = (static_cast<double>(peak) + 2.0) * bin;
    std::vector<double> fit;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    while (high - low > 1e-4) {
        const double a = high - golden * (high - low), b = low + golden * (high - low);
        if (fitSine(x, rate, a, fit) < fitSine(x, rate, b, fit)) {
            high = b;
        } else {
            low = a;
        }
    }
    double frequency = (low + high) / 2.0;
    for (int iteration = 0; iteration < 8; ++iteration) {
        frequency = refine(x, rate, frequency);
    }
    const double rest = fitSine(x, rate, frequency, fit);
    double energy = 0.0;
    std::vector<double> residual(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        energy += fit[n] * fit[n];
        residual[n] = x[n] - fit[n];
    }
    const std::vector<double> toneLine = spectrum(fit);
    const std::vector<double> restLines = spectrum(residual);
    const double top = *std::max_element(toneLine.begin(), toneLine.end());
    const double spur = *std::max_element(restLines.begin() + 1, restLines.end());
    std::printf("%s: tone %.5f Hz, worst spur %.1f dB, THD+N %.1f dB\n", path, frequency,
                10.0 * std::log10(spur / top), 10.0 * std::log10(rest / energy));
    return 0;
}

int flatness(const char* path) {
    int rate = 0;
    const std::vector<double> x = readFirstChannel(path, rate);
    const auto level = [&](double frequency) {
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            sum += x[n] * std::polar(1.0, -2.0 * kPi * frequency * static_cast<double>(n) / rate);
        }
        return 20.0 * std::log10(std::abs(sum));
    };
    const double at1k = level(1000.0);
    double worst = 0.0, where = 0.0;
    for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow(2.0, 1.0 / 3.0)) {
        const double deviation = level(f) - at1k;
        if (std::fabs(deviation) > std::fabs(worst)) {
            worst = deviation;
            where = f;
        }
    }
    std::printf("%s: 20 Hz to 20 kHz within %.1e dB of 1 kHz (largest at %.0f Hz)\n", path,
                std::fabs(worst), where);
    return 0;
}

void write(const char* path, int rate, const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr ||
        sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size())) !=
            static_cast<sf_count_t>(samples.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        std::exit(1);
    }
    sf_close(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "sine") == 0) {
        const int rate = std::atoi(argv[3]);
        const double frequency = std::atof(argv[4]);
        const double amplitude = std::pow(10.0, std::atof(argv[5]) / 20.0);
        std::vector<double> samples(static_cast<std::size_t>(std::atof(argv[6]) * rate));
        for (std::size_t n = 0; n < samples.size(); ++n) {
            samples[n] =
                amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(n) / rate);
        }
        write(argv[2], rate, samples);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "impulse") == 0) {
        const int rate = std::atoi(argv[3]);
        std::vector<double> samples(static_cast<std::size_t>(std::atof(argv[4]) * rate));
        samples[samples.size() / 10] = 0.5;
        write(argv[2], rate, samples);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "tone") == 0) {
        return tone(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "flatness") == 0) {
        return flatness(argv[2]);
    }
    std::fprintf(stderr, "usage: tonequality sine FILE RATE HZ DBFS SECONDS | impulse FILE RATE "
                         "SECONDS | tone FILE | flatness FILE\n");
    return 2;
}
