#include "declicker.h"

#include "autoregression.h"
#include "portablemath.h"

#include <algorithm>
#include <cmath>
#ifdef DECLICK_TUNING
#include <cstdlib>
#include <cstring>
#endif

namespace declick {

namespace {

// The constants of detection and repair; a tuning build reads each from the environment
// (DECLICK_<name>), the shipped build has them fixed.
#ifdef DECLICK_TUNING
double tuned(const char* name, double value) {
    char key[64] = "DECLICK_";
    std::strncat(key, name, sizeof key - 9);
    const char* text = std::getenv(key);
    return text != nullptr ? std::atof(text) : value;
}
#define DECLICK_TUNABLE(name, value) const double name = tuned(#name, value)
#else
#define DECLICK_TUNABLE(name, value) constexpr double name = value
#endif

constexpr double kLn10 = 2.302585092994046;
constexpr int kMaxOrder = 64;        // of the detection's model
constexpr int kMaxRepairOrder = 128; // of the repair's
constexpr int kLogCapacity = 4096;

// The grid, in seconds at any rate.
constexpr double kSubSeconds = 0.00075;   // a sub-block of the local error scale
constexpr int kSubsPerHop = 12;           // a hop of 9 ms
constexpr int kScaleReach = 12;           // the local scale looks 9 ms either side
constexpr int kAttackSubs = 6;            // sub-blocks compared before and after a click
DECLICK_TUNABLE(kMergeSeconds, 0.0002);   // candidates closer than this form one click
DECLICK_TUNABLE(kMarginSeconds, 0.00005); // added either side of a click before its repair
DECLICK_TUNABLE(kContextSeconds, 0.012);  // the repair's model window either side, at most
DECLICK_TUNABLE(kLocalSeconds, 0.001);    // the innovation near a click, from either side

// The models: their orders at 44.1 kHz, growing as rate^0.6, and the white floor added to their
// fits (relative to the power: what makes the fit well-conditioned where the music leaves a band
// empty, as above 20 kHz at 96 kHz).
DECLICK_TUNABLE(kOrderAt44k, 24.0);
DECLICK_TUNABLE(kRepairOrderAt44k, 48.0);
constexpr double kOrderExponent = 0.6;
DECLICK_TUNABLE(kRegularization, 1e-4);
DECLICK_TUNABLE(kRepairRegularization, 1e-5);
constexpr double kNoiseFloor = 1.0 / 16777216.0 / 16777216.0; // (2^-24)^2: absolute floor

// Detection. Sensitivity s asks a click to stand kThresholdAtZero - kThresholdSlope s dB above
// the local error scale; crackle c lowers that by kCrackleSlope c dB for the shortest clicks.
DECLICK_TUNABLE(kThresholdAtZero, 30.0);
DECLICK_TUNABLE(kThresholdSlope, 2.0);
DECLICK_TUNABLE(kCrackleSlope, 0.9);
DECLICK_TUNABLE(kCrackleSeconds, 0.00015); // a click this short is crackle
DECLICK_TUNABLE(kForwardShare, 0.7);       // of the forward error that counts on its own
DECLICK_TUNABLE(kScaleQuantile, 0.3);      // of the sub-blocks' error energies: the local scale
DECLICK_TUNABLE(kRefitThreshold, 6.0);     // a forward error this far out is left out of the refit
DECLICK_TUNABLE(kAttackRise, 4.0);         // energy rising this much after a click: an attack
DECLICK_TUNABLE(kAttackFactor, 3.0);       // an attack's impulse must stand out this much more
DECLICK_TUNABLE(kEvidence, 12.0);          // a click must explain this many innovations per sample

// Repair.
DECLICK_TUNABLE(kTrim, 4.0);         // a sample is rewritten where the click's energy exceeds this
                                     // many times the model's innovation
DECLICK_TUNABLE(kBenefit, 2.0);      // a click is repaired where its energy is this many times what
                                     // the repair would still get wrong
DECLICK_TUNABLE(kShortLevel, 4.0);   // a crackle click's level is at most this many times what
                                     // its prediction error shows
constexpr int kMostInnovations = 10; // the interpolation's uncertainty grows up to this
constexpr int kScreenOrder = 8;      // of the predictor that screens a window for outliers

// Stereo.
DECLICK_TUNABLE(kCoherent, 0.001);  // two channels carry the same music where the median
                                    // sub-block leaves less than this share unexplained
DECLICK_TUNABLE(kSteadyGain, 0.02); // and their balance moves less than this from hop to hop
DECLICK_TUNABLE(kLinkHops, 10.0);   // for this many hops in a row (90 ms)

double tenToDb(double db) noexcept {
    return portable::exp(db * (kLn10 / 20.0));
}

bool finite(double v) noexcept {
    return v - v == 0.0;
}

int roundToInt(double v) noexcept {
    return static_cast<int>(v + 0.5);
}

double clampTo(double v, const ControlRange& range) noexcept {
    if (!(v == v)) {
        return range.standard;
    }
    return v < range.minimum ? range.minimum : (v > range.maximum ? range.maximum : v);
}

long long nextPowerOfTwo(long long v) noexcept {
    long long p = 1;
    while (p < v) {
        p *= 2;
    }
    return p;
}

struct Grid {
    int order;
    int repairOrder;
    int sub;
    int hop;
    int halo;
    int lookahead;
    int maxClick;
    int mergeGap;
    int margin;
    int context;
    int latency;
    long long ring;
};

Grid gridFor(double rate) noexcept {
    Grid g{};
    const double ratio = rate / 44100.0;
    const double order = kOrderAt44k * portable::exp(kOrderExponent * portable::log(ratio));
    g.order = std::max(8, std::min(kMaxOrder, roundToInt(order)));
    const double growth = kRepairOrderAt44k / kOrderAt44k;
    g.repairOrder = std::max(8, std::min(kMaxRepairOrder, roundToInt(growth * order)));
    g.sub = std::max(4, roundToInt(rate * kSubSeconds));
    g.hop = kSubsPerHop * g.sub;
    g.halo = g.hop / 2;
    const int reach = std::max(g.order + 2, g.halo);
    g.lookahead = (reach + g.sub - 1) / g.sub * g.sub;
    g.maxClick = static_cast<int>(kLongestClickRange.maximum * 0.001 * rate + 0.999);
    g.mergeGap = std::max(2, roundToInt(rate * kMergeSeconds));
    g.margin = std::max(1, roundToInt(rate * kMarginSeconds));
    g.context = std::max(4 * g.repairOrder + 8, roundToInt(rate * kContextSeconds));
    g.latency = g.lookahead + g.hop + g.maxClick + g.mergeGap + g.margin + 1;
    g.ring = nextPowerOfTwo(2LL * (g.latency + g.context + g.hop + g.halo) + 4LL * g.hop);
    return g;
}

double clampRate(double rate) noexcept {
    if (!(rate > 0.0) || !finite(rate)) {
        return 44100.0;
    }
    return rate > Declicker::kMaxRate ? Declicker::kMaxRate : rate;
}

// The Hann window's value at i of n, from the portable sine.
double hann(int i, int n) noexcept {
    double x = portable::kPi * (i + 0.5) / n;
    if (x > portable::kPi / 2) {
        x = portable::kPi - x;
    }
    const double s = portable::sin(x);
    return s * s;
}

} // namespace

const char* programName(Program program) noexcept {
    switch (program) {
    case Program::LP:
        return "LP";
    case Program::SeventyEight:
        return "78";
    case Program::Crackle:
        return "Crackle";
    }
    return "LP";
}

Settings programSettings(Program program) noexcept {
    switch (program) {
    case Program::LP:
        break;
    case Program::SeventyEight:
        return Settings{6.0, 10.0, 3.0, false};
    case Program::Crackle:
        return Settings{4.0, 1.0, 6.0, false};
    }
    return Settings{kSensitivityRange.standard, kLongestClickRange.standard, kCrackleRange.standard,
                    false};
}

int Declicker::latencyAt(double rate) noexcept {
    return gridFor(clampRate(rate)).latency;
}

Declicker::Declicker() {
    const Grid g = gridFor(kMaxRate);
    const auto ring = static_cast<std::size_t>(g.ring);
    for (Channel& ch : channels) {
        ch.original.assign(ring, 0.0);
        ch.work.assign(ring, 0.0);
        ch.ratio.assign(ring, 0.0);
        ch.error.assign(ring, 0.0);
        ch.forward.assign(ring, 0.0);
        ch.flags.assign(ring, 0);
        ch.subEnergy.assign(static_cast<std::size_t>(nextPowerOfTwo(g.ring / g.sub + 1)), 0.0);
        ch.subTreble.assign(ch.subEnergy.size(), 0.0);
    }
    const auto longest = static_cast<std::size_t>(g.maxClick + 2 * g.margin + 2);
    const auto window = static_cast<std::size_t>(std::max(g.hop + 2 * g.halo, 2 * g.context) +
                                                 2 * kMaxRepairOrder + 2);
    scratch.assign(window, 0.0);
    segment.assign(window + longest, 0.0);
    band.assign(longest * (kMaxRepairOrder + 1), 0.0);
    gapRhs.assign(longest, 0.0);
    gapExtra.assign(longest, 0.0);
    gapFirst.assign(longest, 0.0);
    gapFinal.assign(longest, 0.0);
    gapTarget.assign(longest, 0.0);
    gapVariance.assign(longest, 0.0);
    quantileScratch.assign(
        static_cast<std::size_t>(window / static_cast<std::size_t>(g.sub) + 2 * kScaleReach + 2),
        0.0);
    hannTable.assign(window, 0.0);
    excludedScratch.assign(2 * window, 0);
    repairLog.assign(kLogCapacity, Repair{0, 0, 0, 0.0f});
    linkError.assign(ring, 0.0);
    linkSubEnergy.assign(channels[0].subEnergy.size(), 0.0);
    linkGain.assign(channels[0].subEnergy.size(), 0.0);
    linkSure.assign(channels[0].subEnergy.size(), 0.0);
    start(programSettings(Program::LP), 44100.0);
}

void Declicker::configure(const Settings& settings) noexcept {
    current.sensitivity = clampTo(settings.sensitivity, kSensitivityRange);
    current.longestClickMs = clampTo(settings.longestClickMs, kLongestClickRange);
    current.crackle = clampTo(settings.crackle, kCrackleRange);
    current.removed = settings.removed;
    longestFrames =
        std::max(1, std::min(maxClickFrames, roundToInt(current.longestClickMs * 0.001 * rate)));
    threshold = tenToDb(kThresholdAtZero - kThresholdSlope * current.sensitivity);
    crackleThreshold = threshold * tenToDb(-kCrackleSlope * current.crackle);
    crackleFrames = std::max(1, roundToInt(rate * kCrackleSeconds));
    edgeThreshold = 0.5 * std::min(threshold, crackleThreshold);
    // A hop's repairs may cost what the longest click allowed costs, and some short ones.
    const long long band1 = repairOrder + 1;
    repairBudget = 2LL * (longestFrames + 2 * margin) * band1 * band1 +
                   8LL * contextFrames * band1 + 8LL * hopFrames * band1;
    evidencePerSample = kEvidence;
}

void Declicker::start(const Settings& settings, double newRate) noexcept {
    rate = clampRate(newRate);
    const Grid g = gridFor(rate);
    order = g.order;
    repairOrder = g.repairOrder;
    subFrames = g.sub;
    hopFrames = g.hop;
    halo = g.halo;
    lookahead = g.lookahead;
    scaleReach = kScaleReach;
    maxClickFrames = g.maxClick;
    mergeGap = g.mergeGap;
    margin = g.margin;
    contextFrames = g.context;
    latencyFrames = g.latency;
    localFrames = std::max(4, roundToInt(rate * kLocalSeconds));
    {
        const int window = hopFrames + 2 * halo;
        for (int i = 0; i < window; ++i) {
            hannTable[static_cast<std::size_t>(i)] = hann(i, window);
        }
    }
    ringMask = g.ring - 1;
    subMask = static_cast<long long>(channels[0].subEnergy.size()) - 1;
    // Only what this rate's grid uses is cleared: the rings were sized for the highest rate.
    const auto used = static_cast<std::ptrdiff_t>(g.ring);
    const auto subsUsed = static_cast<std::ptrdiff_t>(
        std::min<long long>(nextPowerOfTwo(g.ring / g.sub + 1), subMask + 1));
    subMask = subsUsed - 1;
    for (Channel& ch : channels) {
        std::fill(ch.original.begin(), ch.original.begin() + used, 0.0);
        std::fill(ch.work.begin(), ch.work.begin() + used, 0.0);
        std::fill(ch.ratio.begin(), ch.ratio.begin() + used, 0.0);
        std::fill(ch.error.begin(), ch.error.begin() + used, 0.0);
        std::fill(ch.forward.begin(), ch.forward.begin() + used, 0.0);
        std::fill(ch.flags.begin(), ch.flags.begin() + used, static_cast<unsigned char>(0));
        std::fill(ch.subEnergy.begin(), ch.subEnergy.begin() + subsUsed, 0.0);
        std::fill(ch.subTreble.begin(), ch.subTreble.begin() + subsUsed, 0.0);
        ch.inRun = false;
        ch.runTooLong = false;
        ch.runStart = 0;
        ch.runLast = 0;
        ch.runPeak = 0.0;
        ch.runLinked = false;
    }
    std::fill(linkError.begin(), linkError.begin() + used, 0.0);
    std::fill(linkSubEnergy.begin(), linkSubEnergy.begin() + subsUsed, 0.0);
    std::fill(linkGain.begin(), linkGain.begin() + subsUsed, 0.0);
    std::fill(linkSure.begin(), linkSure.begin() + subsUsed, 0.0);
    linkRun = 0;
    linkLastGain = 0.0;
    linkStretchEnd = -(1LL << 40);
    linkStretchPeak[0] = 0.0;
    linkStretchPeak[1] = 0.0;
    inputCount = 0;
    lost = 0;
    skipped = 0;
    logHead = 0;
    logCount = 0;
    configure(settings);
}

void Declicker::change(const Settings& settings) noexcept {
    configure(settings);
}

void Declicker::process(const float* const in[2], float* const out[2], int frames) noexcept {
    run(in, out, frames);
}

void Declicker::process(const double* const in[2], double* const out[2], int frames) noexcept {
    run(in, out, frames);
}

namespace {
constexpr unsigned char kCandidate = 1;
constexpr unsigned char kRepaired = 2;
constexpr unsigned char kLinked = 4;  // found in the difference of two channels that agree
constexpr double kOracleRatio = 1e30; // what the true clicks stand out by
} // namespace

template <typename Sample>
void Declicker::run(const Sample* const in[2], Sample* const out[2], int frames) noexcept {
    int done = 0;
    while (done < frames) {
        const int untilHop = hopFrames - static_cast<int>(inputCount % hopFrames);
        const int n = std::min(frames - done, untilHop);
        for (int c = 0; c < 2; ++c) {
            Channel& ch = channels[c];
            for (int f = 0; f < n; ++f) {
                const long long t = inputCount + f;
                const double x = static_cast<double>(in[c][done + f]);
                at(ch.original, t) = x;
                at(ch.work, t) = x;
                at(ch.ratio, t) = 0.0;
                at(ch.error, t) = 0.0;
                flagAt(ch, t) = 0;
            }
        }
        inputCount += n;
        if (inputCount % hopFrames == 0) {
            hop();
        }
        const long long firstOut = inputCount - n - latencyFrames;
        for (int c = 0; c < 2; ++c) {
            Channel& ch = channels[c];
            Sample* o = out[c] + done;
            for (int f = 0; f < n; ++f) {
                const long long j = firstOut + f;
                const bool repaired = (flagAt(ch, j) & kRepaired) != 0 && j >= 0;
                if (current.removed) {
                    o[f] = repaired ? static_cast<Sample>(at(ch.original, j) - at(ch.work, j))
                                    : Sample(0);
                } else {
                    o[f] = static_cast<Sample>(repaired ? at(ch.work, j) : at(ch.original, j));
                }
            }
        }
        done += n;
    }
}

void Declicker::hop() noexcept {
    const long long errorFirst = inputCount - lookahead - hopFrames;
    const long long detectFirst = errorFirst - hopFrames;
    for (int c = 0; c < 2; ++c) {
        analyse(c, errorFirst);
    }
    analyseLink(errorFirst);
    for (int c = 0; c < 2; ++c) {
        detect(c, detectFirst);
    }
    detectLinked(detectFirst);
    for (int c = 0; c < 2; ++c) {
        budgetLeft[c] = repairBudget;
        scanRuns(c, detectFirst);
    }
}

bool Declicker::fitWindow(const double* raw, int window, const unsigned char* excluded,
                          double* a) noexcept {
    double* y = scratch.data();
    double r[kMaxOrder + 1];
    if (excluded == nullptr) {
        // The windowed data and its autocorrelation, kept for a refit.
        fitPower = 0.0;
        for (int i = 0; i < window; ++i) {
            const double w = hannTable[static_cast<std::size_t>(i)];
            y[i] = w * raw[i];
            fitPower += w * w;
        }
        std::fill(windowCorrelation, windowCorrelation + order + 1, 0.0);
        addAutocorrelation(y, window, order, windowCorrelation);
        std::copy(windowCorrelation, windowCorrelation + order + 1, r);
    } else {
        // Without the excluded samples: what the pairs that hold one take away from the kept
        // autocorrelation (each pair once, under its first excluded sample).
        std::copy(windowCorrelation, windowCorrelation + order + 1, r);
        for (int i = 0; i < window; ++i) {
            if (excluded[i] == 0) {
                continue;
            }
            const double w = hannTable[static_cast<std::size_t>(i)];
            fitPower -= w * w;
            r[0] -= y[i] * y[i];
            for (int k = 1; k <= order; ++k) {
                if (i + k < window) {
                    r[k] -= y[i] * y[i + k];
                }
                if (i - k >= 0 && excluded[i - k] == 0) {
                    r[k] -= y[i - k] * y[i];
                }
            }
        }
        if (!(fitPower > 0.0)) {
            return false;
        }
    }
    r[0] = r[0] * (1.0 + kRegularization) + kNoiseFloor * fitPower;
    return levinson(r, order, a) > 0.0;
}

void Declicker::analyse(int c, long long first) noexcept {
    Channel& ch = channels[c];
    const int window = hopFrames + 2 * halo;
    const long long from = first - halo;
    double* raw = segment.data();
    for (int i = 0; i < window; ++i) {
        raw[i] = at(ch.work, from + i);
    }
    double a[kMaxOrder + 1];
    bool model = fitWindow(raw, window, nullptr, a);
    std::fill(excludedScratch.begin() + c * window, excludedScratch.begin() + (c + 1) * window,
              static_cast<unsigned char>(0));
    // A loud click in the window pulls the model towards itself (and then predicts itself):
    // where the first model's forward error stands far out, the samples are left out and the
    // model fitted again.
    if (model) {
        double* error = gapTarget.data();
        const int subs = window / subFrames;
        double* energies = quantileScratch.data();
        // The screen needs no more than a short predictor: the recursion's early orders on the
        // same correlation.
        double screen[kScreenOrder + 1];
        double r[kScreenOrder + 1];
        std::copy(windowCorrelation, windowCorrelation + kScreenOrder + 1, r);
        r[0] = r[0] * (1.0 + kRegularization) + kNoiseFloor * fitPower;
        levinson(r, kScreenOrder, screen);
        std::fill(error, error + kScreenOrder, 0.0);
        forwardErrors(raw + kScreenOrder, window - kScreenOrder, screen, kScreenOrder,
                      error + kScreenOrder);
        for (int s = 0; s < subs; ++s) {
            double energy = 0.0;
            for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
                energy += error[i] * error[i];
            }
            energies[s] = finite(energy) ? energy / subFrames : 0.0;
        }
        const auto rank = static_cast<std::ptrdiff_t>(kScaleQuantile * (subs - 1) + 0.5);
        std::nth_element(energies, energies + rank, energies + subs);
        const double limit =
            kRefitThreshold * kRefitThreshold * std::max(energies[rank], kNoiseFloor);
        unsigned char* excluded = excludedScratch.data() + static_cast<std::size_t>(c * window);
        std::fill(excluded, excluded + window, static_cast<unsigned char>(0));
        bool any = false;
        for (int i = kScreenOrder; i < subs * subFrames; ++i) {
            if (error[i] * error[i] > limit) {
                any = true;
                const int lo = std::max(0, i - 2);
                const int hi = std::min(window, i + 3);
                for (int k = lo; k < hi; ++k) {
                    excluded[k] = 1;
                }
            }
        }
        if (any) {
            model = fitWindow(raw, window, excluded, a);
        }
    }

