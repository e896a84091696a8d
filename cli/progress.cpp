/*
 * Reports render tasks on the command line as they finish: update and finish print each finished
 * task's summary, warnings or error once, marking it reported. On a terminal, update also redraws
 * a single progress line on standard error, which report and finish erase before printing.
 * Failures and skipped outputs are counted as tasks are reported, and draw leaves the skipped ones
 * out of its file total.
 */
#include "progress.h"

#include "repairlog.h"

#include "analysis.h"
#include "formats.h"
#include "text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

// Splits the seconds into whole minutes and the rest: 150000 frames at 48000 is 3.125 s, shown
// "0:03.1", with %04.1f padding the seconds to two digits. A rate of zero or less gives "0:00.0".
std::string durationText(long long frames, int rate) {
    const double seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
    char text[32];
    const auto minutes = static_cast<long long>(seconds / 60.0);
    std::snprintf(text, sizeof text, "%lld:%04.1f", minutes,
                  seconds - 60.0 * static_cast<double>(minutes));
    return text;
}

Progress::Progress(const std::vector<std::unique_ptr<Task>>& all, bool beQuiet)
    : tasks(all)
    , quiet(beQuiet)
    , terminal(!beQuiet && isatty(STDERR_FILENO) != 0)
    , started(std::chrono::steady_clock::now()) {
    // The width is read only for a terminal; otherwise it stays at 80, and draw is never called.
    if (terminal) {
        width = terminalWidth(STDERR_FILENO);
    }
}

void Progress::update() {
    for (auto& task : tasks) {
        if (!task->reported && task->finished.load()) {
            report(*task);
        }
    }
    std::fflush(stdout);
    // Nothing is drawn in the first half second, so a short run never shows a progress line and
    // finish has nothing to clear.
    if (terminal && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
        draw();
    }
}

void Progress::finish() {
    for (auto& task : tasks) {
        if (!task->reported && task->finished.load()) {
            report(*task);
        }
    }
    std::fflush(stdout);
    // "\r\033[K" moves to the start of the line and erases it, so later output does not land after
    // the progress bar.
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
    }
}

namespace {

// A linear level in dB with its sign and two decimals, and `unit`: "-3.01 dBFS", "-inf dBFS".
std::string levelText(double level, const char* unit) {
    char text[32];
    // A level of zero or below has no decibel value and is shown as "-inf".
    if (level > 0.0) {
        std::snprintf(text, sizeof text, "%+.2f %s", host::toDb(level), unit);
    } else {
        std::snprintf(text, sizeof text, "-inf %s", unit);
    }
    return text;
}

} // namespace

void Progress::report(Task& task) {
    // Marked first, so the loops in update and finish never report a task twice.
    task.reported = true;
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
    }
    if (task.skipped) {
        ++skipped;
        if (!quiet) {
            std::printf("%s: skipped, it exists already\n", task.job.output.c_str());
        }
        return;
    }
    // An error ends the report before the warnings and summary. Like the warnings, it is printed
    // even when quiet.
    if (!task.error.empty()) {
        ++failed;
        std::fprintf(stderr, "zelk: %s\n", task.error.c_str());
        return;
    }
    if (!task.missing.empty()) {
        std::string items;
        for (const std::string& item : task.missing) {
            items += (items.empty() ? "" : ", ") + item;
        }
        std::fprintf(stderr,
                     "zelk: warning: %s (%s) cannot hold all of %s's metadata; left out: %s "
                     "(--no-metadata leaves all metadata out)\n",
                     task.job.output.c_str(), formatName(task.job.outputFormat).c_str(),
                     fs::path(task.job.input).filename().c_str(), items.c_str());
    }
    if (!task.clipping.empty()) {
        std::fprintf(stderr, "zelk: warning: %s\n", task.clipping.c_str());
    }
    if (quiet) {
        return;
    }
    std::string line = task.job.output + ": " + durationText(task.written, task.outputRate) +
                       (task.changes.empty() ? "" : ", " + task.changes) +
                       (task.leveling.text.empty() ? "" : ", " + task.leveling.text) + ", peak " +
                       levelText(task.peak, "dBFS");
    if (truePeakCounts(task.job.outputFormat)) {
        line += ", true peak " + levelText(task.truePeak, "dBTP");
    }
    if (isInteger(task.job.outputFormat)) {
        line += ", " + std::to_string(task.clipped) + " samples clipped";
    }
    if (task.reportsRepairs) {
        line += ", " + repairSummary(task);
    }
    std::printf("%s\n", line.c_str());
}

// The progress line: overall, then each file in work.
void Progress::draw() {
    long long total = 0, done = 0;
    int finished = 0;
    std::string files;
    for (const auto& task : tasks) {
        // A worker sets `skipped` before `finished`.
        if (task->finished.load() && task->skipped) {
            continue;
        }
        // Each pass covers every frame, so progress runs to frames times passes. For example, 1000
        // frames in 2 passes with 500 done gives 25%.
        total += task->frames * task->passes;
        const long long d = task->done.load(std::memory_order_relaxed);
        done += d;
        if (task->finished.load()) {
            ++finished;
        } else if (d > 0 && task->frames > 0) {
            files += "  " + fs::path(task->job.input).filename().string() + " " +
                     std::to_string(d * 100 / (task->frames * task->passes)) + "%";
        }
    }
    // With no frames to count, the bar shows 100%.
    const long long percent = total > 0 ? done * 100 / total : 100;
    constexpr int kBar = 24;
    std::string bar(kBar, '.');
    // The bar fills percent*24/100 marks: 50% gives 12 '#' and 12 '.'.
    std::fill(bar.begin(), bar.begin() + static_cast<long>(percent * kBar / 100), '#');
    const std::size_t count = tasks.size() - static_cast<std::size_t>(skipped);
    std::string line = " [" + bar + "] " + std::to_string(percent) + "%  " +
                       std::to_string(finished) + "/" + std::to_string(count) + " files" + files;
    // The line is cut to one less than the width so it stays on a single terminal row.
    if (line.size() > width - 1) {
        line.resize(width - 1);
    }
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn = true;
}

} // namespace cli
