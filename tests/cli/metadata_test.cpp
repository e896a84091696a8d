// Metadata through the built zelk: a Broadcast Wave transfer as archives make them (bext with
// its coding history, INFO texts, cue points with labels, an iXML chunk) rendered to each kind
// of output, read back chunk by chunk and through libsndfile.
#include "clirun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using cli_test::runZelk;
using cli_test::ScratchFolder;

namespace {

// Length of the bext body before its coding history: 256+32+32+10+8 for the texts, 4+4 for the
// time reference, 2 for the version, 64 for the UMID, 10 for five loudness values and 180 reserved
// bytes. The time reference starts at offset 338.
constexpr std::size_t kBroadcastFields = 602;
// Two CRLF-ended lines that every output's history must begin with; the tests take whatever
// follows them as the line zelk added.
constexpr const char* kHistory = "A=ANALOGUE,M=stereo,T=Technics SL-1210; Shure V15\r\n"
                                 "A=PCM,F=48000,W=24,M=stereo,T=RME ADI-2\r\n";

using Chunks = std::vector<std::pair<std::string, std::string>>; // id, body

// Writes the lowest byte first and keeps only `bytes` bytes. For example, little(0x01020304) gives
// 04 03 02 01, and a negative value cast to uint32 and written with 3 bytes comes out as its
// 24-bit two's complement.
std::string little(std::uint32_t value, int bytes = 4) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
    return out;
}

