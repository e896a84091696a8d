// Stereo frames in SSE2 registers: the two channels of a frame side by side in the two lanes of
// one vector of doubles, left in the low lane, moved to and from the host's two channel arrays
// of either precision. Single-precision samples widen to double exactly and narrow by rounding
// to nearest. No alignment is assumed.
#pragma once

#include <emmintrin.h>

namespace stereo {

// Four frames from four samples of each channel, as vectors of the channels' precision.
inline void toFrames(__m128 left, __m128 right, __m128d (&x)[4]) noexcept {
    const __m128 frames01 = _mm_unpacklo_ps(left, right);
    const __m128 frames23 = _mm_unpackhi_ps(left, right);
    x[0] = _mm_cvtps_pd(frames01);
    x[1] = _mm_cvtps_pd(_mm_movehl_ps(frames01, frames01));
    x[2] = _mm_cvtps_pd(frames23);
    x[3] = _mm_cvtps_pd(_mm_movehl_ps(frames23, frames23));
}
inline void toFrames(__m128d left01, __m128d left23, __m128d right01, __m128d right23,
                     __m128d (&x)[4]) noexcept {
    x[0] = _mm_unpacklo_pd(left01, right01);
    x[1] = _mm_unpackhi_pd(left01, right01);
    x[2] = _mm_unpacklo_pd(left23, right23);
    x[3] = _mm_unpackhi_pd(left23, right23);
}

// Four frames from the channel arrays, and back.
inline void loadFrames(const float* left, const float* right, __m128d (&x)[4]) noexcept {
    toFrames(_mm_loadu_ps(left), _mm_loadu_ps(right), x);
}
inline void loadFrames(const double* left, const double* right, __m128d (&x)[4]) noexcept {
    toFrames(_mm_loadu_pd(left), _mm_loadu_pd(left + 2), _mm_loadu_pd(right),
             _mm_loadu_pd(right + 2), x);
}
inline void storeFrames(float* left, float* right, const __m128d (&y)[4]) noexcept {
    const __m128 frames01 = _mm_movelh_ps(_mm_cvtpd_ps(y[0]), _mm_cvtpd_ps(y[1]));
    const __m128 frames23 = _mm_movelh_ps(_mm_cvtpd_ps(y[2]), _mm_cvtpd_ps(y[3]));
    _mm_storeu_ps(left, _mm_shuffle_ps(frames01, frames23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right, _mm_shuffle_ps(frames01, frames23, _MM_SHUFFLE(3, 1, 3, 1)));
}
inline void storeFrames(double* left, double* right, const __m128d (&y)[4]) noexcept {
    _mm_storeu_pd(left, _mm_unpacklo_pd(y[0], y[1]));
    _mm_storeu_pd(left + 2, _mm_unpacklo_pd(y[2], y[3]));
    _mm_storeu_pd(right, _mm_unpackhi_pd(y[0], y[1]));
    _mm_storeu_pd(right + 2, _mm_unpackhi_pd(y[2], y[3]));
}

// One frame as a pair of the channels' precision, widened to double, and stored back.
inline __m128 framePair(const float* left, const float* right) noexcept {
    return _mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right));
}
inline __m128d framePair(const double* left, const double* right) noexcept {
    return _mm_loadh_pd(_mm_load_sd(left), right);
}
inline __m128d widened(__m128 pair) noexcept {
    return _mm_cvtps_pd(pair);
}
inline __m128d widened(__m128d pair) noexcept {
    return pair;
}
template <typename Sample>
__m128d loadFrame(const Sample* left, const Sample* right) noexcept {
    return widened(framePair(left, right));
}
inline void storeFrame(float* left, float* right, __m128d y) noexcept {
    const __m128 narrowed = _mm_cvtpd_ps(y);
    _mm_store_ss(left, narrowed);
    _mm_store_ss(right, _mm_shuffle_ps(narrowed, narrowed, _MM_SHUFFLE(1, 1, 1, 1)));
}
inline void storeFrame(double* left, double* right, __m128d y) noexcept {
    _mm_storel_pd(left, y);
    _mm_storeh_pd(right, y);
}

} // namespace stereo
