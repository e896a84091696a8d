/*
 * Moves the time positions held in a file's metadata to match an excerpt or change of timing
 * described by a Timeline. retimed copies the Metadata and rewrites its libsndfile fields: the cue
 * points, the instrument loops and the bext time reference. In the raw RIFF chunks it rewrites the
 * 'cue ' points and the labels of the 'adtl' list, and the 'smpl' loops and period. It also moves
 * the 'cart' timers and rescales the 'acid' tempo. A point or loop is kept only when
 * timeline.contains accepts its start; ends are clamped to the excerpt, and positions are mapped
 * through timeline.map and clamped into 32 bits. Chunks are edited as little-endian fields at
 * fixed offsets, and a body too short for its fields passes through unchanged.
 */
#include "retime.h"

#include "riffbytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace cli {

namespace {

constexpr std::size_t kTimeReference = 338; // the bext time reference's offset: 64 bits
constexpr std::size_t kCuePoint = 24;       // bytes of a point in a 'cue ' chunk
constexpr std::size_t kSamplerHeader = 36;  // bytes before the loops of a 'smpl' chunk
constexpr std::size_t kSamplerLoop = 24;
constexpr std::size_t kCartTimers = 684; // the first of the eight post timers of a 'cart' chunk
constexpr std::size_t kAcidTempo = 20;   // the tempo of an 'acid' chunk, a float

// Pins positions to the range of a 32-bit field: -5 becomes 0.
std::uint32_t clampedFrame(long long frame) {
    return static_cast<std::uint32_t>(std::clamp(frame, 0LL, 0xFFFFFFFFLL));
}

// The 64-bit sample count at byte 338 gets timeline.start added and is then multiplied by
// timeline.scale and rounded. A reference of 1000 with a start of 480 and a scale of 0.5 becomes
// 740.
void retimeBroadcast(std::string& body, const Timeline& timeline) {
    if (body.size() < kTimeReference + 8) {
        return;
    }
    const auto reference = static_cast<double>(readLittle(body, kTimeReference, 8));
    const double moved = (reference + static_cast<double>(timeline.start)) * timeline.scale;
    writeLittle(body, kTimeReference, static_cast<std::uint64_t>(std::llround(moved)), 8);
}

// The points of a 'cue ' chunk that the excerpt holds, moved. `positions` gets each point's id and
// input position, `dropped` the ids of those left out.
std::string retimeCues(const std::string& body, const Timeline& timeline,
                       std::map<std::uint32_t, long long>& positions,
                       std::set<std::uint32_t>& dropped) {
    if (body.size() < 4) {
        return body;
    }
    // The declared count is capped by the points the body can hold: a count of 10 in a 52-byte
    // body gives (52 - 4) / 24 = 2.
    const std::size_t count =
        std::min<std::size_t>(readLittle(body, 0), (body.size() - 4) / kCuePoint);
    std::string points;
    for (std::size_t i = 0; i < count; ++i) {
        std::string point = body.substr(4 + i * kCuePoint, kCuePoint);
        const auto id = static_cast<std::uint32_t>(readLittle(point, 0));
        // A point is kept or dropped by its sample offset at byte 20. Its position at byte 4 is
        // clamped into the excerpt before mapping. Every id's input offset is recorded, kept or
        // not, for retimeLabels.
        const auto offset = static_cast<long long>(readLittle(point, 20));
        positions[id] = offset;
        if (!timeline.contains(offset)) {
            dropped.insert(id);
            continue;
        }
        const auto position = static_cast<long long>(readLittle(point, 4));
        writeLittle(point, 4,
                    clampedFrame(timeline.map(
                        std::clamp(position, timeline.start, timeline.start + timeline.length))));
        writeLittle(point, 20, clampedFrame(timeline.map(offset)));
        points += point;
    }
    std::string out;
    appendLittle(out, points.size() / kCuePoint);
    // The new count comes first, then the kept points, then any bytes that followed the declared
    // points, unchanged.
    return out + points + body.substr(4 + count * kCuePoint);
}

// An 'adtl' list without the labels of points left out, the spans of 'ltxt' entries moved.
std::string retimeLabels(const std::string& body, const Timeline& timeline,
                         const std::map<std::uint32_t, long long>& positions,
                         const std::set<std::uint32_t>& dropped) {
    // The first entry is the list kind and is kept as it is; an entry too short to hold an id is
    // also kept.
    std::vector<Chunk> entries = listEntries(body);
    std::vector<Chunk> out{entries.front()};
    for (auto entry = entries.begin() + 1; entry != entries.end(); ++entry) {
        if (entry->data.size() < 4) {
            out.push_back(*entry);
            continue;
        }
        const auto id = static_cast<std::uint32_t>(readLittle(entry->data, 0));
        if (dropped.count(id) != 0) {
            continue;
        }
        const auto point = positions.find(id);
        // An 'ltxt' span at byte 4 is mapped from its point's input position; a label whose id is
        // missing from the cue chunk is kept unmoved.
        if (entry->id == "ltxt" && entry->data.size() >= 8 && point != positions.end()) {
            const auto span = static_cast<long long>(readLittle(entry->data, 4));
            writeLittle(entry->data, 4, clampedFrame(timeline.mapSpan(point->second, span)));
        }
        out.push_back(*entry);
    }
    return listBody(out);
}

// A 'smpl' chunk with its sample period for `rate` and the loops the excerpt holds, moved.
std::string retimeSampler(const std::string& body, const Timeline& timeline, int rate) {
    if (body.size() < kSamplerHeader) {
        return body;
    }
    std::string out = body.substr(0, kSamplerHeader);
    // The sample period in nanoseconds for the output rate: 48000 Hz gives round(20833.3) = 20833.
    writeLittle(out, 8, static_cast<std::uint64_t>(std::llround(1e9 / rate)));
    // The loop count at byte 28 is capped by the loops the body holds, as for cue points.
    const std::size_t count =
        std::min<std::size_t>(readLittle(body, 28), (body.size() - kSamplerHeader) / kSamplerLoop);
    std::size_t loops = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string loop = body.substr(kSamplerHeader + i * kSamplerLoop, kSamplerLoop);
        const auto start = static_cast<long long>(readLittle(loop, 8));
        const auto end = static_cast<long long>(readLittle(loop, 12));
        // A loop is kept only if its start lies in the excerpt; its end is cut to the excerpt's
        // end before mapping.
        if (!timeline.contains(start)) {
            continue;
        }
        writeLittle(loop, 8, clampedFrame(timeline.map(start)));
        writeLittle(loop, 12,
                    clampedFrame(timeline.map(std::min(end, timeline.start + timeline.length))));
        out += loop;
        ++loops;
    }
    // The count becomes the number of kept loops, and the bytes after the declared loops are
    // carried over.
    writeLittle(out, 28, loops);
    return out + body.substr(kSamplerHeader + count * kSamplerLoop);
}

