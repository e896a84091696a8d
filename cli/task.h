// One file being rendered, as the workers and the main thread share it.
#pragma once

#include "render.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace cli {

struct Task {
    RenderJob job;
    long long frames = 0;
    int rate = 0;
    int channels = 0;
    int program = -1;                              // selected before the parameters, if >= 0
    std::vector<std::pair<int, float>> parameters; // index, value
    mode_t umask = 022;
    // Written by the worker, read by the main thread once `finished` is set.
    std::atomic<long long> done{0};
    std::atomic<bool> finished{false};
    std::string error;
    std::vector<std::string> missing; // metadata the output's type could not hold
    double peak = 0.0;
    long long clipped = 0;
    bool reported = false; // by the main thread
};

} // namespace cli
