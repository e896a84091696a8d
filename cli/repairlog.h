// What the chain's plug-ins repaired, as they report it (repairs.h): the line of each output's
// summary and coding history, and the log that --click-log writes.
#pragma once

#include "render.h"
#include "task.h"

#include <memory>
#include <string>
#include <vector>

namespace cli {

// The repairs of `task` in words: "12 clicks repaired, 3.4 a minute, the longest 2.1 ms"; "no
// clicks repaired" for none.
std::string repairSummary(const Task& task);

// A text of exactly `length` characters that stands in for repairSummary(task) in an output's
// coding history until the output is complete, and the same text padded to that length.
std::string repairPlaceholder();
std::string paddedRepairSummary(const Task& task);

// Checks, before anything is rendered, that a plug-in of the chain tells its repairs and that
// the log `path` can be written (it is no input or output, and exists only with `overwrite`);
// UserErrors say why not.
void checkClickLog(const std::string& path, const Plugins& plugins,
                   const std::vector<std::unique_ptr<Task>>& tasks, bool overwrite);

// Writes the repairs of every output that was written into `path` as CSV: the input, the
// plug-in, the start in the input's time (seconds and frame), the channel, the length in the
// input's time and the peak of the change. Answers false, after saying why, when it cannot.
bool writeClickLog(const std::string& path, const Plugins& plugins,
                   const std::vector<std::unique_ptr<Task>>& tasks);

} // namespace cli