// Cuts or NUL-pads `text` to exactly `size` bytes, so each fixed bext field lands at its offset.
// For example, "Sound Archive" (13 bytes) gets 19 zeros to fill 32.
std::string field(const std::string& text, std::size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

// A bext body: the fields, each filled, then `history`.
std::string broadcast(const std::string& history) {
    // The order of the fields sets their offsets. The two 4-byte words after the time of day are
    // the low and high halves of one 64-bit time reference, 1·2^32 + 123456789.
    std::string body = field("Side A, 1958 pressing, flat transfer", 256) +
                       field("Sound Archive", 32) + field("SA-1958-0042", 32) +
                       field("2024-03-01", 10) + field("10:11:12", 8) + little(123456789) +
                       little(1) + little(2, 2);
    // The 64 UMID bytes run from 1 to 64, so they are not all zero and a dropped or shifted UMID
    // would show.
    for (int i = 0; i < 64; ++i) {
        body += static_cast<char>(i + 1); // UMID
    }
    // Negative loudness values pass through uint16 so that little() writes their 16-bit two's
    // complement. The 180 zeros fill the reserved area.
    body += little(static_cast<std::uint16_t>(-2300), 2) + little(700, 2) +
            little(static_cast<std::uint16_t>(-100), 2) +
            little(static_cast<std::uint16_t>(-1800), 2) +
            little(static_cast<std::uint16_t>(-2000), 2) + std::string(180, '\0');
    // Catches a field of the wrong width, which would shift the history and everything else that
    // is read at a fixed offset.
    EXPECT_EQ(body.size(), kBroadcastFields);
    // The history is appended without a terminator. Any NUL that comes after it comes from chunk
    // padding.
    return body + history;
}

// A LIST chunk of `kind` with text sub-chunks; labels ("labl") start with their cue's number.
std::string list(const std::string& kind, const Chunks& entries) {
    // A LIST body starts with its 4-byte kind ("INFO" or "adtl") and then holds sub-chunks.
    std::string body = kind;
    for (const auto& [id, text] : entries) {
        // The stored size counts the terminating NUL. For example, "Run-out" makes 8 bytes of
        // data.
        std::string data = text + '\0';
        body += id + little(static_cast<std::uint32_t>(data.size())) + data;
        // An odd-sized sub-chunk gets one pad byte that its size does not count, so "Run-out." (9
        // bytes of data) takes 10 bytes in the list.
        if (data.size() % 2 != 0) {
            body += '\0';
        }
    }
    return body;
}

// Written into the INFO list and expected back through sf_get_string. The maps are compared whole,
// so an extra, missing or changed text fails.
const std::map<int, std::string> kTexts = {
    {SF_STR_TITLE, "Symphony No. 5, first movement"},
    {SF_STR_ARTIST, "Orchestra of the Archive"},
    {SF_STR_COMMENT, "Transferred at 33 1/3 rpm"},
    {SF_STR_COPYRIGHT, "(c) 1958 Example Records"},
    {SF_STR_DATE, "1958"},
    {SF_STR_ALBUM, "Symphonies"},
};

// Options for writeTransfer. The defaults give the stereo transfer with the standard history,
// title and labels.
struct Transfer {
    std::string history = kHistory;
    int channels = 2;
    std::string title = kTexts.at(SF_STR_TITLE);
    bool sampleChunk = false; // a peak envelope ('levl') of the input's samples
    // The last texts of the two lists, whose lengths decide how the lists are padded.
    std::string source = "Shellac, 78 rpm";
    // Each label's data holds a 4-byte cue number, the text and a NUL: 12 bytes here.
    std::string lastLabel = "Run-out";
    // Appended after the optional levl chunk and just before data.
    Chunks extra = {}; // before the samples
};

// Writes a Broadcast Wave transfer, 24-bit, 48 kHz, one second, byte by byte as a recorder
// writes it: each chunk padded to an even length only, as RIFF has it.
void writeTransfer(const std::string& path, const Transfer& transfer = Transfer()) {
    const auto channels = static_cast<std::uint32_t>(transfer.channels);
    // The cue chunk holds a count and then 24 bytes per point: id, position, the "data" chunk id,
    // chunk start, block start and sample offset.
    std::string cues = little(3);
    // Frame positions inside the one-second, 48000-frame signal. The later tests move or drop
    // these numbers.
    const std::uint32_t positions[] = {0, 12000, 40000};
    for (std::uint32_t i = 0; i < 3; ++i) {
        cues += little(i + 1) + little(positions[i]) + "data" + little(0) + little(0) +
                little(positions[i]);
    }
    // 48000 frames at 48 kHz make one second. That length is where the excerpt end of 0:01.000
    // comes from.
    const cli_test::Audio audio = cli_test::testAudio(48000, transfer.channels, 48000, 0);
    std::string samples;
    for (double sample : audio.samples) {
        // Scales to 24-bit by 2^23 and keeps the low three bytes of the two's complement, so
        // negative samples stay negative.
        samples += little(static_cast<std::uint32_t>(std::lround(sample * 8388608.0)), 3);
    }
    // fmt gives PCM (tag 1), the channel count, 48000 Hz, the bytes per second, the block align
    // and 24 bits. In stereo that is 288000 bytes per second and 6 bytes per frame.
    Chunks chunks = {
        {"fmt ", little(1, 2) + little(channels, 2) + little(48000) + little(48000 * 3 * channels) +
                     little(3 * channels, 2) + little(24, 2)},
        {"bext", broadcast(transfer.history)},
        {"LIST", list("INFO", {{"INAM", transfer.title},
                               {"IART", kTexts.at(SF_STR_ARTIST)},
                               {"ICMT", kTexts.at(SF_STR_COMMENT)},
                               {"ICOP", kTexts.at(SF_STR_COPYRIGHT)},
                               {"ICRD", kTexts.at(SF_STR_DATE)},
                               {"IPRD", kTexts.at(SF_STR_ALBUM)},
                               {"ISRC", transfer.source}})},
        {"cue ", cues},
        {"LIST", list("adtl", {{"labl", little(1) + "Track 1"},
                               {"labl", little(2) + "Track 2"},
                               {"labl", little(3) + transfer.lastLabel}})},
        {"iXML", "<BWFXML><PROJECT>Symphonies</PROJECT></BWFXML>"},
    };
    if (transfer.sampleChunk) {
        // Appended after iXML, so in the input it sits among the chunks that the output is
        // expected to keep.
        chunks.emplace_back("levl", std::string(128, '\x40'));
    }
    chunks.insert(chunks.end(), transfer.extra.begin(), transfer.extra.end());
    // data is last, so every metadata chunk comes before the samples.
    chunks.emplace_back("data", samples);
    std::string riff = "WAVE";
    // Chunks go out in vector order. The tests compare outputs with inputs index by index, so this
    // order is what the output must keep.
    for (const auto& [id, body] : chunks) {
        riff += id + little(static_cast<std::uint32_t>(body.size())) + body;
        // Only the even-length rule is applied: no other alignment or padding is added.
        if (body.size() % 2 != 0) {
            riff += '\0';
        }
    }
    // The RIFF size counts everything after the size field itself, starting at "WAVE".
    cli_test::writeText(path, "RIFF" + little(static_cast<std::uint32_t>(riff.size())) + riff);
}

// The chunks of a file other than its structure, as libsndfile finds them.
Chunks readChunks(const std::string& path) {
    // Opening with a zeroed SF_INFO lets libsndfile detect the format from the header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    Chunks chunks;
    for (SF_CHUNK_ITERATOR* it = file != nullptr ? sf_get_chunk_iterator(file, nullptr) : nullptr;
         it != nullptr; it = sf_next_chunk_iterator(it)) {
        SF_CHUNK_INFO chunk{};
        // The size comes first so that the buffer exists before sf_get_chunk_data copies into it.
        sf_get_chunk_size(it, &chunk);
        std::string body(chunk.datalen, '\0');
        chunk.data = body.data();
        sf_get_chunk_data(it, &chunk);
        const std::string id(chunk.id, 4);
        // RIFF, fmt, data and PEAK are left out because they describe the audio or the container;
        // a PEAK chunk that only one file has must not upset the index-by-index comparison.
        if (id != "RIFF" && id != "fmt " && id != "data" && id != "PEAK") {
            chunks.emplace_back(id, body);
        }
    }
    if (file != nullptr) {
        sf_close(file);
    }
    return chunks;
}

// Returns the body of the first chunk with this id. An empty string stands for a missing chunk,
// and with two LIST chunks only the first is found.
std::string chunk(const Chunks& chunks, const std::string& id) {
    for (const auto& [name, body] : chunks) {
        if (name == id) {
            return body;
        }
    }
    return std::string();
}

std::string history(const std::string& bext) {
    // Skips the 602 fixed bytes; a body no longer than that has no history.
    const std::string text = bext.size() > kBroadcastFields ? bext.substr(kBroadcastFields) : "";
    // Stops at the first NUL, so any pad byte or zero fill after the history is left out.
    return text.substr(0, text.find('\0'));
}

// Asks only for the six types in kTexts and records only those that are present. Comparing the
// result with kTexts therefore checks presence and value together.
std::map<int, std::string> texts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    std::map<int, std::string> found;
    for (const auto& [type, text] : kTexts) {
        if (const char* value = file != nullptr ? sf_get_string(file, type) : nullptr) {
            found[type] = value;
        }
    }
    if (file != nullptr) {
        sf_close(file);
    }
    return found;
}

