#include "formats.h"

#include "error.h"
#include "text.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {

namespace {

// A type zelk can write: its name for --format, the libsndfile format (the container, and the
// codec where the type implies one) and the extensions that name it, the usual one first.
struct OutputType {
    const char* name;
    int format;
    const char* extensions[4];
    const char* title = nullptr; // for messages, where libsndfile's name of the type is not
};
// ".mpc" (Akai MPC 2k) is left out: that extension usually means another codec.
constexpr OutputType kTypes[] = {
    {"wav", SF_FORMAT_WAV, {".wav", ".wave"}},
    {"wavex", SF_FORMAT_WAVEX, {}},
    {"rf64", SF_FORMAT_RF64, {".rf64"}},
    {"w64", SF_FORMAT_W64, {".w64"}},
    {"aiff", SF_FORMAT_AIFF, {".aiff", ".aif", ".aifc"}},
    {"flac", SF_FORMAT_FLAC, {".flac"}},
    {"caf", SF_FORMAT_CAF, {".caf"}},
    {"au", SF_FORMAT_AU, {".au", ".snd"}},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {".ogg", ".oga"}, "Ogg Vorbis"},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, {".opus"}, "Ogg Opus"},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, {".mp3"}, "MP3"},
    {"raw", SF_FORMAT_RAW, {".raw", ".pcm"}},
    {"paf", SF_FORMAT_PAF, {".paf"}},
    {"svx", SF_FORMAT_SVX, {".iff", ".svx", ".8svx"}},
    {"nist", SF_FORMAT_NIST, {".nist", ".sph"}},
    {"voc", SF_FORMAT_VOC, {".voc"}},
    {"ircam", SF_FORMAT_IRCAM, {".sf", ".ircam"}},
    {"mat4", SF_FORMAT_MAT4, {}},
    {"mat5", SF_FORMAT_MAT5, {".mat"}},
    {"pvf", SF_FORMAT_PVF, {".pvf"}},
    {"xi", SF_FORMAT_XI, {".xi"}},
    {"htk", SF_FORMAT_HTK, {".htk"}},
    {"sds", SF_FORMAT_SDS, {".sds"}},
    {"avr", SF_FORMAT_AVR, {".avr"}},
    {"wve", SF_FORMAT_WVE, {".wve"}},
    {"mpc2k", SF_FORMAT_MPC2K, {}},
};

struct SampleName {
    const char* name;
    int format;
};
constexpr SampleName kSamples[] = {
    {"8", SF_FORMAT_PCM_S8},  {"16", SF_FORMAT_PCM_16},   {"24", SF_FORMAT_PCM_24},
    {"32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE},
};

// Sample formats tried, in order, when a type cannot hold the input's.
constexpr int kFallbackSamples[] = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT,
                                    SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8};

constexpr int kCheckRate = 48000;

bool formatWorks(int format, int channels, int rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

// The codec part of a type's format, or 0 when the type takes a choice of samples.
int impliedSamples(int type) {
    return type & SF_FORMAT_SUBMASK;
}

// The first sample format from the input's, the fallbacks and libsndfile's list (for the types
// with a codec of their own: DPCM, A-law, ...) that the type holds; 0 if none.
int samplesFor(int type, int inputSamples, int channels) {
    if (inputSamples != 0 && formatWorks(type | inputSamples, channels, kCheckRate)) {
        return inputSamples;
    }
    for (int samples : kFallbackSamples) {
        if (formatWorks(type | samples, channels, kCheckRate)) {
            return samples;
        }
    }
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info);
        if (formatWorks(type | info.format, channels, kCheckRate)) {
            return info.format;
        }
    }
    return 0;
}

// Whether this libsndfile writes the type at all: with its codec, or with some sample format,
// in stereo or, for the types that hold only one channel, in mono.
bool available(const OutputType& type) {
    for (int channels : {2, 1}) {
        if (impliedSamples(type.format) != 0 ? formatWorks(type.format, channels, kCheckRate)
                                             : samplesFor(type.format, 0, channels) != 0) {
            return true;
        }
    }
    return false;
}

const std::vector<const OutputType*>& availableTypes() {
    static const std::vector<const OutputType*> types = [] {
        std::vector<const OutputType*> result;
        for (const OutputType& type : kTypes) {
            if (available(type)) {
                result.push_back(&type);
            }
        }
        return result;
    }();
    return types;
}

