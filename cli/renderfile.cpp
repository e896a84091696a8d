#include "renderfile.h"

#include "analysis.h"
#include "formats.h"
#include "level.h"
#include "metadata.h"
#include "outputfile.h"
#include "repairlog.h"
#include "resampler.h"
#include "retime.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>

#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

namespace {

// The bits an output is dithered to (ditherBits), or 0 when it is not dithered.
int ditheredBits(const Task& task, const RenderOptions& options) {
    return options.dither == DitherChoice::tpdf
               ? ditherBits(task.inputFormat, task.job.outputFormat)
               : 0;
}

// Joins the channels into interleaved frames (the first alone for mono), with `dither`'s noise
// added if `Dithered`, keeping the peak magnitude and the number of samples beyond full scale
// (in locals while the loop runs, since the output could alias them).
template <bool Dithered, typename To>
void interleaveWith(const double* const* from, std::size_t frames, int channels, To* out,
                    Dither* dither, double& peak, long long& clipped) {
    double top = peak;
    long long over = clipped;
    const auto put = [&](To& slot, double sample, std::size_t channel) {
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
        const double* left = from[0];
        const double* right = from[1];
        for (std::size_t i = 0; i < frames; ++i) {
            put(out[2 * i], left[i], 0);
            put(out[2 * i + 1], right[i], 1);
        }
    } else {
        const double* mono = from[0];
        for (std::size_t i = 0; i < frames; ++i) {
            put(out[i], mono[i], 0);
        }
    }
    peak = top;
    clipped = over;
}

// The stages after reading, for one output: the speed correction, the effect in blocks of
// `block` frames (whole blocks while the input lasts: the same blocks as without resampling), the
// fold to the output's channels, the rate conversion, the gain of --loudness and --peak, the
// meter and the writing (without a file, a pass that only measures).
class Chain {
public:
    // `instances` set and started: the plug-ins of the chain. The output lines up with the
    // input: the latencies the plug-ins report are taken off its start and made up at its end.
    // Their repairs are gathered into the task's where `repairs`.
    Chain(const std::vector<Effect*>& instances, Task& output, const RenderOptions& options,
          SNDFILE* file, Meter* outputMeter, double outputGain, bool repairs)
        : effects(instances)
        , task(output)
        , out(file)
        , meter(outputMeter)
        , gain(outputGain)
        , block(static_cast<std::size_t>(options.blockSize))
        , single(options.singlePrecision) {
        if (options.speed.active()) {
            // The input taken as played at the right speed, then brought back to its rate.
            speed =
                std::make_unique<Resampler>(options.speed.to, options.speed.from, output.channels);
        }
        if (output.outputRate != output.rate) {
            rate =
                std::make_unique<Resampler>(output.rate, output.outputRate, output.outputChannels);
        }
        const int ditherTo = file != nullptr ? ditheredBits(output, options) : 0;
        if (ditherTo > 0) {
            dither = std::make_unique<Dither>(ditherTo, output.outputChannels);
        }
        // Float outputs are written as floats, which libsndfile passes through in one piece;
        // dithered samples are written as doubles.
        writeFloat =
            !dither && (single || (output.job.outputFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT);
        if (single) {
            floats[0].resize(block);
            floats[1].resize(block);
        }
        for (std::size_t s = 0; s < effects.size(); ++s) {
            // Where plug-in s's stream starts on the chain's: after the latencies before it.
            offsets.push_back(latency);
            latency += std::max<long long>(0, effects[s]->record()->initialDelay);
            if (repairs && effects[s]->reportsRepairs()) {
                repairing.push_back(s);
            }
        }
        speedRatio = options.speed.ratio();
        toDrop = latency;
    }

    // Takes `frames` frames of the input's channels.
    bool push(const double* const* in, std::size_t frames) {
        if (!speed) {
            return toEffect(in[0], in[task.channels - 1], frames);
        }
        speed->process(in, frames, corrected);
        const bool ok =
            toEffect(corrected[0].data(), corrected[task.channels - 1].data(), corrected[0].size());
        corrected[0].clear();
        corrected[1].clear();
        return ok;
    }

    // Passes on everything still held once the input has ended.
    bool finish() {
        if (speed) {
            speed->finish(corrected);
            if (!toEffect(corrected[0].data(), corrected[task.channels - 1].data(),
                          corrected[0].size())) {
                return false;
            }
        }
        // Silence for as long as the plug-ins hold back, so that all of the input comes out.
        pending[0].insert(pending[0].end(), static_cast<std::size_t>(latency), 0.0);
        pending[1].insert(pending[1].end(), static_cast<std::size_t>(latency), 0.0);
        if (!runEffect(true)) {
            return false;
        }
        if (rate) {
            rate->finish(resampled);
            return writeResampled();
        }
        return true;
    }

    double peak = 0.0;
    long long clipped = 0;

private:
    bool toEffect(const double* left, const double* right, std::size_t frames) {
        pending[0].insert(pending[0].end(), left, left + frames);
        pending[1].insert(pending[1].end(), right, right + frames);
        inputFrames += static_cast<long long>(frames);
        return runEffect(false);
    }

    // The repairs the plug-ins made since the last block, onto the input's timeline: a repair
    // at frame f of plug-in s's stream lies at frame f - offsets[s] of the chain's, which the
    // speed correction made of the input's frames from the excerpt's start. Those in the
    // silence that makes up the latencies are no repairs of the input.
    void gatherRepairs() {
        for (const std::size_t s : repairing) {
            reported.clear();
            effects[s]->takeRepairs(reported);
            for (const fx::Repair& repair : reported) {
                const long long at = repair.start - offsets[s];
                if (at < 0 || at >= inputFrames || repair.channel < 0 || repair.channel > 1) {
                    continue;
                }
                task.repairs.push_back(
                    {static_cast<int>(s),
                     task.timeline.start + std::llround(static_cast<double>(at) / speedRatio),
                     repair.channel, static_cast<double>(repair.length) / speedRatio, repair.peak});
            }
        }
    }

    // Processes the whole blocks held (at the end, all that is held) through every plug-in and
    // passes them on.
    bool runEffect(bool last) {
        const std::size_t held = pending[0].size();
        const std::size_t ready = last ? held : held - held % block;
        for (std::size_t start = 0; start < ready; start += block) {
            const std::size_t n = std::min(block, ready - start);
            double* channels[] = {pending[0].data() + start, pending[1].data() + start};
            if (single) {
                for (int c = 0; c < 2; ++c) {
                    std::copy(channels[c], channels[c] + n, floats[c].begin());
                }
                float* io[] = {floats[0].data(), floats[1].data()};
                for (Effect* effect : effects) {
                    effect->instance().processReplacing(io, io, static_cast<VstInt32>(n));
                }
                for (int c = 0; c < 2; ++c) {
                    std::copy(floats[c].begin(), floats[c].begin() + static_cast<long>(n),
                              channels[c]);
                }
            } else {
                for (Effect* effect : effects) {
                    effect->instance().processDoubleReplacing(channels, channels,
                                                              static_cast<VstInt32>(n));
                }
            }
            gatherRepairs();
        }
        // The plug-ins' latency off the start.
        const auto dropped =
            static_cast<std::size_t>(std::min<long long>(toDrop, static_cast<long long>(ready)));
        toDrop -= static_cast<long long>(dropped);
        pending[0].erase(pending[0].begin(), pending[0].begin() + static_cast<long>(dropped));
        pending[1].erase(pending[1].begin(), pending[1].begin() + static_cast<long>(dropped));
        const bool ok = fromEffect(ready - dropped);
        pending[0].erase(pending[0].begin(),
                         pending[0].begin() + static_cast<long>(ready - dropped));
        pending[1].erase(pending[1].begin(),
                         pending[1].begin() + static_cast<long>(ready - dropped));
        return ok;
    }

    // The first `frames` processed frames, folded to the output's channels (mono: the mean of
    // the two, which is either one where the effect made them equal), to the rate converter or
    // the file.
    bool fromEffect(std::size_t frames) {
        const double* channels[] = {pending[0].data(), pending[1].data()};
        if (task.outputChannels == 1) {
            folded.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                folded[i] = (pending[0][i] + pending[1][i]) * 0.5;
            }
            channels[0] = folded.data();
        }
        if (!rate) {
            return deliver(channels, frames);
        }
        // In slices that keep the converted frames few whatever the ratio.
        const auto slice = static_cast<std::size_t>(
            std::max(64.0, std::floor(65536.0 / std::max(1.0, rate->ratio()))));
        for (std::size_t start = 0; start < frames; start += slice) {
            const double* part[] = {channels[0] + start, channels[1] + start};
            rate->process(part, std::min(slice, frames - start), resampled);
            if (!writeResampled()) {
                return false;
            }
        }
        return true;
    }

