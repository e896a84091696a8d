#include "curvedesign.h"

#include "portablemath.h"

#include <cmath>

// How the design is made.
//
// A first-order digital root r gives the power gain |1 - r e^-jw|^2 = (1 - r)^2 + 4 r sin^2(w/2):
// a function of sin^2(w/2), whereas an analog term gives 1 + (w/wc)^2, a function of w^2 itself.
// So no mapping of the analog roots one by one follows the curve up to Nyquist: towards the top
// of the band sin(w/2) falls behind w/2, and every root whose corner lies below carries the same
// error, up to 3 dB at 0.45 x rate. (A matched-z mapping of the playback curve is 3 dB off at
// 44.1 kHz, a bilinear one worse.)
//
// Instead the roots are fitted. Every analog root gets a digital root, started where the two
// agree at low frequencies (sin^2(w/2) at the corner equal to (wc/2)^2); where the network has
// fewer zeros than poles, or fewer poles than zeros, free roots make up the difference (started
// at the origin), and two pairs of a zero and a pole, started on top of each other so that they
// cancel, are free to shape the top octave. All of them are then moved together by
// Levenberg-Marquardt steps to the least squares of the difference in log power between the
// design and the network, both relative to 1 kHz, at 40 frequencies spaced evenly in log
// frequency from 20 Hz to the top of the band. The start is the matched design and a step is
// only taken when it lowers the error, so the result is never worse than that start; at most
// kMaxIterations steps are taken, so the time is bounded. Each root is held as
// q = 1 - r = 2 / (1 + e^-t) in a free parameter t: every t gives a real root inside the unit
// circle, roots near 1 (low corners at high rates) keep their full precision in q, and no step
// can take a pole out.
//
// Result (see the tests): within 0.02 dB of the network over the band for every curve, every
// custom setting and every rate from 8 kHz up, against the 0.05 dB (0.1 dB below 32 kHz) the
// equalizer promises.

namespace {

constexpr int kPoints = 40; // fitting frequencies, 20 Hz to the top of the band
// The fit stops once no frequency is further than this from the network (in log power: 0.0009
// dB), or after kMaxIterations steps. Most designs take two or three steps; at most it costs
// some 50 us.
constexpr double kGoodEnough = 2e-4;
constexpr int kMaxIterations = 16;
constexpr int kMaxRoots = 2 * kMaxCurveSections;
// Bounds of the parameter t: q from 1e-9 (a root 1e-9 inside +1) to 2 - 1e-3 (a root at -0.999).
constexpr double kLowestT = -21.4;
constexpr double kHighestT = 7.6;
// Where the two pairs for the top octave start: roots on the negative real axis, where they
// shape the response near Nyquist.
constexpr double kTopPairStart[2] = {-0.6, -0.2};

double square(double x) noexcept {
    return x * x;
}

// The fitting problem: frequencies as sin^2(pi f / rate), the network's log power relative to
// the reference frequency at each, and the unknown roots.
struct Problem {
    int roots = 0; // unknowns: the free zeros first, then the poles
    int zeros = 0; // of which zeros
    bool dcZero = false;
    double w[kPoints + 1] = {}; // the last one is the reference frequency
    double target[kPoints] = {};
};

double qOf(double t) noexcept {
    return 2.0 / (1.0 + portable::exp(-t));
}
double tOf(double q) noexcept {
    const double t = portable::log(q / (2.0 - q));
    return t < kLowestT ? kLowestT : (t > kHighestT ? kHighestT : t);
}

// The design's log power at each frequency relative to the reference, minus the target's; returns
// the sum of their squares, and sets `largest` to the largest of their magnitudes.
double residuals(const Problem& p, const double (&t)[kMaxRoots], double (&r)[kPoints],
                 double& largest) noexcept {
    double q[kMaxRoots];
    for (int j = 0; j < p.roots; ++j) {
        q[j] = qOf(t[j]);
    }
    double logPower[kPoints + 1];
    for (int i = 0; i <= kPoints; ++i) {
        double numerator = p.dcZero ? 4.0 * p.w[i] : 1.0;
        double denominator = 1.0;
        for (int j = 0; j < p.roots; ++j) {
            const double factor = q[j] * q[j] + 4.0 * (1.0 - q[j]) * p.w[i];
            if (j < p.zeros) {
                numerator *= factor;
            } else {
                denominator *= factor;
            }
        }
        logPower[i] = portable::log(numerator / denominator);
    }
    double cost = 0.0;
    largest = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        r[i] = (logPower[i] - logPower[kPoints]) - p.target[i];
        cost += r[i] * r[i];
        const double magnitude = r[i] < 0.0 ? -r[i] : r[i];
        largest = magnitude > largest ? magnitude : largest;
    }
    return cost;
}