// The type an extension names, or null.
const OutputType* typeOfExtension(const std::string& extension) {
    const std::string wanted = lowered(extension);
    for (const OutputType* type : availableTypes()) {
        for (const char* candidate : type->extensions) {
            if (candidate != nullptr && wanted == candidate) {
                return type;
            }
        }
    }
    return nullptr;
}

// The names of `items`, separated by commas.
template <typename Range, typename Name>
std::string joined(const Range& items, Name name) {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : ", ") + std::string(name(item));
    }
    return text;
}

int bytesPerSample(int format) {
    const int bits = integerBits(format);
    if (bits > 0) {
        return (bits + 7) / 8;
    }
    return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ? 8 : 4;
}

bool isWavFamily(int type) {
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
}

// A virtual file that takes whatever an encoder writes and keeps nothing.
sf_count_t nullLength(void*) {
    return 0;
}
sf_count_t nullSeek(sf_count_t offset, int, void* position) {
    *static_cast<sf_count_t*>(position) = offset;
    return offset;
}
sf_count_t nullRead(void*, sf_count_t, void*) {
    return 0;
}
sf_count_t nullWrite(const void*, sf_count_t count, void* position) {
    *static_cast<sf_count_t*>(position) += count;
    return count;
}
sf_count_t nullTell(void* position) {
    return *static_cast<sf_count_t*>(position);
}

} // namespace

std::string extensionOf(int format) {
    const int type = format & SF_FORMAT_TYPEMASK;
    const int samples = format & SF_FORMAT_SUBMASK;
    for (const OutputType& candidate : kTypes) {
        const bool codec = impliedSamples(candidate.format) != 0;
        if ((candidate.format & SF_FORMAT_TYPEMASK) == type &&
            (!codec || impliedSamples(candidate.format) == samples) &&
            candidate.extensions[0] != nullptr) {
            return candidate.extensions[0];
        }
    }
    return ".wav";
}

std::vector<std::string> knownExtensions() {
    std::vector<std::string> extensions;
    for (const OutputType* type : availableTypes()) {
        for (const char* extension : type->extensions) {
            if (extension != nullptr) {
                extensions.emplace_back(extension);
            }
        }
    }
    return extensions;
}

std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    std::string name = "unknown";
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0) {
        name = info.name;
        name = name.substr(0, name.find(" ("));
    }
    const int samples = format & SF_FORMAT_SUBMASK;
    for (const OutputType& type : kTypes) {
        if (type.title != nullptr && type.format == format) {
            return type.title;
        }
    }
    const int bits = integerBits(format);
    if (bits > 0) {
        return name + " " + std::to_string(bits) + "-bit";
    }
    return name + (samples == SF_FORMAT_DOUBLE ? " double" : " float");
}

bool isInteger(int format) {
    return integerBits(format) != 0;
}

int integerBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
        return 8;
    case SF_FORMAT_DWVW_12:
        return 12;
    case SF_FORMAT_ALAC_20:
        return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        return 32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return 0;
    default:
        // 16-bit samples, and the codecs libsndfile feeds with 16-bit samples (A-law, u-law,
        // ADPCM, GSM, ...).
        return 16;
    }
}

