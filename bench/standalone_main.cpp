// The process benchmark without Google Benchmark (the Windows build has none): the cases run in
// interleaved rounds, each round in a new random order, and the table shows the medians.
// Usage: process_benchmark [rounds]   (default 101)
#include "measure.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    std::string error;
    const auto cases = bench::makeCases(error);
    if (cases.empty()) {
        std::fprintf(stderr, "process_benchmark: %s\n", error.c_str());
        return 1;
    }
    const bench::Medians medians = bench::runInterleaved(cases, rounds, 0.001);
    bench::printTable(medians, "Medians of " + std::to_string(rounds) +
                                   " interleaved rounds of about 1 ms per case, " +
                                   bench::timerName());
    return 0;
}
