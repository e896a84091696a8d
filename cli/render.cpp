#include "render.h"

#include "analysis.h"
#include "response.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

std::atomic<bool> interrupted{false};

namespace {

struct TypeName {
    const char* name;
    int format;
    const char* extension;
};
constexpr TypeName kTypes[] = {
    {"wav", SF_FORMAT_WAV, ".wav"},    {"wavex", SF_FORMAT_WAVEX, ".wav"},
    {"rf64", SF_FORMAT_RF64, ".wav"},  {"w64", SF_FORMAT_W64, ".w64"},
    {"aiff", SF_FORMAT_AIFF, ".aiff"}, {"flac", SF_FORMAT_FLAC, ".flac"},
    {"caf", SF_FORMAT_CAF, ".caf"},    {"au", SF_FORMAT_AU, ".au"},
};
struct SampleName {
    const char* name;
    int format;
};
constexpr SampleName kSamples[] = {
    {"16", SF_FORMAT_PCM_16},   {"24", SF_FORMAT_PCM_24},     {"32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE},
};

std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

int typeFromExtension(const std::string& path) {
    std::string extension = lowered(fs::path(path).extension().string());
    if (extension == ".aif") {
        extension = ".aiff";
    }
    for (const TypeName& type : kTypes) {
        if (extension == type.extension) {
            return type.format;
        }
    }
    return 0;
}

bool isInteger(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return false;
    default:
        return true;
    }
}

int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

bool formatWorks(int format, int channels, int rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

std::string describe(const fs::path& path) {
    return path.string();
}

// One file being rendered, and what the main thread shows of it.
struct Task {
    RenderJob job;
    long long frames = 0;
    int rate = 0;
    int channels = 0;
    std::vector<std::pair<int, float>> parameters; // index, value
    std::atomic<long long> done{0};
    std::atomic<bool> finished{false};
    bool reported = false;
    std::string error;
    double peak = 0.0;
    long long clipped = 0;
    mode_t umask = 022;
};

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

struct InputFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    ~InputFile() {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

// Opens `path` for reading; failures are UserErrors that say why.
void openInput(const std::string& path, InputFile& input) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw UserError("the input " + path + " does not exist");
    }
    if (fs::is_directory(status)) {
        throw UserError("the input " + path + " is a folder, not an audio file");
    }
    if (access(path.c_str(), R_OK) != 0) {
        throw UserError("cannot read the input " + path + ": " + std::strerror(errno));
    }
    input.file = sf_open(path.c_str(), SFM_READ, &input.info);
    if (input.file == nullptr) {
        throw UserError("cannot read the input " + path +
                        " as audio (libsndfile says: " + sf_strerror(nullptr) + ")");
    }
    if (input.info.channels > 2) {
        throw UserError("the input " + path + " has " + std::to_string(input.info.channels) +
                        " channels; only mono and stereo files can be rendered");
    }
}

// The effect's 1 kHz level in dB at `rate`, measured on a fresh instance with `parameters`.
double levelAt1kHz(const Plugin& plugin, const std::vector<std::pair<int, float>>& parameters,
                   int rate) {
    std::unique_ptr<Effect> probe = plugin.instantiate();
    for (const auto& [index, value] : parameters) {
        probe->instance().setParameter(index, value);
    }
    return host::toDb(measureGain(*probe, rate, 1000.0));
}

// Splits interleaved mono or stereo frames into two channels; mono feeds both.
template <typename From, typename To>
void deinterleave(const From* in, std::size_t frames, int channels, To* left, To* right) {
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = static_cast<To>(in[2 * i]);
            right[i] = static_cast<To>(in[2 * i + 1]);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = static_cast<To>(in[i]);
            right[i] = left[i];
        }
    }
}

// Joins the channels into interleaved frames (the left one alone for mono), keeping the peak
// magnitude and the number of samples beyond full scale.
template <typename From, typename To>
void interleave(const From* left, const From* right, std::size_t frames, int channels, To* out,
                double& peak, long long& clipped) {
    const auto note = [&](To sample) {
        const double magnitude = std::fabs(static_cast<double>(sample));
        peak = magnitude > peak ? magnitude : peak;
        clipped += magnitude > 1.0 ? 1 : 0;
    };
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<To>(left[i]);
            out[2 * i + 1] = static_cast<To>(right[i]);
            note(out[2 * i]);
            note(out[2 * i + 1]);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = static_cast<To>(left[i]);
            note(out[i]);
        }
    }
}

