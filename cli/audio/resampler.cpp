#include "resampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace cli {

Resampler::Resampler(double inputRate, double outputRate, int channels)
    : channelCount(channels)
    , outputPerInput(outputRate / inputRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_S, SOXR_FLOAT64_S);
    // The clock of high precision keeps a ratio that is no fraction of small numbers exact.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_32_BITQ, SOXR_HI_PREC_CLOCK);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    resampler = soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io,
                            &quality, &runtime);
    if (resampler == nullptr || error != nullptr) {
        soxr_delete(resampler);
        throw std::runtime_error(std::string("cannot start the resampler: ") +
                                 soxr_strerror(error));
    }
}

Resampler::~Resampler() {
    soxr_delete(resampler);
}

void Resampler::run(const double* const* in, std::size_t frames, std::vector<double>* out) {
    // Room for what this input makes, and more while the resampler empties its store.
    const std::size_t room =
        static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * outputPerInput)) + 1024;
    std::size_t used = 0;
    for (;;) {
        const std::size_t at = out[0].size();
        void* targets[2] = {};
        for (int c = 0; c < channelCount; ++c) {
            out[c].resize(at + room);
            targets[c] = out[c].data() + at;
        }
        std::size_t taken = 0, made = 0;
        const void* sources[2] = {};
        for (int c = 0; in != nullptr && c < channelCount; ++c) {
            sources[c] = in[c] + used;
        }
        const soxr_error_t error = soxr_process(resampler, in != nullptr ? sources : nullptr,
                                                frames - used, &taken, targets, room, &made);
        for (int c = 0; c < channelCount; ++c) {
            out[c].resize(at + made);
        }
        if (error != nullptr) {
            throw std::runtime_error(std::string("resampling failed: ") + error);
        }
        used += taken;
        // Done when the input is taken and the output had room to spare; at the end, when
        // nothing more comes out.
        if (in == nullptr ? made == 0 : used == frames && made < room) {
            return;
        }
    }
}

void Resampler::process(const double* const* in, std::size_t frames, std::vector<double>* out) {
    run(in, frames, out);
}

void Resampler::finish(std::vector<double>* out) {
    run(nullptr, 0, out);
}

} // namespace cli
