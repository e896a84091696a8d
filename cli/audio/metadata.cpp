/*
 * Carries an input file's metadata to an output and reports what was lost. readMetadata gathers
 * libsndfile's strings, the raw non-structural chunks of RIFF and AIFF files, a bext body, cue
 * points, instrument and loop records into a Metadata. writeMetadata copies raw chunks byte for
 * byte when both files are of the RIFF family, adding a coding-history line to bext and repadding
 * LIST. Otherwise it passes the metadata through libsndfile's fields. missingMetadata compares the
 * input's Metadata with one read back from the written output and names each item that did not
 * survive. listEntries, listBody and codingHistory convert between LIST or bext bytes and their
 * parts.
 */
#include "metadata.h"

#include "formats.h"
#include "riffbytes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace cli {

namespace {

// The sum of the fixed fields broadcastBody writes: 256 + 32 + 32 + 10 + 8 text bytes, 8 of time
// reference, 2 of version, 64 of UMID, 10 of loudness values and 180 reserved.
constexpr std::size_t kBroadcastFields = 602; // the bext fields before the coding history

struct StringName {
    int type;
    const char* name;
};
// The names appear in missingMetadata's list, in this order.
constexpr StringName kStrings[] = {
    {SF_STR_TITLE, "title"},
    {SF_STR_COPYRIGHT, "copyright"},
    {SF_STR_SOFTWARE, "software"},
    {SF_STR_ARTIST, "artist"},
    {SF_STR_COMMENT, "comment"},
    {SF_STR_DATE, "date"},
    {SF_STR_ALBUM, "album"},
    {SF_STR_LICENSE, "license"},
    {SF_STR_TRACKNUMBER, "track number"},
    {SF_STR_GENRE, "genre"},
};

// The INFO fields libsndfile reads into its strings.
constexpr const char* kMappedInfo[] = {"INAM", "ICOP", "ISFT", "IART", "ICMT",
                                       "ICRD", "IPRD", "ITRK", "IGNR", "IPRT"};

// libsndfile's record with room for a long coding history.
typedef SF_BROADCAST_INFO_VAR(16384) LongBroadcastInfo;

// WAV, WAVEX and RF64 share RIFF chunks, so chunks are copied raw only when both the input and the
// output are of the riff family.
enum class Family { riff, aiff, other };

Family familyOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return Family::riff;
    case SF_FORMAT_AIFF:
        return Family::aiff;
    default:
        return Family::other;
    }
}

// The chunks that make up a file's structure, which the writer builds anew.
bool isStructure(const std::string& id) {
    // Ids are compared exactly and are case-sensitive, hence both "JUNK" and "junk".
    static const char* const kIds[] = {"RIFF", "RF64", "BW64", "ds64", "fmt ", "fact",
                                       "data", "JUNK", "junk", "PAD ", "FLLR", "PEAK",
                                       "FORM", "FVER", "COMM", "SSND"};
    return std::any_of(std::begin(kIds), std::end(kIds),
                       [&](const char* structural) { return id == structural; });
}

// Chunks whose contents follow from the input's samples (a peak envelope, a checksum): copied,
// they would describe the wrong audio, so they are left out, and named.
bool describesSamples(const std::string& id) {
    return id == "levl" || id == "md5 " || id == "MD5 ";
}

// Chunks whose contents libsndfile's fields carry to any type that holds them.
bool carriedAsFields(const std::string& id, const std::string& data) {
    static const char* const kIds[] = {"bext", "cue ", "smpl", "inst", "acid", "NAME",
                                       "AUTH", "(c) ", "ANNO", "MARK", "INST"};
    // A LIST is carried only when it is an adtl or INFO list; a body shorter than four bytes
    // compares unequal and is not carried.
    if (id == "LIST") {
        return data.compare(0, 4, "adtl") == 0 || data.compare(0, 4, "INFO") == 0;
    }
    return std::any_of(std::begin(kIds), std::end(kIds),
                       [&](const char* known) { return id == known; });
}

