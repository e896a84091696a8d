/*
 * Measures an effect's frequency response by driving it with sines, one measurement per frequency
 * through measureGain, which restarts the effect each time. measureResponse first measures the
 * level at 1 kHz, then expresses each third-octave point relative to it and to the ideal curve,
 * where one is known. measurePrograms repeats this for every program, selecting it and applying
 * the adjustments before measuring.
 */
#include "response.h"

#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace cli {

std::vector<double> thirdOctaveFrequencies(double rate) {
    static const double kNominal[] = {20,   25,   31.5, 40,    50,    63,    80,   100,
                                      125,  160,  200,  250,   315,   400,   500,  630,
                                      800,  1000, 1250, 1600,  2000,  2500,  3150, 4000,
                                      5000, 6300, 8000, 10000, 12500, 16000, 20000};
    // At 44100 Hz the top is 19845 Hz, so only 20000 is dropped and 30 frequencies remain. At
    // 32000 Hz the top is 14400 Hz, which leaves 29 frequencies.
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
    // The effect is started again for every call, so each gain is measured from a fresh start at
    // the given rate and block size.
    effect.start(rate, blockSize);
    host::PluginInstance& instance = effect.instance();
    // When the plug-in declares double processing, each block goes through in place, with the same
    // arrays as input and output.
    if ((effect.record()->flags & effFlagsCanDoubleReplacing) != 0) {
        return host::measureSineGain(
            [&](double* left, double* right, int frames) {
                double* channels[] = {left, right};
                instance.processDoubleReplacing(channels, channels, frames);
            },
            rate, frequency, blockSize);
    }
    // Otherwise each block is copied into float buffers, processed in place, and copied back. The
    // vectors live across blocks, so assign reuses their storage, and the float rounding becomes
    // part of the measured gain.
    std::vector<float> floats[2];
    return host::measureSineGain(
        [&](double* left, double* right, int frames) {
            double* channels[] = {left, right};
            for (int c = 0; c < 2; ++c) {
                floats[c].assign(channels[c], channels[c] + frames);
            }
            float* io[] = {floats[0].data(), floats[1].data()};
            instance.processReplacing(io, io, frames);
            for (int c = 0; c < 2; ++c) {
                std::copy(floats[c].begin(), floats[c].end(), channels[c]);
            }
        },
        rate, frequency, blockSize);
}

Response measureResponse(Effect& effect, double rate) {
    // The 1 kHz level is measured first, and every point's relative level refers to it.
    Response response{rate, idealCurve(effect), host::toDb(measureGain(effect, rate, 1000.0)), {}};
    for (double frequency : thirdOctaveFrequencies(rate)) {
        const double level = host::toDb(measureGain(effect, rate, frequency));
        const double relative = level - response.levelAt1kHz;
        // Without a known curve the ideal is 0 dB, so the difference equals the relative level.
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
        // Adjustments are made after each selection, so every program is measured with them. The
        // effect is left on the last program.
        effect.selectProgram(static_cast<int>(index));
        effect.adjust(adjustments);
        responses.push_back({names[index], measureResponse(effect, rate)});
    }
    return responses;
}

} // namespace cli
