// One output being rendered, as the planning, the workers and the report share it.
#pragma once

#include "level.h"
#include "render.h"
#include "timeline.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace cli {

struct Task {
    RenderJob job;
    long long frames = 0; // input frames to render, from timeline.start
    int rate = 0;         // the input's
    int channels = 0;     // the input's
    int inputFormat = 0;  // libsndfile's
    int outputRate = 0;
    int outputChannels = 0;
    Timeline timeline;   // the output's frames on the input's
    std::string changes; // for the summary: "from 1:20.000, speed 78:80, 48000 Hz", or empty
    int program = -1;    // selected before the parameters, if >= 0
    std::vector<std::pair<int, float>> parameters; // index, value
    std::optional<double> gainDb; // the plug-in's "Gain" in dB as it shows it, where it has one
    std::optional<double> gainLowestDb; // the lowest that "Gain" reaches, where zelk knows it
    int passes = 1;                     // 2 with --loudness or --peak: the first measures
    mode_t umask = 022;
    // Set while planning when the output exists and --skip-existing is given; by the worker when
    // the output appeared while rendering.
    bool skipped = false;
    // Written by the worker, read by the main thread once `finished` is set.
    std::atomic<long long> done{0}; // input frames
    std::atomic<bool> finished{false};
    std::string error;
    std::vector<std::string> missing; // metadata the output's type could not hold
    long long written = 0;            // output frames
    double peak = 0.0;                // the sample peak, before integer samples are rounded
    double truePeak = 0.0;            // of a lossy output, before encoding
    long long clipped = 0;            // integer samples beyond full scale
    Leveling leveling;                // the gain of --loudness and --peak
    std::string clipping;             // the warning on clipping, empty without
    bool reported = false;            // by the main thread
};

} // namespace cli
