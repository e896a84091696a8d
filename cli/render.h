// Rendering audio files through an effect: streaming in blocks, one instance per worker
// thread, each output written to a temporary file beside it and renamed only on success.
#pragma once

#include "dither.h"
#include "plugin.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct RenderOptions {
    std::string program; // a program's name or number, selected before the settings
    // Parameters by name, applied in order: each value a text the plug-in reads, a number 0..1
    // or a display text.
    std::vector<std::pair<std::string, std::string>> settings;
    std::optional<double> gainDb; // --gain, for a parameter called "Gain" (linear in dB)
    bool matchLevel = false;      // set "Gain" so that 1 kHz passes at 0 dB at each file's rate
    bool singlePrecision = false;
    int blockSize = 512;
    std::string format;    // TYPE[:SAMPLES], empty for the input's
    double quality = -1.0; // of lossy outputs, 0..1; negative for the format's default
    DitherChoice dither = DitherChoice::tpdf;
    bool metadata = true;          // carry the input's metadata over
    std::string software = "zelk"; // names this program in the coding history
    bool overwrite = false;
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

// Checks every input and output, then renders. `output` is the -o file (one input only), or
// empty with `outputDir` set. Returns the exit status; user errors found before any rendering
// are thrown as UserErrors.
int render(const Plugin& plugin, const std::vector<std::string>& inputs, const std::string& output,
           const std::string& outputDir, const RenderOptions& options);

} // namespace cli