// d r_i / d t_j.
void jacobian(const Problem& p, const double (&t)[kMaxRoots],
              double (&jac)[kPoints][kMaxRoots]) noexcept {
    for (int j = 0; j < p.roots; ++j) {
        const double q = qOf(t[j]);
        const double dq = q * (1.0 - 0.5 * q);
        const double sign = j < p.zeros ? 1.0 : -1.0;
        double atReference = 0.0;
        for (int i = kPoints; i >= 0; --i) {
            const double factor = q * q + 4.0 * (1.0 - q) * p.w[i];
            const double d = sign * (2.0 * q - 4.0 * p.w[i]) / factor * dq;
            if (i == kPoints) {
                atReference = d;
            } else {
                jac[i][j] = d - atReference;
            }
        }
    }
}

// Solves (A + lambda diag(A)) x = b for the symmetric positive semi-definite A of size n, by
// Cholesky factorisation; false when the damped matrix is not positive definite.
bool solveDamped(const double (&a)[kMaxRoots][kMaxRoots], const double (&b)[kMaxRoots], int n,
                 double lambda, double (&x)[kMaxRoots]) noexcept {
    double l[kMaxRoots][kMaxRoots];
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        largest = a[i][i] > largest ? a[i][i] : largest;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = a[i][j];
            if (i == j) {
                sum += lambda * (a[i][i] + 1e-12 * largest) + 1e-300;
            }
            for (int k = 0; k < j; ++k) {
                sum -= l[i][k] * l[j][k];
            }
            if (i == j) {
                if (!(sum > 0.0)) {
                    return false;
                }
                l[i][i] = std::sqrt(sum);
            } else {
                l[i][j] = sum / l[j][j];
            }
        }
    }
    double y[kMaxRoots];
    for (int i = 0; i < n; ++i) {
        double sum = b[i];
        for (int k = 0; k < i; ++k) {
            sum -= l[i][k] * y[k];
        }
        y[i] = sum / l[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = y[i];
        for (int k = i + 1; k < n; ++k) {
            sum -= l[k][i] * x[k];
        }
        x[i] = sum / l[i][i];
    }
    return true;
}

// Levenberg-Marquardt on the parameters t, from their start.
void fit(const Problem& p, double (&t)[kMaxRoots]) noexcept {
    double r[kPoints];
    double largest = 0.0;
    double cost = residuals(p, t, r, largest);
    double lambda = 1e-3;
    double jac[kPoints][kMaxRoots];
    for (int iteration = 0; iteration < kMaxIterations && largest > kGoodEnough; ++iteration) {
        jacobian(p, t, jac);
        double a[kMaxRoots][kMaxRoots];
        double g[kMaxRoots];
        for (int j = 0; j < p.roots; ++j) {
            double sum = 0.0;
            for (int i = 0; i < kPoints; ++i) {
                sum += jac[i][j] * r[i];
            }
            g[j] = -sum;
            for (int k = 0; k <= j; ++k) {
                double product = 0.0;
                for (int i = 0; i < kPoints; ++i) {
                    product += jac[i][j] * jac[i][k];
                }
                a[j][k] = product;
                a[k][j] = product;
            }
        }
        bool improved = false;
        for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
            double step[kMaxRoots];
            if (solveDamped(a, g, p.roots, lambda, step)) {
                double candidate[kMaxRoots];
                for (int j = 0; j < p.roots; ++j) {
                    const double moved = t[j] + step[j];
                    candidate[j] =
                        moved < kLowestT ? kLowestT : (moved > kHighestT ? kHighestT : moved);
                }
                double candidateResiduals[kPoints];
                double candidateLargest = 0.0;
                const double candidateCost =
                    residuals(p, candidate, candidateResiduals, candidateLargest);
                if (candidateCost < cost) {
                    const bool stalled = cost - candidateCost < 1e-10 * cost;
                    for (int j = 0; j < p.roots; ++j) {
                        t[j] = candidate[j];
                    }
                    for (int i = 0; i < kPoints; ++i) {
                        r[i] = candidateResiduals[i];
                    }
                    cost = candidateCost;
                    largest = candidateLargest;
                    lambda = lambda * (1.0 / 3.0) > 1e-9 ? lambda * (1.0 / 3.0) : 1e-9;
                    improved = true;
                    if (stalled) {
                        return;
                    }
                    break;
                }
            }
            lambda *= 8.0;
        }
        if (!improved) {
            return;
        }
    }
}

