#include "curvefilter.h"

#include "stereoframes.h"

#include <cmath>
#include <cstddef>

using stereo::loadFrame;
using stereo::loadFrames;
using stereo::storeFrame;
using stereo::storeFrames;

namespace {

// The states are cleaned every kCleanChunk frames counted from the stream's start, changes or
// not, never from the host's blocks: the output does not depend on how the host cuts the stream
// into blocks, and a NaN or an infinity that reaches the states spoils at most kCleanChunk frames
// however often the settings change.
constexpr int kCleanChunk = 256;
// States below this magnitude (-400 dB) become zero: nothing can hear them, and a decaying tail
// ends in exact zeros instead of running on into the slow subnormal range.
constexpr double kNegligible = 1e-20;

void copyMatrix(const double (&from)[2][2], double (&to)[2][2]) noexcept {
    for (int c = 0; c < 2; ++c) {
        to[c][0] = from[c][0];
        to[c][1] = from[c][1];
    }
}

bool isIdentity(const double (&m)[2][2]) noexcept {
    return m[0][0] == 1.0 && m[0][1] == 0.0 && m[1][0] == 0.0 && m[1][1] == 1.0;
}

// Lane c of the result: m[c][0] L + m[c][1] R, with columns {m[0][0], m[1][0]} and
// {m[0][1], m[1][1]}.
__m128d mix(__m128d columnLeft, __m128d columnRight, __m128d v) noexcept {
    return _mm_add_pd(_mm_mul_pd(columnLeft, _mm_unpacklo_pd(v, v)),
                      _mm_mul_pd(columnRight, _mm_unpackhi_pd(v, v)));
}

// One section: y = (v - zero * previous input) + pole * previous output.
__m128d section(__m128d v, __m128d zero, __m128d pole, __m128d previousIn,
                __m128d previousOut) noexcept {
    return _mm_add_pd(_mm_sub_pd(v, _mm_mul_pd(zero, previousIn)), _mm_mul_pd(pole, previousOut));
}

__m128d pairOf(const double (&state)[2][kMaxCurveSections + 1], int k) noexcept {
    return _mm_loadh_pd(_mm_load_sd(&state[0][k]), &state[1][k]);
}
void storePair(double (&state)[2][kMaxCurveSections + 1], int k, __m128d v) noexcept {
    _mm_storel_pd(&state[0][k], v);
    _mm_storeh_pd(&state[1][k], v);
}

} // namespace

CurveFilter::CurveFilter() noexcept
    : state()
    , current()
    , gain(1.0)
    , matrix{{1.0, 0.0}, {0.0, 1.0}}
    , identityMatrix(true)
    , referenceW(0.0)
    , from()
    , to()
    , settledGain(1.0)
    , rampLength(0)
    , rampLeft(0)
    , cleanFrames(0) {}

double CurveFilter::referencePower(const CurveDesign& roots) const noexcept {
    // |1 - r e^-jw|^2 = (1 - r)^2 + 4 r sin^2(w/2), which keeps its precision for r near 1.
    double power = 1.0;
    for (int k = 0; k < roots.sections; ++k) {
        const double z = roots.zero[k];
        const double p = roots.pole[k];
        power *= ((1.0 - z) * (1.0 - z) + 4.0 * z * referenceW) /
                 ((1.0 - p) * (1.0 - p) + 4.0 * p * referenceW);
    }
    return power;
}

void CurveFilter::load(const Position& p, double outputGain) noexcept {
    current = p.roots;
    gain = outputGain;
    copyMatrix(p.matrix, matrix);
    identityMatrix = isIdentity(matrix);
}

CurveFilter::Position
CurveFilter::settingsPosition(const CurveSettingsForFilter& settings) const noexcept {
    Position p;
    p.roots = settings.design;
    p.level =
        settings.outputGain * settings.design.gain * std::sqrt(referencePower(settings.design));
    copyMatrix(settings.matrix, p.matrix);
    return p;
}

void CurveFilter::reset(const CurveSettingsForFilter& settings) noexcept {
    referenceW = settings.referenceW;
    load(settingsPosition(settings), settings.design.gain * settings.outputGain);
    rampLeft = 0;
    cleanFrames = 0;
    for (auto& lane : state) {
        for (double& s : lane) {
            s = 0.0;
        }
    }
}