    // The forward and backward prediction errors over the hop.
    const double* x = raw + halo;
    double* forwardError = gapRhs.data();
    double* backwardError = gapFirst.data();
    if (model) {
        forwardErrors(x, hopFrames, a, order, forwardError);
        backwardErrors(x, hopFrames, a, order, backwardError);
    }
    for (int s = 0; s < kSubsPerHop; ++s) {
        double energy = 0.0;
        for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
            double e = 0.0;
            if (model) {
                const double forward = forwardError[i];
                const double backward = backwardError[i];
                // The smaller of the two, a click's mark; or a share of the forward error
                // alone, for a click whose decay the model follows backwards.
                e = std::max(std::min(std::fabs(forward), std::fabs(backward)),
                             kForwardShare * std::fabs(forward));
                if (!finite(e)) {
                    e = 0.0;
                }
            }
            at(ch.error, first + i) = e;
            at(ch.forward, first + i) =
                model && finite(forwardError[i]) ? std::fabs(forwardError[i]) : 0.0;
            energy += e * e;
        }
        const long long j = (first + s * subFrames) / subFrames;
        ch.subEnergy[static_cast<std::size_t>(j & subMask)] = energy / subFrames;
        double treble = 0.0;
        for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
            const double d = x[i] - x[i - 1];
            treble += d * d;
        }
        ch.subTreble[static_cast<std::size_t>(j & subMask)] =
            finite(treble) ? treble / subFrames : 0.0;
    }
}

