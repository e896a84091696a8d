/*
 * Turns the repairs that each task's plug-ins reported into text: a one-line summary for an
 * output's coding history, and a CSV log for --click-log. The summary is held to a fixed width,
 * kSummaryLength, so a placeholder of the same length can stand in for it until the summary is
 * known. checkClickLog runs before rendering and rejects a chain that reports nothing or a log
 * path that is one of the render's files. writeClickLog runs afterwards and writes through an
 * OutputFile temporary, which is committed only once the stream has succeeded.
 */
#include "repairlog.h"

#include "analysis.h"
#include "outputfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace cli {

namespace {

// The width of both the placeholder and the padded summary. The summary buffer holds this many
// characters plus the terminator, so snprintf cuts a longer summary to this width.
constexpr std::size_t kSummaryLength = 72;

// A field as CSV quotes it.
std::string quoted(const std::string& field) {
    // Every quote inside the field is doubled and the whole field is wrapped in quotes, so a"b
    // becomes "a""b".
    std::string text = "\"";
    for (const char c : field) {
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return text + "\"";
}

} // namespace

std::string repairSummary(const Task& task) {
    if (task.repairs.empty()) {
        return "no clicks repaired";
    }
    double longest = 0.0;
    for (const Repaired& repair : task.repairs) {
        longest = std::max(longest, repair.length);
    }
    // The rate per minute comes from the input frames to render. For example, 2,646,000 frames at
    // 44100 Hz is 1 minute, so 12 repairs give "12.0 a minute". With zero frames the rate prints
    // as 0.0 instead of dividing by zero.
    const double minutes = static_cast<double>(task.frames) / task.rate / 60.0;
    char text[kSummaryLength + 1];
    // The longest length is in input frames, converted to ms. For example, 92.61 frames at 44100
    // Hz is 2.10 ms.
    std::snprintf(text, sizeof text, "%zu click%s repaired, %.1f a minute, the longest %.2f ms",
                  task.repairs.size(), task.repairs.size() == 1 ? "" : "s",
                  minutes > 0.0 ? static_cast<double>(task.repairs.size()) / minutes : 0.0,
                  longest / task.rate * 1000.0);
    return text;
}

std::string repairPlaceholder() {
    // "repairs:" is 8 characters, so 64 '#' make exactly kSummaryLength.
    return std::string("repairs:") + std::string(kSummaryLength - 8, '#');
}

std::string paddedRepairSummary(const Task& task) {
    std::string text = repairSummary(task);
    // Pads with spaces to kSummaryLength. repairSummary never exceeds that width, so nothing is
    // cut here.
    text.resize(kSummaryLength, ' ');
    return text;
}

void checkClickLog(const std::string& path, const Plugins& plugins,
                   const std::vector<std::unique_ptr<Task>>& tasks, bool overwrite) {
    // Only the first task's flag is consulted. An empty task list passes this check.
    if (!tasks.empty() && !tasks.front()->reportsRepairs) {
        std::string names;
        for (const Plugin* plugin : plugins) {
            names += (names.empty() ? "" : ", ") + plugin->name();
        }
        throw UserError("--click-log: no plug-in of the chain (" + names +
                        ") tells the repairs it makes");
    }
    for (const auto& task : tasks) {
        std::error_code error;
        // The error_code overloads keep paths that do not exist yet, such as the log or an output
        // not rendered, from throwing. In that case equivalent answers false, and weakly_canonical
        // still compares the spelled paths.
        if (fs::equivalent(path, task->job.input, error) ||
            fs::weakly_canonical(path, error) == fs::weakly_canonical(task->job.output, error)) {
            throw UserError("--click-log " + path + " is an input or an output of the render");
        }
    }
    checkOutputPath("", path, overwrite);
}

bool writeClickLog(const std::string& path, const Plugins& plugins,
                   const std::vector<std::unique_ptr<Task>>& tasks) {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. The
    // current mask then goes to OutputFile.
    const mode_t mask = umask(0);
    umask(mask);
    OutputFile file(path, mask);
    if (!file.error().empty()) {
        std::fprintf(stderr, "zelk: the click log was not written: %s\n", file.error().c_str());
        return false;
    }
    std::ofstream out(file.temporary(), std::ios::binary);
    out << "input,plugin,start_s,start_frame,channel,length_ms,peak_dbfs\n";
    for (const auto& task : tasks) {
        // Unfinished, skipped and failed tasks are left out, so the log lists only outputs that
        // were written.
        if (!task->finished.load() || task->skipped || !task->error.empty()) {
            continue;
        }
        for (const Repaired& repair : task->repairs) {
            char numbers[96];
            // The start is given in the input's seconds and frame, and the length is converted
            // from input frames to ms. Channel 0 is "left" and any other value is "right"; the
            // peak is converted to dB.
            std::snprintf(numbers, sizeof numbers, "%.6f,%lld,%s,%.3f,%.1f",
                          static_cast<double>(repair.start) / task->rate, repair.start,
                          repair.channel == 0 ? "left" : "right",
                          repair.length / task->rate * 1000.0,
                          host::toDb(static_cast<double>(repair.peak)));
            out << quoted(task->job.input) << ','
                << quoted(plugins[static_cast<std::size_t>(repair.stage)]->name()) << ',' << numbers
                << '\n';
        }
    }
    // The stream is closed first so that its buffered rows reach the temporary and any write
    // failure shows in its state. Only then is the file committed.
    out.close();
    if (!out || !file.commit(true)) {
        std::fprintf(stderr, "zelk: the click log %s was not written%s\n", path.c_str(),
                     file.error().empty() ? "" : (": " + file.error()).c_str());
        return false;
    }
    return true;
}

} // namespace cli
