// Cost of deriving a coefficient set for a rate without a fixed set. The host's new rate reaches
// the effect at the start of the next block, so the derivation runs there, on the audio thread.
//
// Measures one derivation, and a block of 512 stereo frames at an unchanged rate, after a change
// between two fixed rates and after a change between two derived rates; then prints the time of
// each against the block at an unchanged rate, all from this one run. Only the ratios compare
// across machines. Usage: derivation_benchmark [Google Benchmark options]
#include "ratecurve.h"
#include "zelk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 512;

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
    Zelk zelk(nullptr);
    std::vector<double> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        left[i] = (i % 64) / 32.0 - 1.0;
        right[i] = -left[i];
    }
    double* inputs[] = {left.data(), right.data()};
    double* outputs[] = {outLeft.data(), outRight.data()};
    bool atFirst = true;
    for (auto _ : state) {
        zelk.setSampleRate(atFirst ? first : second);
        atFirst = !atFirst;
        zelk.processDoubleReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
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
