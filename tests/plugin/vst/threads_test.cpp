// The built plug-ins driven from several threads at once, as hosts do: instances created,
// processed and closed on threads of their own, parameters, sample rate and block size (and for
// ZelkCurves programs, texts and chunks) written from user-interface and automation threads while
// the audio threads process. Under ThreadSanitizer (preset linux-tsan) any unsynchronised access
// between these threads fails.
#include "loadedplugin.h"
#include "referencefilter.h"
#include "repairs.h"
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

// A host callback with no state of its own, safe on every thread.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kBlock = 256;
constexpr int kBlocks = 96;

// What one instance is given and what it answers.
struct Job {
    float gain;
    float mode;
    float rate;
    bool doublePrecision;
    std::vector<double> left, right; // input
    std::vector<double> outLeft, outRight;
    bool created = false;
    VstIntPtr closed = 0;
};

void runJob(host::PluginEntry entry, Job& job) {
    AEffect* effect = entry(quietHost);
    job.created = effect != nullptr;
    if (effect == nullptr) {
        return;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, job.rate);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->setParameter(effect, 0, job.gain);
    effect->setParameter(effect, 1, job.mode);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    job.outLeft.resize(job.left.size());
    job.outRight.resize(job.right.size());
    for (std::size_t start = 0; start < job.left.size(); start += kBlock) {
        if (job.doublePrecision) {
            double* in[] = {&job.left[start], &job.right[start]};
            double* out[] = {&job.outLeft[start], &job.outRight[start]};
            effect->processDoubleReplacing(effect, in, out, kBlock);
        } else {
            float left[kBlock], right[kBlock];
            for (int i = 0; i < kBlock; ++i) {
                left[i] = static_cast<float>(job.left[start + static_cast<std::size_t>(i)]);
                right[i] = static_cast<float>(job.right[start + static_cast<std::size_t>(i)]);
            }
            float* channels[] = {left, right};
            effect->processReplacing(effect, channels, channels, kBlock);
            for (int i = 0; i < kBlock; ++i) {
                job.outLeft[start + static_cast<std::size_t>(i)] = left[i];
                job.outRight[start + static_cast<std::size_t>(i)] = right[i];
            }
        }
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    job.closed = effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// The same job through the plain evaluation, on one thread.
void runPlain(const Job& job, std::vector<double>& left, std::vector<double>& right) {
    reference::PhonoEqualizer plain;
    plain.sampleRate = job.rate;
    plain.gain = job.gain;
    plain.mode = job.mode >= 0.5f ? 1.0f : 0.0f;
    left.resize(job.left.size());
    right.resize(job.right.size());
    for (std::size_t start = 0; start < job.left.size(); start += kBlock) {
        if (job.doublePrecision) {
            plain.processDouble(&job.left[start], &job.right[start], &left[start], &right[start],
                                kBlock);
        } else {
            float in[2][kBlock], out[2][kBlock];
            for (int i = 0; i < kBlock; ++i) {
                in[0][i] = static_cast<float>(job.left[start + static_cast<std::size_t>(i)]);
                in[1][i] = static_cast<float>(job.right[start + static_cast<std::size_t>(i)]);
            }
            plain.processFloat(in[0], in[1], out[0], out[1], kBlock);
            for (int i = 0; i < kBlock; ++i) {
                left[start + static_cast<std::size_t>(i)] = out[0][i];
                right[start + static_cast<std::size_t>(i)] = out[1][i];
            }
        }
    }
}

// `count` instances, opened and resumed.
std::vector<AEffect*> openInstances(host::PluginEntry entry, int count) {
    std::vector<AEffect*> effects;
    for (int n = 0; n < count; ++n) {
        AEffect* effect = entry(quietHost);
        EXPECT_NE(effect, nullptr);
        if (effect == nullptr) {
            break;
        }
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        effects.push_back(effect);
    }
    return effects;
}

} // namespace

// Instances created, processed and closed on threads of their own at the same time, each with
// its own rate, gain, mode and precision: each gives exactly what it gives alone, so no instance
// sees another's state.
TEST(Threads, ConcurrentInstancesShareNoState) {
    const host::PluginEntry entry = testing_support::pluginEntry();
    ASSERT_NE(entry, nullptr);
    const float rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 44123.45f};
    std::vector<Job> jobs(12);
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        Job& job = jobs[n];
        job.gain = static_cast<float>(n) / static_cast<float>(jobs.size() - 1);
        job.mode = n % 3 == 0 ? 0.75f : 0.25f;
        job.rate = rates[n % std::size(rates)];
        job.doublePrecision = n % 2 == 0;
        job.left = testing_support::noise(static_cast<unsigned>(2 * n + 1),
                                          static_cast<std::size_t>(kBlock * kBlocks));
        job.right = testing_support::noise(static_cast<unsigned>(2 * n + 2),
                                           static_cast<std::size_t>(kBlock * kBlocks));
    }
    std::vector<std::thread> threads;
    for (Job& job : jobs) {
        threads.emplace_back(runJob, entry, std::ref(job));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "instance " << n);
        const Job& job = jobs[n];
        ASSERT_TRUE(job.created);
        EXPECT_EQ(job.closed, 1);
        std::vector<double> left, right;
        runPlain(job, left, right);
        EXPECT_EQ(std::memcmp(left.data(), job.outLeft.data(), left.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(right.data(), job.outRight.data(), right.size() * sizeof(double)), 0);
    }
}