bool isLossy(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

void setQuality(SNDFILE* file, int format, double quality) {
    if (!isLossy(format)) {
        return;
    }
    const int samples = format & SF_FORMAT_SUBMASK;
    if (samples == SF_FORMAT_MPEG_LAYER_III) {
        // libsndfile's variable rate for MP3 reaches only about 160 kbit/s.
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    if (quality < 0.0) {
        quality = samples == SF_FORMAT_VORBIS ? 0.6 : samples == SF_FORMAT_OPUS ? 0.3 : 0.9;
    }
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
}

int chooseOutputFormat(int inputFormat, int channels, const std::string& outputPath,
                       const std::string& format, long long frames) {
    int type = 0;
    int samples = 0;
    const auto& types = availableTypes();
    if (!format.empty()) {
        const std::string choice = lowered(format);
        const auto colon = choice.find(':');
        const std::string wantedType = choice.substr(0, colon);
        const std::string wantedSamples =
            colon == std::string::npos ? "" : choice.substr(colon + 1);
        for (const OutputType* candidate : types) {
            type = wantedType == candidate->name ? candidate->format : type;
        }
        for (const SampleName& candidate : kSamples) {
            samples = wantedSamples == candidate.name ? candidate.format : samples;
        }
        if ((type == 0 && !wantedType.empty()) || (samples == 0 && colon != std::string::npos)) {
            throw UsageError("unknown --format " + format + " (give TYPE[:SAMPLES], TYPE one of " +
                             joined(types, [](const OutputType* t) { return t->name; }) +
                             ", SAMPLES one of " +
                             joined(kSamples, [](const SampleName& n) { return n.name; }) + ")");
        }
        if (impliedSamples(type) != 0 && samples != 0) {
            throw UsageError("--format " + format + ": " + wantedType +
                             " has samples of its own; give it without :SAMPLES (and "
                             "--quality for its size)");
        }
    }
    const std::string extension = fs::path(outputPath).extension().string();
    if (type == 0 && !extension.empty()) {
        const OutputType* named = typeOfExtension(extension);
        if (named == nullptr) {
            std::string extensions;
            for (const std::string& known : knownExtensions()) {
                extensions += (extensions.empty() ? "" : " ") + known;
            }
            throw UserError("the output " + outputPath + " has the extension " + extension +
                            ", which names no type zelk writes; name it with one of " + extensions +
                            " (or choose the type with --format)");
        }
        type = named->format;
    }
    const int inputType = inputFormat & SF_FORMAT_TYPEMASK;
    const int inputSamples = inputFormat & SF_FORMAT_SUBMASK;
    if (type == 0 || (type == SF_FORMAT_WAV && isWavFamily(inputType) && format.empty())) {
        // No choice, or a .wav name for a WAVE_FORMAT_EXTENSIBLE or RF64 input: the input's kind,
        // with its codec if it has one that implies the type (Ogg Vorbis, MP3).
        type = inputType;
        for (const OutputType& candidate : kTypes) {
            if (impliedSamples(candidate.format) != 0 &&
                (candidate.format & SF_FORMAT_TYPEMASK) == inputType &&
                impliedSamples(candidate.format) == inputSamples) {
                type = candidate.format;
            }
        }
    }
    if (samples == SF_FORMAT_PCM_S8 && !formatWorks(type | samples, channels, kCheckRate)) {
        samples = SF_FORMAT_PCM_U8; // 8-bit WAV samples are unsigned
    }
    if (impliedSamples(type) != 0) {
        samples = 0;
    } else if (samples == 0) {
        samples = samplesFor(type, inputSamples, channels);
    }
    if (!formatWorks(type | samples, channels, kCheckRate)) {
        throw UserError("libsndfile cannot write " + (format.empty() ? outputPath : format) +
                        (channels == 1 ? " in mono" : " in stereo") +
                        (samples != 0 ? " with these samples" : ""));
    }
    // A WAV file ends at 4 GiB; larger outputs become RF64, which the same readers open.
    const long long bytes = frames * channels * bytesPerSample(type | samples);
    if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && bytes > 0xFFF00000LL) {
        type = SF_FORMAT_RF64;
    }
    return type | samples;
}

void checkEncoder(int format, int channels, int rate, const std::string& path) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    if (sf_format_check(&info) == 0) {
        throw UserError("cannot write " + path + ": libsndfile cannot write " + formatName(format) +
                        " at " + std::to_string(rate) + " Hz with " + std::to_string(channels) +
                        (channels == 1 ? " channel" : " channels"));
    }
    // Encoders check the rate only when they start: start one on a file that keeps nothing.
    SF_VIRTUAL_IO io{nullLength, nullSeek, nullRead, nullWrite, nullTell};
    sf_count_t position = 0;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &position);
    if (file == nullptr) {
        std::string why = sf_strerror(nullptr);
        if (why.rfind("Error : ", 0) == 0) {
            why = why.substr(8);
        }
        throw UserError("cannot write " + path + " as " + formatName(format) + " at " +
                        std::to_string(rate) + " Hz: " + why +
                        " (convert the rate with --rate, or choose another type with --format)");
    }
    sf_close(file);
}

} // namespace cli
