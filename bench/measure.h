// The work that the process benchmark measures, in plain C++, and the table it prints.
//
// Each case does one kind of work in units (stereo frames, or clock cycles for the clock): the
// process paths of the built plug-in through its record, a straightforward loop of the
// recursion, the dependent chain that bounds every implementation of it, the decaying tail after
// an impulse, a direct call beside the record's entry point, and a chain of integer additions
// that measures the clock. A driver times the cases side by side in one run (Google Benchmark on
// Linux, interleaved rounds of its own elsewhere) and hands the median time per unit of each to
// printTable.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kBlockSizes[] = {32, 512, 4096};

class Case {
public:
    Case(std::string name, double unitsPerCall)
        : caseName(std::move(name))
        , units(unitsPerCall) {}
    virtual ~Case() = default;
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    // Does the work of `calls` calls.
    virtual void run(long calls) noexcept = 0;
    const std::string& name() const noexcept { return caseName; }
    double unitsPerCall() const noexcept { return units; }

private:
    std::string caseName;
    double units;
};

// Every case, ready to run: loads the plug-in from beside the program and checks that the
// plug-in and the benchmark's own loop of the recursion agree bit for bit, and that the tail
// really decays through the flush. Null, with the reason in `error`, when something fails.
std::vector<std::unique_ptr<Case>> makeCases(std::string& error);

// Median nanoseconds per unit, by case name.
using Medians = std::map<std::string, double>;

// What runInterleaved measures with on this platform.
const char* timerName();

// Times every case in `rounds` rounds, the cases in a new random order in each round, each for
// about `secondsPerSample`; the median of the rounds for each.
Medians runInterleaved(const std::vector<std::unique_ptr<Case>>& cases, int rounds,
                       double secondsPerSample);

// The table: per path and block size, ns and cycles per frame, the ratio to the straightforward
// loop and to the floor; the tail against noise; the record's entry point against a direct call.
void printTable(const Medians& medians, const std::string& how);

} // namespace bench