// Audio threads process while automation threads write the gain, the mode, the sample rate and
// the block size and a user-interface thread reads the parameters and their texts. Every block
// takes some consistent setting: the output stays finite and within what the loudest setting
// can give.
TEST(Threads, ParameterAndRateWritesWhileProcessing) {
    const host::PluginEntry entry = testing_support::pluginEntry();
    ASSERT_NE(entry, nullptr);
    constexpr int kInstances = 4;
    const std::vector<AEffect*> effects = openInstances(entry, kInstances);
    ASSERT_EQ(effects.size(), static_cast<std::size_t>(kInstances));

    std::atomic<int> processing{kInstances};
    std::atomic<long long> blocks{0};
    std::atomic<bool> bounded{true};
    std::vector<std::thread> threads;
    for (int n = 0; n < kInstances; ++n) {
        threads.emplace_back([&, n] {
            AEffect* effect = effects[static_cast<std::size_t>(n)];
            const std::vector<double> in = testing_support::noise(static_cast<unsigned>(n + 100),
                                                                  static_cast<std::size_t>(kBlock));
            std::vector<double> left(kBlock), right(kBlock);
            std::vector<float> leftF(kBlock), rightF(kBlock);
            for (int block = 0; block < 400; ++block) {
                if (block % 2 == 0) {
                    left = in;
                    right = in;
                    double* channels[] = {left.data(), right.data()};
                    effect->processDoubleReplacing(effect, channels, channels, kBlock);
                } else {
                    for (int i = 0; i < kBlock; ++i) {
                        leftF[static_cast<std::size_t>(i)] =
                            static_cast<float>(in[static_cast<std::size_t>(i)]);
                        rightF[static_cast<std::size_t>(i)] = leftF[static_cast<std::size_t>(i)];
                    }
                    float* channels[] = {leftF.data(), rightF.data()};
                    effect->processReplacing(effect, channels, channels, kBlock);
                    for (int i = 0; i < kBlock; ++i) {
                        left[static_cast<std::size_t>(i)] = leftF[static_cast<std::size_t>(i)];
                        right[static_cast<std::size_t>(i)] = rightF[static_cast<std::size_t>(i)];
                    }
                }
                for (int i = 0; i < kBlock; ++i) {
                    // +20 dB on full-scale noise, through the inverse curve's largest gain.
                    const double v = left[static_cast<std::size_t>(i)];
                    const double w = right[static_cast<std::size_t>(i)];
                    if (!(std::fabs(v) < 1e4) || !(std::fabs(w) < 1e4)) {
                        bounded = false;
                    }
                }
                ++blocks;
            }
            --processing;
        });
    }
    for (int writer = 0; writer < 2; ++writer) {
        threads.emplace_back([&, writer] {
            std::mt19937 random(static_cast<unsigned>(writer + 7));
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const float rates[] = {44100.0f, 48000.0f, 96000.0f, 44123.45f, 192000.0f};
            while (processing > 0) {
                for (AEffect* effect : effects) {
                    effect->setParameter(effect, 0, unit(random));
                    effect->setParameter(effect, 1, unit(random));
                    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr,
                                       rates[random() % std::size(rates)]);
                    effect->dispatcher(effect, effSetBlockSize, 0, 64 + random() % 512, nullptr,
                                       0.0f);
                }
                std::this_thread::yield();
            }
        });
    }
    threads.emplace_back([&] {
        char text[9];
        while (processing > 0) {
            for (AEffect* effect : effects) {
                for (VstInt32 index = 0; index < 2; ++index) {
                    const float value = effect->getParameter(effect, index);
                    if (!(value >= 0.0f && value <= 1.0f)) {
                        bounded = false;
                    }
                    std::memset(text, 0, sizeof text);
                    effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
                }
            }
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(blocks, kInstances * 400);
    EXPECT_TRUE(bounded);
    for (AEffect* effect : effects) {
        EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
    }
}

namespace {

// One instance's run: a program and a rate, then noise through it in blocks.
std::vector<double> runProgram(host::PluginEntry entry, int program, float rate, unsigned seed) {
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

// Instances of the library `name` on threads of their own, instance n with program
// n * step % programs at rates[n % rates.size()], give exactly what each gives alone.
void expectConcurrentInstancesAlone(const char* name, int instances, int step,
                                    const std::vector<float>& rates) {
    const host::PluginEntry entry = testing_support::entryOf(testing_support::loaded(name));
    ASSERT_NE(entry, nullptr);
    AEffect* probe = entry(quietHost);
    ASSERT_NE(probe, nullptr);
    const int programs = probe->numPrograms;
    probe->dispatcher(probe, effClose, 0, 0, nullptr, 0.0f);
    const auto runOf = [&](int n) {
        return runProgram(entry, n * step % programs,
                          rates[static_cast<std::size_t>(n) % rates.size()],
                          static_cast<unsigned>(2 * n));
    };
    std::vector<std::vector<double>> together(static_cast<std::size_t>(instances));
    std::vector<std::thread> threads;
    for (int n = 0; n < instances; ++n) {
        threads.emplace_back([&, n] { together[static_cast<std::size_t>(n)] = runOf(n); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int n = 0; n < instances; ++n) {
        EXPECT_EQ(together[static_cast<std::size_t>(n)], runOf(n)) << "instance " << n;
    }
}

// What the threads of expectWritesWhileProcessing do besides processing.
struct Writes {
    std::vector<const char*> texts; // read by the parameters, any of them
    std::vector<float> rates;
    float largest;      // the largest output sample of any setting, full-scale noise in
    bool askRepairs;    // ask for the repairs after every block, as zelk does
    bool readTailSizes; // and read the tail size, which must be positive
};

// Audio threads process while an automation thread writes parameters (by value and by text), a
// user-interface thread changes programs, loads a bank saved before and the sample rate, and
// another reads the parameters, their texts and the tail size. Every block runs with some
// consistent setting or on its way between two: the output stays finite and bounded.
void expectWritesWhileProcessing(const char* name, int instances, const Writes& writes) {
    const host::PluginEntry entry = testing_support::entryOf(testing_support::loaded(name));
    ASSERT_NE(entry, nullptr);
    const std::vector<AEffect*> effects = openInstances(entry, instances);
    ASSERT_EQ(effects.size(), static_cast<std::size_t>(instances));
    const auto parameters = static_cast<unsigned>(effects[0]->numParams);
    const auto programs = static_cast<unsigned>(effects[0]->numPrograms);
    void* data = nullptr;
    const auto size =
        static_cast<VstInt32>(effects[0]->dispatcher(effects[0], effGetChunk, 0, 0, &data, 0.0f));
    const std::vector<unsigned char> bank(static_cast<unsigned char*>(data),
                                          static_cast<unsigned char*>(data) + size);

    std::atomic<int> processing{instances};
    std::atomic<bool> bounded{true};
    std::vector<std::thread> threads;
    for (int n = 0; n < instances; ++n) {
        threads.emplace_back([&, n] {
            AEffect* effect = effects[static_cast<std::size_t>(n)];
            std::vector<double> in = testing_support::noise(static_cast<unsigned>(n + 50),
                                                            static_cast<std::size_t>(kBlock));
            in[17] = 1.0; // a click in every block
            std::vector<double> left(kBlock), right(kBlock);
            fx::Repair repairs[64];
            for (int block = 0; block < 300; ++block) {
                left = in;
                right = in;
                double* channels[] = {left.data(), right.data()};
                effect->processDoubleReplacing(effect, channels, channels, kBlock);
                if (writes.askRepairs) {
                    effect->dispatcher(effect, effVendorSpecific, kRepairsRequest, 64, repairs,
                                       0.0f);
                }
                for (int i = 0; i < kBlock; ++i) {
                    if (!(std::fabs(left[static_cast<std::size_t>(i)]) <= writes.largest) ||
                        !(std::fabs(right[static_cast<std::size_t>(i)]) <= writes.largest)) {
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
        while (processing > 0) {
            for (AEffect* effect : effects) {
                effect->setParameter(effect, static_cast<VstInt32>(random() % parameters),
                                     unit(random));
                const auto index = static_cast<VstInt32>(random() % parameters);
                std::string text = writes.texts[random() % writes.texts.size()];
                effect->dispatcher(effect, effString2Parameter, index, 0, text.data(), 0.0f);
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] { // user interface: programs, banks, rates
        std::mt19937 random(8);
        std::vector<unsigned char> copy = bank;
        while (processing > 0) {
            for (AEffect* effect : effects) {
                effect->dispatcher(effect, effSetProgram, 0,
                                   static_cast<VstIntPtr>(random() % programs), nullptr, 0.0f);
                if (random() % 8 == 0) {
                    effect->dispatcher(effect, effSetChunk, 0, size, copy.data(), 0.0f);
                }
                effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr,
                                   writes.rates[random() % writes.rates.size()]);
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] { // a reader
        char text[16];
        int tails = 0;
        while (processing > 0) {
            for (AEffect* effect : effects) {
                for (VstInt32 index = 0; index < static_cast<VstInt32>(parameters); ++index) {
                    const float value = effect->getParameter(effect, index);
                    if (!(value >= 0.0f && value <= 1.0f)) {
                        bounded = false;
                    }
                    std::memset(text, 0, sizeof text);
                    effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
                }
                if (writes.readTailSizes && tails < 6) {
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

} // namespace

TEST(CurvesThreads, ConcurrentInstancesShareNoState) {
    expectConcurrentInstancesAlone("ZelkCurves", 8, 3,
                                   {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f});
}

TEST(CurvesThreads, WritesWhileProcessing) {
    // Full-scale noise, +20 dB, through the largest gain of any setting: within 1e5.
    expectWritesWhileProcessing("ZelkCurves", 3,
                                {{"500 Hz", "-12", "off", "RIAA", "recording", "mono", "-3 dB"},
                                 {44100.0f, 48000.0f, 96000.0f, 8000.0f, 384000.0f},
                                 1e5f,
                                 false,
                                 true});
}

TEST(DeclickThreads, ConcurrentInstancesShareNoState) {
    expectConcurrentInstancesAlone("ZelkDeclick", 4, 1, {44100.0f, 96000.0f, 48000.0f, 192000.0f});
}

TEST(DeclickThreads, WritesWhileProcessing) {
    // What it takes out of full-scale noise is never more than the noise and its clicks.
    expectWritesWhileProcessing("ZelkDeclick", 2,
                                {{"7", "10 ms", "0.5", "removed", "restored", "3"},
                                 {44100.0f, 96000.0f, 48000.0f},
                                 4.0f,
                                 true,
                                 false});
}
