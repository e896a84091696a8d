// Signals and bit views shared by the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace testing_support {

// `frames` samples of uniform noise in [-1, 1), the same for the same seed.
inline std::vector<double> noise(unsigned seed, std::size_t frames) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> audio(-1.0, 1.0);
    std::vector<double> samples(frames);
    for (double& v : samples) {
        v = audio(random);
    }
    return samples;
}

// The bits of a sample, for comparisons that tell -0 from +0 and one NaN from another.
inline std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
inline std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

} // namespace testing_support