void CurveFilter::rampTo(const CurveSettingsForFilter& settings, int rampFrames) noexcept {
    // From wherever the filter is, even in the middle of a step of an earlier change.
    from.roots = current;
    from.level = gain * std::sqrt(referencePower(current));
    copyMatrix(matrix, from.matrix);
    referenceW = settings.referenceW;
    to = settingsPosition(settings);
    settledGain = settings.design.gain * settings.outputGain;
    // The change runs every section; those that were not running pass their input, so their
    // history is the last output of the ones that were.
    for (auto& lane : state) {
        for (int k = current.sections + 1; k < kStates; ++k) {
            lane[k] = lane[current.sections];
        }
    }
    current.sections = kMaxCurveSections;
    rampLength = rampFrames > 0 ? rampFrames : 1;
    rampLeft = rampLength;
}

void CurveFilter::cleanStates() noexcept {
    for (auto& lane : state) {
        bool spoilt = false;
        for (int k = 0; k <= current.sections; ++k) {
            spoilt = spoilt || !std::isfinite(lane[k]);
            if (std::fabs(lane[k]) < kNegligible) {
                lane[k] = 0.0;
            }
        }
        if (spoilt) {
            for (double& s : lane) {
                s = 0.0;
            }
        }
    }
}

template <int Sections, bool Matrix, typename Sample>
void CurveFilter::runSettled(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                             Sample* outRight, int frames) noexcept {
    constexpr std::size_t kCoefficients = Sections > 0 ? Sections : 1;
    __m128d zero[kCoefficients];
    __m128d pole[kCoefficients];
    __m128d s[static_cast<std::size_t>(Sections) + 1];
    for (int k = 0; k < Sections; ++k) {
        zero[k] = _mm_set1_pd(current.zero[k]);
        pole[k] = _mm_set1_pd(current.pole[k]);
    }
    for (int k = 0; k <= Sections; ++k) {
        s[k] = pairOf(state, k);
    }
    const __m128d outGain = _mm_set1_pd(gain);
    const __m128d columnLeft = _mm_set_pd(matrix[1][0], matrix[0][0]);
    const __m128d columnRight = _mm_set_pd(matrix[1][1], matrix[0][1]);

    auto step = [&](__m128d v) noexcept {
        if constexpr (Matrix) {
            v = mix(columnLeft, columnRight, v);
        }
        for (int k = 0; k < Sections; ++k) {
            const __m128d y = section(v, zero[k], pole[k], s[k], s[k + 1]);
            s[k] = v;
            v = y;
        }
        s[Sections] = v;
        return _mm_mul_pd(v, outGain);
    };
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
        __m128d x[4];
        loadFrames(inLeft + i, inRight + i, x);
        for (__m128d& v : x) {
            v = step(v);
        }
        storeFrames(outLeft + i, outRight + i, x);
    }
    for (; i < frames; ++i) {
        storeFrame(outLeft + i, outRight + i, step(loadFrame(inLeft + i, inRight + i)));
    }
    for (int k = 0; k <= Sections; ++k) {
        storePair(state, k, s[k]);
    }
}

