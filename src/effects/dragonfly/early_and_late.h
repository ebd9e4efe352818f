#pragma once

// The room and the hall run an early-reflection core into a late core and mix the two themselves, so
// both set their cores up alike: no dry or wet inside the cores, no mute when a setting changes, the
// early core on reflection preset 1 with its fixed stereo spread and diffusion.

#include "effects/dragonfly/fv3/earlyref.h"

namespace dragonfly {

inline void set_up_early_core(fv3::earlyref_f& early, double rate)
{
    early.loadPresetReflection(1);
    early.setMuteOnChange(false);
    early.setdryr(0.0f);
    early.setwet(0.0f);
    early.setwidth(0.8f);
    early.setLRDelay(0.3f);
    early.setLRCrossApFreq(750.0f, 4.0f);
    early.setDiffusionApFreq(150.0f, 4.0f);
    early.setSampleRate(static_cast<float>(rate));
}

template <class Late>
void set_up_late_core(Late& late, double rate)
{
    late.setMuteOnChange(false);
    late.setwet(0.0f);
    late.setdryr(0.0f);
    late.setwidth(1.0f);
    late.setSampleRate(static_cast<float>(rate));
}

} // namespace dragonfly