// libsndfile writes a chunk's body padded with zero bytes to a multiple of four, and reads
// sub-chunks in a LIST until its end: two bytes of padding would read as a broken sub-chunk.
// The last sub-chunk (a text, or a label's text) takes them as two more terminating zeros.
std::string paddedList(std::string list) {
    // Example: "INFO" plus an INAM sub-chunk of size 5 ("hello" and a pad byte) is 18 bytes. The
    // walk ends at 18 with `last` = 4, and the INAM size becomes 7 with body "hello\0\0" and one
    // pad byte, 20 bytes in all.
    if (list.size() % 4 == 0) {
        return list;
    }
    // Walks the sub-chunks the way listEntries does, stepping over each header, body and odd pad
    // byte; `last` ends at the final sub-chunk's header.
    std::size_t at = 4, last = std::string::npos;
    while (at + 8 <= list.size()) {
        last = at;
        at += 8 + readLittle(list, at + 4) + (readLittle(list, at + 4) & 1u);
    }
    // Only a list whose walk ends exactly at its end and is two bytes short of a multiple of four
    // is rewritten; any other shape is copied unchanged.
    if (last == std::string::npos || at != list.size() || list.size() % 4 != 2) {
        return list;
    }
    std::string padded = list.substr(0, last + 4);
    const auto size = static_cast<std::uint32_t>(readLittle(list, last + 4) + 2);
    for (int i = 0; i < 4; ++i) {
        padded += static_cast<char>((size >> (8 * i)) & 0xFFu);
    }
    // The body, then two zeros: with an odd size the old pad byte becomes part of the body and
    // the second zero is the new pad byte.
    return padded + list.substr(last + 8) + std::string(2, '\0');
}

// A body with the zero bytes a writer may have padded it with taken off.
std::string unpadded(const std::string& data) {
    // A body of only zero bytes becomes empty.
    const std::size_t end = data.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : data.substr(0, end + 1);
}

// Whether two chunks say the same, whatever zero bytes pad them or their sub-chunks.
bool sameChunk(const Chunk& a, const Chunk& b) {
    if (a.id != b.id) {
        return false;
    }
    // Padding added by paddedList or by a writer therefore does not make a copied chunk count as
    // lost.
    if (a.id != "LIST") {
        return unpadded(a.data) == unpadded(b.data);
    }
    // The first entry of each list is its type with empty data, so lists of different types or
    // sub-chunk counts compare unequal.
    const std::vector<Chunk> x = listEntries(a.data), y = listEntries(b.data);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Chunk& p, const Chunk& q) {
        return p.id == q.id && unpadded(p.data) == unpadded(q.data);
    });
}

// The chunks of `file`, of `fileBytes` bytes: a chunk that says it is larger than the file is
// read as far as the file goes, not given the memory it claims.
std::vector<Chunk> readChunks(SNDFILE* file, std::uint64_t fileBytes) {
    std::vector<Chunk> chunks;
    for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, nullptr); it != nullptr;
         it = sf_next_chunk_iterator(it)) {
        // The id first, with no body read: the samples' chunk is as long as the file.
        char none = 0;
        SF_CHUNK_INFO info{};
        info.data = &none;
        if (sf_get_chunk_data(it, &info) != SF_ERR_NO_ERROR) {
            continue;
        }
        // The id is cut to the array less one byte, so the length is capped even if id_size
        // exceeds it.
        const std::string id(info.id, std::min<std::size_t>(info.id_size, sizeof info.id - 1));
        if (isStructure(id) || sf_get_chunk_size(it, &info) != SF_ERR_NO_ERROR) {
            continue;
        }
        // A body claiming more than the file's size is cut to that size. An unknown size, passed
        // as 0, cuts every body to zero bytes.
        info.datalen = static_cast<unsigned>(std::min<std::uint64_t>(info.datalen, fileBytes));
        std::string data(info.datalen, '\0');
        info.data = data.data();
        if (sf_get_chunk_data(it, &info) == SF_ERR_NO_ERROR) {
            chunks.push_back({id, std::move(data)});
        }
    }
    return chunks;
}

// Fixed fields are appended whole, trailing zeros included, so each field keeps its offset in the
// body.
void putText(std::string& out, const char* text, std::size_t size) {
    out.append(text, size);
}

