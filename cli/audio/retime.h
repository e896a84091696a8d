// Metadata moved onto the output's timeline when the output's frames are not the input's: an
// excerpt, a speed correction or a new rate.
#pragma once

#include "metadata.h"
#include "timeline.h"

namespace cli {

// `metadata` as it describes an output on `timeline` at `outputRate`: cue points, their labels'
// spans, loops, the cart chunk's timers and the bext time reference (the first sample's count
// since midnight, which moves by the excerpt's start) moved and scaled; points and loops outside
// the excerpt left out with their labels; the sampler's sample period for the output's rate and
// a loop tempo for the output's speed. Both libsndfile's fields and the RIFF chunks are moved.
Metadata retimed(const Metadata& metadata, const Timeline& timeline, int outputRate);

} // namespace cli