// Runs `frames` frames through the effect in process calls of at most `block` frames, in the
// precision of the samples.
template <typename Sample>
void processBlocks(host::PluginInstance& instance, Sample* left, Sample* right, std::size_t frames,
                   int block) {
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block)) {
        const auto n =
            static_cast<VstInt32>(std::min(frames - start, static_cast<std::size_t>(block)));
        Sample* io[] = {left + start, right + start};
        if constexpr (std::is_same_v<Sample, float>) {
            instance.processReplacing(io, io, n);
        } else {
            instance.processDoubleReplacing(io, io, n);
        }
    }
}

// Renders one task with `effect`; on any failure the temporary file is removed and
// task.error says why.
void renderTask(Effect& effect, Task& task, const RenderOptions& options) {
    const RenderJob& job = task.job;
    InputFile input;
    try {
        openInput(job.input, input);
    } catch (const UserError& error) {
        task.error = error.what();
        return;
    }
    const fs::path outputPath(job.output);
    const fs::path folder =
        outputPath.parent_path().empty() ? fs::path(".") : outputPath.parent_path();
    std::string temporary =
        (folder / ("." + outputPath.filename().string() + ".zelk-XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        task.error = "cannot write in the folder " + describe(folder) + ": " + std::strerror(errno);
        return;
    }
    // The finished file gets the mode a new file would get, or the one of the file it replaces.
    struct stat existing {};
    const mode_t mode =
        stat(job.output.c_str(), &existing) == 0 ? existing.st_mode & 07777 : (0666 & ~task.umask);
    fchmod(descriptor, mode);
    close(descriptor);

    SF_INFO outputInfo{};
    outputInfo.format = job.outputFormat;
    outputInfo.channels = input.info.channels;
    outputInfo.samplerate = input.info.samplerate;
    SNDFILE* out = sf_open(temporary.c_str(), SFM_WRITE, &outputInfo);
    const auto fail = [&](const std::string& message) {
        if (out != nullptr) {
            sf_close(out);
            out = nullptr;
        }
        unlink(temporary.c_str());
        task.error = message;
    };
    if (out == nullptr) {
        fail("cannot write " + job.output + ": " + sf_strerror(nullptr));
        return;
    }
    const bool integer = isInteger(job.outputFormat);
    if (integer) {
        sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    for (const auto& [index, value] : task.parameters) {
        effect.instance().setParameter(index, value);
    }
    const int block = options.blockSize;
    effect.start(input.info.samplerate, block);
    const int channels = input.info.channels;
    const int chunk = block * std::max(1, 32768 / block);
    const auto size = static_cast<std::size_t>(chunk);
    // Float files are read and written as floats, which libsndfile passes through in one
    // piece; the values are the same as through its double interface.
    const bool readFloat =
        options.singlePrecision || (input.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    const bool writeFloat =
        options.singlePrecision || (job.outputFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::vector<float> floats(size * 2);
    std::vector<double> doubles(size * 2);
    std::vector<double> left(options.singlePrecision ? 0 : size);
    std::vector<double> right(left.size());
    std::vector<float> leftFloat(options.singlePrecision ? size : 0);
    std::vector<float> rightFloat(leftFloat.size());
    double peak = 0.0;
    long long clipped = 0;
    while (!interrupted.load(std::memory_order_relaxed)) {
        const sf_count_t frames = readFloat ? sf_readf_float(input.file, floats.data(), chunk)
                                            : sf_readf_double(input.file, doubles.data(), chunk);
        if (frames <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(frames);
        if (options.singlePrecision) {
            deinterleave(floats.data(), count, channels, leftFloat.data(), rightFloat.data());
            processBlocks(effect.instance(), leftFloat.data(), rightFloat.data(), count, block);
            interleave(leftFloat.data(), rightFloat.data(), count, channels, floats.data(), peak,
                       clipped);
        } else {
            if (readFloat) {
                deinterleave(floats.data(), count, channels, left.data(), right.data());
            } else {
                deinterleave(doubles.data(), count, channels, left.data(), right.data());
            }
            processBlocks(effect.instance(), left.data(), right.data(), count, block);
            if (writeFloat) {
                interleave(left.data(), right.data(), count, channels, floats.data(), peak,
                           clipped);
            } else {
                interleave(left.data(), right.data(), count, channels, doubles.data(), peak,
                           clipped);
            }
        }
        errno = 0;
        const sf_count_t written = writeFloat ? sf_writef_float(out, floats.data(), frames)
                                              : sf_writef_double(out, doubles.data(), frames);
        if (written != frames) {
            const int reason = errno;
            std::string why = sf_strerror(out);
            if (reason == ENOSPC || reason == EFBIG || reason == EDQUOT) {
                why = std::string(std::strerror(reason)) +
                      " (the disk is full or the file too large)";
            }
            fail("writing " + job.output + " failed: " + why + "; nothing was written");
            return;
        }
        task.done.fetch_add(frames, std::memory_order_relaxed);
    }
    if (interrupted.load()) {
        fail("interrupted; " + job.output + " was not written");
        return;
    }
    if (sf_error(input.file) != SF_ERR_NO_ERROR) {
        fail("reading " + job.input + " failed: " + sf_strerror(input.file));
        return;
    }
    errno = 0;
    const int closed = sf_close(out);
    out = nullptr;
    if (closed != 0) {
        fail("writing " + job.output + " failed: " + sf_error_number(closed) +
             "; nothing was written");
        return;
    }
    if (options.overwrite) {
        if (std::rename(temporary.c_str(), job.output.c_str()) != 0) {
            fail("cannot replace " + job.output + ": " + std::strerror(errno));
            return;
        }
    } else if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, job.output.c_str(),
                         RENAME_NOREPLACE) != 0) {
        const int reason = errno;
        fail(reason == EEXIST ? job.output + " appeared while rendering; it was left as it is"
                              : "cannot create " + job.output + ": " + std::strerror(reason));
        return;
    }
    task.peak = integer ? std::min(peak, 1.0) : peak;
    task.clipped = integer ? clipped : 0;
}

std::string durationText(long long frames, int rate) {
    const double seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
    char text[32];
    const auto minutes = static_cast<long long>(seconds / 60.0);
    std::snprintf(text, sizeof text, "%lld:%04.1f", minutes,
                  seconds - 60.0 * static_cast<double>(minutes));
    return text;
}

// The progress line: overall, then each file in work.
void drawProgress(const std::vector<std::unique_ptr<Task>>& tasks, std::size_t width) {
    long long total = 0, done = 0;
    int finished = 0;
    std::string files;
    for (const auto& task : tasks) {
        total += task->frames;
        const long long d = task->done.load(std::memory_order_relaxed);
        done += d;
        if (task->finished.load()) {
            ++finished;
        } else if (d > 0 && task->frames > 0) {
            files += "  " + fs::path(task->job.input).filename().string() + " " +
                     std::to_string(d * 100 / task->frames) + "%";
        }
    }
    const long long percent = total > 0 ? done * 100 / total : 100;
    constexpr int kBar = 24;
    std::string bar(kBar, '.');
    std::fill(bar.begin(), bar.begin() + static_cast<long>(percent * kBar / 100), '#');
    std::string line = " [" + bar + "] " + std::to_string(percent) + "%  " +
                       std::to_string(finished) + "/" + std::to_string(tasks.size()) + " files" +
                       files;
    if (line.size() > width - 1) {
        line.resize(width - 1);
    }
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

} // namespace

std::string extensionOf(int format) {
    for (const TypeName& type : kTypes) {
        if ((format & SF_FORMAT_TYPEMASK) == type.format) {
            return type.extension;
        }
    }
    return ".wav";
}

int chooseOutputFormat(int inputFormat, int channels, const std::string& outputPath,
                       const std::string& format, long long frames) {
    int type = 0;
    int samples = 0;
    if (!format.empty()) {
        const std::string choice = lowered(format);
        const auto colon = choice.find(':');
        const std::string typeName = choice.substr(0, colon);
        const std::string sampleName = colon == std::string::npos ? "" : choice.substr(colon + 1);
        for (const TypeName& candidate : kTypes) {
            type = typeName == candidate.name ? candidate.format : type;
        }
        for (const SampleName& candidate : kSamples) {
            samples = sampleName == candidate.name ? candidate.format : samples;
        }
        std::string types, sampleNames;
        for (const TypeName& candidate : kTypes) {
            types += std::string(types.empty() ? "" : ", ") + candidate.name;
        }
        for (const SampleName& candidate : kSamples) {
            sampleNames += std::string(sampleNames.empty() ? "" : ", ") + candidate.name;
        }
        if ((type == 0 && !typeName.empty()) || (samples == 0 && colon != std::string::npos)) {
            throw UserError("unknown --format " + format + " (give TYPE[:SAMPLES], TYPE one of " +
                            types + ", SAMPLES one of " + sampleNames + ")");
        }
    }
    if (type == 0) {
        type = typeFromExtension(outputPath);
    }
    const int inputType = inputFormat & SF_FORMAT_TYPEMASK;
    const bool wavFamily = [](int t) {
        return t == SF_FORMAT_WAV || t == SF_FORMAT_WAVEX || t == SF_FORMAT_RF64;
    }(inputType);
    if (type == 0 || (type == SF_FORMAT_WAV && wavFamily && format.empty())) {
        type = inputType; // a WAVE_FORMAT_EXTENSIBLE or RF64 input keeps its kind
    }
    constexpr int kRate = 48000;
    if (samples == 0) {
        samples = inputFormat & SF_FORMAT_SUBMASK;
        if (!formatWorks(type | samples, channels, kRate)) {
            // A float input to a type without float samples, or the reverse: 24-bit or float.
            samples = formatWorks(type | SF_FORMAT_PCM_24, channels, kRate) ? SF_FORMAT_PCM_24
                                                                            : SF_FORMAT_FLOAT;
        }
    }
    if (!formatWorks(type | samples, channels, kRate)) {
        throw UserError("libsndfile cannot write the format " +
                        (format.empty() ? outputPath : format) + " with these samples");
    }
    // A WAV file ends at 4 GiB; larger outputs become RF64, which the same readers open.
    const long long bytes = frames * channels * bytesPerSample(samples);
    if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && bytes > 0xFFF00000LL) {
        type = SF_FORMAT_RF64;
    }
    return type | samples;
}

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit makes writes fail with EFBIG, reported like a full disk, instead of
    // killing the program with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

int render(const Plugin& plugin, const std::vector<std::string>& inputs, const std::string& output,
           const std::string& outputDir, const RenderOptions& options) {
    if (inputs.empty()) {
        throw UserError("no input file given");
    }
    if (output.empty() == outputDir.empty()) {
        throw UserError("give either -o OUTPUT (for one input) or --output-dir DIR");
    }
    if (!output.empty() && inputs.size() > 1) {
        throw UserError("-o names one output, but " + std::to_string(inputs.size()) +
                        " inputs were given; use --output-dir DIR");
    }
    if (options.blockSize < 1 || options.blockSize > 65536) {
        throw UserError("--block must be from 1 to 65536 frames");
    }
    if (!outputDir.empty() && !fs::is_directory(outputDir)) {
        throw UserError("the output folder " + outputDir + " does not exist");
    }

    // The parameters, resolved by name on a probe instance.
    std::unique_ptr<Effect> probe = plugin.instantiate();
    for (const auto& [name, value] : options.settings) {
        probe->setParameterFromText(probe->requireParameter(name), value);
    }
    int gainIndex = -1;
    if (options.gainDb || options.matchLevel) {
        gainIndex = probe->requireParameter("Gain");
    }
    if (options.gainDb) {
        if (!(*options.gainDb >= -20.0 && *options.gainDb <= 20.0)) {
            throw UserError("--gain must be from -20 to 20 dB");
        }
        probe->instance().setParameter(gainIndex,
                                       static_cast<float>((*options.gainDb + 20.0) / 40.0));
    }
    if (options.matchLevel) {
        probe->instance().setParameter(gainIndex, 0.5f);
    }
    std::vector<std::pair<int, float>> parameters;
    for (int index = 0; index < probe->parameterCount(); ++index) {
        parameters.emplace_back(index, probe->parameterValue(index));
    }
    const bool stereoEffect = probe->record()->numInputs >= 2 && probe->record()->numOutputs >= 2;
    if (!stereoEffect) {
        throw UserError("the plug-in has " + std::to_string(probe->record()->numInputs) +
                        " inputs and " + std::to_string(probe->record()->numOutputs) +
                        " outputs; rendering needs a stereo effect");
    }
    const VstInt32 flags = probe->record()->flags;
    if (options.singlePrecision ? (flags & effFlagsCanReplacing) == 0
                                : (flags & effFlagsCanDoubleReplacing) == 0) {
        throw UserError(
            options.singlePrecision
                ? "the plug-in offers no single-precision process"
                : "the plug-in offers no double-precision process; use --precision single");
    }
    probe.reset();

    // Every input and output checked before anything is rendered.
    std::vector<std::unique_ptr<Task>> tasks;
    std::set<std::string> outputs;
    std::map<int, double> matchedGain; // rate -> normalised gain value
    for (const std::string& inputPath : inputs) {
        InputFile input;
        openInput(inputPath, input);
        auto task = std::make_unique<Task>();
        task->job.input = inputPath;
        task->frames = input.info.frames;
        task->rate = input.info.samplerate;
        task->channels = input.info.channels;
        fs::path target;
        if (!output.empty()) {
            target = output;
        } else {
            target = fs::path(outputDir) / fs::path(inputPath).filename();
            if (!options.format.empty()) {
                const int format = chooseOutputFormat(input.info.format, input.info.channels, "",
                                                      options.format, input.info.frames);
                target.replace_extension(extensionOf(format));
            }
        }
        task->job.output = target.string();
        task->job.outputFormat =
            chooseOutputFormat(input.info.format, input.info.channels, task->job.output,
                               options.format, input.info.frames);
        std::error_code error;
        if (fs::exists(target, error) && fs::equivalent(target, inputPath, error)) {
            throw UserError("the output " + task->job.output +
                            " is the input itself; choose "
                            "another name");
        }
        if (fs::is_directory(target, error)) {
            throw UserError("the output " + task->job.output + " is a folder");
        }
        if (fs::exists(target, error) && !options.overwrite) {
            throw UserError("the output " + task->job.output +
                            " exists already; give --overwrite to replace it");
        }
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        if (!fs::is_directory(folder, error)) {
            throw UserError("cannot write " + task->job.output + ": the folder " + folder.string() +
                            " does not exist");
        }
        if (access(folder.c_str(), W_OK) != 0) {
            throw UserError("cannot write " + task->job.output + ": the folder " + folder.string() +
                            " is not writable (" + std::strerror(errno) + ")");
        }
        const std::string key = fs::weakly_canonical(target, error).string();
        if (!outputs.insert(key).second) {
            throw UserError("two inputs would both be written to " + task->job.output);
        }
        task->parameters = parameters;
        if (options.matchLevel) {
            auto found = matchedGain.find(task->rate);
            if (found == matchedGain.end()) {
                const double level = levelAt1kHz(plugin, parameters, task->rate);
                if (!(std::fabs(level) <= 20.0)) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "--match-level cannot cancel the plug-in's 1 kHz level of "
                                  "%+.2f dB at %d Hz: that needs more than the 20 dB the gain "
                                  "reaches",
                                  level, task->rate);
                    throw UserError(text);
                }
                found = matchedGain.emplace(task->rate, (20.0 - level) / 40.0).first;
                if (!options.quiet) {
                    std::printf(
                        "%d Hz: the plug-in's 1 kHz level is %+.2f dB; gain set to %+.2f dB\n",
                        task->rate, std::fabs(level) < 0.005 ? 0.0 : level,
                        std::fabs(level) < 0.005 ? 0.0 : -level);
                }
            }
            for (auto& parameter : task->parameters) {
                if (parameter.first == gainIndex) {
                    parameter.second = static_cast<float>(found->second);
                }
            }
        }
        tasks.push_back(std::move(task));
    }

    const mode_t mask = umask(0);
    umask(mask);
    for (auto& task : tasks) {
        task->umask = mask;
    }

    // One instance per worker, created here in turn, then the workers take files in order.
    const std::size_t workers =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), tasks.size());
    std::vector<std::unique_ptr<Effect>> effects;
    for (std::size_t i = 0; i < workers; ++i) {
        effects.push_back(plugin.instantiate());
    }
    installInterruptHandlers();
    std::atomic<std::size_t> next{0};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::size_t finishedCount = 0;
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t i = next.fetch_add(1); i < tasks.size() && !interrupted.load();
                 i = next.fetch_add(1)) {
                try {
                    renderTask(*effects[w], *tasks[i], options);
                } catch (const std::exception& error) {
                    tasks[i]->error = tasks[i]->job.output + " was not written: " + error.what();
                }
                tasks[i]->finished.store(true);
                {
                    std::lock_guard<std::mutex> lock(doneMutex);
                    ++finishedCount;
                }
                doneSignal.notify_all();
            }
        });
    }

    const bool terminal = !options.quiet && isatty(STDERR_FILENO) != 0;
    std::size_t width = 80;
    if (winsize size{};
        terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) {
        width = size.ws_col;
    }
    const auto started = std::chrono::steady_clock::now();
    bool drawn = false;
    int failures = 0;
    long long clippedFiles = 0;
    const auto report = [&] {
        for (auto& task : tasks) {
            if (task->reported || !task->finished.load()) {
                continue;
            }
            task->reported = true;
            if (drawn) {
                std::fprintf(stderr, "\r\033[K");
            }
            if (!task->error.empty()) {
                ++failures;
                std::fprintf(stderr, "zelk: %s\n", task->error.c_str());
                continue;
            }
            if (options.quiet) {
                continue;
            }
            char peak[32];
            if (task->peak > 0.0) {
                std::snprintf(peak, sizeof peak, "%+.2f dBFS", host::toDb(task->peak));
            } else {
                std::snprintf(peak, sizeof peak, "-inf dBFS");
            }
            std::string line =
                task->job.output + ": " + durationText(task->frames, task->rate) + ", peak " + peak;
            if (isInteger(task->job.outputFormat)) {
                line += ", " + std::to_string(task->clipped) + " samples clipped";
            }
            std::printf("%s\n", line.c_str());
            if (task->clipped > 0) {
                ++clippedFiles;
            }
        }
        std::fflush(stdout);
    };
    for (;;) {
        std::size_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            seen = finishedCount;
        }
        bool all = true;
        for (const auto& task : tasks) {
            all = all && task->finished.load();
        }
        report();
        if (all || (interrupted.load() && next.load() >= tasks.size())) {
            break;
        }
        if (terminal &&
            std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
            drawProgress(tasks, width);
            drawn = true;
        }
        {
            // Wake when a file is done, or to redraw the progress.
            std::unique_lock<std::mutex> lock(doneMutex);
            doneSignal.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return finishedCount != seen; });
        }
        if (interrupted.load()) {
            // Workers finish their current block and stop; the loop ends once they have.
            bool busy = false;
            for (std::size_t i = 0; i < tasks.size() && i < next.load(); ++i) {
                busy = busy || !tasks[i]->finished.load();
            }
            if (!busy) {
                break;
            }
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    report();
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
    }
    if (clippedFiles > 0) {
        std::fprintf(stderr,
                     "zelk: warning: %lld output%s clipped; lower the level with --gain (for "
                     "example --gain -6) or write float samples (--format TYPE:float)\n",
                     clippedFiles, clippedFiles == 1 ? "" : "s");
    }
    if (interrupted.load()) {
        std::fprintf(stderr, "zelk: interrupted; unfinished outputs were not written\n");
        return 130;
    }
    return failures > 0 ? 1 : 0;
}

} // namespace cli