    bool writeResampled() {
        const double* channels[] = {resampled[0].data(), resampled[1].data()};
        const bool ok = deliver(channels, resampled[0].size());
        resampled[0].clear();
        resampled[1].clear();
        return ok;
    }

    // The output's frames as they are to be written: with the gain, measured, and written where
    // there is a file.
    bool deliver(const double* const* channels, std::size_t frames) {
        if (frames == 0) {
            return true;
        }
        const double* scaled[] = {channels[0], channels[1]};
        if (gain != 1.0) {
            for (int c = 0; c < task.outputChannels; ++c) {
                gained[c].resize(frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    gained[c][i] = channels[c][i] * gain;
                }
                scaled[c] = gained[c].data();
            }
        }
        if (meter != nullptr) {
            meter->add(scaled, frames);
        }
        return out == nullptr || write(scaled, frames);
    }

    bool write(const double* const* channels, std::size_t frames) {
        const std::size_t samples = frames * static_cast<std::size_t>(task.outputChannels);
        sf_count_t written = 0;
        errno = 0;
        if (writeFloat) {
            interleavedFloats.resize(std::max(interleavedFloats.size(), samples));
            interleave(channels, frames, interleavedFloats.data());
            written =
                sf_writef_float(out, interleavedFloats.data(), static_cast<sf_count_t>(frames));
        } else {
            interleavedDoubles.resize(std::max(interleavedDoubles.size(), samples));
            interleave(channels, frames, interleavedDoubles.data());
            written =
                sf_writef_double(out, interleavedDoubles.data(), static_cast<sf_count_t>(frames));
        }
        if (written != static_cast<sf_count_t>(frames)) {
            const int reason = errno;
            std::string why = sf_strerror(out);
            if (reason == ENOSPC || reason == EFBIG || reason == EDQUOT) {
                why = std::string(std::strerror(reason)) +
                      " (the disk is full or the file too large)";
            }
            task.error = "writing " + task.job.output + " failed: " + why + "; nothing was written";
            return false;
        }
        task.written += static_cast<long long>(frames);
        return true;
    }