double Declicker::localScale(const std::vector<double>& energies, long long j) noexcept {
    // A low quantile of the sub-blocks before and of those after, the larger of the two: an
    // attack raises the scale from where it starts on, a click (shorter than half the reach)
    // raises neither.
    const int reach = scaleReach;
    const auto rank = static_cast<std::ptrdiff_t>(kScaleQuantile * reach + 0.5);
    double scale = kNoiseFloor;
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k <= reach; ++k) {
            const long long sub = side == 0 ? j - k : j + k;
            quantileScratch[static_cast<std::size_t>(k)] =
                energies[static_cast<std::size_t>(sub & subMask)];
        }
        std::nth_element(quantileScratch.begin(), quantileScratch.begin() + rank,
                         quantileScratch.begin() + reach + 1);
        scale = std::max(scale, quantileScratch[static_cast<std::size_t>(rank)]);
    }
    return scale;
}

void Declicker::detect(int c, long long first) noexcept {
    Channel& ch = channels[c];
    if (clickOracle != nullptr) {
        // The true clicks in place of detection: every sample they reach is a candidate, and
        // everything after detection is the same.
        double* magnitude = segment.data();
        std::fill(magnitude, magnitude + hopFrames, 0.0);
        clickOracle->clicks(first, c, hopFrames, magnitude);
        for (int i = 0; i < hopFrames; ++i) {
            const bool on = magnitude[i] > 0.0;
            at(ch.ratio, first + i) = on ? kOracleRatio : 0.0;
            flagAt(ch, first + i) = static_cast<unsigned char>(on ? kCandidate : 0);
        }
        return;
    }
    for (int s = 0; s < kSubsPerHop; ++s) {
        const long long j = (first + s * subFrames) / subFrames;
        const double inverse = 1.0 / std::sqrt(localScale(ch.subEnergy, j));
        for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
            const long long t = first + i;
            const double ratio = at(ch.error, t) * inverse;
            at(ch.ratio, t) = ratio;
            if (ratio > edgeThreshold) {
                flagAt(ch, t) = static_cast<unsigned char>(flagAt(ch, t) | kCandidate);
            }
        }
    }
}

