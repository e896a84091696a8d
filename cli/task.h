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

// What one plug-in of the chain runs with for an output.
struct StageSettings {
    int program = -1;                              // selected before the parameters, if >= 0
    std::vector<std::pair<int, float>> parameters; // index, value
};

// A repair a plug-in of the chain reported, on the input's timeline.
struct Repaired {
    int stage;       // the plug-in of the chain
    long long start; // the input's frame
    int channel;     // 0 left, 1 right
    double length;   // in the input's frames
    float peak;      // the largest change it made to a sample
};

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
    std::vector<StageSettings> stages; // one for each plug-in of the chain
    // The "Gain" in dB as it shows it, of the last plug-in of the chain that has one, and the
    // lowest it reaches where zelk knows it: what a clipping output is advised to lower.
    std::optional<double> gainDb;
    std::optional<double> gainLowestDb;
    bool reportsRepairs = false; // a plug-in of the chain tells its repairs
    int passes = 1;              // 2 with --loudness or --peak: the first measures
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
    std::vector<Repaired> repairs;    // in the input's order
    std::string clipping;             // the warning on clipping, empty without
    bool reported = false;            // by the main thread
};

} // namespace cli
