// Running the built zelk program as a user does, in a scratch folder, and reading and writing
// the audio files it works on.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

struct Run {
    int status;      // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

// A scratch folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const noexcept { return folder; }
    std::string operator/(const std::string& name) const { return (folder / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;
    // The names in `folder`, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& folder);

private:
    std::filesystem::path folder;
};

// The built zelk beside this test program.
std::string zelkPath();
// The folder of the built libraries and programs.
std::string binaryFolder();
// The built ZelkCurves library in that folder.
std::string curvesPluginPath();

// Runs zelk with `arguments` in `folder`; `shellPrefix` runs first in the same shell (for
// example "ulimit -f 100;").
Run runZelk(const std::vector<std::string>& arguments, const std::string& folder,
            const std::string& shellPrefix = "");

// Interleaved samples and their file description.
struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<double> samples;
    long long frames() const {
        return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0;
    }
};

// Writes `audio` through libsndfile; fails the test on error.
void writeAudio(const std::string& path, const Audio& audio);
// Reads a file as doubles; fails the test on error.
Audio readAudio(const std::string& path);
// Reads a file's samples as 32-bit integers (libsndfile's scaling) or floats, for exact
// comparisons.
std::vector<int> readInts(const std::string& path);
std::vector<float> readFloats(const std::string& path);

// Noise and a sine mixed, at about -10 dBFS, deterministic.
Audio testAudio(int rate, int channels, long long frames, int format);

std::string readText(const std::string& path);
// The rows of a CSV file without quoted commas, each split at its commas; the first is the
// header.
std::vector<std::vector<std::string>> readCsv(const std::string& path);
void writeText(const std::string& path, const std::string& text);

} // namespace cli_test