void Declicker::analyseLink(long long first) noexcept {
    // Whether the two channels carry the same music over the hop's window: their differences
    // (the music above its bass) one a multiple of the other, away from the samples that
    // either channel's first model found far out.
    const int window = hopFrames + 2 * halo;
    const long long from = first - halo;
    // Robustly, sub-block by sub-block: the median of their gains, and linked where the
    // median sub-block leaves less than kCoherent of its power unexplained (a click spoils
    // only the few sub-blocks it is in).
    const int subs = window / subFrames;
    double* gains = quantileScratch.data();
    double* shares = gapFinal.data();
    double* power = gapRhs.data();
    int used = 0;
    for (int k = 0; k < subs; ++k) {
        double cross = 0.0;
        double rightPower = 0.0;
        double leftPower = 0.0;
        for (int i = std::max(1, k * subFrames); i < (k + 1) * subFrames; ++i) {
            const long long t = from + i;
            const double y = at(channels[0].work, t) - at(channels[0].work, t - 1);
            const double z = at(channels[1].work, t) - at(channels[1].work, t - 1);
            cross += y * z;
            rightPower += z * z;
            leftPower += y * y;
        }
        if (rightPower > 0.0 && leftPower > 0.0 && finite(cross) && finite(cross / rightPower) &&
            finite(leftPower)) {
            gains[used] = cross / rightPower;
            shares[used] = cross;
            power[used] = leftPower;
            gapExtra[static_cast<std::size_t>(used)] = rightPower;
            ++used;
        }
    }
    bool linked = false;
    double gain = 0.0;
    if (used >= subs / 2 && used > 0) {
        for (int k = 0; k < used; ++k) {
            gapTarget[static_cast<std::size_t>(k)] = gains[k];
        }
        double* sorted = gapTarget.data();
        std::nth_element(sorted, sorted + used / 2, sorted + used);
        gain = sorted[used / 2];
        for (int k = 0; k < used; ++k) {
            const double residual = power[k] - 2.0 * gain * shares[k] +
                                    gain * gain * gapExtra[static_cast<std::size_t>(k)];
            sorted[k] = residual / power[k];
        }
        std::nth_element(sorted, sorted + used / 2, sorted + used);
        linked = sorted[used / 2] < kCoherent && finite(gain) && gain != 0.0;
        // A stereo mix agrees now and then too, where a single source plays, but its balance
        // moves from source to source; a mono record's stays.
        const bool steady =
            linked && linkRun > 0 && std::fabs(gain - linkLastGain) < kSteadyGain * std::fabs(gain);
        linkRun = linked ? (steady ? linkRun + 1 : 1) : 0;
        linkLastGain = gain;
    }
    // The difference left - gain right over the hop: the music cancels, a click in either
    // channel stands out.
    for (int s = 0; s < kSubsPerHop; ++s) {
        double energy = 0.0;
        for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
            const long long t = first + i;
            double d = 0.0;
            if (linked) {
                d = std::fabs(at(channels[0].work, t) - gain * at(channels[1].work, t));
                if (!finite(d)) {
                    d = 0.0;
                }
            }
            at(linkError, t) = d;
            energy += d * d;
        }
        const long long j = (first + s * subFrames) / subFrames;
        linkSubEnergy[static_cast<std::size_t>(j & subMask)] = energy / subFrames;
        linkGain[static_cast<std::size_t>(j & subMask)] = linked ? gain : 0.0;
        // The hop before this one counts as linked only within a run of kLinkHops linked hops
        // at a steady balance.
        const long long previous = (j - kSubsPerHop) & subMask;
        if (linkRun < kLinkHops) {
            linkSure[static_cast<std::size_t>(previous)] = 0.0;
        } else {
            linkSure[static_cast<std::size_t>(previous)] =
                linkGain[static_cast<std::size_t>(previous)];
        }
    }
}

