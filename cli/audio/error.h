// The errors zelk reports to its user: what went wrong, in one sentence for the terminal.
#pragma once

#include <stdexcept>

namespace cli {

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
