/*
 * Decides how many output bits to dither to, and seeds one noise generator per channel.
 */
#include "dither.h"

#include "formats.h"

#include <cmath>

namespace cli {

int ditherBits(int inputFormat, int outputFormat) {
    const int bits = integerBits(outputFormat);
    if (bits == 0 || bits >= 32) {
        return 0;
    }
    if (bits <= 16) {
        return bits;
    }
    const int inputBits = integerBits(inputFormat);
    // For 24-bit output, a float input (0 bits) or a 32-bit one dithers to 24; a 16-bit or 24-bit
    // input gets none.
    return inputBits == 0 || inputBits > bits ? bits : 0;
}

// For 16 bits the scale is 2^-47, one least significant bit (2^-15) over 2^32.
Dither::Dither(int bits, int channels)
    : scale(std::ldexp(1.0, 1 - bits - 32)) {
    for (int channel = 0; channel < channels; ++channel) {
        generators.emplace_back(0x5A454C4Bu + static_cast<unsigned>(channel));
    }
}

} // namespace cli