void Declicker::detectLinked(long long first) noexcept {
    if (clickOracle != nullptr) {
        return;
    }
    // The difference's own ratio, kept in linkError, zero where the channels differ.
    for (int s = 0; s < kSubsPerHop; ++s) {
        const long long j = (first + s * subFrames) / subFrames;
        const bool linked = linkSure[static_cast<std::size_t>(j & subMask)] != 0.0;
        const double inverse = linked ? 1.0 / std::sqrt(localScale(linkSubEnergy, j)) : 0.0;
        for (int i = s * subFrames; i < (s + 1) * subFrames; ++i) {
            at(linkError, first + i) *= inverse;
        }
    }
    // Each stretch where it stands out is a click in the channel whose own prediction error
    // carries more energy over the stretch (the music's error is the same in both).
    long long t = first;
    const long long end = first + hopFrames;
    while (t < end) {
        if (!(at(linkError, t) > edgeThreshold)) {
            ++t;
            continue;
        }
        long long last = t;
        double peak[2] = {0.0, 0.0};
        // A stretch that goes on from the last hop's keeps what it found there.
        if (t - linkStretchEnd <= mergeGap) {
            peak[0] = linkStretchPeak[0];
            peak[1] = linkStretchPeak[1];
        }
        // The music's prediction error is the same in both channels (the right's times the
        // gain); a click adds to its own channel's only. Compared by energy over the stretch.
        const double gain = linkSure[static_cast<std::size_t>((t / subFrames) & subMask)];
        for (long long u = t; u < end && u - last < mergeGap; ++u) {
            if (at(linkError, u) > edgeThreshold) {
                last = u;
            }
            const double left = at(channels[0].error, u);
            const double right = gain * at(channels[1].error, u);
            peak[0] += left * left;
            peak[1] += right * right;
        }
        linkStretchEnd = last;
        linkStretchPeak[0] = peak[0];
        linkStretchPeak[1] = peak[1];
        {
            Channel& ch = channels[peak[0] >= peak[1] ? 0 : 1];
            for (long long u = t; u <= last; ++u) {
                const double ratio = at(linkError, u);
                if (ratio > edgeThreshold) {
                    at(ch.ratio, u) = std::max(at(ch.ratio, u), ratio);
                    flagAt(ch, u) =
                        static_cast<unsigned char>(flagAt(ch, u) | kCandidate | kLinked);
                }
            }
        }
        t = last + 1;
    }
}

