// ZelkDeclick without a plug-in format: a stereo declicker that repairs clicks and crackle and
// passes every other sample through bit for bit, delayed by a fixed latency.
//
// Detection. Every 9 ms hop of an internal grid, each channel's music is modelled by a
// short-term autoregressive (linear prediction) model fitted to the 18 ms around the hop
// (regularised by a white floor 40 dB down, and fitted again without the samples whose error
// stands far out, so that a loud click does not teach the model itself). The prediction error
// is taken forward and backward: a click makes both large over its span, while a drum hit, a
// plucked string or a piano attack makes only one of them large (the model predicts the attack
// from after it, and the silence before it from before). The statistic is the smaller of the
// two, or 0.7 of the forward error where that is larger (a click whose decay the model follows
// backwards), against a robust local measure of that error: a low quantile of its energy over
// the sub-blocks of 0.75 ms within 9 ms before, and within 9 ms after, the larger of the two.
// Runs of candidates close together form one click. A run must stand out by the threshold that
// the sensitivity sets (by less for crackle-short runs), by three times more where what follows
// it stays louder than what came before (an attack goes on sounding, a click does not), and
// interpolating it must explain enough of the model's error (a generalised likelihood ratio per
// sample) for it to be taken for a click.
//
// Repair. A click adds to the music, so the samples under it still carry the music. Each click
// is interpolated from the samples around it by a model of twice the order fitted to 12 ms
// either side: first as missing samples, which estimates the click itself, then by the
// retained-signal estimate, the least-squares (maximum a posteriori) estimate that weighs each
// observed sample against the model by the estimated level of the click there. Only the samples
// that the click dominates are rewritten, and a click whose repair would get more wrong than
// it removes is left alone. The normal equations are banded (the model's order), solved by a
// banded Cholesky factorisation.
//
// Stereo. Detection is per channel. Where the two channels carry the same music at a steady
// balance (a mono record captured in stereo), their difference cancels the music: a click in
// either stands out there, is put down to the channel whose own prediction error carries it,
// and is repaired with the other channel's music as a further observation, weighed by how well
// the channels agree.
//
// Everything runs on the grid of hops fixed by the sample count since start(), so the output
// does not depend on the host's block size; the audio path allocates nothing, locks nothing,
// makes no system call and bounds the repair work of each hop. Only + - * / and square roots
// and the portable exp, log and sine are used, so every build gives the same bits.
#pragma once

#include <vector>

namespace declick {

struct Settings {
    double sensitivity;    // 0..10: how readily a click is detected: a click must stand
                           // 30 - 2 s dB above the local error (5: 20 dB)
    double longestClickMs; // 0.1..20 ms: the longest click repaired; a longer run is music
    double crackle;        // 0..10: how hard crackle (hundreds of tiny clicks a second) is
                           // hunted: runs of at most 0.15 ms need 0.9 c dB less
    bool removed;          // output: false the restored music, true what was taken out
                           // (input - restored; exactly 0 where nothing was repaired)
};

// The programs (sensitivity, longest click, crackle):
//   LP (the default)  5, 2 ms, 3   an LP's scattered clicks, safe on music without any
//   78                6, 10 ms, 3  a worn 78's pops and clicks, up to 10 ms
//   Crackle           4, 1 ms, 6   dense crackle: the tiny clicks sought harder, the rest less
enum class Program { LP, SeventyEight, Crackle };
constexpr int kPrograms = 3;
const char* programName(Program program) noexcept;
Settings programSettings(Program program) noexcept;

// The range and default of each control, in its own units.
struct ControlRange {
    double minimum;
    double maximum;
    double standard;
};
constexpr ControlRange kSensitivityRange{0.0, 10.0, 5.0};
constexpr ControlRange kLongestClickRange{0.1, 20.0, 2.0};
constexpr ControlRange kCrackleRange{0.0, 10.0, 3.0};

// What was repaired: `start` is the frame index since start() in the input's timeline,
// `length` the frames rewritten and `peak` the largest change among them.
struct Repair {
    long long start;
    int channel;
    int length;
    float peak;
};

// Tells where the clicks are instead of detecting them: the benchmark's limit (the same repair
// given the true click positions). `magnitude[i]` is set to the true click's magnitude at frame
// start + i of `channel` (it comes zeroed), and every sample it sets is taken for a click's.
// Whether a repair is kept is the oracle's choice too: `improves` sees the repaired samples
// (frames from `start`) and says whether they are closer to the truth than the input; the
// declicker's own choices (the evidence for a click, its cost against its benefit) are skipped.
class ClickOracle {
public:
    virtual ~ClickOracle() = default;
    virtual void clicks(long long start, int channel, int frames, double* magnitude) noexcept = 0;
    virtual bool improves(long long start, int channel, int frames,
                          const double* repaired) noexcept = 0;
};

class Declicker {
public:
    static constexpr double kMaxRate = 768000.0;