// Cue positions and names through libsndfile.
std::vector<std::pair<unsigned, std::string>> cues(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::pair<unsigned, std::string>> found;
    // Room for up to 16 cue points. A file that cannot be opened, or that has no cues, gives an
    // empty vector.
    SF_CUES_VAR(16) points{};
    if (file != nullptr && sf_command(file, SFC_GET_CUE, &points, sizeof points) == SF_TRUE) {
        for (unsigned i = 0; i < points.cue_count; ++i) {
            found.emplace_back(points.cue_points[i].position, points.cue_points[i].name);
        }
    }
    if (file != nullptr) {
        sf_close(file);
    }
    return found;
}

std::string unpadded(std::string body) {
    // If the body is all zeros, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
    // body is erased.
    body.erase(body.find_last_not_of('\0') + 1);
    return body;
}

// A LIST's kind and its sub-chunks, each body without the zeros that end or pad it.
Chunks listEntries(const std::string& list) {
    // The first entry holds the list's kind with an empty body, so two lists of different kinds
    // never compare equal.
    Chunks entries{{list.substr(0, 4), ""}};
    // Reads while a whole 8-byte header (id and size) fits.
    for (std::size_t at = 4; at + 8 <= list.size();) {
        // The size is little-endian. The top byte is widened to uint32 before the shift of 24 so
        // that it is not shifted as a signed int.
        const std::uint32_t size =
            static_cast<unsigned char>(list[at + 4]) |
            static_cast<unsigned char>(list[at + 5]) << 8 |
            static_cast<unsigned char>(list[at + 6]) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(list[at + 7])) << 24;
        entries.emplace_back(list.substr(at, 4), unpadded(list.substr(at + 8, size)));
        // Skips the body and, when the size is odd, its pad byte. For example, a size of 17 moves
        // the cursor 8 + 17 + 1 = 26 bytes.
        at += 8 + size + (size & 1u);
    }
    return entries;
}

