// render-digest: renders a fixed set of scenarios through the plug-in beside it, loaded as a host
// loads it, and prints one line per scenario with a 128-bit digest of the exact output bits and
// texts. The Linux and the Windows build print the same lines when they compute the same bits;
// the mingw tests compare the two (cmake/compare-renders.sh).
//
// Scenarios: every rate of a list (the five with sets of their own, others, odd ones) in both
// modes and both precisions with the gain changed from block to block; a sweep of gains over
// 0 to 1 and beyond, each through a unit impulse in both precisions; and the gain's display text
// for each gain of the sweep.
#include "pluginlibrary.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Two independent 64-bit hashes of the same bytes, printed together.
class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            fnv = (fnv ^ bytes[i]) * 0x100000001B3ULL;
            mix = (mix + bytes[i] + 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
            mix ^= mix >> 31;
        }
        count += size;
    }
    void print(const std::string& name) const {
        std::printf("%-40s %016" PRIx64 "%016" PRIx64 " %zu\n", name.c_str(), fnv, mix, count);
    }

private:
    std::uint64_t fnv = 0xCBF29CE484222325ULL;
    std::uint64_t mix = 0;
    std::size_t count = 0;
};

VstIntPtr renderHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Gains across 0 to 1 in thousandths, the ends and middle, values next to them, a few beyond
// the range, and random ones.
std::vector<float> gainSweep() {
    std::vector<float> gains;
    for (int i = 0; i <= 1000; ++i) {
        gains.push_back(static_cast<float>(i) / 1000.0f);
    }
    for (float g : {0.0f, 0.5f, 1.0f}) {
        float below = g, above = g;
        for (int n = 0; n < 8; ++n) {
            below = std::nextafter(below, -1.0f);
            above = std::nextafter(above, 2.0f);
            gains.push_back(below);
            gains.push_back(above);
        }
    }
    for (float g : {-1.0f, -0.5f, 1.5f, 2.0f, 3.0f, 1e-30f, -1e-30f}) {
        gains.push_back(g);
    }
    std::mt19937 random(2024);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = random() % 0x3F800000u; // the floats in [0, 1)
        float g;
        std::memcpy(&g, &bits, sizeof g);
        gains.push_back(g);
    }
    return gains;
}

std::vector<double> signal(int frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(-1.0, 1.0);
    std::vector<double> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Noise, an impulse now and then, and a stretch of silence for the decay.
        samples[static_cast<std::size_t>(i)] =
            i % 1024 >= 768 ? 0.0 : (i % 257 == 0 ? 1.0 : level(random));
    }
    return samples;
}

template <typename Sample>
void renderRate(AEffect* effect, float rate, float mode, const std::vector<float>& gains,
                Digest& digest) {
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->setParameter(effect, 1, mode);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    constexpr int kFrames = 8192;
    const std::vector<double> left = signal(kFrames, 1), right = signal(kFrames, 2);
    std::vector<Sample> l(left.begin(), left.end()), r(right.begin(), right.end());
    int start = 0;
    for (std::size_t block = 0; start < kFrames; ++block) {
        const int frames = std::min(kFrames - start, static_cast<int>(17 + block * 37 % 500));
        effect->setParameter(effect, 0, gains[block * 7919 % gains.size()]);
        Sample* channels[] = {&l[static_cast<std::size_t>(start)],
                              &r[static_cast<std::size_t>(start)]};
        if constexpr (sizeof(Sample) == sizeof(double)) {
            effect->processDoubleReplacing(effect, channels, channels, frames);
        } else {
            effect->processReplacing(effect, channels, channels, frames);
        }
        start += frames;
    }
    digest.add(l.data(), l.size() * sizeof(Sample));
    digest.add(r.data(), r.size() * sizeof(Sample));
}

} // namespace

int main() {
    host::PluginLibrary library(host::programFolder() + host::pluginFileName("Zelk"));
    const host::PluginEntry entry = library.findEntry();
    if (entry == nullptr) {
        std::fprintf(stderr, "render-digest: %s\n", library.error().c_str());
        return 1;
    }
    AEffect* effect = entry(renderHost);
    if (effect == nullptr) {
        return 1;
    }
    const std::vector<float> gains = gainSweep();

    const float rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f,  192000.0f, 44123.45f,
                           22050.0f, 32000.0f, 8000.0f,  176400.0f, 384000.0f, 47999.9f};
    for (float rate : rates) {
        for (float mode : {0.0f, 1.0f}) {
            Digest single, twice;
            renderRate<float>(effect, rate, mode, gains, single);
            renderRate<double>(effect, rate, mode, gains, twice);
            char name[64];
            std::snprintf(name, sizeof name, "rate %.2f mode %d float", static_cast<double>(rate),
                          static_cast<int>(mode));
            single.print(name);
            std::snprintf(name, sizeof name, "rate %.2f mode %d double", static_cast<double>(rate),
                          static_cast<int>(mode));
            twice.print(name);
        }
    }

    // The gain factor of each gain, as the first output of a unit impulse in each precision.
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Digest impulses, texts;
    for (float gain : gains) {
        effect->setParameter(effect, 0, gain);
        for (float mode : {0.0f, 1.0f}) {
            effect->setParameter(effect, 1, mode);
            effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            float f[2] = {1.0f, 1.0f};
            float* fc[] = {&f[0], &f[1]};
            effect->processReplacing(effect, fc, fc, 1);
            effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            double d[2] = {1.0, 1.0};
            double* dc[] = {&d[0], &d[1]};
            effect->processDoubleReplacing(effect, dc, dc, 1);
            impulses.add(f, sizeof f);
            impulses.add(d, sizeof d);
        }
        char text[kVstMaxParamStrLen + 1] = {};
        effect->dispatcher(effect, effGetParamDisplay, 0, 0, text, 0.0f);
        texts.add(text, sizeof text);
    }
    impulses.print("gain sweep impulses");
    texts.print("gain sweep display texts");

    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