    // Allocates everything the audio path needs, for every rate up to kMaxRate.
    Declicker();

    // [audio path] A new stream from silence at `rate`. A rate that is not a positive finite
    // number runs as 44.1 kHz; above kMaxRate the grid of kMaxRate is used (its durations then
    // shrink in proportion).
    void start(const Settings& settings, double rate) noexcept;
    // [audio path] New settings from the next frame on.
    void change(const Settings& settings) noexcept;

    // [audio path] The outputs may be the inputs.
    void process(const float* const in[2], float* const out[2], int frames) noexcept;
    void process(const double* const in[2], double* const out[2], int frames) noexcept;

    // Frames between a sample's input and its output, fixed for the rate given to start().
    int latency() const noexcept { return latencyFrames; }
    // The latency that start() at `rate` gives.
    static int latencyAt(double rate) noexcept;

    // The repairs finished since the last call, oldest first, at most `capacity`.
    int takeRepairs(Repair* into, int capacity) noexcept;
    // Repairs lost since start() because the log was full when they were made.
    long long lostRepairs() const noexcept { return lost; }
    // Clicks detected but left unrepaired since start() because a hop's repair work was spent.
    long long skippedClicks() const noexcept { return skipped; }

    // The benchmark's limit: detection replaced by `oracle` (nullptr: detection again).
    void useOracle(ClickOracle* oracle) noexcept { clickOracle = oracle; }

private:
    struct Channel {
        std::vector<double> original; // the input as it came, ring of ringSize
        std::vector<double> work;     // the input with the repairs written in
        std::vector<double> ratio;    // the detection statistic against its local scale
        std::vector<double> error;    // min(|forward|, |backward|) prediction error
        std::vector<double> forward;  // |forward prediction error|
        std::vector<unsigned char> flags;
        std::vector<double> subEnergy; // mean squared error of each sub-block, ring of subRing
        std::vector<double> subTreble; // mean squared first difference of each sub-block
        bool inRun = false;
        bool runTooLong = false;
        long long runStart = 0;
        long long runLast = 0;
        double runPeak = 0.0;
        bool runLinked = false;
    };

    template <typename Sample>
    void run(const Sample* const in[2], Sample* const out[2], int frames) noexcept;
    void configure(const Settings& settings) noexcept;
    void hop() noexcept;
    void analyse(int c, long long first) noexcept;
    // The model of raw[0..window) under the analysis window, leaving out the excluded samples.
    bool fitWindow(const double* raw, int window, const unsigned char* excluded,
                   double* a) noexcept;
    void detect(int c, long long first) noexcept;
    void analyseLink(long long first) noexcept;
    void detectLinked(long long first) noexcept;
    double localScale(const std::vector<double>& energies, long long j) noexcept;
    void scanRuns(int c, long long first) noexcept;
    void finishRun(int c) noexcept;
    bool repair(int c, long long a, long long b) noexcept;
    // Whether the other channel carries the same music at the gap [g0, g1) of channel c (and
    // is free of clicks there): the gain from it to this one and the variance it leaves.
    struct Link {
        bool on;
        double gain;
        double spread;
    };
    Link linkFor(int c, long long g0, long long g1) noexcept;
    // The model of the stretches [from, to) either side of a gap; false when there is none.
    bool fitAround(int c, long long leftFrom, long long gapStart, long long gapEnd, long long to,
                   double* a, double& innovation) noexcept;
    void record(long long start, int c, int length, double peak) noexcept;

