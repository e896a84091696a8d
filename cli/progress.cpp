#include "progress.h"

#include "analysis.h"
#include "formats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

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
    if (winsize size{};
        terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) {
        width = size.ws_col;
    }
}

void Progress::update() {
    for (auto& task : tasks) {
        if (!task->reported && task->finished.load()) {
            report(*task);
        }
    }
    std::fflush(stdout);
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
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
    }
    if (clippedFiles > 0) {
        std::fprintf(stderr,
                     "zelk: warning: %lld output%s clipped; lower the level with --gain (for "
                     "example --gain -6) or write float samples (--format TYPE:float)\n",
                     clippedFiles, clippedFiles == 1 ? "" : "s");
    }
}

void Progress::report(Task& task) {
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
    if (task.clipped > 0) {
        ++clippedFiles;
    }
    if (quiet) {
        return;
    }
    char peak[32];
    if (task.peak > 0.0) {
        std::snprintf(peak, sizeof peak, "%+.2f dBFS", host::toDb(task.peak));
    } else {
        std::snprintf(peak, sizeof peak, "-inf dBFS");
    }
    std::string line = task.job.output + ": " + durationText(task.written, task.outputRate) +
                       (task.changes.empty() ? "" : ", " + task.changes) + ", peak " + peak;
    if (isInteger(task.job.outputFormat)) {
        line += ", " + std::to_string(task.clipped) + " samples clipped";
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
        total += task->frames;
        const long long d = task->done.load(std::memory_order_relaxed);
        done += d;
        if (task->finished.load()) {
            ++finished;
        } else if (d > 0 && task->frames > 0) {
            files += "  " + fs::path(task->job.input).filename().string() + " " +
                     std::to_string(d * 100 / task->frames) + "%";
        }
    }
    const long long percent = total > 0 ? done * 100 / total : 100;
    constexpr int kBar = 24;
    std::string bar(kBar, '.');
    std::fill(bar.begin(), bar.begin() + static_cast<long>(percent * kBar / 100), '#');
    const std::size_t count = tasks.size() - static_cast<std::size_t>(skipped);
    std::string line = " [" + bar + "] " + std::to_string(percent) + "%  " +
                       std::to_string(finished) + "/" + std::to_string(count) + " files" + files;
    if (line.size() > width - 1) {
        line.resize(width - 1);
    }
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn = true;
}

} // namespace cli