void Declicker::scanRuns(int c, long long first) noexcept {
    Channel& ch = channels[c];
    for (long long t = first; t < first + hopFrames; ++t) {
        if ((flagAt(ch, t) & kCandidate) != 0) {
            if (!ch.inRun) {
                ch.inRun = true;
                ch.runTooLong = false;
                ch.runStart = t;
                ch.runPeak = 0.0;
                ch.runLinked = false;
            }
            ch.runLast = t;
            ch.runPeak = std::max(ch.runPeak, at(ch.ratio, t));
            ch.runLinked = ch.runLinked || (flagAt(ch, t) & kLinked) != 0;
        } else if (ch.inRun && t - ch.runLast >= mergeGap) {
            finishRun(c);
        }
        if (ch.inRun && t - ch.runStart + 1 > longestFrames) {
            ch.runTooLong = true;
        }
    }
}

void Declicker::finishRun(int c) noexcept {
    Channel& ch = channels[c];
    ch.inRun = false;
    if (ch.runTooLong || ch.runStart < 0) {
        return;
    }
    const long long length = ch.runLast - ch.runStart + 1;
    double needed = length <= crackleFrames ? crackleThreshold : threshold;
    // An attack: what follows the run stays well above what came before it, in the model's
    // error or in the music's energy above its bass (a drum hit, a plucked string, a hammer goes
    // on sounding; a click leaves the music as it was). Its first impulse is taken for a click
    // only when it stands out much further. In the difference of two channels that agree, the
    // music cancels; an attack there is a sound that only one channel carries.
    {
        const long long before = ch.runStart / subFrames - 1;
        const long long after = (ch.runLast + 1) / subFrames + 1;
        const auto rises = [&](const std::vector<double>& energies) {
            double pre[kAttackSubs];
            double post[kAttackSubs];
            for (int k = 0; k < kAttackSubs; ++k) {
                pre[k] = energies[static_cast<std::size_t>((before - k) & subMask)];
                post[k] = energies[static_cast<std::size_t>((after + k) & subMask)];
            }
            std::nth_element(pre, pre + kAttackSubs / 2, pre + kAttackSubs);
            std::nth_element(post, post + kAttackSubs / 2, post + kAttackSubs);
            return post[kAttackSubs / 2] > kAttackRise * pre[kAttackSubs / 2];
        };
        if (ch.runLinked) {
            if (rises(linkSubEnergy)) {
                needed *= kAttackFactor;
            }
        } else if (rises(ch.subEnergy) || rises(ch.subTreble)) {
            needed *= kAttackFactor;
        }
    }
    if (ch.runPeak >= needed) {
        repair(c, ch.runStart, ch.runLast + 1);
    }
}

