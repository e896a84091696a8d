// The built-in test signal of the default run.
#pragma once

#include <string>

namespace cli {

// Writes a stereo 32-bit float WAV file at `rate`: a logarithmic sweep from 20 Hz to 20 kHz,
// then tone bursts at 100 Hz, 1 kHz and 10 kHz, all at -12 dBFS. Failures are UserErrors.
void writeTestSignal(const std::string& path, int rate);

} // namespace cli
