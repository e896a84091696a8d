// Fuzzes zelk's metadata reader with RIFF and RF64 files built from the input: chunks of every
// kind zelk reads (bext, LIST INFO and adtl, cue, smpl, cart, acid, ...) and others, cut short,
// declared larger than the file, of odd sizes, nested in lists or repeated, before or after the
// samples. What it reads is then moved onto a timeline, written into a new file of another type
// and read back, as zelk render does. A crash, a leak, a sanitizer report or a read that never
// ends fails.
#include "metadata.h"
#include "retime.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A file in memory, opened through a descriptor as zelk opens files by name (libsndfile's own
// file I/O, not its virtual one).
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes = std::string())
        : descriptor(memfd_create("zelk-metadata-fuzz", 0)) {
        if (!bytes.empty() && ::write(descriptor, bytes.data(), bytes.size()) < 0) {
            std::abort();
        }
        lseek(descriptor, 0, SEEK_SET);
    }
    ~MemoryFile() { close(descriptor); }
    std::uint64_t size() const {
        const off_t end = lseek(descriptor, 0, SEEK_END);
        return end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    SNDFILE* open(int mode, SF_INFO& info) {
        lseek(descriptor, 0, SEEK_SET);
        return sf_open_fd(descriptor, mode, &info, SF_FALSE);
    }

private:
    int descriptor;
};