bool Declicker::fitAround(int c, long long leftFrom, long long gapStart, long long gapEnd,
                          long long to, double* a, double& innovation) noexcept {
    Channel& ch = channels[c];
    double r[kMaxRepairOrder + 1] = {};
    double windowPower = 0.0;
    const int left = static_cast<int>(gapStart - leftFrom);
    const int right = static_cast<int>(to - gapEnd);
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? left : right;
        const long long from = side == 0 ? leftFrom : gapEnd;
        if (n <= repairOrder) {
            continue;
        }
        // Welch's window (a parabola): no trigonometry for a length known only here.
        for (int i = 0; i < n; ++i) {
            const double u = (2.0 * i + 1.0 - n) / n;
            const double w = 1.0 - u * u;
            scratch[static_cast<std::size_t>(i)] = w * at(ch.work, from + i);
            windowPower += w * w;
        }
        addAutocorrelation(scratch.data(), n, repairOrder, r);
    }
    if (!(windowPower > 0.0)) {
        return false;
    }
    r[0] = r[0] * (1.0 + kRepairRegularization) + kNoiseFloor * windowPower;
    const double error = levinson(r, repairOrder, a);
    if (!(error > 0.0)) {
        return false;
    }
    innovation = error / windowPower;
    return finite(innovation);
}

Declicker::Link Declicker::linkFor(int c, long long g0, long long g1) noexcept {
    Link link{false, 0.0, 0.0};
    Channel& other = channels[1 - c];
    // The gain of the hop (left = gain right) and what the difference leaves, its local scale.
    const long long j = g0 / subFrames;
    const double gain = linkSure[static_cast<std::size_t>(j & subMask)];
    if (gain == 0.0) {
        return link;
    }
    // Not where the other channel has a click of its own (found in the difference and put
    // down to it; the attacks of the music stand out in both channels alike).
    const unsigned char dirty = clickOracle != nullptr ? kCandidate : kLinked;
    for (long long t = g0 - margin; t < g1 + margin; ++t) {
        if ((flagAt(other, t) & dirty) != 0) {
            return link;
        }
    }
    const double spread = std::max(localScale(linkSubEnergy, j), kNoiseFloor);
    link.on = true;
    link.gain = c == 0 ? gain : 1.0 / gain;
    link.spread = c == 0 ? spread : spread / (gain * gain);
    return link;
}

