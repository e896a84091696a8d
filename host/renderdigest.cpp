// render-digest: renders a fixed set of scenarios through the plug-in beside it, loaded as a host
// loads it, and prints one line per scenario with a 128-bit digest of the exact output bits and
// texts. The Linux and the Windows build print the same lines when they compute the same bits;
// the mingw tests compare the two (cmake/compare-renders.sh).
//
// Scenarios of Zelk: every rate of a list (the five with sets of their own, others, odd ones) in
// both modes and both precisions with the gain changed from block to block; a sweep of gains over
// 0 to 1 and beyond, each through a unit impulse in both precisions; and the gain's display text
// for each gain of the sweep.
//
// Scenarios of ZelkCurves, whose designs are derived at run time: every program at every rate of
// a list in both precisions, with changes of program, parameters and gain while playing; the
// impulse responses of thousands of random settings at random rates; the display texts of random
// values, the values read from texts, the tail sizes and the saved chunks.
//
// Scenarios of ZelkDeclick: music with clicks, pops and crackle in it, every program and both
// outputs at several rates in both precisions, in blocks of changing sizes; the output and the
// repairs it reports.
#include "pluginlibrary.h"
#include "repairs.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The entry function of the library of the effect `name` beside the program, which stays loaded
// until the end; null, after saying why, where it cannot be had.
host::PluginEntry entryOf(const char* name) {
    static std::vector<std::unique_ptr<host::PluginLibrary>> libraries;
    libraries.push_back(
        std::make_unique<host::PluginLibrary>(host::programFolder() + host::pluginFileName(name)));
    const host::PluginEntry entry = libraries.back()->findEntry();
    if (entry == nullptr) {
        std::fprintf(stderr, "render-digest: %s\n", libraries.back()->error().c_str());
    }
    return entry;
}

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

// 8192 frames of the signals of seeds `seed` and `seed` + 1 through `effect` in place, in blocks
// of 17 + 37 n mod `spread` frames, with beforeBlock(n) called before block n; both channels'
// bits go into the digest.
template <typename Sample, typename BeforeBlock>
void renderBlocks(AEffect* effect, unsigned seed, std::size_t spread, BeforeBlock beforeBlock,
                  Digest& digest) {
    constexpr int kFrames = 8192;
    const std::vector<double> left = signal(kFrames, seed), right = signal(kFrames, seed + 1);
    std::vector<Sample> l(left.begin(), left.end()), r(right.begin(), right.end());
    int start = 0;
    for (std::size_t block = 0; start < kFrames; ++block) {
        const int frames = std::min(kFrames - start, static_cast<int>(17 + block * 37 % spread));
        beforeBlock(block);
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

template <typename Sample>
void renderRate(AEffect* effect, float rate, float mode, const std::vector<float>& gains,
                Digest& digest) {
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->setParameter(effect, 1, mode);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    renderBlocks<Sample>(
        effect, 1, 500,
        [&](std::size_t block) {
            effect->setParameter(effect, 0, gains[block * 7919 % gains.size()]);
        },
        digest);
}

// ZelkCurves: each program at `rate` through a signal in blocks, with a change of program,
// parameter or gain before some of the blocks.
template <typename Sample>
void renderCurves(AEffect* effect, float rate, int program, Digest& digest) {
    effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::mt19937 random(static_cast<unsigned>(program));
    renderBlocks<Sample>(
        effect, 3, 700,
        [&](std::size_t block) {
            if (block % 4 == 3) {
                const auto index = static_cast<VstInt32>(random() % 9);
                effect->setParameter(effect, index, static_cast<float>(random() % 1000) / 999.0f);
            }
        },
        digest);
}

int renderCurvesScenarios() {
    const host::PluginEntry entry = entryOf("ZelkCurves");
    if (entry == nullptr) {
        return 1;
    }
    const float rates[] = {8000.0f,   11025.0f,  22050.0f, 32000.0f,  44100.0f,  48000.0f,
                           64000.0f,  88200.0f,  96000.0f, 176400.0f, 192000.0f, 384000.0f,
                           768000.0f, 44123.45f, 1000.0f,  0.0f};
    for (float rate : rates) {
        Digest single, twice;
        for (int program = 0; program < 20; ++program) {
            AEffect* effect = entry(renderHost);
            renderCurves<float>(effect, rate, program, single);
            renderCurves<double>(effect, rate, program, twice);
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        }
        char name[64];
        std::snprintf(name, sizeof name, "curves rate %.2f float", static_cast<double>(rate));
        single.print(name);
        std::snprintf(name, sizeof name, "curves rate %.2f double", static_cast<double>(rate));
        twice.print(name);
    }

    AEffect* effect = entry(renderHost);
    std::mt19937 random(77);
    Digest impulses, texts, values, tails;
    for (int n = 0; n < 3000; ++n) {
        for (VstInt32 index = 0; index < 9; ++index) {
            effect->setParameter(effect, index, static_cast<float>(random() % 100001) / 1e5f);
        }
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr,
                           8000.0f + static_cast<float>(random() % 760000));
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        double l[64] = {1.0}, r[64] = {0.5};
        double* channels[] = {l, r};
        effect->processDoubleReplacing(effect, channels, channels, 64);
        impulses.add(l, sizeof l);
        impulses.add(r, sizeof r);
        for (VstInt32 index = 0; index < 9; ++index) {
            char text[kVstMaxParamStrLen + 1] = {};
            effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
            texts.add(text, sizeof text);
        }
        if (n % 100 == 0) {
            const VstIntPtr tail = effect->dispatcher(effect, effGetTailSize, 0, 0, nullptr, 0.0f);
            tails.add(&tail, sizeof tail);
        }
    }
    const char* typed[] = {"500",     "0.8 kHz", "318 us", "-16",    "13.7 dB", "50.05",
                           "7950 us", "-6 dB",   "+3.5",   "100 us", "1234.5",  "12.34"};
    for (const char* text : typed) {
        for (VstInt32 index = 0; index < 9; ++index) {
            std::string copy = text;
            effect->dispatcher(effect, effString2Parameter, index, 0, copy.data(), 0.0f);
            const float value = effect->getParameter(effect, index);
            values.add(&value, sizeof value);
        }
    }
    void* chunk = nullptr;
    const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &chunk, 0.0f);
    values.add(chunk, static_cast<std::size_t>(size));
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    impulses.print("curves random settings impulses");
    texts.print("curves random settings display texts");
    tails.print("curves random settings tail sizes");
    values.print("curves values from texts and chunk");
    return 0;
}

