// The phono filter: one direct-form second-order section per channel, in double precision.
// Regular mode realises N(z)/D(z), the playback (de-emphasis) curve; inverse mode realises
// D(z)/N(z), the matching recording pre-emphasis. Both polynomials have their roots inside the
// unit circle, so both modes are stable.
//
// The two channels run side by side in the two lanes of one SSE2 register, left in the low lane.
// Each output feeds the next frame, so a frame can start no earlier than one multiply and two
// subtractions after the previous one: everything else (loads, the gain, the conversions, the
// feed-forward sum, the output scale, the flush test) is kept off that chain.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

struct PhonoSection {
    double denominator[3]; // a0 (always 1), a1, a2
    double numerator[3];   // b0 (always 1), b1, b2
    // Per channel, left first: two samples back, one sample back, current. Between blocks the
    // current values equal the ones one sample back.
    double outputHistory[2][3];
    double inputHistory[2][3];

    // Filters `frames` (at least 1) frames in one mode: input samples times `g`, the filter, then
    // times `scale`. Both inputs of a frame are read before its outputs are written, so the
    // output arrays may be the input arrays.
    template <bool inverse, typename Sample>
    void run(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
             int frames, Sample g, double scale) noexcept;

    void clear() noexcept {
        for (int channel = 0; channel < 2; ++channel) {
            clearChannel(channel);
        }
    }

    // A non-finite sample leaves its channel's state non-finite for good; clear such a channel
    // so that the damage ends with the block.
    void clearNonFinite() noexcept {
        for (int channel = 0; channel < 2; ++channel) {
            bool finite = true;
            for (int k = 0; k < 3; ++k) {
                finite = finite && isFinite(inputHistory[channel][k]) &&
                         isFinite(outputHistory[channel][k]);
            }
            if (!finite) {
                clearChannel(channel);
            }
        }
    }

private:
    void clearChannel(int channel) noexcept {
        for (int k = 0; k < 3; ++k) {
            inputHistory[channel][k] = 0.0;
            outputHistory[channel][k] = 0.0;
        }
    }

    // By the exponent field, so that no comparison touches the status flags.
    static bool isFinite(double v) noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return ((bits >> 52) & 0x7FF) != 0x7FF;
    }

    // One history value of both channels as a pair.
    static __m128d pairOf(const double (&history)[2][3], int age) noexcept {
        return _mm_set_pd(history[1][age], history[0][age]);
    }
    static void storePair(double (&history)[2][3], int age, __m128d pair) noexcept {
        _mm_storel_pd(&history[0][age], pair);
        _mm_storeh_pd(&history[1][age], pair);
    }

    // The frame's two inputs times the gain, widened to double: a double product in the double
    // path, a single product in the single path.
    static __m128d gainedInput(const double* left, const double* right, __m128d g) noexcept {
        return _mm_mul_pd(_mm_loadh_pd(_mm_load_sd(left), right), g);
    }
    static __m128d gainedInput(const float* left, const float* right, __m128 g) noexcept {
        return _mm_cvtps_pd(_mm_mul_ps(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)), g));
    }
    static void storeOutput(double* left, double* right, __m128d out) noexcept {
        _mm_storel_pd(left, out);
        _mm_storeh_pd(right, out);
    }
    static void storeOutput(float* left, float* right, __m128d out) noexcept {
        const __m128 narrowed = _mm_cvtpd_ps(out); // rounded as a single store of each would be
        _mm_store_ss(left, narrowed);
        _mm_store_ss(right, _mm_shuffle_ps(narrowed, narrowed, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    static __m128d broadcast(double g) noexcept { return _mm_set1_pd(g); }
    static __m128 broadcast(float g) noexcept { return _mm_set1_ps(g); }
};

template <bool inverse, typename Sample>
void PhonoSection::run(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                       Sample* outRight, int frames, Sample g, double scale) noexcept {
    const double* feedForward = inverse ? denominator : numerator;
    const double* feedBack = inverse ? numerator : denominator;
    const __m128d f1 = _mm_set1_pd(feedForward[1]);
    const __m128d f2 = _mm_set1_pd(feedForward[2]);
    const __m128d g1 = _mm_set1_pd(feedBack[1]);
    const __m128d g2 = _mm_set1_pd(feedBack[2]);
    const __m128d outputScale = _mm_set1_pd(scale);
    const auto gain = broadcast(g);
    const __m128d zero = _mm_setzero_pd();
    const __m128d lowest = _mm_set1_pd(0x1p-1021);
    const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));

    // Inputs and outputs one and two samples back, in registers for the whole block.
    __m128d x1 = pairOf(inputHistory, 1);
    __m128d x2 = pairOf(inputHistory, 0);
    __m128d y1 = pairOf(outputHistory, 1);
    __m128d y2 = pairOf(outputHistory, 0);
    for (int i = 0; i < frames; ++i) {
        const __m128d x0 = gainedInput(inLeft + i, inRight + i, gain);
        // y = ((f0*x0 + f1*x1) + f2*x2) - g1*y1 - g2*y2, strictly left to right; f0 and the
        // leading feedback coefficient g0 are 1 and not applied.
        const __m128d feedForwardSum = _mm_add_pd(_mm_add_pd(x0, _mm_mul_pd(f1, x1)), //
                                                  _mm_mul_pd(f2, x2));
        __m128d y = _mm_sub_pd(_mm_sub_pd(feedForwardSum, _mm_mul_pd(g1, y1)), _mm_mul_pd(g2, y2));
        // Magnitudes below 2^-1021 (the subnormals and the lowest normal binade) become +0, so
        // that a decaying output ends in exact zeros instead of a slow subnormal tail. Zeros keep
        // their sign; NaN and infinities pass. This happens a few times at the end of a decay:
        // the next frame goes ahead on the prediction that it does not, instead of waiting for
        // the test.
        const __m128d magnitude = _mm_and_pd(y, magnitudeBits);
        const __m128d tiny =
            _mm_and_pd(_mm_cmplt_pd(zero, magnitude), _mm_cmplt_pd(magnitude, lowest));
        if (__builtin_expect(_mm_movemask_pd(tiny) != 0, 0)) {
            y = _mm_andnot_pd(tiny, y);
        }
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y;
        storeOutput(outLeft + i, outRight + i, _mm_mul_pd(y, outputScale));
    }
    storePair(inputHistory, 0, x2);
    storePair(inputHistory, 1, x1);
    storePair(inputHistory, 2, x1);
    storePair(outputHistory, 0, y2);
    storePair(outputHistory, 1, y1);
    storePair(outputHistory, 2, y1);
}