// The q of the digital root that agrees with an analog corner at low frequencies: the root whose
// power gain is 1 + sin^2(w/2) / s with s the square of pi x corner / rate, that is
// q = 2 / (1 + sqrt(1 + 1/s)).
double matchedQ(double corner, double rate) noexcept {
    const double s = square(portable::kPi * corner / rate);
    return 2.0 / (1.0 + std::sqrt(1.0 + 1.0 / s));
}

// Sorts the first n values from the largest down (n is at most kMaxCurveSections).
void sortDescending(double* values, int n) noexcept {
    for (int i = 1; i < n; ++i) {
        const double v = values[i];
        int j = i;
        for (; j > 0 && values[j - 1] < v; --j) {
            values[j] = values[j - 1];
        }
        values[j] = v;
    }
}

} // namespace

AnalogCurve analogCurve(const CurveShape& shape) noexcept {
    double zeros[kMaxAnalogRoots];
    double poles[kMaxAnalogRoots];
    int zeroCount = 0;
    int poleCount = 0;
    if (shape.turnover > 0.0) {
        zeros[zeroCount++] = shape.turnover;
        poles[poleCount++] = shape.shelf > 0.0 ? shape.shelf : kImplicitShelf;
    }
    if (shape.rolloff > 0.0) {
        poles[poleCount++] = shape.rolloff;
    }
    if (shape.riaaTransfer) {
        // The phono stage's playback curve undone: its poles become zeros and its zero a pole.
        zeros[zeroCount++] = cornerOf(3180e-6);
        poles[poleCount++] = cornerOf(318e-6);
        zeros[zeroCount++] = cornerOf(75e-6);
    }
    AnalogCurve curve;
    const double* playbackZeros = shape.recording ? poles : zeros;
    const double* playbackPoles = shape.recording ? zeros : poles;
    const int playbackZeroCount = shape.recording ? poleCount : zeroCount;
    const int playbackPoleCount = shape.recording ? zeroCount : poleCount;
    // A zero and a pole of the same corner cancel.
    bool poleUsed[kMaxAnalogRoots] = {};
    for (int i = 0; i < playbackZeroCount; ++i) {
        bool cancelled = false;
        for (int j = 0; j < playbackPoleCount && !cancelled; ++j) {
            if (!poleUsed[j] && playbackPoles[j] == playbackZeros[i]) {
                poleUsed[j] = true;
                cancelled = true;
            }
        }
        if (!cancelled) {
            curve.zeros[curve.zeroCount++] = playbackZeros[i];
        }
    }
    for (int j = 0; j < playbackPoleCount; ++j) {
        if (!poleUsed[j]) {
            curve.poles[curve.poleCount++] = playbackPoles[j];
        }
    }
    // The rumble filter is never inverted.
    if (shape.lowCut > 0.0) {
        curve.dcZero = true;
        curve.poles[curve.poleCount++] = shape.lowCut;
    }
    return curve;
}

double designRateFor(double rate) noexcept {
    return rate >= kLowestDesignRate && rate <= kHighestDesignRate ? rate : 44100.0;
}

double bandTop(double rate) noexcept {
    return 0.45 * rate < 20000.0 ? 0.45 * rate : 20000.0;
}

double referenceFrequency(double rate) noexcept {
    const double top = bandTop(rate);
    return top < 1000.0 ? top : 1000.0;
}

double referenceW(double rate) noexcept {
    return square(portable::sin(portable::kPi * referenceFrequency(rate) / rate));
}

