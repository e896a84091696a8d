// Rendering audio files through a chain of effects: the outputs planned and checked before any is
// written, then streamed in blocks, one instance of each plug-in per worker thread, each output
// written to a temporary file beside it and renamed only on success, and each reported as it
// finishes.
#pragma once

#include "dither.h"
#include "level.h"
#include "plugin.h"
#include "timeline.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// What the options set on one plug-in of the chain.
struct StageOptions {
    // A program's name or number, a list of them separated by commas, or "all": one output for
    // each (named after it when there are several); empty for the plug-in's current program.
    // Only one plug-in of a chain may have several.
    std::string programs;
    Adjustments adjustments;      // --set and --mode, after the program
    std::optional<double> gainDb; // --gain, for a parameter called "Gain" (in dB)
    bool matchLevel = false;      // set "Gain" so that 1 kHz passes at 0 dB at each file's rate
};

struct RenderOptions {
    // One for each plug-in of the chain, in the order the audio goes through them.
    std::vector<StageOptions> stages = std::vector<StageOptions>(1);
    std::string clickLog; // a CSV file of every repair the chain's plug-ins report; empty: none
    bool singlePrecision = false;
    int blockSize = 512;
    std::string format;    // TYPE[:SAMPLES], empty for the input's
    double quality = -1.0; // of lossy outputs, 0..1; negative for the format's default
    DitherChoice dither = DitherChoice::tpdf;
    bool metadata = true;           // carry the input's metadata over
    std::string software = "zelk";  // names this program in the coding history
    Speed speed;                    // before the effect
    int rate = 0;                   // of the outputs, converted after the effect; 0: the input's
    double start = 0.0;             // seconds: the excerpt's start in the input
    std::optional<double> duration; // seconds: the excerpt's length; none: to the end
    int channels = 0;               // of the outputs: 1 or 2; 0: the input's
    LevelTarget level;              // --loudness and --peak: a gain after the rate conversion
    bool keepFolders = false;       // each output in its input's folder (as under the current one)
    bool overwrite = false;
    bool skipExisting = false; // an output that exists is left alone and reported as skipped
    int jobs = 1;
    bool quiet = false;
};

// One input and where its output goes; `outputFormat` is a libsndfile format.
struct RenderJob {
    std::string input;
    std::string output;
    int outputFormat = 0;
};

// Set by SIGINT and SIGTERM while rendering: workers stop, temporaries are removed.
extern std::atomic<bool> interrupted;
void installInterruptHandlers();

// The plug-ins of a chain, in the order the audio goes through them, one for each of
// RenderOptions::stages.
using Plugins = std::vector<const Plugin*>;

// Checks every input and output, then renders through the chain. `output` is the -o file (one
// input and one program only), or empty with `outputDir` set. Returns the exit status; user
// errors found before any rendering are thrown as UserErrors.
int render(const Plugins& plugins, const std::vector<std::string>& inputs,
           const std::string& output, const std::string& outputDir, const RenderOptions& options);

} // namespace cli
