#pragma once

// A summing stage through which the mixer passes each source of a channel on its way into the
// channel's bus, when the channel's effect models a console's summing.

namespace qelm {

template <class T>
class stereo_summing_processor {
public:
    virtual ~stereo_summing_processor() = default;
    // Writes (add = false) or adds (add = true) n samples of the stage's output into outs[0], outs[1].
    virtual void process(T* const* outs, T const* const* ins, unsigned n, bool add) noexcept = 0;
};

using summing_stage = stereo_summing_processor<float>;
using console_stage_table = summing_stage* [12];

} // namespace qelm
