// The plan of a render: every output of every input and program, with the settings of each
// plug-in of the chain resolved once for each program, each input's excerpt and timeline, each
// output's name, type and encoder checked, and the level matched where asked, before anything is
// written.
#pragma once

#include "render.h"
#include "task.h"

#include <memory>
#include <string>
#include <vector>

namespace cli {

// The outputs of `inputs`, one for each input and program, each checked; what the user can act on
// is thrown as a UserError. `output` is the -o file, or empty with `outputDir` set.
std::vector<std::unique_ptr<Task>> plan(const Plugins& plugins,
                                        const std::vector<std::string>& inputs,
                                        const std::string& output, const std::string& outputDir,
                                        const RenderOptions& options);

} // namespace cli