// libsndfile's record as the chunk's bytes.
template <typename Info>
std::string broadcastBody(const Info& info) {
    std::string body;
    putText(body, info.description, sizeof info.description);
    putText(body, info.originator, sizeof info.originator);
    putText(body, info.originator_reference, sizeof info.originator_reference);
    putText(body, info.origination_date, sizeof info.origination_date);
    putText(body, info.origination_time, sizeof info.origination_time);
    appendLittle(body, info.time_reference_low, 4);
    appendLittle(body, info.time_reference_high, 4);
    // The integers go out little-endian in record order; the signed loudness values are cast to 16
    // unsigned bits, keeping their two's-complement bytes.
    appendLittle(body, static_cast<std::uint16_t>(info.version), 2);
    body.append(reinterpret_cast<const char*>(info.umid), sizeof info.umid);
    for (std::int16_t value : {info.loudness_value, info.loudness_range, info.max_true_peak_level,
                               info.max_momentary_loudness, info.max_shortterm_loudness}) {
        appendLittle(body, static_cast<std::uint16_t>(value), 2);
    }
    putText(body, info.reserved, sizeof info.reserved);
    // The history is cut to the record's array if its stated size is larger.
    body.append(info.coding_history,
                std::min<std::size_t>(info.coding_history_size, sizeof info.coding_history));
    return body;
}

std::string withHistoryLine(const std::string& broadcast, const std::string& line) {
    // A body shorter than 602 bytes is zero-filled, so the history always starts at
    // kBroadcastFields.
    std::string fields = broadcast.substr(0, kBroadcastFields);
    fields.resize(kBroadcastFields, '\0');
    std::string history = codingHistory(broadcast);
    // A history not ending in a newline gets CR LF first, so the new line starts a line of its
    // own: "A=PCM,F=48000" becomes "A=PCM,F=48000\r\n" followed by `line` and CR LF.
    if (!history.empty() && history.back() != '\n') {
        history += "\r\n";
    }
    return fields + history + line + "\r\n";
}

bool sameCues(const std::vector<SF_CUE_POINT>& a, const std::vector<SF_CUE_POINT>& b, bool names) {
    // The four-iterator form also requires equal counts; `names` adds a comparison of the point
    // names.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const SF_CUE_POINT& x, const SF_CUE_POINT& y) {
                          return x.position == y.position && x.sample_offset == y.sample_offset &&
                                 (!names || std::strcmp(x.name, y.name) == 0);
                      });
}

} // namespace

std::vector<Chunk> listEntries(const std::string& list) {
    // The first entry holds the list type (for example "INFO") with empty data; the sub-chunks
    // follow in order.
    std::vector<Chunk> entries{{list.substr(0, 4), std::string()}};
    std::size_t at = 4;
    // A size past the end is cut by substr, and the walk stops once fewer than 8 bytes remain for
    // a header.
    while (at + 8 <= list.size()) {
        const std::size_t size = readLittle(list, at + 4);
        entries.push_back({list.substr(at, 4), list.substr(at + 8, size)});
        at += 8 + size + (size & 1u);
    }
    return entries;
}

std::string listBody(const std::vector<Chunk>& entries) {
    // The inverse of listEntries: the first entry's id is the list type, and each later entry is
    // written as id, size, data and one zero pad byte for an odd size.
    std::string body = entries.empty() ? std::string() : entries.front().id;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        body += entries[i].id;
        appendLittle(body, entries[i].data.size());
        body += entries[i].data;
        if (entries[i].data.size() % 2 != 0) {
            body += '\0';
        }
    }
    return body;
}

bool Metadata::empty() const {
    return strings.empty() && !broadcast && cues.empty() && !instrument && !loop && chunks.empty();
}

std::string codingHistory(const std::string& broadcast) {
    if (broadcast.size() <= kBroadcastFields) {
        return std::string();
    }
    // The history runs from byte 602 to the first zero byte; a body of 602 bytes or fewer has
    // none.
    std::string history = broadcast.substr(kBroadcastFields);
    return history.substr(0, history.find('\0'));
}

