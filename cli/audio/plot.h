// Drawing frequency-response curves into an SVG or PNG file with cairo.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli {

// One curve of a plot.
struct Curve {
    std::string label;
    unsigned colour; // 0xRRGGBB
    bool dashed;
    std::vector<std::pair<double, double>> points; // frequency (Hz), level (dB)
    double width = 2.0;
};

// Curves over one dB axis; panels of a plot share the frequency axis.
struct Panel {
    std::string axisLabel;
    std::vector<Curve> curves;
    double share = 1.0;       // of the plot's height
    double minimumSpan = 0.0; // dB: the axis spans at least this, with a margin of one step
};

// Whether `path` names a file drawPlot writes: FILE.svg or FILE.png (any case).
bool isPlotName(const std::string& path);

// Draws the panels one above the other over a log-frequency axis from 20 Hz to 20 kHz, each
// with its dB axis and legend, into an SVG or PNG file chosen by the extension of `path`.
// Failures are UserErrors.
void drawPlot(const std::string& path, const std::string& title, const std::vector<Panel>& panels);

} // namespace cli
