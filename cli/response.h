// Measuring an effect's frequency response with sines.
#pragma once

#include "idealcurve.h"
#include "plugin.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

// Third-octave frequencies (the nominal ones: 20, 25, 31.5, 40 … Hz) from 20 Hz up to the lower
// of 20 kHz and 0.45 times `rate`.
std::vector<double> thirdOctaveFrequencies(double rate);

// The steady-state gain (linear) of the effect's left channel for a sine at `frequency`, from a
// cleared state, as host::measureSineGain measures it, in double precision where the effect
// offers it.
double measureGain(Effect& effect, double rate, double frequency, int blockSize = 512);

struct ResponsePoint {
    double frequency;
    double level;          // dB, as measured
    double relative;       // dB, relative to the measured level at 1 kHz
    double ideal = 0.0;    // dB, the ideal curve normalised at 1 kHz (with a curve to compare)
    double difference = 0; // relative - ideal
};

struct Response {
    double rate;
    std::optional<IdealCurve> curve; // the curve the effect is set to, where zelk knows it
    double levelAt1kHz;              // dB
    std::vector<ResponsePoint> points;
};

// Measures at the third-octave frequencies, and compares with the curve the effect is set to
// where zelk can know it (idealCurve). The effect's parameters stay as they are.
Response measureResponse(Effect& effect, double rate);

// One program's measured response.
struct ProgramResponse {
    std::string name;
    Response response;
};

// The response of each of the effect's programs at `rate`, with `adjustments` made after each
// program is selected. A plug-in without programs is a UserError.
std::vector<ProgramResponse> measurePrograms(Effect& effect, double rate,
                                             const Adjustments& adjustments);

} // namespace cli
