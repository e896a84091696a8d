// Rendering one output: the input read from the excerpt's start, its speed corrected, through
// the chain's plug-ins in blocks (their latencies made up, their repairs gathered), folded to the
// output's channels, converted to the output's rate, dithered where the output holds fewer bits,
// and written with the input's metadata.
#pragma once

#include "plugin.h"
#include "task.h"

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace cli {

struct InputFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

// Opens `path` for reading; failures are UserErrors that say why.
void openInput(const std::string& path, InputFile& input);

// Puts a program (if `program` >= 0) and then the parameters' values into `effect`.
void applySettings(Effect& effect, int program, const std::vector<std::pair<int, float>>& values);

// What zelk did to the samples besides the plug-ins, in words for the coding history, in the
// order it was done: "excerpt 1:20.000 to 1:50.000", "speed 78:80", "rate 96000 to 48000 Hz",
// "channels (L+R)/2". `chain` names the plug-ins and their settings, and stands in their place.
std::string processingText(const Task& task, const RenderOptions& options,
                           const std::string& chain);

// Renders `task` through `effects`, the chain's plug-ins, whose programs and parameters it sets
// first; on any failure the temporary file is removed and task.error says why. `identities` name
// the plug-ins in the coding history.
void renderTask(const std::vector<Effect*>& effects, const std::vector<std::string>& identities,
                Task& task, const RenderOptions& options);

} // namespace cli
