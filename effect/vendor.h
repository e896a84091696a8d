// What both effects of this library say of their maker and version. The version comes from the
// build (the project version in CMake): 1.1.0 gives the product texts "... v1.1.0" and the
// vendor version 1100.
#pragma once

inline constexpr const char* kVendorString = "Ivo Marsh, https://zelk.example";
inline constexpr int kVendorVersion = ZELK_VENDOR_VERSION;
