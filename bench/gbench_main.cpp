// The process benchmark on Google Benchmark: every case is one benchmark, repeated and run in
// random interleaved order so that a busy machine slows all of them alike; the table at the end
// is built from the median of the repetitions of each.
// Usage: process_benchmark [Google Benchmark flags]; without flags it runs 31 repetitions of at
// least 30 ms per case.
#include "measure.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps the median time per unit of every case, and shows only the medians of the repetitions
// (or, without repetitions, the single runs).
class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            const auto counter = run.counters.find("ns_per_unit");
            if (counter != run.counters.end() && (aggregate || run.repetitions <= 1)) {
                medians[run.run_name.function_name] = counter->second.value * 1e9;
            }
            shown.push_back(run);
        }
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
    }
    bench::Medians medians;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=31";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.03";
    if (argc == 1) {
        args.insert(args.end(),
                    {repetitions.data(), interleaving.data(), aggregates.data(), minTime.data()});
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::string error;
    const auto cases = bench::makeCases(error);
    if (cases.empty()) {
        std::fprintf(stderr, "process_benchmark: %s\n", error.c_str());
        return 1;
    }
    for (const auto& c : cases) {
        bench::Case* work = c.get();
        benchmark::RegisterBenchmark(work->name().c_str(), [work](benchmark::State& state) {
            for (auto _ : state) {
                work->run(1);
            }
            state.counters["ns_per_unit"] = benchmark::Counter(
                work->unitsPerCall(),
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        });
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    bench::printTable(
        collector.medians,
        "Google Benchmark, CPU time, medians of the repetitions, cases interleaved at random");
    return 0;
}
