// ZelkCurves driven from several threads at once, as hosts do: instances processing on threads of
// their own, and parameters, programs, texts, chunks and the sample rate written and read from
// user-interface and automation threads while the audio threads process. Under ThreadSanitizer
// (preset linux-tsan) any unsynchronised access between these threads fails.
#include "loadedplugin.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kBlock = 256;

// One instance's run: a program and a rate, then noise through it in blocks.
std::vector<double> run(host::PluginEntry entry, int program, float rate, unsigned seed) {
    AEffect* effect = entry(quietHost);
    EXPECT_NE(effect, nullptr);
    if (effect == nullptr) {
        return {};
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<double> left = testing_support::noise(seed, 64 * kBlock);
    std::vector<double> right = testing_support::noise(seed + 1, left.size());
    for (std::size_t start = 0; start < left.size(); start += kBlock) {
        double* channels[] = {&left[start], &right[start]};
        effect->processDoubleReplacing(effect, channels, channels, kBlock);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

// Instances on threads of their own, each with its program and rate, give exactly what each
// gives alone.
TEST(CurvesThreads, ConcurrentInstancesShareNoState) {
    const host::PluginEntry entry = testing_support::curvesEntry();
    ASSERT_NE(entry, nullptr);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f};
    constexpr int kInstances = 8;
    std::vector<std::vector<double>> together(kInstances);
    std::vector<std::thread> threads;
    for (int n = 0; n < kInstances; ++n) {
        threads.emplace_back([&, n] {
            together[static_cast<std::size_t>(n)] =
                run(entry, 3 * n % 20, rates[n % 6], static_cast<unsigned>(2 * n));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int n = 0; n < kInstances; ++n) {
        EXPECT_EQ(together[static_cast<std::size_t>(n)],
                  run(entry, 3 * n % 20, rates[n % 6], static_cast<unsigned>(2 * n)))
            << "instance " << n;
    }
}

// Audio threads process while an automation thread writes parameters (by value and by text),
// a user-interface thread changes programs, loads chunks and the sample rate, and another reads
// the parameters, their texts and the tail size. Every block runs with some consistent setting
// or on its way between two: the output stays finite and bounded.
TEST(CurvesThreads, WritesWhileProcessing) {
    const host::PluginEntry entry = testing_support::curvesEntry();
    ASSERT_NE(entry, nullptr);
    constexpr int kInstances = 3;
    std::vector<AEffect*> effects;
    for (int n = 0; n < kInstances; ++n) {
        AEffect* effect = entry(quietHost);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        effects.push_back(effect);
    }
    // A bank to load now and then, saved before the threads start.
    void* data = nullptr;
    const auto size =
        static_cast<VstInt32>(effects[0]->dispatcher(effects[0], effGetChunk, 0, 0, &data, 0.0f));
    const std::vector<unsigned char> bank(static_cast<unsigned char*>(data),
                                          static_cast<unsigned char*>(data) + size);

    std::atomic<int> processing{kInstances};
    std::atomic<bool> bounded{true};
    std::vector<std::thread> threads;
    for (int n = 0; n < kInstances; ++n) {
        threads.emplace_back([&, n] {
            AEffect* effect = effects[static_cast<std::size_t>(n)];
            const std::vector<double> in = testing_support::noise(static_cast<unsigned>(n + 50),
                                                                  static_cast<std::size_t>(kBlock));
            std::vector<double> left(kBlock), right(kBlock);
            for (int block = 0; block < 300; ++block) {
                left = in;
                right = in;
                double* channels[] = {left.data(), right.data()};
                effect->processDoubleReplacing(effect, channels, channels, kBlock);
                for (int i = 0; i < kBlock; ++i) {
                    // Full-scale noise, +20 dB, through the largest gain of any setting.
                    if (!(std::fabs(left[static_cast<std::size_t>(i)]) < 1e5) ||
                        !(std::fabs(right[static_cast<std::size_t>(i)]) < 1e5)) {
                        bounded = false;
                    }
                }
            }
            --processing;
        });
    }
    threads.emplace_back([&] { // automation
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const char* texts[] = {"500 Hz", "-12", "off", "RIAA", "recording", "mono", "-3 dB"};
        while (processing > 0) {
            for (AEffect* effect : effects) {
                effect->setParameter(effect, static_cast<VstInt32>(random() % 9), unit(random));
                const auto index = static_cast<VstInt32>(random() % 9);
                std::string text = texts[random() % std::size(texts)];
                effect->dispatcher(effect, effString2Parameter, index, 0, text.data(), 0.0f);
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] { // user interface: programs, chunks, rates
        std::mt19937 random(8);
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 8000.0f, 384000.0f};
        std::vector<unsigned char> copy = bank;
        while (processing > 0) {
            for (AEffect* effect : effects) {
                effect->dispatcher(effect, effSetProgram, 0, static_cast<VstIntPtr>(random() % 20),
                                   nullptr, 0.0f);
                if (random() % 8 == 0) {
                    effect->dispatcher(effect, effSetChunk, 0, size, copy.data(), 0.0f);
                }
                effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr,
                                   rates[random() % std::size(rates)]);
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] { // a reader
        char text[16];
        int tails = 0;
        while (processing > 0) {
            for (AEffect* effect : effects) {
                for (VstInt32 index = 0; index < 9; ++index) {
                    const float value = effect->getParameter(effect, index);
                    if (!(value >= 0.0f && value <= 1.0f)) {
                        bounded = false;
                    }
                    std::memset(text, 0, sizeof text);
                    effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
                }
                if (tails < 6) {
                    ++tails;
                    if (effect->dispatcher(effect, effGetTailSize, 0, 0, nullptr, 0.0f) <= 0) {
                        bounded = false;
                    }
                }
            }
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(bounded);
    for (AEffect* effect : effects) {
        EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
    }
}