    template <typename To>
    void interleave(const double* const* channels, std::size_t frames, To* to) {
        if (dither) {
            interleaveWith<true>(channels, frames, task.outputChannels, to, dither.get(), peak,
                                 clipped);
        } else {
            interleaveWith<false>(channels, frames, task.outputChannels, to, nullptr, peak,
                                  clipped);
        }
    }

    std::vector<Effect*> effects;
    Task& task;
    SNDFILE* out;
    Meter* meter;
    long long latency = 0;              // of the whole chain, in frames
    long long toDrop = -1;              // frames of the chain's output still to take off its start
    long long inputFrames = 0;          // given to the chain, after the speed correction
    std::vector<long long> offsets;     // where each plug-in's stream starts on the chain's
    std::vector<std::size_t> repairing; // the plug-ins whose repairs are gathered
    std::vector<fx::Repair> reported;
    double speedRatio = 1.0;
    double gain;
    std::size_t block;
    bool single;
    bool writeFloat = false;
    std::unique_ptr<Resampler> speed;
    std::unique_ptr<Resampler> rate;
    std::unique_ptr<Dither> dither;
    std::vector<double> corrected[2]; // after the speed correction
    std::vector<double> pending[2];   // to and through the effect
    std::vector<double> folded;       // the mono output
    std::vector<double> resampled[2]; // at the output's rate
    std::vector<double> gained[2];    // with the gain
    std::vector<float> floats[2];     // a block in single precision
    std::vector<float> interleavedFloats;
    std::vector<double> interleavedDoubles;
};

// Streams the task's frames of the input through `chain` (from the excerpt's start); answers
// false, with task.error set, when reading or writing fails or the render is interrupted.
bool stream(SNDFILE* in, int inputFormat, Chain& chain, Task& task, const RenderOptions& options) {
    const RenderJob& job = task.job;
    const int channels = task.channels;
    const std::size_t chunk =
        static_cast<std::size_t>(options.blockSize * std::max(1, 32768 / options.blockSize));
    // Float files are read as floats, which libsndfile passes through in one piece; the values
    // are the same as through its double interface.
    const bool readFloat =
        options.singlePrecision || (inputFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::vector<float> floats(readFloat ? chunk * static_cast<std::size_t>(channels) : 0);
    std::vector<double> doubles(readFloat ? 0 : chunk * static_cast<std::size_t>(channels));
    std::vector<double> planar[2];
    for (int c = 0; c < channels; ++c) {
        planar[c].resize(chunk);
    }
    const auto split = [&](const auto* from, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                planar[c][i] =
                    from[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            }
        }
    };
    // To the excerpt's start, unless the file stands there already.
    if (sf_seek(in, 0, SEEK_CUR) != task.timeline.start &&
        sf_seek(in, task.timeline.start, SEEK_SET) < 0) {
        task.error = "reading " + job.input + " failed: cannot seek to the excerpt's start (" +
                     sf_strerror(in) + ")";
        return false;
    }
    long long left = task.frames;
    while (left > 0 && !interrupted.load(std::memory_order_relaxed)) {
        const auto wanted =
            static_cast<sf_count_t>(std::min<long long>(static_cast<long long>(chunk), left));
        const sf_count_t frames = readFloat ? sf_readf_float(in, floats.data(), wanted)
                                            : sf_readf_double(in, doubles.data(), wanted);
        if (frames <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(frames);
        if (readFloat) {
            split(floats.data(), count);
        } else {
            split(doubles.data(), count);
        }
        const double* in2[] = {planar[0].data(), planar[channels - 1].data()};
        if (!chain.push(in2, count)) {
            return false;
        }
        left -= frames;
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
    return chain.finish();
}

// Renders the task once, without writing, and sets task.leveling to the gain that brings the
// output to --loudness and --peak; answers false, with task.error set, when that fails.
// Sets each plug-in of the chain as the task says and starts it at the input's rate.
void startChain(const std::vector<Effect*>& effects, const Task& task,
                const RenderOptions& options) {
    for (std::size_t s = 0; s < effects.size(); ++s) {
        applySettings(*effects[s], task.stages[s].program, task.stages[s].parameters);
        effects[s]->start(task.rate, options.blockSize);
    }
}

// Puts the summary of the output's repairs where its coding history holds a place for it, in
// the first megabytes of the file, where the header's chunks are.
void fillRepairPlaceholder(const std::string& path, const Task& task) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(std::size_t{1} << 22, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t at = head.find(repairPlaceholder());
    if (at == std::string::npos) {
        return;
    }
    file.clear();
    file.seekp(static_cast<std::streamoff>(at));
    const std::string summary = paddedRepairSummary(task);
    file.write(summary.data(), static_cast<std::streamsize>(summary.size()));
}

bool measureLevel(const std::vector<Effect*>& effects, SNDFILE* in, int inputFormat, Task& task,
                  const RenderOptions& options) {
    const int format = task.job.outputFormat;
    Meter meter(task.outputChannels, task.outputRate,
                options.level.peak.has_value() && truePeakCounts(format),
                options.level.loudness.has_value());
    startChain(effects, task, options);
    Chain chain(effects, task, options, nullptr, &meter, 1.0, false);
    if (!stream(in, inputFormat, chain, task, options)) {
        return false;
    }
    task.leveling = leveling(meter, options.level, format, ditheredBits(task, options) > 0);
    if (!task.leveling.error.empty()) {
        task.error = task.job.output + " was not written: " + task.leveling.error;
        return false;
    }
    return true;
}

// The warning on an output that clips, with the level it reaches and how to avoid it; empty
// when it does not clip. Integer samples clip at full scale, float samples where they are played
// or converted, a lossy output where its decoder reconstructs more than full scale.
std::string clipWarning(const Task& task, const RenderOptions& options) {
    const int format = task.job.outputFormat;
    const bool truePeak = truePeakCounts(format);
    const double peak = truePeak ? task.truePeak : task.peak;
    const bool integer = isInteger(format);
    if (integer ? task.clipped == 0 : !(peak > 1.0)) {
        return std::string();
    }
    char what[200];
    const double peakDb = host::toDb(peak);
    const std::string name = task.job.output + " (" + formatName(format) + ")";
    if (integer) {
        std::snprintf(what, sizeof what,
                      "%s clipped %lld samples: its peak before quantisation is %+.2f dBFS",
                      name.c_str(), task.clipped, peakDb);
    } else if (truePeak) {
        std::snprintf(what, sizeof what,
                      "%s clips where it is decoded: its true peak is %+.2f dBTP", name.c_str(),
                      peakDb);
    } else {
        std::snprintf(what, sizeof what,
                      "%s peaks at %+.2f dBFS, above full scale: it clips where it is played or "
                      "converted to integer samples",
                      name.c_str(), peakDb);
    }
    const char* unit = truePeak ? "dBTP" : "dBFS";
    const std::string peakAdvice = std::string("--peak -1 for a peak of -1 ") + unit;
    if (options.level.loudness) {
        return std::string(what) + "; add " + peakAdvice + " (the loudness then comes out lower)";
    }
    // The gain in dB that brings the peak under the ceiling, and the plug-in's gain less that,
    // rounded down to a tenth of a dB below what its display may have rounded.
    const double needed =
        host::toDb(peak / peakCeiling(1.0, format, ditheredBits(task, options) > 0));
    char advice[200];
    const bool matchedLevel =
        std::any_of(options.stages.begin(), options.stages.end(),
                    [](const StageOptions& stage) { return stage.matchLevel; });
    const double gain =
        task.gainDb ? std::floor((*task.gainDb - needed - 0.05) * 10.0) / 10.0 : 0.0;
    const double lowest = task.gainLowestDb ? *task.gainLowestDb : gain;
    if (task.gainDb && gain >= lowest) {
        std::snprintf(advice, sizeof advice, "; --gain %.1f avoids it%s (or %s)", gain,
                      matchedLevel ? ", instead of --match-level" : "", peakAdvice.c_str());
    } else if (task.gainDb) {
        std::snprintf(advice, sizeof advice,
                      "; that needs a gain %.2f dB lower, below the %g dB --gain reaches: give %s",
                      needed, lowest, peakAdvice.c_str());
    } else {
        std::snprintf(advice, sizeof advice, "; lower its level by more than %.2f dB, or give %s",
                      needed, peakAdvice.c_str());
    }
    return std::string(what) + advice;
}

} // namespace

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

void applySettings(Effect& effect, int program, const std::vector<std::pair<int, float>>& values) {
    if (program >= 0) {
        effect.selectProgram(program);
    }
    for (const auto& [index, value] : values) {
        effect.instance().setParameter(index, value);
    }
}

std::string processingText(const Task& task, const RenderOptions& options,
                           const std::string& chain) {
    std::string text;
    if (task.timeline.start > 0 || options.duration) {
        text += "excerpt " + timeText(static_cast<double>(task.timeline.start) / task.rate) +
                " to " +
                timeText(static_cast<double>(task.timeline.start + task.frames) / task.rate) + "; ";
    }
    if (options.speed.active()) {
        text += "speed " + options.speed.text + "; ";
    }
    text += chain;
    if (task.outputChannels == 1 && task.channels == 2) {
        text += "; channels (L+R)/2";
    }
    if (task.outputRate != task.rate) {
        text += "; rate " + std::to_string(task.rate) + " to " + std::to_string(task.outputRate) +
                " Hz";
    }
    if (!task.leveling.text.empty()) {
        text += "; " + task.leveling.text;
    }
    return text;
}

void renderTask(const std::vector<Effect*>& effects, const std::vector<std::string>& identities,
                Task& task, const RenderOptions& options) {
    const RenderJob& job = task.job;
    InputFile input;
    try {
        openInput(job.input, input);
    } catch (const UserError& error) {
        task.error = error.what();
        return;
    }
    if (options.level.any() &&
        !measureLevel(effects, input.file, input.info.format, task, options)) {
        return;
    }
    OutputFile output(job.output, task.umask);
    if (!output.error().empty()) {
        task.error = output.error();
        return;
    }
    SF_INFO outputInfo{};
    outputInfo.format = job.outputFormat;
    outputInfo.channels = task.outputChannels;
    outputInfo.samplerate = task.outputRate;
    SNDFILE* out = sf_open(output.temporary().c_str(), SFM_WRITE, &outputInfo);
    if (out == nullptr) {
        task.error = "cannot write " + job.output + ": " + sf_strerror(nullptr);
        return;
    }
    if (isInteger(job.outputFormat)) {
        sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    // libsndfile's PEAK chunk of a float WAV or AIFF output holds the time it was written: left
    // out, the same input and options give the same file, byte for byte, on every run.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    setQuality(out, job.outputFormat, options.quality);
    startChain(effects, task, options);

    Metadata metadata;
    if (options.metadata) {
        std::error_code error;
        const std::uintmax_t bytes = fs::file_size(job.input, error);
        metadata = readMetadata(input.file, input.info.format, error ? 0 : bytes);
        if (!task.timeline.identity(input.info.frames)) {
            metadata = retimed(metadata, task.timeline, task.outputRate);
        }
        // Each plug-in with its settings; the repairs, counted only once they are made, where
        // a place is kept for them.
        std::string chain;
        for (std::size_t s = 0; s < effects.size(); ++s) {
            chain += (s == 0 ? "" : "; ") + identities[s] + "; " + effects[s]->describeSettings();
        }
        if (task.reportsRepairs) {
            chain += "; " + repairPlaceholder();
        }
        const std::string history =
            codingHistoryLine(job.outputFormat, task.outputRate, task.outputChannels,
                              options.software + "; " + processingText(task, options, chain));
        writeMetadata(out, input.info.format, job.outputFormat, metadata, history);
        // Reading the chunks may have moved the file; the samples start from the beginning.
        sf_seek(input.file, 0, SEEK_SET);
    }
    // The true peak of a lossy output, which its decoder reconstructs, is measured before
    // encoding; the sample peak of the others as they are written.
    std::optional<Meter> meter;
    if (truePeakCounts(job.outputFormat)) {
        meter.emplace(task.outputChannels, task.outputRate, true, false);
    }
    task.repairs.clear();
    Chain chain(effects, task, options, out, meter ? &*meter : nullptr, task.leveling.gain, true);
    const bool streamed = stream(input.file, input.info.format, chain, task, options);
    errno = 0;
    const int closed = sf_close(out);
    if (!streamed) {
        return;
    }
    std::stable_sort(task.repairs.begin(), task.repairs.end(),
                     [](const Repaired& a, const Repaired& b) { return a.start < b.start; });
    if (task.reportsRepairs && options.metadata && closed == 0) {
        fillRepairPlaceholder(output.temporary(), task);
    }
    task.peak = chain.peak;
    task.clipped = isInteger(job.outputFormat) ? chain.clipped : 0;
    task.truePeak = meter ? meter->truePeak() : 0.0;
    task.clipping = clipWarning(task, options);
    if (closed != 0) {
        task.error = "writing " + job.output + " failed: " + sf_error_number(closed) +
                     "; nothing was written";
        return;
    }
    if (options.metadata) {
        // What the output's type holds is what libsndfile reads back from it.
        const Metadata written = readMetadata(output.temporary(), job.outputFormat,
                                              task.outputChannels, task.outputRate);
        task.missing = missingMetadata(metadata, input.info.format, written, job.outputFormat);
    }
    if (!output.commit(options.overwrite)) {
        if (options.skipExisting && output.appeared()) {
            task.skipped = true;
            return;
        }
        task.error = output.error();
    }
}

} // namespace cli