// Two tones and noise, made only with + - * / so that every build makes the same samples, with
// clicks of every kind added at fixed places: one-sample clicks, pops of several milliseconds,
// a burst of crackle, and some in one channel only.
std::vector<double> clickedMusic(double rate, int frames) {
    std::vector<double> samples(static_cast<std::size_t>(2 * frames));
    // Oscillators y[n] = c y[n-1] - y[n-2], c = 2 cos(w), for 220 Hz and 1375 Hz at 44.1 kHz
    // (the same coefficients at every rate: other pitches, the same bits everywhere).
    const double c1 = 1.9950307753654014, c2 = 1.8071510208919337;
    double a1 = 0.0, a0 = 0.2, b1 = 0.0, b0 = 0.05;
    std::uint32_t seed = 12345;
    for (int n = 0; n < frames; ++n) {
        const double a = c1 * a0 - a1, b = c2 * b0 - b1;
        a1 = a0, a0 = a, b1 = b0, b0 = b;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.02;
        samples[static_cast<std::size_t>(2 * n)] = a + b + noise;
        samples[static_cast<std::size_t>(2 * n + 1)] = 0.8 * a - b + noise;
    }
    const auto add = [&](int at, int channel, int length, double peak) {
        for (int i = 0; i < length && at + i < frames; ++i) {
            const double decay = 1.0 - static_cast<double>(i) / length;
            samples[static_cast<std::size_t>(2 * (at + i) + channel)] +=
                (i % 2 == 0 ? peak : -0.6 * peak) * decay;
        }
    };
    const int ms = static_cast<int>(rate / 1000.0);
    for (int k = 1; k < 40; ++k) {
        add(k * frames / 40, k % 2, 1 + (k % 5) * (k % 3), 0.05 + 0.01 * (k % 7)); // clicks
    }
    add(frames / 3, 0, 5 * ms, 0.4); // pops
    add(frames / 3 + 2 * ms, 1, 3 * ms, -0.3);
    for (int k = 0; k < 300; ++k) {
        add(2 * frames / 3 + k * ms / 3, k % 2, 1 + k % 3, 0.01 + 0.001 * (k % 9)); // crackle
    }
    return samples;
}

template <typename Sample>
void renderDeclick(AEffect* effect, double rate, const std::vector<double>& music, Digest& out,
                   Digest& repairs) {
    const auto frames = static_cast<int>(music.size() / 2);
    std::vector<Sample> left(static_cast<std::size_t>(frames)), right(left.size());
    for (int n = 0; n < frames; ++n) {
        left[static_cast<std::size_t>(n)] =
            static_cast<Sample>(music[2 * static_cast<std::size_t>(n)]);
        right[static_cast<std::size_t>(n)] =
            static_cast<Sample>(music[2 * static_cast<std::size_t>(n) + 1]);
    }
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    fx::Repair reported[256];
    int at = 0;
    for (int block = 1; at < frames; ++block) {
        const int n = std::min(frames - at, 1 + (block * 389) % 1500);
        Sample* io[] = {left.data() + at, right.data() + at};
        if constexpr (sizeof(Sample) == sizeof(float)) {
            effect->processReplacing(effect, io, io, n);
        } else {
            effect->processDoubleReplacing(effect, io, io, n);
        }
        const VstIntPtr count =
            effect->dispatcher(effect, effVendorSpecific, kRepairsRequest, 256, reported, 0.0f);
        repairs.add(reported, sizeof(fx::Repair) * static_cast<std::size_t>(count));
        at += n;
    }
    out.add(left.data(), left.size() * sizeof(Sample));
    out.add(right.data(), right.size() * sizeof(Sample));
}

int renderDeclickScenarios() {
    const host::PluginEntry entry = entryOf("ZelkDeclick");
    if (entry == nullptr) {
        return 1;
    }
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        const std::vector<double> music = clickedMusic(rate, static_cast<int>(rate * 1.5));
        for (VstInt32 program = 0; program < 3; ++program) {
            for (const float output : {0.0f, 1.0f}) {
                Digest single, twice, repairs;
                AEffect* effect = entry(renderHost);
                effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
                effect->setParameter(effect, 3, output);
                renderDeclick<float>(effect, rate, music, single, repairs);
                renderDeclick<double>(effect, rate, music, twice, repairs);
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
                char name[64];
                std::snprintf(name, sizeof name, "declick %g program %d output %d", rate,
                              static_cast<int>(program), static_cast<int>(output));
                single.print(std::string(name) + " float");
                twice.print(std::string(name) + " double");
                repairs.print(std::string(name) + " repairs");
            }
        }
    }
    return 0;
}

} // namespace

int main() {
    const host::PluginEntry entry = entryOf("Zelk");
    if (entry == nullptr) {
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
    const int curves = renderCurvesScenarios();
    return curves != 0 ? curves : renderDeclickScenarios();
}
