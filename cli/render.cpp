#include "render.h"

#include "analysis.h"
#include "formats.h"
#include "metadata.h"
#include "outputfile.h"
#include "progress.h"
#include "response.h"
#include "task.h"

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

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

std::atomic<bool> interrupted{false};

namespace {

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

// Puts the program and the parameters of a task into `effect`.
void applySettings(Effect& effect, int program, const std::vector<std::pair<int, float>>& values) {
    if (program >= 0) {
        effect.selectProgram(program);
    }
    for (const auto& [index, value] : values) {
        effect.instance().setParameter(index, value);
    }
}

// The effect's 1 kHz level in dB at `rate`, measured on a fresh instance with these settings.
double levelAt1kHz(const Plugin& plugin, int program,
                   const std::vector<std::pair<int, float>>& parameters, int rate) {
    std::unique_ptr<Effect> probe = plugin.instantiate();
    applySettings(*probe, program, parameters);
    return host::toDb(measureGain(*probe, rate, 1000.0));
}

// Sets a gain parameter to `db`: through the plug-in's own reading of the number where it
// takes it, else on Zelk's scale (0..1 for -20..+20 dB).
void setGainDb(Effect& effect, int index, double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", db);
    if (!effect.parameterFromPluginText(index, text)) {
        effect.instance().setParameter(index, static_cast<float>((db + 20.0) / 40.0));
    }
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

// Joins the channels into interleaved frames (the left one alone for mono), with `dither`'s
// noise added if `Dithered`, keeping the peak magnitude and the number of samples beyond full
// scale (in locals while the loop runs, since the output could alias them).
template <bool Dithered, typename From, typename To>
void interleaveWith(const From* left, const From* right, std::size_t frames, int channels, To* out,
                    Dither* dither, double& peak, long long& clipped) {
    double top = peak;
    long long over = clipped;
    const auto put = [&](To& slot, From sample, std::size_t channel) {
        To value = static_cast<To>(sample);
        if constexpr (Dithered) {
            value = static_cast<To>(value + dither->next(channel));
        }
        slot = value;
        const double magnitude = std::fabs(static_cast<double>(value));
        top = magnitude > top ? magnitude : top;
        over += magnitude > 1.0 ? 1 : 0;
    };
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            put(out[2 * i], left[i], 0);
            put(out[2 * i + 1], right[i], 1);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            put(out[i], left[i], 0);
        }
    }
    peak = top;
    clipped = over;
}