    double& at(std::vector<double>& ring, long long t) noexcept {
        return ring[static_cast<std::size_t>(t & ringMask)];
    }
    unsigned char& flagAt(Channel& ch, long long t) noexcept {
        return ch.flags[static_cast<std::size_t>(t & ringMask)];
    }

    Channel channels[2];
    std::vector<double> scratch;  // windowed fit data
    std::vector<double> segment;  // linear copy of a stretch of the ring
    std::vector<double> band;     // Cholesky factor
    std::vector<double> gapRhs;   // right-hand side of the gap's equations
    std::vector<double> gapExtra; // diagonal of the observation weights
    std::vector<double> gapFirst; // the missing-sample estimate
    std::vector<double> gapFinal; // the retained-signal estimate
    std::vector<double> gapTarget;
    std::vector<double> gapVariance; // the interpolation's uncertainty
    std::vector<double> quantileScratch;
    std::vector<double> hannTable;     // the analysis window
    double windowCorrelation[65] = {}; // of the last windowed data, for a refit without outliers
    double fitPower = 0.0;
    std::vector<unsigned char> excludedScratch;
    std::vector<Repair> repairLog;
    std::vector<double> linkError;     // |left - gain right| where the channels agree, ring
    std::vector<double> linkSubEnergy; // its sub-blocks' mean energy
    std::vector<double> linkGain;      // each sub-block's gain, 0 where the channels differ
    std::vector<double> linkSure;      // the same where the hops either side agree too
    int linkRun = 0;                   // hops in a row whose channels agree, at a steady gain
    double linkLastGain = 0.0;
    long long linkStretchEnd = 0;           // the last stretch found in the difference, and the
    double linkStretchPeak[2] = {0.0, 0.0}; // channels' own peak ratios over it
    ClickOracle* clickOracle = nullptr;

    // The grid for the rate given to start().
    double rate = 44100.0;
    int order = 0;       // of the detection's autoregressive model
    int repairOrder = 0; // of the repair's
    int subFrames = 0;   // a sub-block of the local scale
    int hopFrames = 0;   // a hop
    int halo = 0;        // the fit window reaches this far either side of a hop
    int lookahead = 0;   // from the newest input to the end of the analysed hop
    int scaleReach = 0;  // sub-blocks either side in the local scale
    int maxClickFrames = 0;
    int mergeGap = 0;      // candidates closer than this form one click
    int margin = 0;        // frames added either side of a detected click before the repair
    int contextFrames = 0; // model window either side of a click, at most
    int latencyFrames = 0;
    int localFrames = 0; // the innovation near a click is measured this far either side
    long long ringMask = 0;
    long long subMask = 0;
    long long repairBudget = 0; // cost units per hop and channel

    // From the settings.
    Settings current{};
    int longestFrames = 0;
    double threshold = 0.0;         // ratio a click must reach
    double crackleThreshold = 0.0;  // ratio a short click must reach
    int crackleFrames = 0;          // clicks at most this long are crackle
    double edgeThreshold = 0.0;     // ratio that extends a click
    double evidencePerSample = 0.0; // a click must explain this many innovations per sample

    long long inputCount = 0;
    long long budgetLeft[2] = {0, 0};
    long long lost = 0;
    long long skipped = 0;
    int logHead = 0;
    int logCount = 0;
};

} // namespace declick
