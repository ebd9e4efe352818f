#pragma once

// The one interface through which the mixer runs a channel's effect, and the adapter that puts any
// effect class behind it. An effect class has `reset(plugin_context&)` and
// `process(xspan<T*> outs, xspan<T const*> ins, unsigned samples)`; the mixer passes two inputs and
// eight outputs (the main pair and three extra pairs) and at most 128 frames per call. An effect with a
// tail has `tail_seconds()` (effects/effect_tail.h); the others report none.

#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm {

template <class T>
class stereo_processor {
public:
    virtual ~stereo_processor() = default;
    virtual void reset(plugin_context& context) = 0;
    virtual void process(xspan<T*> outs, xspan<T const*> ins, unsigned samples) = 0;
    // Seconds until the output has fallen 120 dB once the input is silent, from the current settings.
    virtual double tail_seconds() const noexcept = 0;
};

template <class FX, class T>
class stereo_processor_adapt final : public FX, public stereo_processor<T> {
public:
    using effect_type = FX;

    void reset(plugin_context& context) override { FX::reset(context); }
    void process(xspan<T*> outs, xspan<T const*> ins, unsigned samples) override { FX::process(outs, ins, samples); }
    double tail_seconds() const noexcept override { return tail_seconds_of(static_cast<FX const&>(*this)); }
};

} // namespace qelm
