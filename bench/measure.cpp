#include "measure.h"

#include "describedeffect.h"
#include "pluginlibrary.h"
#include "recordinghost.h"
#include "zelkdescriptor.h"

#include <emmintrin.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <time.h>

namespace bench {

namespace {

constexpr float kRate = 48000.0f;
// The 48 kHz coefficients, written out once more here so that the benchmark's loop depends on
// nothing of the effect's code.
constexpr double kA1 = -1.7327655000000002, kA2 = 0.7345534436225001;
constexpr double kB1 = -0.7555521, kB2 = -0.1646257112971;
constexpr double kRegularScale = 0.219786;

constexpr int kTailBlock = 512;
constexpr int kTailLength = 1 << 17; // long enough for the impulse response to end in zeros

std::string blockName(const char* what, int frames) {
    return std::string(what) + "/" + std::to_string(frames);
}

template <typename Sample>
struct StereoBuffers {
    explicit StereoBuffers(std::size_t frames)
        : inL(frames)
        , inR(frames)
        , outL(frames)
        , outR(frames) {}
    std::vector<Sample> inL, inR, outL, outR;
    Sample* in[2] = {};
    Sample* out[2] = {};
    void point(std::size_t offset = 0) {
        in[0] = inL.data() + offset;
        in[1] = inR.data() + offset;
        out[0] = outL.data() + offset;
        out[1] = outR.data() + offset;
    }
    void fillNoise(unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> audio(-1.0, 1.0);
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = static_cast<Sample>(audio(random));
            inR[i] = static_cast<Sample>(audio(random));
        }
        point();
    }
};

void process(AEffect* record, float** in, float** out, int frames) {
    record->processReplacing(record, in, out, frames);
}
void process(AEffect* record, double** in, double** out, int frames) {
    record->processDoubleReplacing(record, in, out, frames);
}

// A fresh instance of the built plug-in at 48 kHz, resumed, as a host sets one up.
struct LoadedInstance {
    AEffect* record = nullptr;
    explicit LoadedInstance(host::RecordingHost& recorder, host::PluginEntry entry) {
        record = recorder.create(entry);
        if (record != nullptr) {
            record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, kRate);
            record->dispatcher(record, effSetBlockSize, 0, 4096, nullptr, 0.0f);
            record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        }
    }
    ~LoadedInstance() {
        if (record != nullptr) {
            record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
        }
    }
    LoadedInstance(const LoadedInstance&) = delete;
    LoadedInstance& operator=(const LoadedInstance&) = delete;
    void resume() const {
        record->dispatcher(record, effMainsChanged, 0, 0, nullptr, 0.0f);
        record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
};

// How a ZelkCurves instance is set up before it is timed.
enum class CurvesSetting {
    none,     // as created: program 0, RIAA
    sixRoots, // the most sections any setting takes: American 78 (250N-6) (no shelf, a roll-off),
              // over a phono stage (Transfer "RIAA"), with a low cut
};

void apply(AEffect* record, CurvesSetting setting) {
    if (setting == CurvesSetting::sixRoots) {
        record->dispatcher(record, effSetProgram, 0, 5, nullptr, 0.0f);
        char transfer[] = "RIAA";
        char lowCut[] = "20 Hz";
        record->dispatcher(record, effString2Parameter, 5, 0, transfer, 0.0f);
        record->dispatcher(record, effString2Parameter, 4, 0, lowCut, 0.0f);
        // The change is followed over the first few milliseconds; the timing starts settled.
        std::vector<double> silence(4096);
        double* channels[] = {silence.data(), silence.data()};
        for (int i = 0; i < 8; ++i) {
            record->processDoubleReplacing(record, channels, channels, 4096);
        }
    }
}

// One block of noise after the other through the record's entry point.
template <typename Sample>
class RecordPath : public Case {
public:
    RecordPath(const char* what, int frames, host::RecordingHost& recorder, host::PluginEntry entry,
               CurvesSetting setting = CurvesSetting::none)
        : Case(blockName(what, frames), frames)
        , instance(recorder, entry)
        , buffers(static_cast<std::size_t>(frames))
        , blockFrames(frames) {
        buffers.fillNoise(7);
        apply(instance.record, setting);
    }
    void run(long calls) noexcept override {
        for (long c = 0; c < calls; ++c) {
            process(instance.record, buffers.in, buffers.out, blockFrames);
        }
    }
    LoadedInstance instance;
    StereoBuffers<Sample> buffers;
    int blockFrames;
};

#ifndef _WIN32

// The LV2 plug-ins of the built bundle, loaded as a host loads them (lilv hands the run call
// straight to the descriptor).
const LV2_Descriptor* lv2Descriptor(std::uint32_t index) {
    static host::PluginLibrary bundle(ZELK_LV2_BINARY);
    if (!bundle.isLoaded()) {
        return nullptr;
    }
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    const auto descriptorOf =
        reinterpret_cast<DescriptorFunction>(dlsym(bundle.nativeHandle(), "lv2_descriptor"));
    return descriptorOf != nullptr ? descriptorOf(index) : nullptr;
}

// One block of noise after the other through an LV2 plug-in's run, its controls at their
// defaults (Zelk: 0 dB, regular; ZelkCurves: RIAA), at 48 kHz, out of place.
class Lv2Path : public Case {
public:
    Lv2Path(const char* what, int frames, const LV2_Descriptor* plugin,
            std::vector<float> controlValues)
        : Case(blockName(what, frames), frames)
        , descriptor(plugin)
        , controls(std::move(controlValues))
        , buffers(static_cast<std::size_t>(frames))
        , blockFrames(static_cast<std::uint32_t>(frames)) {
        buffers.fillNoise(7);
        handle = descriptor->instantiate(descriptor, kRate, "", nullptr);
        for (std::size_t c = 0; c < controls.size(); ++c) {
            descriptor->connect_port(handle, static_cast<std::uint32_t>(4 + c), &controls[c]);
        }
        descriptor->connect_port(handle, 0, buffers.in[0]);
        descriptor->connect_port(handle, 1, buffers.in[1]);
        descriptor->connect_port(handle, 2, buffers.out[0]);
        descriptor->connect_port(handle, 3, buffers.out[1]);
        descriptor->activate(handle);
    }
    ~Lv2Path() override {
        descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    void run(long calls) noexcept override {
        for (long c = 0; c < calls; ++c) {
            descriptor->run(handle, blockFrames);
        }
    }

private:
    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    std::vector<float> controls;
    StereoBuffers<float> buffers;
    std::uint32_t blockFrames;
};

#endif

// The same block through a Zelk object of the program's own, called directly.
class DirectPath : public Case {
public:
    explicit DirectPath(int frames)
        : Case(blockName("direct double", frames), frames)
        , zelk(zelk::kDescriptor, nullptr)
        , buffers(static_cast<std::size_t>(frames))
        , blockFrames(frames) {
        buffers.fillNoise(7);
        zelk.setSampleRate(kRate);
        zelk.resume();
    }
    void run(long calls) noexcept override {
        for (long c = 0; c < calls; ++c) {
            zelk.processDoubleReplacing(buffers.in, buffers.out, blockFrames);
        }
    }
    DescribedEffect zelk;
    StereoBuffers<double> buffers;
    int blockFrames;
};

// The response to an impulse on both channels, block by block through the record, from the
// impulse to the exact zeros after the flush, and again from a resumed state. The blocks of
// silence all come from one buffer and go to one, so that the buffers stay in the cache as the
// noise's do.
template <typename Sample>
class TailPath : public Case {
public:
    TailPath(const char* what, host::RecordingHost& recorder, host::PluginEntry entry)
        : Case(blockName(what, kTailBlock), kTailBlock)
        , instance(recorder, entry)
        , impulse(kTailBlock)
        , silence(kTailBlock) {
        impulse.inL[0] = impulse.inR[0] = 1;
        impulse.point();
        silence.point();
    }
    void run(long calls) noexcept override {
        for (long c = 0; c < calls; ++c) {
            process(instance.record, position == 0 ? impulse.in : silence.in, silence.out,
                    kTailBlock);
            position += kTailBlock;
            if (position == kTailLength) {
                position = 0;
                instance.resume();
            }
        }
    }
    LoadedInstance instance;
    StereoBuffers<Sample> impulse, silence;
    int position = 0;
};

// The straightforward loop of the recursion: scalar, one channel after the other, each step
// exactly in the order y = ((1*x0 + b1*x1) + b2*x2) - a1*y1 - a2*y2, regular mode. The state
// lives in the object; with `localState` each channel's state is copied into local variables
// for the block. (Without, the compiler must reload the state of the double loop after every
// output, which might have overwritten it; a float output cannot, so the single loop keeps its
// state in registers either way.)
template <typename Sample, bool localState = false>
class ReferenceLoop : public Case {
public:
    explicit ReferenceLoop(const char* what, int frames)
        : Case(blockName(what, frames), frames)
        , buffers(static_cast<std::size_t>(frames))
        , blockFrames(frames) {
        buffers.fillNoise(7);
    }
    void run(long calls) noexcept override {
        for (long c = 0; c < calls; ++c) {
            block(buffers.in, buffers.out, blockFrames);
        }
    }
    void block(Sample** in, Sample** out, int frames) noexcept {
        Sample g;
        if constexpr (sizeof(Sample) == sizeof(float)) {
            const float decibels = gain * 40.0f - 20.0f;
            g = static_cast<float>(std::pow(10.0, static_cast<double>(decibels) * 0.05));
        } else {
            g = std::pow(10.0, (static_cast<double>(gain) * 40.0 - 20.0) * 0.05);
        }
        for (int c = 0; c < 2; ++c) {
            Channel local = channels[c];
            Channel& s = localState ? local : channels[c];
            for (int i = 0; i < frames; ++i) {
                const auto x0 = static_cast<double>(g * in[c][i]);
                double y = ((1.0 * x0 + kB1 * s.x1) + kB2 * s.x2) - kA1 * s.y1 - kA2 * s.y2;
                std::uint64_t bits;
                std::memcpy(&bits, &y, sizeof bits);
                const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
                if (y != 0.0 && exponent <= 1) {
                    y = 0.0;
                }
                s.x2 = s.x1;
                s.x1 = x0;
                s.y2 = s.y1;
                s.y1 = y;
                out[c][i] = static_cast<Sample>(y * kRegularScale);
            }
            channels[c] = s;
        }
    }
    struct Channel {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    Channel channels[2];
    float gain = 0.5f;
    StereoBuffers<Sample> buffers;
    int blockFrames;
};

// The bound of any evaluation of the recursion in the fixed order: per frame, the multiply by
// the output one back and two dependent subtractions, on two independent lanes, with the flush
// test as the plug-in makes it (one test over four frames, off the chain); with `withFlush`
// false, the multiply and subtractions alone. Nothing else is done.
template <bool withFlush>
class Chain : public Case {
public:
    Chain(const char* what)
        : Case(what, kFramesPerCall) {}
    void run(long calls) noexcept override {
        const __m128d g1 = _mm_set1_pd(kA1), g2 = _mm_set1_pd(kA2);
        const __m128d sum = _mm_set_pd(0.25, -0.5);
        const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128i keyOffset = _mm_set1_epi64x(0x7FFFFFFFFFFFFFFF);
        const __m128d largestKeyKept = _mm_set1_pd(-0x1.fffffffffffffp-1022);
        __m128d y1 = state, y2 = state;
        for (long i = 0; i < calls * kFramesPerCall; i += 4) {
            __m128d largestKey = _mm_set1_pd(-HUGE_VAL);
            for (int f = 0; f < 4; ++f) {
                const __m128d y =
                    _mm_sub_pd(_mm_sub_pd(sum, _mm_mul_pd(g1, y1)), _mm_mul_pd(g2, y2));
                if constexpr (withFlush) {
                    const __m128i magnitude = _mm_castpd_si128(_mm_and_pd(y, magnitudeBits));
                    largestKey = _mm_max_pd(_mm_castsi128_pd(_mm_add_epi64(magnitude, keyOffset)),
                                            largestKey);
                }
                y2 = y1;
                y1 = y;
            }
            if constexpr (withFlush) {
                if (__builtin_expect(_mm_movemask_pd(_mm_cmplt_pd(largestKeyKept, largestKey)) != 0,
                                     0)) {
                    y1 = y2 = _mm_setzero_pd(); // never: the chain stays far from zero
                }
            }
        }
        state = y1;
    }
    static constexpr long kFramesPerCall = 4096;
    __m128d state = _mm_setzero_pd();
};

// A chain of dependent integer additions of two registers, one clock cycle each on every x86-64
// processor: its time per addition is one cycle of the clock the core runs at. (An addition of
// a constant would not do: recent cores fold chains of those while renaming.)
class Clock : public Case {
public:
    Clock()
        : Case("clock", kAddsPerCall) {}
    void run(long calls) noexcept override {
        std::uint64_t value = state;
        const std::uint64_t step = 3;
        for (long c = 0; c < calls; ++c) {
            asm volatile(".rept 1000\n\taddq %1, %0\n\t.endr" : "+r"(value) : "r"(step));
        }
        state = value;
    }
    static constexpr int kAddsPerCall = 1000;
    std::uint64_t state = 0;
};

// The plug-in's outputs against the benchmark's loop, for a few blocks of noise.
template <typename Sample>
bool agreesBitForBit(host::RecordingHost& recorder, host::PluginEntry entry) {
    RecordPath<Sample> path("check", 512, recorder, entry);
    ReferenceLoop<Sample> loop("check", 512);
    ReferenceLoop<Sample, true> localLoop("check", 512);
    auto same = [](const StereoBuffers<Sample>& a, const StereoBuffers<Sample>& b) {
        return std::memcmp(a.outL.data(), b.outL.data(), 512 * sizeof(Sample)) == 0 &&
               std::memcmp(a.outR.data(), b.outR.data(), 512 * sizeof(Sample)) == 0;
    };
    for (int block = 0; block < 8; ++block) {
        path.run(1);
        loop.run(1);
        localLoop.run(1);
        if (!same(path.buffers, loop.buffers) || !same(path.buffers, localLoop.buffers)) {
            return false;
        }
    }
    return true;
}

// The tail must reach values below the flush threshold and end in exact zeros.
bool tailPassesTheFlush(host::RecordingHost& recorder, host::PluginEntry entry) {
    TailPath<double> tail("check", recorder, entry);
    double smallest = 1.0;
    bool endsInZeros = false;
    for (int block = 0; block < kTailLength / kTailBlock; ++block) {
        tail.run(1);
        endsInZeros = true;
        for (double v : tail.silence.outL) {
            if (v != 0.0) {
                smallest = std::min(smallest, std::fabs(v));
                endsInZeros = false;
            }
        }
    }
    return smallest < 1e-300 && endsInZeros;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

std::vector<std::unique_ptr<Case>> makeCases(std::string& error) {
    static host::PluginLibrary library(host::programFolder() + host::pluginFileName("Zelk"));
    static host::PluginLibrary curvesLibrary(host::programFolder() +
                                             host::pluginFileName("ZelkCurves"));
    static host::RecordingHost recorder;
    std::vector<std::unique_ptr<Case>> cases;
    const host::PluginEntry entry = library.isLoaded() ? library.entry("VSTPluginMain") : nullptr;
    if (entry == nullptr) {
        error = "cannot load the plug-in " + library.path() + ": " + library.error();
        return cases;
    }
    const host::PluginEntry curves =
        curvesLibrary.isLoaded() ? curvesLibrary.entry("VSTPluginMain") : nullptr;
    if (curves == nullptr) {
        error = "cannot load the plug-in " + curvesLibrary.path() + ": " + curvesLibrary.error();
        return cases;
    }
    if (!agreesBitForBit<double>(recorder, entry) || !agreesBitForBit<float>(recorder, entry)) {
        error = "the plug-in and the benchmark's loop of the recursion disagree";
        return cases;
    }
    if (!tailPassesTheFlush(recorder, entry)) {
        error = "the impulse response does not decay through the flush to zero";
        return cases;
    }
    for (int frames : kBlockSizes) {
        cases.push_back(std::make_unique<RecordPath<double>>("double", frames, recorder, entry));
        cases.push_back(std::make_unique<RecordPath<float>>("single", frames, recorder, entry));
        cases.push_back(std::make_unique<ReferenceLoop<double>>("loop double", frames));
        cases.push_back(std::make_unique<ReferenceLoop<float>>("loop single", frames));
        cases.push_back(std::make_unique<ReferenceLoop<double, true>>("local loop double", frames));
        cases.push_back(std::make_unique<ReferenceLoop<float, true>>("local loop single", frames));
        cases.push_back(
            std::make_unique<RecordPath<double>>("curves double", frames, recorder, curves));
        cases.push_back(
            std::make_unique<RecordPath<float>>("curves single", frames, recorder, curves));
        cases.push_back(std::make_unique<RecordPath<double>>("curves six double", frames, recorder,
                                                             curves, CurvesSetting::sixRoots));
        cases.push_back(std::make_unique<RecordPath<float>>("curves six single", frames, recorder,
                                                            curves, CurvesSetting::sixRoots));
    }
#ifndef _WIN32
    const LV2_Descriptor* lv2Zelk = lv2Descriptor(0);
    const LV2_Descriptor* lv2Curves = lv2Descriptor(1);
    if (lv2Zelk == nullptr || lv2Curves == nullptr) {
        error = std::string("cannot load the LV2 plug-ins from ") + ZELK_LV2_BINARY;
        return {};
    }
    for (int frames : kBlockSizes) {
        cases.push_back(
            std::make_unique<Lv2Path>("lv2 zelk", frames, lv2Zelk, std::vector<float>{0.0f, 0.0f}));
        cases.push_back(std::make_unique<Lv2Path>(
            "lv2 curves", frames, lv2Curves,
            std::vector<float>{0.0f, 500.0f, 13.7f, 50.0f, 4.7f, 0.0f, 0.0f, 0.0f, 0.0f}));
    }
#endif
    cases.push_back(std::make_unique<TailPath<double>>("tail double", recorder, entry));
    cases.push_back(std::make_unique<TailPath<float>>("tail single", recorder, entry));
    cases.push_back(std::make_unique<DirectPath>(32));
    cases.push_back(std::make_unique<Chain<true>>("floor"));
    cases.push_back(std::make_unique<Chain<false>>("chain without flush"));
    cases.push_back(std::make_unique<Clock>());
    return cases;
}

const char* timerName() {
#ifdef _WIN32
    return "wall-clock time";
#else
    return "the thread's CPU time";
#endif
}

Medians runInterleaved(const std::vector<std::unique_ptr<Case>>& cases, int rounds,
                       double secondsPerSample) {
    // The thread's CPU time leaves out the time the thread waits while others run on a busy
    // machine. Windows counts thread time only in scheduler ticks, so there it is the wall clock.
    auto now = [] {
#ifdef _WIN32
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
#else
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
    };
    auto secondsOf = [&now](Case& c, long calls) {
        const double start = now();
        c.run(calls);
        return now() - start;
    };
    std::vector<long> calls(cases.size(), 1);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        while (secondsOf(*cases[k], calls[k]) < secondsPerSample / 2) {
            calls[k] *= 2;
        }
    }
    std::vector<std::vector<double>> samples(cases.size());
    std::vector<std::size_t> order(cases.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::mt19937 random(1);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t k : order) {
            const double seconds = secondsOf(*cases[k], calls[k]);
            samples[k].push_back(seconds * 1e9 /
                                 (static_cast<double>(calls[k]) * cases[k]->unitsPerCall()));
        }
    }
    Medians medians;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        medians[cases[k]->name()] = median(samples[k]);
    }
    return medians;
}

void printTable(const Medians& m, const std::string& how) {
    auto at = [&](const std::string& name) {
        const auto found = m.find(name);
        return found == m.end() ? std::nan("") : found->second;
    };
    const double cycle = at("clock"); // ns per cycle
    const double floor = at("floor");
    std::printf(
        "\nZelk process paths through the record of the built plug-in: 48 kHz, regular mode,\n"
        "stereo noise in [-1, 1), out of place. %s.\n\n",
        how.c_str());
    std::printf("clock   %.2f GHz, from a chain of dependent integer additions of one cycle each\n"
                "        (no cycle counter is read; cycles below are ns times this clock)\n",
                1.0 / cycle);
    std::printf(
        "floor   %.3f ns = %.2f cycles per stereo frame: multiply, two dependent\n"
        "        subtractions and the flush test as the plug-in makes it, both channels in\n"
        "        one register\n",
        floor, floor / cycle);
    std::printf("        (multiply and subtractions alone: %.2f cycles)\n\n",
                at("chain without flush") / cycle);
    std::printf("%-17s %5s %9s %13s %10s %12s %8s\n", "path", "block", "ns/frame", "cycles/frame",
                "loop/path", "local/path", "x floor");
    for (const char* path : {"double", "single", "loop double", "loop single", "local loop double",
                             "local loop single"}) {
        const std::string name = path;
        const std::string precision = name.substr(name.rfind(' ') + 1);
        for (int frames : kBlockSizes) {
            const double ns = at(blockName(path, frames));
            const double loop = at(blockName(("loop " + precision).c_str(), frames));
            const double local = at(blockName(("local loop " + precision).c_str(), frames));
            std::printf("%-17s %5d %9.3f %13.2f %9.2fx %11.2fx %7.2fx\n", path, frames, ns,
                        ns / cycle, loop / ns, local / ns, ns / floor);
        }
    }
    std::printf("(loop: the straightforward loop, its state in the object; local: the same loop "
                "with\n its state in local variables for the block; both as time of loop / time "
                "of path)\n");
    std::printf("\ntail after an impulse (through the flush to zeros) against noise, %d-frame "
                "blocks:\n",
                kTailBlock);
    for (const char* path : {"double", "single"}) {
        const double tail = at(blockName((std::string("tail ") + path).c_str(), kTailBlock));
        const double noise = at(blockName(path, kTailBlock));
        std::printf("  %-6s  tail %.3f ns/frame, noise %.3f ns/frame: tail/noise %.3f\n", path,
                    tail, noise, tail / noise);
    }
    std::printf(
        "\nZelkCurves beside Zelk, the same noise through the record at 48 kHz: RIAA (four\n"
        "sections) and its most costly setting (six sections), as time of ZelkCurves / "
        "time of Zelk:\n");
    std::printf("%-7s %5s %10s %13s %11s %15s %11s\n", "path", "block", "Zelk ns", "RIAA ns",
                "RIAA/Zelk", "six sections ns", "six/Zelk");
    for (const char* path : {"double", "single"}) {
        for (int frames : kBlockSizes) {
            const double zelk = at(blockName(path, frames));
            const double riaa = at(blockName((std::string("curves ") + path).c_str(), frames));
            const double six = at(blockName((std::string("curves six ") + path).c_str(), frames));
            std::printf("%-7s %5d %10.3f %13.3f %10.2fx %15.3f %10.2fx\n", path, frames, zelk, riaa,
                        riaa / zelk, six, six / zelk);
        }
    }
#ifndef _WIN32
    std::printf("\nLV2 editions beside the 2.4 editions' single path, the same noise at 48 kHz "
                "out of place\n(Zelk at 0 dB, regular; ZelkCurves RIAA), as time of LV2 / time "
                "of 2.4:\n");
    std::printf("%-10s %5s %10s %10s %10s\n", "effect", "block", "2.4 ns", "LV2 ns", "LV2/2.4");
    for (const char* effect : {"zelk", "curves"}) {
        for (int frames : kBlockSizes) {
            const double record =
                at(blockName(effect[0] == 'z' ? "single" : "curves single", frames));
            const double lv2 = at(blockName((std::string("lv2 ") + effect).c_str(), frames));
            std::printf("%-10s %5d %10.3f %10.3f %9.3fx\n",
                        effect[0] == 'z' ? "Zelk" : "ZelkCurves", frames, record, lv2,
                        lv2 / record);
        }
    }
#endif
    const double entry = at("double/32") * 32, direct = at("direct double/32") * 32;
    std::printf("\nentry point, double path, 32-frame block: through the record %.1f ns, direct "
                "call %.1f ns\n  per block: ratio %.3f, overhead %.1f ns = %.1f cycles per call\n",
                entry, direct, entry / direct, entry - direct, (entry - direct) / cycle);
}

} // namespace bench