CurveDesign designCurve(const AnalogCurve& curve, double rate) noexcept {
    CurveDesign design;
    const int mainZeros = curve.zeroCount + (curve.dcZero ? 1 : 0);
    const int mainSections = mainZeros > curve.poleCount ? mainZeros : curve.poleCount;
    if (mainSections == 0) {
        return design; // flat
    }
    design.sections = mainSections + 2;

    const double top = bandTop(rate);
    const double reference = referenceFrequency(rate);
    Problem p;
    p.dcZero = curve.dcZero;
    const double referenceLog = analogLogPower(curve, reference);
    const double oneKilohertzLog = analogLogPower(curve, 1000.0);
    const double span = portable::log(top / 20.0);
    for (int i = 0; i <= kPoints; ++i) {
        const double f = i == kPoints
                             ? reference
                             : 20.0 * portable::exp(span * static_cast<double>(i) / (kPoints - 1));
        p.w[i] = square(portable::sin(portable::kPi * f / rate));
        if (i < kPoints) {
            p.target[i] = analogLogPower(curve, f) - referenceLog;
        }
    }

    // The unknowns: the free zeros (all but the one at DC), then the poles.
    double t[kMaxRoots] = {};
    const int freeZeros = design.sections - (curve.dcZero ? 1 : 0);
    int j = 0;
    for (int i = 0; i < freeZeros; ++i) {
        if (i < curve.zeroCount) {
            t[j++] = tOf(matchedQ(curve.zeros[i], rate));
        } else if (i < freeZeros - 2) {
            t[j++] = 0.0; // a root at the origin
        } else {
            t[j++] = tOf(1.0 - kTopPairStart[i - (freeZeros - 2)]);
        }
    }
    p.zeros = j;
    for (int i = 0; i < design.sections; ++i) {
        if (i < curve.poleCount) {
            t[j++] = tOf(matchedQ(curve.poles[i], rate));
        } else if (i < design.sections - 2) {
            t[j++] = 0.0;
        } else {
            t[j++] = tOf(1.0 - kTopPairStart[i - (design.sections - 2)]);
        }
    }
    p.roots = j;
    fit(p, t);

    // Roots from the parameters, and the gain that sets the reference frequency's level.
    double logPower = curve.dcZero ? portable::log(4.0 * p.w[kPoints]) : 0.0;
    double zeros[kMaxCurveSections];
    double poles[kMaxCurveSections];
    int zeroCount = 0;
    int poleCount = 0;
    if (curve.dcZero) {
        zeros[zeroCount++] = 1.0;
    }
    for (int k = 0; k < p.roots; ++k) {
        const double q = qOf(t[k]);
        const double factor = portable::log(q * q + 4.0 * (1.0 - q) * p.w[kPoints]);
        if (k < p.zeros) {
            zeros[zeroCount++] = 1.0 - q;
            logPower += factor;
        } else {
            poles[poleCount++] = 1.0 - q;
            logPower -= factor;
        }
    }
    // Sections pair the zeros and the poles in the order of their positions.
    sortDescending(zeros, zeroCount);
    sortDescending(poles, poleCount);
    for (int k = 0; k < design.sections; ++k) {
        design.zero[k] = zeros[k];
        design.pole[k] = poles[k];
    }
    const double wanted = referenceLog - oneKilohertzLog;
    design.gain = std::sqrt(portable::exp(wanted - logPower));
    return design;
}

int decayFrames(const CurveDesign& design, double decibels, int maxFrames) noexcept {
    if (design.sections == 0) {
        return 1;
    }
    double slowest = 0.0;
    for (int k = 0; k < design.sections; ++k) {
        const double magnitude = design.pole[k] < 0.0 ? -design.pole[k] : design.pole[k];
        slowest = magnitude > slowest ? magnitude : slowest;
    }
    // Once the response has stayed below the level for four time constants of the slowest pole,
    // no part of it can come back above.
    const double patience = 4.0 / (1.0 - slowest) + 1024.0;
    const double fraction = portable::exp(-decibels / 20.0 * portable::log(10.0));
    double state[kMaxCurveSections + 1] = {};
    double peak = 0.0;
    int lastAbove = 0;
    for (int n = 0; n < maxFrames; ++n) {
        double v = n == 0 ? 1.0 : 0.0;
        for (int k = 0; k < design.sections; ++k) {
            const double y = (v - design.zero[k] * state[k]) + design.pole[k] * state[k + 1];
            state[k] = v;
            v = y;
        }
        state[design.sections] = v;
        const double magnitude = v < 0.0 ? -v : v;
        peak = magnitude > peak ? magnitude : peak;
        if (magnitude >= peak * fraction) {
            lastAbove = n;
        } else if (n - lastAbove > patience) {
            break;
        }
    }
    return lastAbove + 1;
}