Metadata readMetadata(SNDFILE* file, int format, std::uint64_t fileBytes) {
    Metadata metadata;
    for (const StringName& string : kStrings) {
        // Empty strings are skipped, so an entry in `strings` always holds text.
        if (const char* text = sf_get_string(file, string.type); text != nullptr && *text != 0) {
            metadata.strings[string.type] = text;
        }
    }
    // Only RIFF and AIFF files have their chunks read.
    if (familyOf(format) != Family::other) {
        metadata.chunks = readChunks(file, fileBytes);
    }
    for (const Chunk& chunk : metadata.chunks) {
        // A raw bext chunk is preferred to libsndfile's record; with several, the last one wins.
        if (chunk.id == "bext") {
            metadata.broadcast = chunk.data;
        }
    }
    if (!metadata.broadcast) {
        // The record is placed on the heap because it holds a 16384-byte history.
        auto info = std::make_unique<LongBroadcastInfo>();
        if (sf_command(file, SFC_GET_BROADCAST_INFO, info.get(), sizeof *info) == SF_TRUE) {
            metadata.broadcast = broadcastBody(*info);
        }
    }
    unsigned cueCount = 0;
    if (sf_command(file, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE &&
        cueCount > 0) {
        // SF_CUES is a count followed by that many points.
        std::vector<char> cues(sizeof(std::uint32_t) + cueCount * sizeof(SF_CUE_POINT));
        if (sf_command(file, SFC_GET_CUE, cues.data(), static_cast<int>(cues.size())) == SF_TRUE) {
            std::uint32_t count = 0;
            std::memcpy(&count, cues.data(), sizeof count);
            // The count is capped at the count libsndfile announced, so the copy stays inside the
            // buffer sized for it.
            count = std::min(count, cueCount);
            metadata.cues.resize(count);
            std::memcpy(metadata.cues.data(), cues.data() + sizeof count,
                        count * sizeof(SF_CUE_POINT));
        }
    }
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        metadata.instrument = instrument;
    }
    SF_LOOP_INFO loop{};
    if (sf_command(file, SFC_GET_LOOP_INFO, &loop, sizeof loop) == SF_TRUE) {
        metadata.loop = loop;
    }
    return metadata;
}

Metadata readMetadata(const std::string& path, int format, int channels, int rate) {
    SF_INFO info{};
    // Raw input carries no header, so its format, channels and rate must be given; for other types
    // libsndfile reads them from the file.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        info.format = format;
        info.channels = channels;
        info.samplerate = rate;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return Metadata();
    }
    std::error_code error;
    // When the size cannot be read, 0 is passed on, which makes readChunks keep every chunk body
    // empty; an input that cannot be opened yields an empty Metadata.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    Metadata metadata = readMetadata(file, format, error ? 0 : bytes);
    sf_close(file);
    return metadata;
}