// Runs zelk render in `folder`, which must succeed without a word on standard error.
void renderCleanly(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"render"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Runs in the scratch folder, so relative paths in the arguments resolve there.
    const cli_test::Run run = runZelk(command, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

} // namespace

TEST(ZelkMetadata, BroadcastWaveToWavKeepsEverythingAndAddsOneHistoryLine) {
    // Texts of four lengths in a row end the lists at each of their paddings.
    for (const std::string tail : {"", ".", "..", "..."}) {
        SCOPED_TRACE("tail \"" + tail + "\"");
        ScratchFolder folder;
        Transfer transfer;
        transfer.source += tail;
        transfer.lastLabel += tail;
        writeTransfer(folder / "side-a.wav", transfer);
        // A gain is given so that the samples change while all the metadata should pass through.
        renderCleanly(folder, {"side-a.wav", "-o", "out.wav", "--gain", "-6"});

        const Chunks in = readChunks(folder / "side-a.wav");
        const Chunks out = readChunks(folder / "out.wav");
        // Same number of chunks, and the loop below requires the same order as well.
        ASSERT_EQ(out.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            SCOPED_TRACE(in[i].first);
            EXPECT_EQ(out[i].first, in[i].first);
            if (in[i].first == "LIST") {
                // Every INFO field (ISRC too, which libsndfile has no name for) and label.
                EXPECT_EQ(listEntries(out[i].second), listEntries(in[i].second));
            } else if (in[i].first != "bext") {
                // Trailing zeros are ignored, so a different pad or terminator on iXML and the cue
                // chunk does not count.
                EXPECT_EQ(unpadded(out[i].second), unpadded(in[i].second));
            }
        }
        const std::string bextIn = chunk(in, "bext"), bextOut = chunk(out, "bext");
        // No excerpt, speed or rate change is asked for, so the fixed fields, time reference
        // included, must be byte for byte the same.
        EXPECT_EQ(bextOut.substr(0, kBroadcastFields), bextIn.substr(0, kBroadcastFields));
        const std::string added = history(bextOut).substr(std::string(kHistory).size());
        EXPECT_EQ(history(bextOut).substr(0, std::string(kHistory).size()), kHistory);
        // rfind(prefix, 0) == 0 is a starts-with test: the new line describes the 24-bit, 48 kHz
        // stereo output.
        EXPECT_EQ(added.rfind("A=PCM,F=48000,W=24,M=stereo,T=zelk ", 0), 0u) << added;
        // The first CRLF is also the last two characters, so exactly one line was added.
        EXPECT_EQ(added.find("\r\n"), added.size() - 2) << "one line: " << added;
        // After T= the line has no comma, so the tool description is not split into further
        // history fields.
        EXPECT_EQ(added.find(',', added.find("T=")), std::string::npos) << added;
        for (const char* part : {"Zelk.so", "program Default", "Gain -6 dB", "Mode regular"}) {
            EXPECT_NE(added.find(part), std::string::npos) << part << " in " << added;
        }
        EXPECT_EQ(texts(folder / "out.wav"), kTexts);
        // Positions are unchanged, and each name is the label text without its cue-number prefix.
        EXPECT_EQ(cues(folder / "out.wav"),
                  (std::vector<std::pair<unsigned, std::string>>{
                      {0, "Track 1"}, {12000, "Track 2"}, {40000, transfer.lastLabel}}));
    }
}

TEST(ZelkMetadata, WhatAnOutputCannotHoldIsNamed) {
    // kept lists the texts that must read back unchanged; named and notNamed are matched against
    // standard error.
    const struct {
        const char* output;
        std::vector<int> kept;             // texts read back as they were
        std::vector<std::string> named;    // in the warning
        std::vector<std::string> notNamed; // kept, so not in the warning
    } cases[] = {
        {"out.flac",
         {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT, SF_STR_DATE, SF_STR_ALBUM},
         {"out.flac (FLAC 24-bit)", "bext", "3 cue points", "INFO field ISRC", "chunk 'iXML'"},
         {"title", "artist", "album"}},
        {"out.aiff",
         {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT},
         {"out.aiff (AIFF 24-bit)", "date", "album", "bext", "3 cue points", "chunk 'iXML'"},
         {"title", "artist"}},
        {"out.raw",
         {},
         {"title", "artist", "comment", "copyright", "date", "album", "bext", "3 cue points"},
         {}},
        {"out.ogg",
         {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT, SF_STR_DATE, SF_STR_ALBUM},
         {"out.ogg (Ogg Vorbis)", "bext", "3 cue points"},
         {"title", "album"}},
    };
    ScratchFolder folder;
    writeTransfer(folder / "side-a.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const cli_test::Run run =
            runZelk({"render", "side-a.wav", "-o", c.output}, folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        // All dropped metadata is reported in one warning that begins standard error.
        EXPECT_EQ(run.err.rfind("zelk: warning: ", 0), 0u) << run.err;
        for (const std::string& name : c.named) {
            EXPECT_NE(run.err.find(name), std::string::npos) << name << " in " << run.err;
        }
        for (const std::string& name : c.notNamed) {
            // A kept text must not appear as an item followed by a comma in the warning's list.
            EXPECT_EQ(run.err.find(" " + name + ","), std::string::npos)
                << name << " in " << run.err;
        }
        // A headerless raw file cannot be opened with an empty SF_INFO, so its texts are not read
        // back.
        if ((std::string(c.output)).find(".raw") == std::string::npos) {
            const std::map<int, std::string> found = texts(folder / c.output);
            for (int type : c.kept) {
                // Checks that the text is there before at() reads it, so a missing text fails this
                // check instead of throwing.
                EXPECT_EQ(found.count(type), 1u) << type;
                if (found.count(type) != 0) {
                    EXPECT_EQ(found.at(type), kTexts.at(type));
                }
            }
        }
    }
}

TEST(ZelkMetadata, NoMetadataLeavesItOutWithoutAWord) {
    ScratchFolder folder;
    writeTransfer(folder / "side-a.wav");
    // One WAV and one FLAC output: the option must work for both kinds.
    for (const char* output : {"out.wav", "out.flac"}) {
        SCOPED_TRACE(output);
        const cli_test::Run run = runZelk({"render", "side-a.wav", "-o", output, "--no-metadata"},
                                          folder.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        // Nothing is dropped against the user's wish, so no warning is written.
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(texts(folder / output).empty());
        EXPECT_TRUE(cues(folder / output).empty());
        EXPECT_EQ(chunk(readChunks(folder / output), "bext"), "");
    }
}

TEST(ZelkMetadata, LongCodingHistoryIsKeptWholeWithOneLineMore) {
    // Longer than the 16 KiB libsndfile's own record of the history holds.
    std::string longHistory;
    // Adds lines until the history reaches at least 20000 bytes.
    for (int i = 0; longHistory.size() < 20000; ++i) {
        longHistory +=
            "A=PCM,F=48000,W=24,M=stereo,T=restoration pass " + std::to_string(i) + "\r\n";
    }
    ScratchFolder folder;
    Transfer transfer;
    transfer.history = longHistory;
    writeTransfer(folder / "side-a.wav", transfer);
    renderCleanly(folder, {"side-a.wav", "-o", "out.wav"});
    const std::string written = history(chunk(readChunks(folder / "out.wav"), "bext"));
    // Shows that the history was not cut to a limit and that something was appended.
    ASSERT_GT(written.size(), longHistory.size());
    EXPECT_EQ(written.substr(0, longHistory.size()), longHistory);
    const std::string added = written.substr(longHistory.size());
    EXPECT_EQ(added.rfind("A=PCM,F=48000,W=24,M=stereo,T=zelk ", 0), 0u);
    EXPECT_EQ(added.find("\r\n"), added.size() - 2);
}

TEST(ZelkMetadata, ParallelOutputsEachCarryTheirOwnInputsMetadata) {
    ScratchFolder folder;
    fs::create_directory(folder / "eq");
    Transfer a, b;
    a.title = "Side A";
    b.title = "Side B";
    // Side B is mono, so its added line must say M=mono while side A's says M=stereo, each from
    // its own input.
    b.channels = 1;
    writeTransfer(folder / "a.wav", a);
    writeTransfer(folder / "b.wav", b);
    // Two inputs rendered at once into one output folder, keeping their names.
    renderCleanly(folder, {"-j", "2", "--output-dir", "eq", "a.wav", "b.wav"});
    EXPECT_EQ(texts(folder / "eq/a.wav").at(SF_STR_TITLE), "Side A");
    EXPECT_EQ(texts(folder / "eq/b.wav").at(SF_STR_TITLE), "Side B");
    EXPECT_NE(history(chunk(readChunks(folder / "eq/a.wav"), "bext")).find("M=stereo,T=zelk"),
              std::string::npos);
    EXPECT_NE(history(chunk(readChunks(folder / "eq/b.wav"), "bext")).find("M=mono,T=zelk"),
              std::string::npos);
}

TEST(ZelkMetadata, ChunksThatDescribeTheInputsSamplesAreLeftOutAndNamed) {
    ScratchFolder folder;
    Transfer transfer;
    transfer.sampleChunk = true;
    writeTransfer(folder / "side-a.wav", transfer);
    const cli_test::Run run =
        runZelk({"render", "side-a.wav", "-o", "out.wav"}, folder.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    // The dropped chunk is named in the warning, together with the reason it is dropped.
    EXPECT_NE(run.err.find("chunk 'levl' (it describes the input's samples)"), std::string::npos)
        << run.err;
    EXPECT_EQ(chunk(readChunks(folder / "out.wav"), "levl"), "");
    // Other unknown chunks, such as iXML, still pass through.
    EXPECT_NE(chunk(readChunks(folder / "out.wav"), "iXML"), "");
}

TEST(ZelkMetadata, FlacCommentsBecomeWavTexts) {
    ScratchFolder folder;
    writeTransfer(folder / "side-a.wav");
    // Only the status is checked, since a FLAC output warns about what it cannot hold.
    ASSERT_EQ(runZelk({"render", "side-a.wav", "-o", "side-a.flac"}, folder.path().string()).status,
              0);
    // The second render must be silent: nothing from the FLAC input is lost in the WAV.
    renderCleanly(folder, {"side-a.flac", "-o", "back.wav", "--gain", "-20"});
    EXPECT_EQ(texts(folder / "back.wav"), kTexts);
    // No bext is made up for an input that had none.
    EXPECT_EQ(chunk(readChunks(folder / "back.wav"), "bext"), "");
}

namespace {

// A sampler chunk ('smpl') at 48 kHz with loops of (id, start, end).
std::string sampler(const std::vector<std::array<std::uint32_t, 3>>& loops) {
    // The smpl header is nine 4-byte words, 36 bytes, with the sample period at offset 8 and the
    // loop count at 28. Here the period is 20833, the MIDI unity note 60 and the loop count
    // loops.size().
    std::string body = little(0) + little(0) + little(20833) + little(60) + little(0) + little(0) +
                       little(0) + little(static_cast<std::uint32_t>(loops.size())) + little(0);
    for (const auto& [id, start, end] : loops) {
        // Each loop takes 24 bytes: id, type, start, end, fraction and play count. The first
        // loop's id is at 36, its start at 44 and its end at 48.
        body += little(id) + little(0) + little(start) + little(end) + little(0) + little(0);
    }
    return body;
}

std::uint64_t readLittle(const std::string& body, std::size_t at, int bytes = 4) {
    std::uint64_t value = 0;
    // Builds the value from the highest byte down. at() throws if the read runs past the body.
    for (int i = bytes; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(body.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

} // namespace

TEST(ZelkMetadata, PositionsFollowTheExcerptTheSpeedAndTheRate) {
    ScratchFolder folder;
    Transfer transfer;
    transfer.extra = {{"smpl", sampler({{1, 100, 200}, {2, 24000, 36000}})}};
    writeTransfer(folder / "side-a.wav", transfer);
    // --start 0.2 at 48 kHz drops the first 9600 frames.
    renderCleanly(folder, {"side-a.wav", "-o", "out.wav", "--start", "0.2", "--speed", "78:80",
                           "--rate", "44100"});
    // From frame 9600 on, 78/80 as many frames, at 44.1 instead of 48 kHz.
    const double scale = 78.0 / 80.0 * 44100.0 / 48000.0;
    const auto moved = [&](double frame) {
        // Only frames from 9600 on are passed here. For example, 12000 becomes 2400 · 0.89578125 =
        // 2149.875, which rounds to 2150, and 40000 becomes 27232.
        return static_cast<unsigned>(std::llround((frame - 9600.0) * scale));
    };
    // The point at 0 lies before the excerpt: it goes, and its label with it.
    EXPECT_EQ(cues(folder / "out.wav"),
              (std::vector<std::pair<unsigned, std::string>>{{moved(12000), "Track 2"},
                                                             {moved(40000), transfer.lastLabel}}));
    const Chunks out = readChunks(folder / "out.wav");
    for (const auto& [id, body] : out) {
        // Of the LIST chunks, only the adtl one is checked for the dropped label.
        if (id == "LIST" && body.compare(0, 4, "adtl") == 0) {
            EXPECT_EQ(body.find("Track 1"), std::string::npos);
        }
    }
    const std::string bext = chunk(out, "bext");
    ASSERT_GE(bext.size(), kBroadcastFields);
    // The transfer's time reference is 2^32 + 123456789 frames after midnight.
    EXPECT_EQ(readLittle(bext, 338, 8), static_cast<std::uint64_t>(std::llround(
                                            (4294967296.0 + 123456789.0 + 9600.0) * scale)));
    const std::string added = history(bext).substr(std::string(kHistory).size());
    EXPECT_EQ(added.rfind("A=PCM,F=44100,W=24,M=stereo,T=zelk ", 0), 0u) << added;
    // The excerpt runs from 0.2 s to the one-second end of the input.
    for (const char* part :
         {"excerpt 0:00.200 to 0:01.000; speed 78:80; Zelk", "; rate 48000 to 44100 Hz\r\n"}) {
        EXPECT_NE(added.find(part), std::string::npos) << part << " in " << added;
    }
    // The loop before the excerpt goes; the other moves, and the sample period is 44.1 kHz's.
    const std::string smpl = chunk(out, "smpl");
    // One 24-byte loop after the 36-byte header, so the loop at 100..200 is gone.
    ASSERT_EQ(smpl.size(), 36u + 24u);
    // 1e9 / 44100 is 22675.7, which is stored as 22676.
    EXPECT_EQ(readLittle(smpl, 8), 22676u);
    EXPECT_EQ(readLittle(smpl, 28), 1u);
    EXPECT_EQ(readLittle(smpl, 36), 2u);
    // 24000 becomes 14400 · 0.89578125 = 12899.25, giving 12899; 36000 gives 23648.625, so the end
    // is 23649.
    EXPECT_EQ(readLittle(smpl, 44), moved(24000));
    EXPECT_EQ(readLittle(smpl, 48), moved(36000));
}
