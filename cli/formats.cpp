/*
 * Chooses an output's libsndfile format from a --format text, the output's extension and the
 * input's own format. The type and sample tables map accepted names to libsndfile codes. Each
 * candidate is tried with sf_format_check at a fixed 48000 Hz before being returned. WAV outputs
 * past the size limit are switched to RF64.
 */
#include "formats.h"

#include "plugin.h"

#include <sndfile.h>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {

namespace {

struct TypeName {
    const char* name;
    int format;
    const char* extension;
};
// Three names share .wav. A lookup by extension stops at the first, so a .wav path alone means
// plain WAV, and extensionOf maps all three back to .wav.
constexpr TypeName kTypes[] = {
    {"wav", SF_FORMAT_WAV, ".wav"},    {"wavex", SF_FORMAT_WAVEX, ".wav"},
    {"rf64", SF_FORMAT_RF64, ".wav"},  {"w64", SF_FORMAT_W64, ".w64"},
    {"aiff", SF_FORMAT_AIFF, ".aiff"}, {"flac", SF_FORMAT_FLAC, ".flac"},
    {"caf", SF_FORMAT_CAF, ".caf"},    {"au", SF_FORMAT_AU, ".au"},
};
struct SampleName {
    const char* name;
    int format;
};
constexpr SampleName kSamples[] = {
    {"16", SF_FORMAT_PCM_16},   {"24", SF_FORMAT_PCM_24},     {"32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE},
};

std::string lowered(std::string text) {
    for (char& c : text) {
        // tolower needs a value representable as unsigned char, so bytes above 127 are cast first
        // rather than passed as negative chars.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

int typeFromExtension(const std::string& path) {
    std::string extension = lowered(fs::path(path).extension().string());
    // .aif and .AIF both become .aiff. An unknown or missing extension returns 0, meaning no type.
    if (extension == ".aif") {
        extension = ".aiff";
    }
    for (const TypeName& type : kTypes) {
        if (extension == type.extension) {
            return type.format;
        }
    }
    return 0;
}

int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_DOUBLE:
        return 8;
    // Every other subtype, 32-bit PCM and float among them, counts as 4 bytes.
    default:
        return 4;
    }
}

bool formatWorks(int format, int channels, int rate) {
    // Zero-initialised so only format, channels and rate are set for libsndfile to judge.
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

} // namespace

bool isInteger(int format) {
    // Only float, double, Vorbis and Opus count as non-integer; every other subtype, PCM of any
    // width included, is treated as integer.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return false;
    default:
        return true;
    }
}

std::string extensionOf(int format) {
    for (const TypeName& type : kTypes) {
        if ((format & SF_FORMAT_TYPEMASK) == type.format) {
            return type.extension;
        }
    }
    // A type not in the table falls back to .wav.
    return ".wav";
}

int chooseOutputFormat(int inputFormat, int channels, const std::string& outputPath,
                       const std::string& format, long long frames) {
    int type = 0;
    int samples = 0;
    if (!format.empty()) {
        const std::string choice = lowered(format);
        const auto colon = choice.find(':');
        const std::string typeName = choice.substr(0, colon);
        const std::string sampleName = colon == std::string::npos ? "" : choice.substr(colon + 1);
        // Each loop keeps its last match, and 0 when none matches. "FLAC:24" is lowered to
        // flac:24, giving FLAC with 24-bit PCM.
        for (const TypeName& candidate : kTypes) {
            type = typeName == candidate.name ? candidate.format : type;
        }
        for (const SampleName& candidate : kSamples) {
            samples = sampleName == candidate.name ? candidate.format : samples;
        }
        std::string types, sampleNames;
        for (const TypeName& candidate : kTypes) {
            types += std::string(types.empty() ? "" : ", ") + candidate.name;
        }
        for (const SampleName& candidate : kSamples) {
            sampleNames += std::string(sampleNames.empty() ? "" : ", ") + candidate.name;
        }
        // An unknown type name fails, but an empty one (":24") leaves type 0 for the extension to
        // decide. A colon with an unknown or empty sample name ("wav:") fails.
        if ((type == 0 && !typeName.empty()) || (samples == 0 && colon != std::string::npos)) {
            throw UserError("unknown --format " + format + " (give TYPE[:SAMPLES], TYPE one of " +
                            types + ", SAMPLES one of " + sampleNames + ")");
        }
    }
    if (type == 0) {
        type = typeFromExtension(outputPath);
    }
    const int inputType = inputFormat & SF_FORMAT_TYPEMASK;
    const bool wavFamily = [](int t) {
        return t == SF_FORMAT_WAV || t == SF_FORMAT_WAVEX || t == SF_FORMAT_RF64;
    }(inputType);
    // The type comes from --format, then the output's extension, then the input's type. A .wav
    // output from a WAVEX or RF64 input without --format also takes the input's type.
    if (type == 0 || (type == SF_FORMAT_WAV && wavFamily && format.empty())) {
        type = inputType; // a WAVE_FORMAT_EXTENSIBLE or RF64 input keeps its kind
    }
    constexpr int kRate = 48000;
    // The input's samples are kept when the type accepts them. A float input to FLAC fails that
    // check and gets 24-bit; a type refusing 24-bit too gets float.
    if (samples == 0) {
        samples = inputFormat & SF_FORMAT_SUBMASK;
        if (!formatWorks(type | samples, channels, kRate)) {
            // A float input to a type without float samples, or the reverse: 24-bit or float.
            samples = formatWorks(type | SF_FORMAT_PCM_24, channels, kRate) ? SF_FORMAT_PCM_24
                                                                            : SF_FORMAT_FLOAT;
        }
    }
    // Reached when an explicit choice, or even the fallback, is refused.
    if (!formatWorks(type | samples, channels, kRate)) {
        throw UserError("libsndfile cannot write the format " +
                        (format.empty() ? outputPath : format) + " with these samples");
    }
    // A WAV file ends at 4 GiB; larger outputs become RF64, which the same readers open.
    const long long bytes = frames * channels * bytesPerSample(samples);
    // 5 hours of stereo 24-bit at 48000 Hz is 864,000,000 frames, 5,184,000,000 bytes, above the
    // 4,293,918,720 limit, so it becomes RF64. 4 hours, 4,147,200,000 bytes, stays WAV. Other
    // types are never switched.
    if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && bytes > 0xFFF00000LL) {
        type = SF_FORMAT_RF64;
    }
    // Type and subtype bits are combined, as libsndfile's format field holds them.
    return type | samples;
}

} // namespace cli
