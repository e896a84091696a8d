// The built LV2 library itself: what it exports and what it needs at load time.
#include "moduleimage.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::ModuleImage;

// The LV2 library exports only the function LV2 hosts look up, and needs only the C and C++
// runtimes.
TEST(Lv2Module, ExportsTheDescriptorOnlyAndNeedsTheRuntimesOnly) {
    const ModuleImage image = testing_support::readModuleImage(ZELK_LV2_BINARY);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.format, "ELF64");
    ASSERT_EQ(image.exports.size(), 1u);
    EXPECT_EQ(image.exports[0].name, "lv2_descriptor");
    for (const std::string& needed : image.imports) {
        const bool runtime = needed.rfind("libc.so", 0) == 0 || needed.rfind("libm.so", 0) == 0 ||
                             needed.rfind("libstdc++.so", 0) == 0 ||
                             needed.rfind("libgcc_s.so", 0) == 0 ||
                             needed.find("san.so") != std::string::npos; // sanitizer builds
        EXPECT_TRUE(runtime) << needed;
    }
}
