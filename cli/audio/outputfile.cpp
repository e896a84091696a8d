/*
 * Checks an output path before anything is rendered, and manages the temporary file that becomes
 * the output. checkOutputPath refuses an output that is the input itself, a folder, or an existing
 * file without `overwrite`. It also refuses one whose nearest existing folder is not a writable
 * directory. OutputFile creates the missing folders and a hidden temporary file beside the output,
 * and records a failure in `message` instead of throwing. The caller writes to temporary() and
 * then calls commit(), which renames it to the output's name. Until a commit succeeds, the
 * destructor unlinks the temporary file.
 */
#include "outputfile.h"

#include "error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cli {

void checkOutputPath(const std::string& input, const std::string& output, bool overwrite) {
    const fs::path target(output);
    std::error_code error;
    // Existence is tested first because fs::equivalent reports false with an error when a path is
    // missing; the error_code overloads turn filesystem errors into a plain false instead of an
    // exception.
    if (fs::exists(target, error) && fs::equivalent(target, input, error)) {
        throw UserError("the output " + output + " is the input itself; choose another name");
    }
    if (fs::is_directory(target, error)) {
        throw UserError("the output " + output + " is a folder");
    }
    if (fs::exists(target, error) && !overwrite) {
        throw UserError("the output " + output + " exists already; give --overwrite to replace it");
    }
    // The nearest folder that exists: those missing below it are created for the output.
    fs::path folder = target.parent_path();
    // Walks up from the parent: for "a/b/c.wav" where only "a" exists, the folder goes from "a/b"
    // to "a". It stops at a root, which is its own parent, or at an empty path, which means a bare
    // name and is read as ".".
    while (!folder.empty() && !fs::exists(folder, error) && folder != folder.parent_path()) {
        folder = folder.parent_path();
    }
    folder = folder.empty() ? fs::path(".") : folder;
    if (!fs::is_directory(folder, error)) {
        throw UserError("cannot write " + output + ": " + folder.string() + " is not a folder");
    }
    if (access(folder.c_str(), W_OK) != 0) {
        throw UserError("cannot write " + output + ": the folder " + folder.string() +
                        " is not writable (" + std::strerror(errno) + ")");
    }
}

// On each failure `temporaryPath` stays empty, so the destructor has nothing to unlink.
OutputFile::OutputFile(const std::string& outputPath, mode_t mask)
    : path(outputPath) {
    const fs::path target(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        message = "cannot create the folder " + folder.string() + ": " + error.message();
        return;
    }
    // For "out/mix.wav" the pattern is "out/.mix.wav.zelk-XXXXXX". mkstemp replaces the six X in
    // place and creates the file, which keeps it in the output's folder, so the later rename stays
    // within one filesystem.
    std::string pattern = (folder / ("." + target.filename().string() + ".zelk-XXXXXX")).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        message = "cannot write in the folder " + folder.string() + ": " + std::strerror(errno);
        return;
    }
    temporaryPath = pattern;
    // The finished file gets the mode a new file would get, or the one of the file it replaces.
    struct stat existing {};
    // Keeps the permission and special bits of a file being replaced; for a new file, a mask of
    // 022 gives 0644.
    const mode_t mode =
        stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : (0666 & ~mask);
    fchmod(descriptor, mode);
    close(descriptor);
}

OutputFile::~OutputFile() {
    if (!committed && !temporaryPath.empty()) {
        unlink(temporaryPath.c_str());
    }
}

bool OutputFile::commit(bool overwrite) {
    // rename replaces an existing file in one step. Without overwrite, RENAME_NOREPLACE fails with
    // EEXIST instead, so a file created after checkOutputPath is left intact and appeared()
    // reports it. On any failure `committed` stays false and the destructor removes the temporary
    // file.
    if (overwrite) {
        if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
            message = "cannot replace " + path + ": " + std::strerror(errno);
            return false;
        }
    } else if (renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(),
                         RENAME_NOREPLACE) != 0) {
        const int reason = errno;
        existed = reason == EEXIST;
        message = reason == EEXIST ? path + " appeared while rendering; it was left as it is"
                                   : "cannot create " + path + ": " + std::strerror(reason);
        return false;
    }
    committed = true;
    return true;
}

} // namespace cli