// A 'cart' chunk's post timers moved; a timer outside the excerpt is cleared.
void retimeCart(std::string& body, const Timeline& timeline) {
    // At most eight 8-byte timers from byte 684, each a four-byte code followed by a sample
    // position; a zero code marks an unused timer. A timer outside the excerpt has all 8 bytes
    // zeroed, so it reads as unused.
    for (std::size_t at = kCartTimers; at + 8 <= body.size() && at < kCartTimers + 64; at += 8) {
        if (readLittle(body, at) == 0) {
            continue; // unused
        }
        const auto value = static_cast<long long>(readLittle(body, at + 4));
        if (timeline.contains(value)) {
            writeLittle(body, at + 4, clampedFrame(timeline.map(value)));
        } else {
            writeLittle(body, at, 0, 8);
        }
    }
}

void retimeAcid(std::string& body, const Timeline& timeline) {
    if (body.size() < kAcidTempo + 4) {
        return;
    }
    // The float's bits are read as a little-endian integer and copied into a float, then written
    // back the same way. A tempo of 120 with a timeline.tempo of 0.5 becomes 60.
    float tempo = 0.0f;
    const auto bits = static_cast<std::uint32_t>(readLittle(body, kAcidTempo));
    std::memcpy(&tempo, &bits, sizeof tempo);
    tempo = static_cast<float>(tempo * timeline.tempo);
    std::uint32_t moved = 0;
    std::memcpy(&moved, &tempo, sizeof moved);
    writeLittle(body, kAcidTempo, moved);
}

} // namespace

Metadata retimed(const Metadata& metadata, const Timeline& timeline, int outputRate) {
    // Works on a copy: the input metadata stays as it was.
    Metadata out = metadata;
    if (out.broadcast) {
        retimeBroadcast(*out.broadcast, timeline);
    }
    // The same rule as retimeCues, applied to libsndfile's cue list.
    out.cues.clear();
    for (SF_CUE_POINT point : metadata.cues) {
        if (!timeline.contains(point.sample_offset)) {
            continue;
        }
        point.position = clampedFrame(timeline.map(std::clamp<long long>(
            point.position, timeline.start, timeline.start + timeline.length)));
        point.sample_offset = clampedFrame(timeline.map(point.sample_offset));
        out.cues.push_back(point);
    }
    if (out.instrument) {
        SF_INSTRUMENT& instrument = *out.instrument;
        int kept = 0;
        // loop_count is clamped to the 16 entries of SF_INSTRUMENT's loops; the kept loops are
        // moved to the front in their order.
        for (int i = 0; i < std::clamp(instrument.loop_count, 0, 16); ++i) {
            auto loop = instrument.loops[i];
            if (!timeline.contains(loop.start)) {
                continue;
            }
            loop.end = clampedFrame(
                timeline.map(std::min<long long>(loop.end, timeline.start + timeline.length)));
            loop.start = clampedFrame(timeline.map(loop.start));
            instrument.loops[kept++] = loop;
        }
        instrument.loop_count = kept;
    }
    // The cue chunk comes before the labels that name its points.
    std::map<std::uint32_t, long long> positions;
    std::set<std::uint32_t> dropped;
    // A separate first pass fills `positions` and `dropped` over every cue chunk, so labels are
    // filtered even when an 'adtl' list comes before its cue chunk.
    for (Chunk& chunk : out.chunks) {
        if (chunk.id == "cue ") {
            chunk.data = retimeCues(chunk.data, timeline, positions, dropped);
        }
    }
    for (Chunk& chunk : out.chunks) {
        if (chunk.id == "bext") {
            retimeBroadcast(chunk.data, timeline);
        } else if (chunk.id == "LIST" && chunk.data.compare(0, 4, "adtl") == 0) {
            chunk.data = retimeLabels(chunk.data, timeline, positions, dropped);
        } else if (chunk.id == "smpl") {
            // The period follows the output rate, not the input's.
            chunk.data = retimeSampler(chunk.data, timeline, outputRate);
        } else if (chunk.id == "cart") {
            retimeCart(chunk.data, timeline);
        } else if (chunk.id == "acid") {
            retimeAcid(chunk.data, timeline);
        }
    }
    return out;
}

} // namespace cli