bool Declicker::repair(int c, long long a, long long b) noexcept {
    Channel& ch = channels[c];
    const long long i0 = a - margin;
    const long long i1 = b + margin;
    const int m = static_cast<int>(i1 - i0);
    const long long available = inputCount - i1;
    const int context = static_cast<int>(std::min<long long>(contextFrames, available));
    if (context < 2 * repairOrder + 2) {
        return false;
    }
    const long long bandCost = static_cast<long long>(std::min(repairOrder, m - 1) + 1);
    const long long cost = 2LL * m * bandCost * bandCost + 2LL * context * (repairOrder + 1);
    if (cost > budgetLeft[c]) {
        ++skipped;
        return false;
    }
    budgetLeft[c] -= cost;

    double coef[kMaxRepairOrder + 1];
    double innovation = 0.0;
    if (!fitAround(c, i0 - context, i0, i1, i1 + context, coef, innovation)) {
        return false;
    }
    double ra[kMaxRepairOrder + 1];
    coefficientCorrelation(coef, repairOrder, ra);
    // The innovation near the click: the model fits the whole window, but an attack next to
    // the click makes the music there less predictable than the window's average.
    {
        const int reach = std::min(localFrames, context - repairOrder);
        double local = 0.0;
        for (int side = 0; side < 2; ++side) {
            const long long from = side == 0 ? i0 - reach : i1 + repairOrder;
            double sum = 0.0;
            for (long long t = from; t < from + reach; ++t) {
                double e = at(ch.work, t);
                for (int k = 1; k <= repairOrder; ++k) {
                    e += coef[k] * at(ch.work, t - k);
                }
                sum += e * e;
            }
            local = std::max(local, sum / reach);
        }
        if (local > innovation && finite(local)) {
            innovation = local;
        }
    }

    // The right-hand side of a gap [g0, g1): minus the coupling of the gap's unknowns to the
    // known samples within the model's reach either side.
    const auto fillRhs = [&](long long g0, long long g1) {
        const int n = static_cast<int>(g1 - g0);
        for (int i = 0; i < n; ++i) {
            const long long t = g0 + i;
            double s = 0.0;
            for (long long l = std::max(g0 - repairOrder, t - repairOrder); l < g0; ++l) {
                s -= ra[t - l] * at(ch.work, l);
            }
            for (long long l = g1; l <= std::min(g1 + repairOrder - 1, t + repairOrder); ++l) {
                s -= ra[l - t] * at(ch.work, l);
            }
            gapRhs[static_cast<std::size_t>(i)] = s;
        }
    };

    // First the click's samples as missing.
    fillRhs(i0, i1);
    std::fill(gapExtra.begin(), gapExtra.begin() + m, 0.0);
    if (!solveBanded(ra, repairOrder, gapExtra.data(), gapRhs.data(), m, band.data(),
                     gapFirst.data())) {
        return false;
    }
    // The interpolation's own uncertainty at each sample, in innovations: a sample d steps from
    // the gap's nearer edge is left with about d innovations unpredicted (1 / ra[0] for a single
    // sample, the exact value), up to kMostInnovations.
    for (int i = 0; i < m; ++i) {
        const int d = std::min(i, m - 1 - i) + 1;
        gapVariance[static_cast<std::size_t>(i)] = std::min(d, kMostInnovations) / ra[0];
    }
    const Link link = linkFor(c, i0, i1);
    // The music's estimate at each sample, from the model and, where the other channel carries
    // the same music, from it too (each weighed by its uncertainty); what the observation
    // leaves above that estimate's uncertainty is the click's energy.
    double* clickEnergy = gapTarget.data();
    double evidence = 0.0;
    for (int i = 0; i < m; ++i) {
        const auto k = static_cast<std::size_t>(i);
        double music = gapFirst[k];
        double variance = innovation * gapVariance[k];
        if (link.on) {
            const double precision = 1.0 / variance + 1.0 / link.spread;
            music =
                (music / variance + link.gain * at(channels[1 - c].work, i0 + i) / link.spread) /
                precision;
            variance = 1.0 / precision;
        }
        const double d = at(ch.work, i0 + i) - music;
        gapVariance[k] = variance;
        clickEnergy[i] = std::max(d * d - variance, 0.0);
        if (!link.on && b - a <= crackleFrames) {
            // A crackle click is shorter than the model's memory: its prediction error's excess
            // over the innovation (per unit of the filter's white-noise gain) shows its level,
            // where the interpolation may err more than the click is large.
            const double f = at(ch.forward, i0 + i);
            const double seen = std::max(f * f - innovation, 0.0) / ra[0];
            clickEnergy[i] = std::min(clickEnergy[i], kShortLevel * seen);
        }
        evidence += d * d / variance;
    }
    // The evidence for a click. From the model alone: how much its error energy over every
    // prediction that the gap touches falls when the gap is interpolated, in innovations (a
    // generalised likelihood ratio: under music alone it grows only as the gap's length).
    if (!link.on) {
        double observed = 0.0;
        double interpolated = 0.0;
        for (long long t = i0; t < i1 + repairOrder; ++t) {
            double eo = 0.0;
            double ei = 0.0;
            for (int k = 0; k <= repairOrder; ++k) {
                const long long u = t - k;
                const double y = at(ch.work, u);
                eo += coef[k] * y;
                ei +=
                    coef[k] * (u >= i0 && u < i1 ? gapFirst[static_cast<std::size_t>(u - i0)] : y);
            }
            observed += eo * eo;
            interpolated += ei * ei;
        }
        evidence = (observed - interpolated) / innovation;
    }
    if (clickOracle == nullptr && !(evidence > evidencePerSample * m)) {
        return false;
    }
    // Smoothed over three samples; the click's span is where it exceeds the uncertainty.
    int first = -1;
    int last = -1;
    {
        double previous = clickEnergy[0];
        for (int i = 0; i < m; ++i) {
            const double here = clickEnergy[i];
            const double next = i + 1 < m ? clickEnergy[i + 1] : here;
            const double smooth = 0.25 * (previous + next) + 0.5 * here;
            previous = here;
            gapExtra[static_cast<std::size_t>(i)] = smooth;
            const double floor = link.on ? gapVariance[static_cast<std::size_t>(i)] : innovation;
            if (smooth > kTrim * floor) {
                if (first < 0) {
                    first = i;
                }
                last = i;
            }
        }
    }
    if (first < 0) {
        return false;
    }
    // Left alone where repairing costs more than it saves: the click's energy against what
    // the estimate would still get wrong (per sample the smaller of the two, combined).
    {
        double click = 0.0;
        double remaining = 0.0;
        for (int i = first; i <= last; ++i) {
            const double e = gapExtra[static_cast<std::size_t>(i)];
            const double v = gapVariance[static_cast<std::size_t>(i)];
            click += e;
            remaining += e * v / (e + v);
        }
        if (clickOracle == nullptr && !(click > kBenefit * remaining)) {
            return false;
        }
    }
    const long long g0 = i0 + first;
    const long long g1 = i0 + last + 1;
    const int n = last - first + 1;
    // The retained-signal estimate: each observed sample weighed against the model by the
    // click's estimated level there, and the other channel's music by how well it agrees.
    fillRhs(g0, g1);
    const double crossWeight = link.on ? innovation / link.spread : 0.0;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double level =
            std::max(gapExtra[static_cast<std::size_t>(first + i)], 1e-3 * innovation);
        const double weight = innovation / level;
        gapExtra[k] = weight + crossWeight;
        gapRhs[k] += weight * at(ch.work, g0 + i) +
                     crossWeight * link.gain * at(channels[1 - c].work, g0 + i);
    }
    if (!solveBanded(ra, repairOrder, gapExtra.data(), gapRhs.data(), n, band.data(),
                     gapFinal.data())) {
        return false;
    }
    double change = 0.0;
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = at(ch.work, g0 + i) - gapFinal[static_cast<std::size_t>(i)];
        change += d * d;
        peak = std::max(peak, std::fabs(d));
    }
    if (!finite(change)) {
        return false;
    }
    if (clickOracle != nullptr && !clickOracle->improves(g0, c, n, gapFinal.data())) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        at(ch.work, g0 + i) = gapFinal[static_cast<std::size_t>(i)];
        flagAt(ch, g0 + i) = static_cast<unsigned char>(flagAt(ch, g0 + i) | kRepaired);
    }
    record(g0, c, n, peak);
    return true;
}

void Declicker::record(long long start, int c, int length, double peak) noexcept {
    if (logCount == kLogCapacity) {
        ++lost;
        return;
    }
    const int slot = (logHead + logCount) % kLogCapacity;
    repairLog[static_cast<std::size_t>(slot)] = Repair{start, c, length, static_cast<float>(peak)};
    ++logCount;
}

int Declicker::takeRepairs(Repair* into, int capacity) noexcept {
    int taken = 0;
    while (taken < capacity && logCount > 0) {
        into[taken++] = repairLog[static_cast<std::size_t>(logHead)];
        logHead = (logHead + 1) % kLogCapacity;
        --logCount;
    }
    return taken;
}

} // namespace declick
