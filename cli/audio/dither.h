// Dither for outputs that hold fewer bits than the processing: triangular noise of one least
// significant bit either way (the sum of two uniform ones), added before libsndfile rounds the
// samples to integers. The noise comes from a fixed seed per channel, so the same input with
// the same options gives the same output, bit for bit, whatever the block size or -j.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace cli {

enum class DitherChoice { none, tpdf };

// The bits of the output to dither to, or 0 when no dither applies: integer outputs of 16 bits
// or fewer always; 17 to 24 bits when the input held more (float or 32-bit samples, or a lossy
// codec's); never 32-bit or float outputs.
int ditherBits(int inputFormat, int outputFormat);

class Dither {
public:
    // For `bits`-bit samples scaled as libsndfile scales them (full scale 1.0 = 2^(bits-1)).
    Dither(int bits, int channels);

    // The next value of channel `channel`'s noise: triangular on (-1, 1) least significant bits,
    // from two uniform 32-bit numbers of one 64-bit draw.
    double next(std::size_t channel) {
        const std::uint64_t draw = generators[channel]();
        return (static_cast<double>(draw >> 32) - static_cast<double>(draw & 0xFFFFFFFFu)) * scale;
    }

private:
    double scale; // one least significant bit over 2^32
    std::vector<std::mt19937_64> generators;
};

} // namespace cli
