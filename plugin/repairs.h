// How a host asks a plug-in of ours for the repairs its effect made, through the 2.4 interface's
// vendor-specific request (effVendorSpecific): index kRepairsRequest, `ptr` an array of
// fx::Repair records with room for `value` of them. The answer is the number written, the
// repairs finished since the last request, oldest first. With `value` -1 (and any `ptr`) the
// answer is 1 where the effect reports repairs at all. A host asks between process calls, on the
// thread that processes; a plug-in that knows nothing of it answers 0.
#pragma once

#include "descriptor.h"

inline constexpr std::int32_t kRepairsRequest = fx::fourCharacterCode('Z', 'k', 'R', 'p');
inline constexpr long kAskWhetherRepairsAreReported = -1;
