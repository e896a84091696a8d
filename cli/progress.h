// What zelk render shows while it works: a progress line on a terminal, and for each finished
// output a summary line, its warnings or its error.
#pragma once

#include "task.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// "m:ss.s" of `frames` frames at `rate`.
std::string durationText(long long frames, int rate);

class Progress {
public:
    Progress(const std::vector<std::unique_ptr<Task>>& tasks, bool quiet);

    // Reports the tasks that finished since the last call; redraws the progress line on a
    // terminal once the work has taken half a second.
    void update();
    // Reports what is left and clears the progress line.
    void finish();

    int failures() const noexcept { return failed; }

private:
    void report(Task& task);
    void draw();

    const std::vector<std::unique_ptr<Task>>& tasks;
    bool quiet;
    bool terminal;
    std::size_t width = 80;
    bool drawn = false;
    int failed = 0;
    int skipped = 0;
    std::chrono::steady_clock::time_point started;
};

} // namespace cli