template <typename From, typename To>
void interleave(const From* left, const From* right, std::size_t frames, int channels, To* out,
                Dither* dither, double& peak, long long& clipped) {
    if (dither != nullptr) {
        interleaveWith<true>(left, right, frames, channels, out, dither, peak, clipped);
    } else {
        interleaveWith<false>(left, right, frames, channels, out, dither, peak, clipped);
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

// Streams the input through the effect into the output; answers false, with task.error set,
// when reading or writing fails or the render is interrupted.
bool stream(Effect& effect, SNDFILE* in, const SF_INFO& inputInfo, SNDFILE* out, Task& task,
            const RenderOptions& options) {
    const RenderJob& job = task.job;
    const int block = options.blockSize;
    const int channels = inputInfo.channels;
    const int chunk = block * std::max(1, 32768 / block);
    const auto size = static_cast<std::size_t>(chunk);
    const int ditherTo =
        options.dither == DitherChoice::tpdf ? ditherBits(inputInfo.format, job.outputFormat) : 0;
    std::unique_ptr<Dither> dither =
        ditherTo > 0 ? std::make_unique<Dither>(ditherTo, channels) : nullptr;
    // Float files are read and written as floats, which libsndfile passes through in one
    // piece; the values are the same as through its double interface. Dithered samples are
    // written as doubles.
    const bool readFloat =
        options.singlePrecision || (inputInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    const bool writeFloat = !dither && (options.singlePrecision ||
                                        (job.outputFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT);
    std::vector<float> floats(size * 2);
    std::vector<double> doubles(size * 2);
    std::vector<double> left(options.singlePrecision ? 0 : size);
    std::vector<double> right(left.size());
    std::vector<float> leftFloat(options.singlePrecision ? size : 0);
    std::vector<float> rightFloat(leftFloat.size());
    double peak = 0.0;
    long long clipped = 0;
    const auto join = [&](const auto* l, const auto* r, std::size_t count) {
        if (writeFloat) {
            interleave(l, r, count, channels, floats.data(), dither.get(), peak, clipped);
        } else {
            interleave(l, r, count, channels, doubles.data(), dither.get(), peak, clipped);
        }
    };
    while (!interrupted.load(std::memory_order_relaxed)) {
        const sf_count_t frames = readFloat ? sf_readf_float(in, floats.data(), chunk)
                                            : sf_readf_double(in, doubles.data(), chunk);
        if (frames <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(frames);
        if (options.singlePrecision) {
            deinterleave(floats.data(), count, channels, leftFloat.data(), rightFloat.data());
            processBlocks(effect.instance(), leftFloat.data(), rightFloat.data(), count, block);
            join(leftFloat.data(), rightFloat.data(), count);
        } else {
            if (readFloat) {
                deinterleave(floats.data(), count, channels, left.data(), right.data());
            } else {
                deinterleave(doubles.data(), count, channels, left.data(), right.data());
            }
            processBlocks(effect.instance(), left.data(), right.data(), count, block);
            join(left.data(), right.data(), count);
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
            task.error = "writing " + job.output + " failed: " + why + "; nothing was written";
            return false;
        }
        task.done.fetch_add(frames, std::memory_order_relaxed);
    }
    if (interrupted.load()) {
        task.error = "interrupted; " + job.output + " was not written";
        return false;
    }
    if (sf_error(in) != SF_ERR_NO_ERROR) {
        task.error = "reading " + job.input + " failed: " + sf_strerror(in);
        return false;
    }
    const bool integer = isInteger(job.outputFormat);
    task.peak = integer ? std::min(peak, 1.0) : peak;
    task.clipped = integer ? clipped : 0;
    return true;
}

// Renders one task with `effect`; on any failure the temporary file is removed and
// task.error says why.
void renderTask(Effect& effect, const std::string& plugin, Task& task,
                const RenderOptions& options) {
    const RenderJob& job = task.job;
    InputFile input;
    try {
        openInput(job.input, input);
    } catch (const UserError& error) {
        task.error = error.what();
        return;
    }
    OutputFile output(job.output, task.umask);
    if (!output.error().empty()) {
        task.error = output.error();
        return;
    }
    SF_INFO outputInfo{};
    outputInfo.format = job.outputFormat;
    outputInfo.channels = input.info.channels;
    outputInfo.samplerate = input.info.samplerate;
    SNDFILE* out = sf_open(output.temporary().c_str(), SFM_WRITE, &outputInfo);
    if (out == nullptr) {
        task.error = "cannot write " + job.output + ": " + sf_strerror(nullptr);
        return;
    }
    if (isInteger(job.outputFormat)) {
        sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    setQuality(out, job.outputFormat, options.quality);
    applySettings(effect, task.program, task.parameters);
    effect.start(input.info.samplerate, options.blockSize);

    Metadata metadata;
    if (options.metadata) {
        metadata = readMetadata(input.file, input.info.format);
        const std::string history =
            codingHistoryLine(job.outputFormat, input.info.samplerate, input.info.channels,
                              options.software + "; " + plugin + "; " + effect.describeSettings());
        writeMetadata(out, input.info.format, job.outputFormat, metadata, history);
        // Reading the chunks may have moved the file; the samples start from the beginning.
        sf_seek(input.file, 0, SEEK_SET);
    }
    const bool streamed = stream(effect, input.file, input.info, out, task, options);
    errno = 0;
    const int closed = sf_close(out);
    if (!streamed) {
        return;
    }
    if (closed != 0) {
        task.error = "writing " + job.output + " failed: " + sf_error_number(closed) +
                     "; nothing was written";
        return;
    }
    if (options.metadata) {
        // What the output's type holds is what libsndfile reads back from it.
        const Metadata written = readMetadata(output.temporary(), job.outputFormat,
                                              input.info.channels, input.info.samplerate);
        task.missing = missingMetadata(metadata, input.info.format, written, job.outputFormat);
    }
    if (!output.commit(options.overwrite)) {
        task.error = output.error();
    }
}

} // namespace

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
    if (options.quality != -1.0 && !(options.quality >= 0.0 && options.quality <= 1.0)) {
        throw UserError("--quality must be from 0 to 1");
    }
    if (!outputDir.empty() && !fs::is_directory(outputDir)) {
        throw UserError("the output folder " + outputDir + " does not exist");
    }

    // The program and the parameters, resolved by name on a probe instance.
    std::unique_ptr<Effect> probe = plugin.instantiate();
    int program = -1;
    if (!options.program.empty()) {
        program = probe->requireProgram(options.program);
        probe->selectProgram(program);
    }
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
        setGainDb(*probe, gainIndex, *options.gainDb);
    }
    if (options.matchLevel) {
        setGainDb(*probe, gainIndex, 0.0);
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

    // Every input and output checked before anything is rendered.
    std::vector<std::unique_ptr<Task>> tasks;
    std::set<std::string> outputs;
    std::map<int, float> matchedGain; // rate -> the gain parameter's value
    for (const std::string& inputPath : inputs) {
        InputFile input;
        openInput(inputPath, input);
        auto task = std::make_unique<Task>();
        task->job.input = inputPath;
        task->frames = input.info.frames;
        task->rate = input.info.samplerate;
        task->channels = input.info.channels;
        task->program = program;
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
        checkEncoder(task->job.outputFormat, task->channels, task->rate, task->job.output);
        checkOutputPath(inputPath, task->job.output, options.overwrite);
        std::error_code error;
        const std::string key = fs::weakly_canonical(target, error).string();
        if (!outputs.insert(key).second) {
            throw UserError("two inputs would both be written to " + task->job.output);
        }
        task->parameters = parameters;
        if (options.matchLevel) {
            auto found = matchedGain.find(task->rate);
            if (found == matchedGain.end()) {
                const double level = levelAt1kHz(plugin, program, parameters, task->rate);
                if (!(std::fabs(level) <= 20.0)) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "--match-level cannot cancel the plug-in's 1 kHz level of "
                                  "%+.2f dB at %d Hz: that needs more than the 20 dB the gain "
                                  "reaches",
                                  level, task->rate);
                    throw UserError(text);
                }
                setGainDb(*probe, gainIndex, -level);
                found = matchedGain.emplace(task->rate, probe->parameterValue(gainIndex)).first;
                if (!options.quiet) {
                    std::printf(
                        "%d Hz: the plug-in's 1 kHz level is %+.2f dB; gain set to %+.2f dB\n",
                        task->rate, std::fabs(level) < 0.005 ? 0.0 : level,
                        std::fabs(level) < 0.005 ? 0.0 : -level);
                }
            }
            for (auto& parameter : task->parameters) {
                if (parameter.first == gainIndex) {
                    parameter.second = found->second;
                }
            }
        }
        tasks.push_back(std::move(task));
    }
    probe.reset();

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
    const std::string identity = plugin.identity();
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
                    renderTask(*effects[w], identity, *tasks[i], options);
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

    Progress progress(tasks, options.quiet);
    for (;;) {
        std::size_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            seen = finishedCount;
        }
        const bool all = std::all_of(tasks.begin(), tasks.end(),
                                     [](const auto& task) { return task->finished.load(); });
        progress.update();
        if (all || (interrupted.load() && next.load() >= tasks.size())) {
            break;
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
    progress.finish();
    if (interrupted.load()) {
        std::fprintf(stderr, "zelk: interrupted; unfinished outputs were not written\n");
        return 130;
    }
    return progress.failures() > 0 ? 1 : 0;
}

} // namespace cli
