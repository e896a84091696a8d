#include "response.h"

#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.25;

} // namespace

std::vector<double> thirdOctaveFrequencies(double rate) {
    static const double kNominal[] = {20,   25,   31.5, 40,    50,    63,    80,   100,
                                      125,  160,  200,  250,   315,   400,   500,  630,
                                      800,  1000, 1250, 1600,  2000,  2500,  3150, 4000,
                                      5000, 6300, 8000, 10000, 12500, 16000, 20000};
    const double top = std::min(20000.0, 0.45 * rate);
    std::vector<double> frequencies;
    for (double frequency : kNominal) {
        if (frequency <= top) {
            frequencies.push_back(frequency);
        }
    }
    return frequencies;
}

double measureGain(Effect& effect, double rate, double frequency, int blockSize) {
    effect.start(rate, blockSize);
    host::PluginInstance& instance = effect.instance();
    const bool useDouble = (effect.record()->flags & effFlagsCanDoubleReplacing) != 0;
    const long settle = std::lround(rate * 0.5);
    const long total = settle + std::lround(rate);
    const double step = 2.0 * kPi * frequency / rate;
    std::vector<double> left(static_cast<std::size_t>(blockSize));
    std::vector<double> right(static_cast<std::size_t>(blockSize));
    std::vector<float> leftFloat(static_cast<std::size_t>(blockSize));
    std::vector<float> rightFloat(static_cast<std::size_t>(blockSize));
    // Sums of the normal equations of y = a sin + b cos.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (long start = 0; start < total; start += blockSize) {
        const int frames = static_cast<int>(std::min<long>(blockSize, total - start));
        for (int i = 0; i < frames; ++i) {
            const double x = kAmplitude * std::sin(step * static_cast<double>(start + i));
            left[static_cast<std::size_t>(i)] = x;
            right[static_cast<std::size_t>(i)] = x;
        }
        if (useDouble) {
            double* channels[] = {left.data(), right.data()};
            instance.processDoubleReplacing(channels, channels, frames);
        } else {
            for (int i = 0; i < frames; ++i) {
                leftFloat[static_cast<std::size_t>(i)] =
                    static_cast<float>(left[static_cast<std::size_t>(i)]);
                rightFloat[static_cast<std::size_t>(i)] = leftFloat[static_cast<std::size_t>(i)];
            }
            float* channels[] = {leftFloat.data(), rightFloat.data()};
            instance.processReplacing(channels, channels, frames);
            for (int i = 0; i < frames; ++i) {
                left[static_cast<std::size_t>(i)] = leftFloat[static_cast<std::size_t>(i)];
            }
        }
        for (int i = 0; i < frames; ++i) {
            const long n = start + i;
            if (n < settle) {
                continue;
            }
            const double s = std::sin(step * static_cast<double>(n));
            const double c = std::cos(step * static_cast<double>(n));
            const double y = left[static_cast<std::size_t>(i)];
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / determinant;
    const double b = (yc * ss - ys * sc) / determinant;
    return std::hypot(a, b) / kAmplitude;
}

Response measureResponse(Effect& effect, double rate) {
    Response response{rate, idealCurve(effect), host::toDb(measureGain(effect, rate, 1000.0)), {}};
    for (double frequency : thirdOctaveFrequencies(rate)) {
        const double level = host::toDb(measureGain(effect, rate, frequency));
        const double relative = level - response.levelAt1kHz;
        const double ideal = response.curve ? response.curve->levelDb(frequency) : 0.0;
        response.points.push_back({frequency, level, relative, ideal, relative - ideal});
    }
    return response;
}

std::vector<ProgramResponse> measurePrograms(Effect& effect, double rate,
                                             const Adjustments& adjustments) {
    const std::vector<std::string> names = effect.programNames();
    if (names.empty()) {
        throw UserError("the plug-in has no programs to measure");
    }
    std::vector<ProgramResponse> responses;
    for (std::size_t index = 0; index < names.size(); ++index) {
        effect.selectProgram(static_cast<int>(index));
        effect.adjust(adjustments);
        responses.push_back({names[index], measureResponse(effect, rate)});
    }
    return responses;
}

} // namespace cli