void writeMetadata(SNDFILE* file, int inputFormat, int outputFormat, const Metadata& metadata,
                   const std::string& historyLine) {
    const auto setChunk = [&](const std::string& id, const std::string& data) {
        SF_CHUNK_INFO info{};
        // The id is copied up to the array's size less one byte, while id_size keeps the full
        // length.
        std::memcpy(info.id, id.data(), std::min(id.size(), sizeof info.id - 1));
        info.id_size = static_cast<unsigned>(id.size());
        info.datalen = static_cast<unsigned>(data.size());
        info.data = const_cast<char*>(data.data());
        sf_set_chunk(file, &info);
    };
    // Between RIFF-family files the chunks go across byte for byte, except those describing the
    // samples. The strings, cues and instrument travel inside those chunks, so the function
    // returns before setting them as fields.
    if (familyOf(inputFormat) == Family::riff && familyOf(outputFormat) == Family::riff) {
        for (const Chunk& chunk : metadata.chunks) {
            if (describesSamples(chunk.id)) {
                continue;
            }
            setChunk(chunk.id, chunk.id == "bext"   ? withHistoryLine(chunk.data, historyLine)
                               : chunk.id == "LIST" ? paddedList(chunk.data)
                                                    : chunk.data);
        }
        return;
    }
    // For any other pair of types, each string is set through libsndfile, which stores what the
    // output type holds.
    for (const auto& [type, text] : metadata.strings) {
        sf_set_string(file, type, text.c_str());
    }
    // bext is written only to a RIFF-family output, from either the raw chunk or the rebuilt
    // record.
    if (metadata.broadcast && familyOf(outputFormat) == Family::riff) {
        setChunk("bext", withHistoryLine(*metadata.broadcast, historyLine));
    }
    if (!metadata.cues.empty()) {
        const auto count = static_cast<std::uint32_t>(metadata.cues.size());
        std::vector<char> cues(sizeof count + count * sizeof(SF_CUE_POINT));
        std::memcpy(cues.data(), &count, sizeof count);
        std::memcpy(cues.data() + sizeof count, metadata.cues.data(), count * sizeof(SF_CUE_POINT));
        sf_command(file, SFC_SET_CUE, cues.data(), static_cast<int>(cues.size()));
    }
    if (metadata.instrument) {
        SF_INSTRUMENT instrument = *metadata.instrument;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
}

std::vector<std::string> missingMetadata(const Metadata& input, int inputFormat,
                                         const Metadata& output, int outputFormat) {
    std::vector<std::string> missing;
    // The software field only has to contain the input's text, since libsndfile adds its own name;
    // every other string must match exactly.
    for (const StringName& string : kStrings) {
        const auto wanted = input.strings.find(string.type);
        if (wanted == input.strings.end()) {
            continue;
        }
        const auto found = output.strings.find(string.type);
        // libsndfile adds its own name to the software field.
        const bool kept = found != output.strings.end() &&
                          (string.type == SF_STR_SOFTWARE
                               ? found->second.find(wanted->second) != std::string::npos
                               : found->second == wanted->second);
        if (!kept) {
            missing.emplace_back(string.name);
        }
    }
    // bext survives when its 602 field bytes match and the output's history starts with the
    // input's, since writeMetadata appends one line.
    if (input.broadcast &&
        (!output.broadcast ||
         output.broadcast->compare(0, kBroadcastFields, *input.broadcast, 0, kBroadcastFields) !=
             0 ||
         codingHistory(*output.broadcast).rfind(codingHistory(*input.broadcast), 0) != 0)) {
        missing.emplace_back("the Broadcast Wave fields and coding history (bext)");
    }
    // Positions are compared first, so a count or position mismatch reports the input's count ("3
    // cue points"); names are reported only when positions all match.
    if (!sameCues(input.cues, output.cues, false)) {
        missing.push_back(std::to_string(input.cues.size()) + " cue point" +
                          (input.cues.size() == 1 ? "" : "s"));
    } else if (!sameCues(input.cues, output.cues, true)) {
        missing.emplace_back("the names of the cue points");
    }
    if (input.instrument && !output.instrument) {
        missing.emplace_back("the instrument and its loops (smpl)");
    }
    if (input.loop && !output.loop) {
        missing.emplace_back("the loop information (acid)");
    }
    const bool copied =
        familyOf(inputFormat) == Family::riff && familyOf(outputFormat) == Family::riff;
    // Chunks describing the samples are reported as lost in every case, since writeMetadata never
    // copies them.
    for (const Chunk& chunk : input.chunks) {
        if (describesSamples(chunk.id)) {
            missing.push_back("chunk '" + chunk.id + "' (it describes the input's samples)");
            continue;
        }
        // When copying raw, bext is matched by id alone because its history gains a line; every
        // other chunk must match by sameChunk.
        if (copied) {
            const bool found =
                std::any_of(output.chunks.begin(), output.chunks.end(), [&](const Chunk& written) {
                    return chunk.id == "bext" ? written.id == "bext" : sameChunk(written, chunk);
                });
            if (!found) {
                missing.push_back("chunk '" + chunk.id + "'");
            }
            continue;
        }
        // Of an INFO list, only the fields that libsndfile maps to its strings travel; each other
        // field is named.
        if (chunk.id == "LIST" && chunk.data.compare(0, 4, "INFO") == 0) {
            const std::vector<Chunk> fields = listEntries(chunk.data);
            for (auto field = fields.begin() + 1; field != fields.end(); ++field) {
                if (std::none_of(std::begin(kMappedInfo), std::end(kMappedInfo),
                                 [&](const char* mapped) { return field->id == mapped; })) {
                    missing.push_back("INFO field " + field->id);
                }
            }
        } else if (!carriedAsFields(chunk.id, chunk.data)) {
            missing.push_back("chunk '" + chunk.id + "'");
        }
    }
    return missing;
}

std::string codingHistoryLine(int format, int rate, int channels, const std::string& text) {
    std::string clean = text;
    // Commas, CR and LF become spaces, because they separate the fields and the lines of a coding
    // history.
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == ',' || c == '\r' || c == '\n'; }, ' ');
    const int bits = integerBits(format);
    // Width is the integer bits, else 64 for double samples, else 32. A 24-bit file at 48000 Hz in
    // stereo gives "A=PCM,F=48000,W=24,M=stereo,T=...". Any channel count other than 1 is written
    // as stereo.
    const int width = bits > 0 ? bits : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ? 64 : 32;
    return "A=PCM,F=" + std::to_string(rate) + ",W=" + std::to_string(width) +
           ",M=" + (channels == 1 ? "mono" : "stereo") + ",T=" + clean;
}

} // namespace cli
