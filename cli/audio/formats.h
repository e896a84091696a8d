// The output file types zelk writes through libsndfile: their names for --format, the
// extensions that name them, the choice of an output's type and samples, and whether an encoder
// takes a given rate and channel count.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace cli {

// The output format for an input of libsndfile format `inputFormat` with `channels` channels,
// written to `outputPath`: the --format choice `format` if given (TYPE, TYPE:SAMPLES or
// :SAMPLES), else the type the output's extension names, else the input's; the input's sample
// format where that type holds it. A --format that names no type or sample format, or samples
// for a type with a codec of its own, is a UsageError; an impossible choice, or an extension
// that names no type this libsndfile writes, a UserError (an empty path or an output without an
// extension keeps the input's type).
int chooseOutputFormat(int inputFormat, int channels, const std::string& outputPath,
                       const std::string& format, long long frames);

// The usual file extension of a libsndfile format, with its dot.
std::string extensionOf(int format);

// A short name of the format for messages: "FLAC 24-bit", "WAV float", "MP3".
std::string formatName(int format);

// Whether samples of the format are stored as integers (and so clip at full scale).
bool isInteger(int format);

// The integer bits a sample of the format holds (8, 16, 24, ...), or 0 for float samples and
// for encoders that take floats (Vorbis, Opus, MP3).
int integerBits(int format);

// Whether the format compresses with loss, for which --quality applies.
bool isLossy(int format);

// Prepares a lossy encoder of `file` (of `format`) for `quality` (0 smallest, 1 best, on
// libsndfile's scale of the encoder), or for the default of the format when `quality` is
// negative: MP3 at a constant 320 kbit/s, Vorbis 0.6 and Opus 0.3 (each about 160 kbit/s in
// stereo). Nothing for other formats.
void setQuality(SNDFILE* file, int format, double quality);

// Throws a UserError that says why, when libsndfile cannot write `format` at `rate` with
// `channels` channels (Opus takes only some rates, MP3 none above 48 kHz, some types only mono).
// `path` names the output in the message.
void checkEncoder(int format, int channels, int rate, const std::string& path);

// The extensions that name a type this libsndfile writes, for messages.
std::vector<std::string> knownExtensions();

} // namespace cli