template <typename Sample>
void CurveFilter::runRamp(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                          Sample* outRight, int frames) noexcept {
    // Each section's roots as a pair {zero, pole}: where the change starts, and how far it goes.
    __m128d start[kMaxCurveSections];
    __m128d distance[kMaxCurveSections];
    __m128d roots[kMaxCurveSections];
    for (int k = 0; k < kMaxCurveSections; ++k) {
        start[k] = _mm_set_pd(from.roots.pole[k], from.roots.zero[k]);
        distance[k] = _mm_set_pd(to.roots.pole[k] - from.roots.pole[k],
                                 to.roots.zero[k] - from.roots.zero[k]);
        roots[k] = _mm_set_pd(current.pole[k], current.zero[k]);
    }
    const __m128d startLeft = _mm_set_pd(from.matrix[1][0], from.matrix[0][0]);
    const __m128d startRight = _mm_set_pd(from.matrix[1][1], from.matrix[0][1]);
    const __m128d distanceLeft =
        _mm_set_pd(to.matrix[1][0] - from.matrix[1][0], to.matrix[0][0] - from.matrix[0][0]);
    const __m128d distanceRight =
        _mm_set_pd(to.matrix[1][1] - from.matrix[1][1], to.matrix[0][1] - from.matrix[0][1]);
    __m128d columnLeft = _mm_set_pd(matrix[1][0], matrix[0][0]);
    __m128d columnRight = _mm_set_pd(matrix[1][1], matrix[0][1]);
    const double levelDistance = to.level - from.level;
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d fourW = _mm_set1_pd(4.0 * referenceW);
    __m128d s[kStates];
    for (int k = 0; k < kStates; ++k) {
        s[k] = pairOf(state, k);
    }
    double outGain = gain;
    for (int i = 0; i < frames; ++i) {
        // The frame runs with the coefficients of the point one frame further into the change,
        // so that the last frame runs with the new ones.
        const double x = static_cast<double>(rampLength - rampLeft + i + 1) / rampLength;
        const double smooth = x * x * x * (10.0 + x * (-15.0 + 6.0 * x));
        const double position = smooth < 1.0 ? smooth : 1.0;
        const __m128d along = _mm_set1_pd(position);
        // {numerator, denominator} of the sections' power gain at the reference frequency,
        // each factor (1 - r)^2 + 4 r sin^2(w/2) (see referencePower).
        __m128d power = one;
        for (int k = 0; k < kMaxCurveSections; ++k) {
            roots[k] = _mm_add_pd(start[k], _mm_mul_pd(along, distance[k]));
            const __m128d q = _mm_sub_pd(one, roots[k]);
            power = _mm_mul_pd(power, _mm_add_pd(_mm_mul_pd(q, q), _mm_mul_pd(fourW, roots[k])));
        }
        const double numerator = _mm_cvtsd_f64(power);
        const double denominator = _mm_cvtsd_f64(_mm_unpackhi_pd(power, power));
        outGain = (from.level + position * levelDistance) * std::sqrt(denominator / numerator);
        columnLeft = _mm_add_pd(startLeft, _mm_mul_pd(along, distanceLeft));
        columnRight = _mm_add_pd(startRight, _mm_mul_pd(along, distanceRight));

        __m128d v = mix(columnLeft, columnRight, loadFrame(inLeft + i, inRight + i));
        for (int k = 0; k < kMaxCurveSections; ++k) {
            const __m128d y = section(v, _mm_unpacklo_pd(roots[k], roots[k]),
                                      _mm_unpackhi_pd(roots[k], roots[k]), s[k], s[k + 1]);
            s[k] = v;
            v = y;
        }
        s[kMaxCurveSections] = v;
        storeFrame(outLeft + i, outRight + i, _mm_mul_pd(v, _mm_set1_pd(outGain)));
    }
    for (int k = 0; k < kStates; ++k) {
        storePair(state, k, s[k]);
    }
    rampLeft -= frames;
    if (rampLeft == 0) {
        // The change ends exactly where it goes.
        load(to, settledGain);
        return;
    }
    for (int k = 0; k < kMaxCurveSections; ++k) {
        current.zero[k] = _mm_cvtsd_f64(roots[k]);
        current.pole[k] = _mm_cvtsd_f64(_mm_unpackhi_pd(roots[k], roots[k]));
    }
    gain = outGain;
    matrix[0][0] = _mm_cvtsd_f64(columnLeft);
    matrix[1][0] = _mm_cvtsd_f64(_mm_unpackhi_pd(columnLeft, columnLeft));
    matrix[0][1] = _mm_cvtsd_f64(columnRight);
    matrix[1][1] = _mm_cvtsd_f64(_mm_unpackhi_pd(columnRight, columnRight));
}

template <bool Matrix, typename Sample>
void CurveFilter::dispatchSettled(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                                  Sample* outRight, int frames) noexcept {
    switch (current.sections) {
    case 0:
        runSettled<0, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    case 1:
        runSettled<1, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    case 2:
        runSettled<2, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    case 3:
        runSettled<3, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    case 4:
        runSettled<4, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    case 5:
        runSettled<5, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    default:
        runSettled<6, Matrix>(inLeft, inRight, outLeft, outRight, frames);
        break;
    }
}

template <typename Sample>
void CurveFilter::process(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                          Sample* outRight, int frames) noexcept {
    static_assert(kMaxCurveSections == 6, "dispatchSettled lists every section count");
    int done = 0;
    while (done < frames) {
        const int untilClean = kCleanChunk - cleanFrames;
        int n = frames - done < untilClean ? frames - done : untilClean;
        if (rampLeft > 0) {
            n = n < rampLeft ? n : rampLeft;
            runRamp(inLeft + done, inRight + done, outLeft + done, outRight + done, n);
        } else if (identityMatrix) {
            dispatchSettled<false>(inLeft + done, inRight + done, outLeft + done, outRight + done,
                                   n);
        } else {
            dispatchSettled<true>(inLeft + done, inRight + done, outLeft + done, outRight + done,
                                  n);
        }
        cleanFrames += n;
        if (cleanFrames == kCleanChunk) {
            cleanStates();
            cleanFrames = 0;
        }
        done += n;
    }
}

template void CurveFilter::process<float>(const float*, const float*, float*, float*, int) noexcept;
template void CurveFilter::process<double>(const double*, const double*, double*, double*,
                                           int) noexcept;
