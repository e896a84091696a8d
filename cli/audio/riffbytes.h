// Little-endian fields in the bodies of RIFF chunks, read and written at byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// The `bytes`-byte little-endian number at `at`; the caller makes sure the bytes are there.
inline std::uint64_t readLittle(const std::string& data, std::size_t at, int bytes = 4) {
    std::uint64_t value = 0;
    for (int i = bytes; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Overwrites the `bytes` bytes at `at` with `value`.
inline void writeLittle(std::string& data, std::size_t at, std::uint64_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
        data[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

inline void appendLittle(std::string& out, std::uint64_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

} // namespace cli
