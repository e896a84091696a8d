// What a sound file says besides its samples, carried from an input to its output: the text
// fields, the Broadcast Wave extension (bext) with its coding history, cue points, instrument
// and loop data, and, between RIFF files, every other chunk that does not describe the samples
// themselves. What the output's type cannot hold is found by reading the written file back.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Chunk {
    std::string id;   // four characters
    std::string data; // the body, without the header
};

struct Metadata {
    std::map<int, std::string> strings; // SF_STR_* -> text
    // The bext chunk's body: 602 bytes of fields, then the coding history.
    std::optional<std::string> broadcast;
    std::vector<SF_CUE_POINT> cues;
    std::optional<SF_INSTRUMENT> instrument;
    std::optional<SF_LOOP_INFO> loop;
    // The chunks of a RIFF or AIFF file other than its structure (format, samples, padding),
    // in file order.
    std::vector<Chunk> chunks;

    bool empty() const;
};

// The sub-chunks of a LIST chunk's body: its kind ("INFO", "adtl") as the first entry, without
// a body, then each sub-chunk's id and body (cut where the list ends).
std::vector<Chunk> listEntries(const std::string& list);
// A LIST chunk's body from such entries, each sub-chunk padded to an even length.
std::string listBody(const std::vector<Chunk>& entries);

// Reads what `file`, of libsndfile format `format` and `fileBytes` bytes, holds besides its
// samples.
Metadata readMetadata(SNDFILE* file, int format, std::uint64_t fileBytes);

// Reads the metadata of the file at `path` (of `format`, `channels` and `rate`, which a raw
// file needs); a file libsndfile cannot open again reads as none.
Metadata readMetadata(const std::string& path, int format, int channels, int rate);

// Puts `metadata`, read from an input of `inputFormat`, into `file`, just opened for writing as
// `outputFormat`, before any sample is written. A bext chunk gets `historyLine` appended to its
// coding history. Between RIFF files (WAV, WAVE_FORMAT_EXTENSIBLE, RF64) the chunks are copied
// as they are; otherwise through libsndfile's fields.
void writeMetadata(SNDFILE* file, int inputFormat, int outputFormat, const Metadata& metadata,
                   const std::string& historyLine);

// What of `input`'s metadata (read from a file of `inputFormat`) `output` (read back from the
// written file) lacks, each named for a warning: "title", "3 cue points", "chunk 'iXML'".
std::vector<std::string> missingMetadata(const Metadata& input, int inputFormat,
                                         const Metadata& output, int outputFormat);

// A coding-history line of the usual form for an output of `format` at `rate` with `channels`
// channels: "A=PCM,F=48000,W=24,M=stereo,T=<text>", without the line end. Commas and line
// breaks in `text` become spaces, so that the line keeps its fields.
std::string codingHistoryLine(int format, int rate, int channels, const std::string& text);

// The coding history of a bext body (the text after its 602 bytes of fields).
std::string codingHistory(const std::string& broadcast);

} // namespace cli
