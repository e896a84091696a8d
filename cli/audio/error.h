// The errors zelk reports to its user: what went wrong, in one sentence for the terminal.
#pragma once

#include <stdexcept>

namespace cli {

// zelk's exit statuses besides 0 (every output written or skipped, or what was asked shown).
constexpr int kExitFailure = 1;       // a UserError, or an output that failed
constexpr int kExitUsage = 2;         // a UsageError, or one the command line's parser found
constexpr int kExitInterrupted = 130; // Ctrl-C or SIGTERM: what was unfinished was not written

// A failure the user can act on: a file, the plug-in or a value it refuses (exit status 1).
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line that is wrong in itself, whatever the files and the plug-in: an unknown option,
// a value of the wrong form or out of range, options that exclude each other (exit status 2,
// with a word on the command's --help).
class UsageError : public UserError {
public:
    using UserError::UserError;
};

} // namespace cli
