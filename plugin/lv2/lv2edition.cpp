/*
 * Derives an effect's LV2 address and Turtle file name from its name.
 */
#include "lv2edition.h"

#include <cctype>

namespace lv2edition {

std::string addressOf(const fx::Descriptor& effect) {
    std::string address = kAddressBase;
    for (const char* c = effect.name; *c != '\0'; ++c) {
        // Through unsigned char, so bytes above 127 are valid tolower input.
        address += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return address;
}

std::string turtleFileOf(const fx::Descriptor& effect) {
    return std::string(effect.name) + ".ttl";
}

} // namespace lv2edition
