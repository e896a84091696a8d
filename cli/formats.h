// The output file types zelk writes through libsndfile: their names for --format, the
// extensions that name them and the choice of an output's type and samples.
#pragma once

#include <string>

namespace cli {

// The output format for an input of libsndfile format `inputFormat` with `channels` channels,
// written to `outputPath`: the --format choice `format` if given (TYPE, TYPE:SAMPLES or
// :SAMPLES), else the type the output's extension names, else the input's; the input's sample
// format where that type holds it. Throws a UserError for an unknown or impossible choice.
int chooseOutputFormat(int inputFormat, int channels, const std::string& outputPath,
                       const std::string& format, long long frames);

// The usual file extension of a libsndfile major format, with its dot.
std::string extensionOf(int format);

// Whether samples of the format are stored as integers (and so clip at full scale).
bool isInteger(int format);

} // namespace cli
