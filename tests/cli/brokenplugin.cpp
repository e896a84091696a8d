// Libraries that a host must refuse, built three ways: one exports no entry, one whose entry
// answers null, one whose entry answers a record without the interface's magic number.
#include "aeffect.h"

#include <cstring>

#if defined(BROKEN_NO_ENTRY)
extern "C" __attribute__((visibility("default"))) int notAnEntry() {
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
#if defined(BROKEN_NULL_ENTRY)
    return nullptr;
#else
    static AEffect record;
    std::memset(&record, 0, sizeof record);
    record.magic = fourCharCode('N', 'o', 'p', 'e');
    return &record;
#endif
}
#endif