void little(std::string& out, std::uint64_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

constexpr const char* kIds[] = {"bext", "LIST", "cue ", "smpl", "inst", "acid", "cart",
                                "iXML", "axml", "levl", "md5 ", "fmt ", "data", "JUNK",
                                "ds64", "PEAK", "fact", "labl", "ltxt", "note"};
constexpr const char* kListKinds[] = {"INFO", "adtl", "LIST", "wavl"};

// libsndfile 1.2.0 reads 'INFO' and 'adtl' lists itself when it opens a file, and may never
// come back from one that claims more than it holds, or holds an entry that does. Set when a
// generated list of those kinds lies: such a file is left to zelk's reading of the chunks alone.
bool unsafeForLibsndfile = false;

// A chunk: an id, a body and a header whose size may lie about it; `parent` is the kind of the
// list it stands in, if any.
std::string chunk(FuzzedDataProvider& data, int depth, const std::string& parent = "");

std::string body(FuzzedDataProvider& data, const std::string& id, int depth) {
    if (id == "LIST" && depth < 3) {
        std::string list = kListKinds[data.ConsumeIntegralInRange<int>(0, 3)];
        const std::string kind = list;
        const int entries = data.ConsumeIntegralInRange<int>(0, 6);
        for (int i = 0; i < entries && data.remaining_bytes() > 0; ++i) {
            list += chunk(data, depth + 1, kind);
        }
        return list;
    }
    // Bodies of the sizes their readers expect, give or take, or any size.
    std::size_t size = data.ConsumeIntegralInRange<std::size_t>(0, 64);
    if (data.ConsumeBool()) {
        const std::size_t expected = id == "bext"   ? 602
                                     : id == "cart" ? 748
                                     : id == "smpl" ? 36 + 24 * 2
                                     : id == "cue " ? 4 + 24 * 3
                                                    : 24;
        size = expected + data.ConsumeIntegralInRange<std::size_t>(0, 48) - 24;
    }
    std::string bytes = data.ConsumeBytesAsString(size);
    if (id == "cue " || id == "smpl") {
        // A count of points or loops at its place, true or not.
        const std::size_t at = id == "cue " ? 0 : 28;
        if (bytes.size() >= at + 4) {
            const std::uint32_t count = data.ConsumeIntegralInRange<std::uint32_t>(0, 5);
            std::memcpy(&bytes[at], &count, 4);
        }
    }
    return bytes;
}

std::string chunk(FuzzedDataProvider& data, int depth, const std::string& parent) {
    std::string id = kIds[data.ConsumeIntegralInRange<int>(0, 19)];
    if (data.ConsumeBool() && data.ConsumeBool()) {
        id = data.ConsumeBytesAsString(4);
        id.resize(4, ' ');
    }
    const std::string contents = body(data, id, depth);
    const bool read = parent == "INFO" || parent == "adtl" ||
                      (id == "LIST" && (contents.compare(0, 4, "INFO") == 0 ||
                                        contents.compare(0, 4, "adtl") == 0));
    std::uint64_t size = contents.size();
    const int lie = data.ConsumeIntegralInRange<int>(0, 5);
    unsafeForLibsndfile = unsafeForLibsndfile || (read && lie < 3);
    switch (lie) {
    case 0: // cut short: the header says less
        size = size / 2;
        break;
    case 1: // larger than the file
        size += data.ConsumeIntegralInRange<std::uint32_t>(1, 1 << 20);
        break;
    case 2: // near the top of 32 bits
        size = 0xFFFFFFFFu - data.ConsumeIntegralInRange<std::uint32_t>(0, 16);
        break;
    default:
        break;
    }
    std::string out = id;
    little(out, size);
    out += contents;
    if (contents.size() % 2 != 0 && data.ConsumeBool()) {
        out += '\0';
    }
    return out;
}

// A RIFF or RF64 file of the chunks in `chunks` (each with its header), with the format and
// the samples placed among them.
std::string riffFile(FuzzedDataProvider& data, const std::vector<std::string>& chunks) {
    const bool rf64 = data.ConsumeBool();
    const int channels = data.ConsumeIntegralInRange<int>(1, 2);
    const int format = data.ConsumeIntegralInRange<int>(0, 2); // 16-bit, 24-bit, float
    const int bytes = format == 0 ? 2 : format == 1 ? 3 : 4;
    const auto rate = data.ConsumeIntegralInRange<std::uint32_t>(8000, 192000);
    std::string fmt;
    little(fmt, format == 2 ? 3 : 1, 2);
    little(fmt, static_cast<std::uint64_t>(channels), 2);
    little(fmt, rate);
    little(fmt, rate * static_cast<std::uint32_t>(bytes * channels));
    little(fmt, static_cast<std::uint64_t>(bytes * channels), 2);
    little(fmt, static_cast<std::uint64_t>(bytes * 8), 2);
    const std::uint32_t frames = data.ConsumeIntegralInRange<std::uint32_t>(0, 64);
    std::string samples(frames * static_cast<std::uint32_t>(bytes * channels), '\0');
    for (char& c : samples) {
        c = static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
    }
    std::string body = "fmt ";
    little(body, fmt.size());
    body += fmt;
    const std::size_t dataAt = data.ConsumeIntegralInRange<std::size_t>(0, chunks.size());
    for (std::size_t i = 0; i <= chunks.size(); ++i) {
        if (i == dataAt) {
            body += "data";
            little(body, rf64 ? 0xFFFFFFFFu : samples.size());
            body += samples;
            if (samples.size() % 2 != 0) {
                body += '\0';
            }
        }
        if (i < chunks.size()) {
            body += chunks[i];
        }
    }
    std::string file = rf64 ? "RF64" : "RIFF";
    if (rf64) {
        // The sizes of the whole and of the samples tell the truth: libsndfile 1.2.0 may never
        // finish reading a file that claims more.
        std::string ds64;
        little(ds64, 4 + 8 + 28 + body.size(), 8);
        little(ds64, samples.size(), 8);
        little(ds64, frames, 8);
        little(ds64, 0);
        little(file, 0xFFFFFFFFu);
        file += "WAVEds64";
        little(file, ds64.size());
        file += ds64;
    } else {
        little(file, 4 + body.size());
        file += "WAVE";
    }
    return file + body + data.ConsumeBytesAsString(data.ConsumeIntegralInRange<int>(0, 8));
}

// Metadata as zelk reads it, but from the generated chunks directly: zelk's own reading of their
// bodies, whatever libsndfile would make of the file.
cli::Metadata direct(const std::vector<std::string>& chunks) {
    cli::Metadata metadata;
    for (const std::string& chunk : chunks) {
        cli::Chunk parsed{chunk.substr(0, 4), chunk.substr(8)};
        if (parsed.id == "bext" && !metadata.broadcast) {
            metadata.broadcast = parsed.data;
        }
        metadata.chunks.push_back(std::move(parsed));
    }
    return metadata;
}

// Moves `metadata` onto a timeline (an excerpt of `frames` frames or past them, a speed and a
// rate), writes it into a file of another type and reads that back, as zelk render does (not
// for chunks that libsndfile could not read back, see unsafeForLibsndfile).
void moveAndWrite(FuzzedDataProvider& data, const cli::Metadata& metadata, int inputFormat,
                  long long frames, int channels) {
    for (const cli::Chunk& chunk : metadata.chunks) {
        if (chunk.id == "LIST") {
            cli::listEntries(chunk.data);
        }
    }
    if (metadata.broadcast) {
        cli::codingHistory(*metadata.broadcast);
    }
    cli::Timeline timeline;
    timeline.start = data.ConsumeIntegralInRange<long long>(0, frames + 2);
    timeline.length = data.ConsumeIntegralInRange<long long>(0, frames + 2);
    timeline.scale = data.ConsumeFloatingPointInRange<double>(0.0005, 800.0);
    timeline.tempo = data.ConsumeFloatingPointInRange<double>(0.5, 2.0);
    const int rate = data.ConsumeIntegralInRange<int>(1000, 768000);
    const cli::Metadata moved = cli::retimed(metadata, timeline, rate);
    if (unsafeForLibsndfile) {
        cli::missingMetadata(metadata, inputFormat, moved, inputFormat);
        return;
    }

    static const int kOutputs[] = {
        SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_RF64 | SF_FORMAT_FLOAT,
        SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16};
    const int outputFormat = kOutputs[data.ConsumeIntegralInRange<int>(0, 3)];
    MemoryFile output;
    SF_INFO outputInfo{};
    outputInfo.format = outputFormat;
    outputInfo.channels = channels;
    outputInfo.samplerate = 48000;
    SNDFILE* out = output.open(SFM_WRITE, outputInfo);
    if (out == nullptr) {
        return;
    }
    cli::writeMetadata(out, inputFormat, outputFormat, moved,
                       cli::codingHistoryLine(outputFormat, 48000, channels, "fuzz, a, b"));
    const std::vector<double> silence(static_cast<std::size_t>(16 * channels), 0.0);
    sf_writef_double(out, silence.data(), 16);
    sf_close(out);
    SF_INFO backInfo{};
    SNDFILE* back = output.open(SFM_READ, backInfo);
    if (back != nullptr) {
        const cli::Metadata written = cli::readMetadata(back, outputFormat, output.size());
        sf_close(back);
        cli::missingMetadata(moved, inputFormat, written, outputFormat);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* fuzz, std::size_t size) {
    FuzzedDataProvider data(fuzz, size);
    unsafeForLibsndfile = false;
    std::vector<std::string> chunks;
    const int count = data.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count && data.remaining_bytes() > 0; ++i) {
        chunks.push_back(chunk(data, 0));
    }
    // zelk's reading of the bodies as they are, lies and all.
    moveAndWrite(data, direct(chunks), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 2);

    // The same chunks in a file, through libsndfile, as zelk render reads an input.
    if (unsafeForLibsndfile) {
        return 0;
    }
    const std::string bytes = riffFile(data, chunks);
    MemoryFile input(bytes);
    SF_INFO info{};
    SNDFILE* file = input.open(SFM_READ, info);
    if (file == nullptr) {
        return 0;
    }
    const cli::Metadata metadata = cli::readMetadata(file, info.format, bytes.size());
    sf_close(file);
    moveAndWrite(data, metadata, info.format, info.frames, info.channels);
    return 0;
}
