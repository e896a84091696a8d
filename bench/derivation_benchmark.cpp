// Cost of deriving coefficients on the audio thread, where both effects derive them: Zelk for a
// rate without a fixed set, ZelkCurves for every change of its curve or rate.
//
// Zelk: one derivation, and a block of 512 stereo frames at an unchanged rate, after a change
// between two fixed rates and after a change between two derived rates. ZelkCurves: one design
// of a typical curve, the average over settings and rates drawn at random, the slowest kind (a
// fit that takes every step it may), and a block of 512 frames unchanged and with a change of
// curve before it (design and the start of the change). Then prints the time of each against the
// block at an unchanged rate, all from this one run. Only the ratios compare across machines.
// Usage: derivation_benchmark [Google Benchmark options]
#include "curvedesign.h"
#include "curvesdescriptor.h"
#include "describedeffect.h"
#include "ratecurve.h"
#include "zelkdescriptor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;

// A block of 512 frames of a sawtooth on both channels (inverted on the right), and its output.
struct StereoBlock {
    StereoBlock() {
        for (int i = 0; i < kBlock; ++i) {
            left[i] = (i % 64) / 32.0 - 1.0;
            right[i] = -left[i];
        }
    }
    void process(AudioEffect& effect) {
        double* inputs[] = {left.data(), right.data()};
        double* outputs[] = {outLeft.data(), outRight.data()};
        effect.processDoubleReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    std::vector<double> left = std::vector<double>(kBlock), right = std::vector<double>(kBlock);
    std::vector<double> outLeft = std::vector<double>(kBlock),
                        outRight = std::vector<double>(kBlock);
};

void deriveOneSet(benchmark::State& state) {
    // Rates on both sides of where the fitted roots turn, each a different position in the table.
    const float rates[] = {8000.f,  22050.f,  32000.f,  44123.45f, 50000.f,
                           64000.f, 176400.f, 352800.f, 705600.f,  768000.f};
    std::size_t next = 0;
    for (auto _ : state) {
        const CoefficientSet set = deriveCoefficientSet(rates[next]);
        benchmark::DoNotOptimize(set);
        next = next + 1 == std::size(rates) ? 0 : next + 1;
    }
}

// One block per iteration; the rate alternates between `first` and `second` from block to block,
// or stays at `first` when both are the same.
void processBlock(benchmark::State& state, float first, float second) {
    DescribedEffect zelk(zelk::kDescriptor, nullptr);
    StereoBlock block;
    bool atFirst = true;
    for (auto _ : state) {
        zelk.setSampleRate(atFirst ? first : second);
        atFirst = !atFirst;
        block.process(zelk);
    }
}

// ZelkCurves: designs of the settings in `shapes` at the rates in `rates`, one per iteration, in
// turn.
void designCurves(benchmark::State& state, const std::vector<CurveShape>& shapes,
                  const std::vector<double>& rates) {
    std::size_t next = 0;
    for (auto _ : state) {
        const CurveDesign design =
            designCurve(analogCurve(shapes[next % shapes.size()]), rates[next % rates.size()]);
        benchmark::DoNotOptimize(design);
        ++next;
    }
}

CurveShape riaa() {
    CurveShape shape;
    shape.turnover = cornerOf(318e-6);
    shape.shelf = cornerOf(3180e-6);
    shape.rolloff = cornerOf(75e-6);
    return shape;
}

// Settings over the parameters' ranges and rates from 8 kHz to 768 kHz, drawn once.
std::vector<CurveShape> randomShapes() {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CurveShape> shapes(256);
    for (CurveShape& shape : shapes) {
        shape.turnover = unit(random) < 0.1 ? 0.0 : 100.0 * std::pow(16.0, unit(random));
        shape.shelf = unit(random) < 0.3 ? 0.0 : 10.0 * std::pow(25.0, unit(random));
        shape.rolloff = unit(random) < 0.1 ? 0.0 : 632.0 * std::pow(100.0, unit(random));
        shape.lowCut = unit(random) < 0.5 ? 0.0 : 5.0 * std::pow(20.0, unit(random));
        shape.riaaTransfer = unit(random) < 0.5;
        shape.recording = unit(random) < 0.5;
    }
    return shapes;
}
std::vector<double> randomRates() {
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> rates(257); // one more than the shapes: every pairing in turn
    for (double& rate : rates) {
        rate = 8000.0 * std::pow(96.0, unit(random));
    }
    return rates;
}

// Settings whose fit takes every step it may (found by a search over random settings).
std::vector<CurveShape> slowestShapes(std::vector<double>& rates) {
    struct Slow {
        double rate, turnover, shelf, rolloff, lowCut;
        bool transfer, recording;
    };
    const Slow slow[] = {
        {8777.4, 400.5634, 0.0, 1306.6110, 22.8272, true, true},
        {102318.3, 209.7586, 150.5495, 34903.8414, 0.0, false, false},
        {12615.0, 1545.0799, 0.0, 3252.2079, 9.2587, true, true},
        {11854.0, 496.8325, 0.0, 1910.5217, 6.9317, true, false},
    };
    std::vector<CurveShape> shapes;
    for (const Slow& s : slow) {
        CurveShape shape;
        shape.turnover = s.turnover;
        shape.shelf = s.shelf;
        shape.rolloff = s.rolloff;
        shape.lowCut = s.lowCut;
        shape.riaaTransfer = s.transfer;
        shape.recording = s.recording;
        shapes.push_back(shape);
        rates.push_back(s.rate);
    }
    return shapes;
}

// ZelkCurves: one block per iteration at 48 kHz; with `change`, the curve goes from one program
// to another before each block, so that the block designs anew and starts following the change.
void processCurvesBlock(benchmark::State& state, bool change) {
    DescribedEffect curves(curves::kDescriptor, nullptr);
    curves.setSampleRate(48000.0f);
    curves.resume();
    StereoBlock block;
    int program = 0;
    for (auto _ : state) {
        if (change) {
            program = program == 0 ? 7 : 0;
            curves.setProgram(program);
        }
        block.process(curves);
    }
}

// Keeps each benchmark's processor time per iteration, in microseconds, for the ratios at the
// end (processor time, as other programs may share the machine).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                microseconds[run.benchmark_name()] = run.GetAdjustedCPUTime() * 1e-3; // from ns
                order.push_back(run.benchmark_name());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> microseconds;
    std::vector<std::string> order;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("derive one set", deriveOneSet);
    benchmark::RegisterBenchmark("block, unchanged rate 176400", processBlock, 176400.f, 176400.f);
    benchmark::RegisterBenchmark("block after change 48000/96000", processBlock, 48000.f, 96000.f);
    benchmark::RegisterBenchmark("block after change 176400/352800", processBlock, 176400.f,
                                 352800.f);
    const std::vector<CurveShape> typical = {riaa()};
    const std::vector<double> at48k = {48000.0};
    const std::vector<CurveShape> shapes = randomShapes();
    const std::vector<double> rates = randomRates();
    std::vector<double> slowRates;
    const std::vector<CurveShape> slowest = slowestShapes(slowRates);
    benchmark::RegisterBenchmark("curves: design RIAA at 48000", designCurves, typical, at48k);
    benchmark::RegisterBenchmark("curves: design, random", designCurves, shapes, rates);
    benchmark::RegisterBenchmark("curves: design, slowest", designCurves, slowest, slowRates);
    benchmark::RegisterBenchmark("curves: block, unchanged", processCurvesBlock, false);
    benchmark::RegisterBenchmark("curves: block after curve change", processCurvesBlock, true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto base = reporter.microseconds.find("block, unchanged rate 176400");
    if (base == reporter.microseconds.end()) {
        return 0;
    }
    std::printf("\n%-36s %12s %26s\n", "", "us (cpu)", "ratio to unchanged block");
    for (const std::string& name : reporter.order) {
        const double us = reporter.microseconds[name];
        std::printf("%-36s %12.4f %25.4fx\n", name.c_str(), us, us / base->second);
    }
    return 0;
}
