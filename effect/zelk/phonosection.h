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

#include "stereoframes.h"

#include <emmintrin.h>

#include <cmath>

struct PhonoSection {
    double denominator[3]; // a0 (always 1), a1, a2
    double numerator[3];   // b0 (always 1), b1, b2
    // Per channel, left first: two samples back, one sample back, current. Between blocks the
    // current values equal the ones one sample back.
    double outputHistory[2][3];
    double inputHistory[2][3];

    // Filters `frames` (at least 1) frames in one mode: input samples times `g`, the filter, then
    // times `scale`. Both inputs of a frame are read before its outputs are written, so the
    // output arrays may be the input arrays. A non-finite sample leaves its channel's state
    // non-finite for good: such a channel starts afresh with the next block, so that the damage
    // ends with the block.
    template <bool inverse, typename Sample>
    void run(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
             int frames, Sample g, double scale) noexcept;

    void clear() noexcept {
        for (int channel = 0; channel < 2; ++channel) {
            clearChannel(channel);
        }
    }

private:
    void clearChannel(int channel) noexcept {
        for (int k = 0; k < 3; ++k) {
            inputHistory[channel][k] = 0.0;
            outputHistory[channel][k] = 0.0;
        }
    }

    // The lanes of `v` that hold a NaN or an infinity, told by the exponent field, so that no
    // comparison touches the status flags. The compare of the high halves decides each lane.
    static __m128d nonFiniteLanes(__m128d v) noexcept {
        const __m128i exponent = _mm_set1_epi64x(0x7FF0000000000000);
        const __m128i halves =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(v), exponent), exponent);
        return _mm_castsi128_pd(_mm_shuffle_epi32(halves, _MM_SHUFFLE(3, 3, 1, 1)));
    }

    // One history value of both channels as a pair. Loaded value by value, as storePair stores
    // them, so that the next block gets them straight from the stores of the last one (a wider
    // load over two stores would wait until both have reached the cache).
    static __m128d pairOf(const double (&history)[2][3], int age) noexcept {
        return _mm_loadh_pd(_mm_load_sd(&history[0][age]), &history[1][age]);
    }
    static void storePair(double (&history)[2][3], int age, __m128d pair) noexcept {
        _mm_storel_pd(&history[0][age], pair);
        _mm_storeh_pd(&history[1][age], pair);
    }

    // The feedback and feed-forward coefficients of one mode, the gain and the output scale, in
    // registers for the whole block.
    template <typename Sample>
    struct GainVector;
    template <typename Sample>
    struct Constants {
        __m128d f1, f2, g1, g2, scale;
        typename GainVector<Sample>::Type gain;
    };
    // Inputs and outputs one and two samples back, both channels.
    struct State {
        __m128d x1, x2, y1, y2;
    };

    // y = ((f0*x0 + f1*x1) + f2*x2) - g1*y1 - g2*y2, strictly left to right; f0 and the leading
    // feedback coefficient g0 are 1 and not applied. The output is not flushed yet.
    template <typename Sample>
    static __m128d unflushedStep(const Constants<Sample>& k, const State& s, __m128d x0) noexcept {
        const __m128d feedForwardSum =
            _mm_add_pd(_mm_add_pd(x0, _mm_mul_pd(k.f1, s.x1)), _mm_mul_pd(k.f2, s.x2));
        return _mm_sub_pd(_mm_sub_pd(feedForwardSum, _mm_mul_pd(k.g1, s.y1)),
                          _mm_mul_pd(k.g2, s.y2));
    }
    static void shift(State& s, __m128d x0, __m128d y) noexcept {
        s.x2 = s.x1;
        s.x1 = x0;
        s.y2 = s.y1;
        s.y1 = y;
    }
    static __m128d magnitude(__m128d v) noexcept {
        return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
    }
    // The lanes whose magnitude is below 2^-1021 but not zero: the subnormals and the lowest
    // normal binade, which become +0. Zeros keep their sign; NaN and infinities pass.
    static __m128d tinyLanes(__m128d y) noexcept {
        const __m128d m = magnitude(y);
        return _mm_and_pd(_mm_cmplt_pd(_mm_setzero_pd(), m), _mm_cmplt_pd(m, lowest()));
    }
    static __m128d lowest() noexcept { return _mm_set1_pd(0x1p-1021); }
    // The bits of the magnitude less one, with the sign bit set, read as a double: for a value
    // other than zero, minus the magnitude one step below its own; for a zero, or a NaN, a NaN.
    // So the keys of the values to flush, and only theirs, lie above kLargestKeyKept (the key of
    // 2^-1021), and the largest key of several values tells whether one of them needs the flush.
    static __m128d flushKey(__m128d y) noexcept {
        return _mm_castsi128_pd(
            _mm_add_epi64(_mm_castpd_si128(magnitude(y)), _mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
    }
    static __m128d kLargestKeyKept() noexcept { return _mm_set1_pd(-0x1.fffffffffffffp-1022); }
    // One frame with the flush applied at once: for the frames that do not come in fours, and
    // for a group of four that has a value to flush.
    template <typename Sample>
    static __m128d flushedStep(const Constants<Sample>& k, State& s, __m128d x0) noexcept {
        __m128d y = unflushedStep(k, s, x0);
        const __m128d tiny = tinyLanes(y);
        if (__builtin_expect(_mm_movemask_pd(tiny) != 0, 0)) {
            y = _mm_andnot_pd(tiny, y);
        }
        shift(s, x0, y);
        return y;
    }

    // The inputs of one frame, or of four, times the gain and widened to double: a double
    // product in the double path, a single product in the single path.
    static __m128d gainedInput(const double* left, const double* right, __m128d g) noexcept {
        return _mm_mul_pd(stereo::framePair(left, right), g);
    }
    static __m128d gainedInput(const float* left, const float* right, __m128 g) noexcept {
        return stereo::widened(_mm_mul_ps(stereo::framePair(left, right), g));
    }
    static void gainedInputs(const double* left, const double* right, __m128d g,
                             __m128d (&x)[4]) noexcept {
        stereo::toFrames(_mm_mul_pd(_mm_loadu_pd(left), g), _mm_mul_pd(_mm_loadu_pd(left + 2), g),
                         _mm_mul_pd(_mm_loadu_pd(right), g), _mm_mul_pd(_mm_loadu_pd(right + 2), g),
                         x);
    }
    static void gainedInputs(const float* left, const float* right, __m128 g,
                             __m128d (&x)[4]) noexcept {
        stereo::toFrames(_mm_mul_ps(_mm_loadu_ps(left), g), _mm_mul_ps(_mm_loadu_ps(right), g), x);
    }

    // The outputs of four frames times the scale, rounded to the buffers' precision.
    template <typename Sample>
    static void storeOutputs(Sample* left, Sample* right, const __m128d (&y)[4],
                             __m128d scale) noexcept {
        const __m128d scaled[4] = {_mm_mul_pd(y[0], scale), _mm_mul_pd(y[1], scale),
                                   _mm_mul_pd(y[2], scale), _mm_mul_pd(y[3], scale)};
        stereo::storeFrames(left, right, scaled);
    }
    static __m128d broadcast(double g) noexcept { return _mm_set1_pd(g); }
    static __m128 broadcast(float g) noexcept { return _mm_set1_ps(g); }
};

template <>
struct PhonoSection::GainVector<double> {
    using Type = __m128d;
};
template <>
struct PhonoSection::GainVector<float> {
    using Type = __m128;
};

template <bool inverse, typename Sample>
void PhonoSection::run(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                       Sample* outRight, int frames, Sample g, double scale) noexcept {
    const double* feedForward = inverse ? denominator : numerator;
    const double* feedBack = inverse ? numerator : denominator;
    const Constants<Sample> k = {_mm_set1_pd(feedForward[1]), _mm_set1_pd(feedForward[2]),
                                 _mm_set1_pd(feedBack[1]),    _mm_set1_pd(feedBack[2]),
                                 _mm_set1_pd(scale),          broadcast(g)};
    State s = {pairOf(inputHistory, 1), pairOf(inputHistory, 0), pairOf(outputHistory, 1),
               pairOf(outputHistory, 0)};

    // Four frames at a time: the inputs and outputs of four frames move as whole vectors, and
    // the four outputs go unflushed into the next frames. Where one of them needed the flush,
    // the four are done again, each flushed before the next uses it. So the flush costs nothing
    // on the chain of frames, and a decay to zero no more than ordinary audio.
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        __m128d x[4];
        gainedInputs(inLeft + i, inRight + i, k.gain, x);
        const State before = s;
        __m128d y[4];
        __m128d largestKey = _mm_set1_pd(-HUGE_VAL);
        for (int f = 0; f < 4; ++f) {
            y[f] = unflushedStep(k, s, x[f]);
            shift(s, x[f], y[f]);
            largestKey = _mm_max_pd(flushKey(y[f]), largestKey); // a NaN key leaves it
        }
        if (__builtin_expect(_mm_movemask_pd(_mm_cmplt_pd(kLargestKeyKept(), largestKey)) != 0,
                             0)) {
            s = before;
            for (int f = 0; f < 4; ++f) {
                y[f] = flushedStep(k, s, x[f]);
            }
        }
        storeOutputs(outLeft + i, outRight + i, y, k.scale);
    }
    for (; i < frames; ++i) {
        const __m128d y = flushedStep(k, s, gainedInput(inLeft + i, inRight + i, k.gain));
        stereo::storeFrame(outLeft + i, outRight + i, _mm_mul_pd(y, k.scale));
    }
    const __m128d spoilt = _mm_or_pd(_mm_or_pd(nonFiniteLanes(s.x1), nonFiniteLanes(s.x2)),
                                     _mm_or_pd(nonFiniteLanes(s.y1), nonFiniteLanes(s.y2)));
    if (__builtin_expect(_mm_movemask_pd(spoilt) != 0, 0)) {
        s.x1 = _mm_andnot_pd(spoilt, s.x1);
        s.x2 = _mm_andnot_pd(spoilt, s.x2);
        s.y1 = _mm_andnot_pd(spoilt, s.y1);
        s.y2 = _mm_andnot_pd(spoilt, s.y2);
    }
    storePair(inputHistory, 0, s.x2);
    storePair(inputHistory, 1, s.x1);
    storePair(inputHistory, 2, s.x1);
    storePair(outputHistory, 0, s.y2);
    storePair(outputHistory, 1, s.y1);
    storePair(outputHistory, 2, s.y1);
}
