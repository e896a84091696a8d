// Where the output's frames lie on the input's timeline: an excerpt cut first (--start,
// --duration), a speed correction (--speed FROM:TO) and a new rate (--rate), with the texts of
// those options read and checked.
#pragma once

#include <string>

namespace cli {

// A speed correction: the record was played at `from` and should have run at `to` (rpm, or any
// unit both share). Its output runs to/from times as fast, at the input's rate.
struct Speed {
    double from = 1.0;
    double to = 1.0;
    std::string text; // as given: "78:80"

    bool active() const noexcept { return from != to; }
    // Output frames per input frame.
    double ratio() const noexcept { return from / to; }
};

// Seconds from "80", "80.5", "80s", "1500ms", "1:20", "1:02:03.5"; anything else, or a negative
// time, is a UsageError that names `option`.
double parseTime(const std::string& text, const std::string& option);
// "FROM:TO", both positive, to/from within 0.5..2; else a UsageError that shows the form.
Speed parseSpeed(const std::string& text);
// A rate in Hz ("48000", "44.1k"), a whole number from 1 kHz to 768 kHz; else a UsageError.
int parseRate(const std::string& text);
// "1:20.500", or "1:02:03.500" from an hour on.
std::string timeText(double seconds);

// The map from input frames to output frames.
struct Timeline {
    long long start = 0;  // the first input frame kept
    long long length = 0; // input frames kept
    double scale = 1.0;   // output frames per input frame (speed and rate together)
    double tempo = 1.0;   // how much faster the output plays than the input (the speed alone)

    // Whether the output's frames are the input's, one for one.
    bool identity(long long inputFrames) const noexcept {
        return start == 0 && length == inputFrames && scale == 1.0;
    }
    // Whether input frame `position` lies in the excerpt (its end included: a point may mark it).
    bool contains(long long position) const noexcept {
        return position >= start && position <= start + length;
    }
    // The output frame of input frame `position`, which the excerpt contains.
    long long map(long long position) const noexcept;
    // A span of `frames` input frames from `position`, in output frames, cut at the excerpt's end.
    long long mapSpan(long long position, long long frames) const noexcept;
};

} // namespace cli
