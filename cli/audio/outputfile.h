// The safety of outputs: checks before anything is rendered, and each output written to a
// hidden temporary file beside it that takes the output's name only when it is complete.
#pragma once

#include <string>

#include <sys/types.h>

namespace cli {

// Throws a UserError that says why, when `output` cannot be written for `input`: it is the
// input itself or a folder, it exists (and `overwrite` is not given), or the nearest folder of
// its path that exists (the missing ones are created when it is written) is a file or not
// writable.
void checkOutputPath(const std::string& input, const std::string& output, bool overwrite);

class OutputFile {
public:
    // Creates the folders of `path` that are missing, then the temporary file beside it, with
    // the mode a new file gets under `mask` or the mode of the file it replaces. On failure
    // error() says why.
    OutputFile(const std::string& path, mode_t mask);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& error() const noexcept { return message; }
    const std::string& temporary() const noexcept { return temporaryPath; }

    // Gives the finished temporary file the output's name, replacing an existing file only if
    // `overwrite`. Returns false, with error() set, when that fails.
    bool commit(bool overwrite);
    // Whether commit() failed because a file of the output's name appeared meanwhile.
    bool appeared() const noexcept { return existed; }

private:
    std::string path;
    std::string temporaryPath;
    std::string message;
    bool committed = false;
    bool existed = false;
};

} // namespace cli
