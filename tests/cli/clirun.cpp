/*
 * Helpers for the command-line tests: a scratch folder that lasts as long as its object, a runner
 * that starts the built zelk through the shell and captures what it prints, and libsndfile readers
 * and writers for the audio it works on. runZelk quotes every argument, points standard input at
 * /dev/null, sends standard output and error to hidden files in the run folder, and then reads and
 * deletes those files. A run therefore leaves only what zelk itself wrote. The audio and text
 * helpers report problems through gtest expectations instead of exceptions, so a failed read
 * returns an empty result and fails the test.
 */
#include "clirun.h"

#include "pluginlibrary.h"
#include "portablemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace cli_test {

namespace {

// Wraps text in single quotes for a POSIX shell, so nothing inside is expanded. An embedded quote
// becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

} // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zelk-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable string that
    // ends up holding the created folder's name. On failure the test is marked failed but
    // construction goes on with the unreplaced pattern.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a scratch folder";
    }
    folder = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    // Gives the owner full rights before removing, so a test that left the folder read-only or
    // unsearchable cannot block remove_all. Both calls report through error instead of throwing,
    // because a destructor must not throw.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(folder, error);
}

std::vector<std::string> ScratchFolder::names() const {
    return namesIn(folder);
}

std::vector<std::string> ScratchFolder::namesIn(const fs::path& where) {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(where)) {
        result.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to make them comparable
    // between runs.
    std::sort(result.begin(), result.end());
    return result;
}

std::string binaryFolder() {
    return host::programFolder();
}

std::string curvesPluginPath() {
    // The folder is joined by plain concatenation, so binaryFolder() must end in a separator;
    // zelkPath relies on the same.
    return binaryFolder() + host::pluginFileName("ZelkCurves");
}

std::string zelkPath() {
    return binaryFolder() + "zelk";
}

Run runZelk(const std::vector<std::string>& arguments, const std::string& folder,
            const std::string& shellPrefix) {
    const std::string out = folder + "/.zelk-test-stdout";
    const std::string err = folder + "/.zelk-test-stderr";
    // cd runs first so relative arguments resolve inside folder. shellPrefix is inserted unquoted
    // so it can hold shell statements such as ulimit.
    std::string command = "cd " + quoted(folder) + " && " + shellPrefix + " " + quoted(zelkPath());
    for (const std::string& argument : arguments) {
        command += " " + quoted(argument);
    }
    command += " </dev/null >" + quoted(out) + " 2>" + quoted(err);
    const int raw = std::system(command.c_str());
    Run run{};
    // Decodes the wait status from system: a normal exit gives its exit code, and a kill by signal
    // n gives 128 + n, so signal 9 reads as 137.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = readText(out);
    run.err = readText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

void writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // Makes libsndfile clip out-of-range samples when it converts them to integer formats, instead
    // of letting them wrap.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    EXPECT_EQ(sf_writef_double(file, audio.samples.data(), audio.frames()), audio.frames());
    EXPECT_EQ(sf_close(file), 0);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Audio audio;
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return audio;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    // The buffer holds interleaved samples, frames × channels of them, while sf_readf_double
    // counts in frames.
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_double(file, audio.samples.data(), info.frames), info.frames);
    sf_close(file);
    return audio;
}

std::vector<int> readInts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return {};
    }
    // sf_readf_int scales every format to the full 32-bit range, so a 16-bit step reads as 65536.
    std::vector<int> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    return samples;
}

std::vector<float> readFloats(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    return samples;
}

Audio testAudio(int rate, int channels, long long frames, int format) {
    Audio audio;
    audio.rate = rate;
    audio.channels = channels;
    audio.format = format;
    // The seed depends only on rate and channels, so the same arguments give the same samples on
    // every run.
    std::mt19937 generator(static_cast<unsigned>(rate + channels));
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    for (long long n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) {
            // Channel c gets a sine at 440 + 110·c Hz, so stereo has 440 Hz left and 550 Hz right.
            // Adding the noise, the peak stays within 0.2 + 0.15 = 0.35.
            const double sine = 0.2 * std::sin(2.0 * portable::kPi * (440.0 + 110.0 * c) *
                                               static_cast<double>(n) / rate);
            audio.samples.push_back(sine + noise(generator));
        }
    }
    return audio;
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened yields an empty string.
    text << file.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::istringstream text(readText(path));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    // Each line is split at commas, and a trailing comma adds no empty field: "a,b," gives two
    // fields. An empty line gives an empty row.
    while (std::getline(text, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        rows.push_back(fields);
    }
    return rows;
}

} // namespace cli_test
