#pragma once

// Every effect type's class, gathered from the effects' own headers. A header that does not exist yet
// leaves its type on the placeholder.

#include "effects/effect_class.h"
// Changes whenever an effect header appears, so that this registry's includers are rebuilt.
#include "effect_header_list.h"

// clang-format off
#if __has_include("effects/dynamics/consoles.h")
#include "effects/dynamics/consoles.h"                 // 1
#endif
#if __has_include("effects/space/bbd_echo.h")
#include "effects/space/bbd_echo.h"                    // 2
#endif
#if __has_include("effects/space/sound_delay.h")
#include "effects/space/sound_delay.h"                 // 3
#endif
#if __has_include("effects/space/echo_cycles.h")
#include "effects/space/echo_cycles.h"                 // 4
#endif
#if __has_include("effects/space/spring_box.h")
#include "effects/space/spring_box.h"                  // 5
#endif
#if __has_include("effects/dynamics/busscolors4.h")
#include "effects/dynamics/busscolors4.h"              // 6
#endif
#if __has_include("effects/dynamics/nonlinear.h")
#include "effects/dynamics/nonlinear.h"                // 7
#endif
#if __has_include("effects/dynamics/sandwitch_amp.h")
#include "effects/dynamics/sandwitch_amp.h"            // 8
#endif
#if __has_include("effects/dynamics/compressor_1175.h")
#include "effects/dynamics/compressor_1175.h"          // 9
#endif
#if __has_include("effects/dynamics/consolidator.h")
#include "effects/dynamics/consolidator.h"             // 10
#endif
#if __has_include("effects/dynamics/gate_expander.h")
#include "effects/dynamics/gate_expander.h"            // 11
#endif
#if __has_include("effects/dynamics/fairly_childish.h")
#include "effects/dynamics/fairly_childish.h"          // 12
#endif
#if __has_include("effects/dynamics/major_tom.h")
#include "effects/dynamics/major_tom.h"                // 13
#endif
#if __has_include("effects/dynamics/slax.h")
#include "effects/dynamics/slax.h"                     // 14
#endif
#if __has_include("effects/dynamics/transience.h")
#include "effects/dynamics/transience.h"               // 15
#endif
#if __has_include("effects/dynamics/event_horizon.h")
#include "effects/dynamics/event_horizon.h"            // 16
#endif
#if __has_include("effects/eq/exciter_4x4.h")
#include "effects/eq/exciter_4x4.h"                    // 17
#endif
#if __has_include("effects/eq/bass_professor.h")
#include "effects/eq/bass_professor.h"                 // 18
#endif
#if __has_include("effects/eq/huge_booty.h")
#include "effects/eq/huge_booty.h"                     // 19
#endif
#if __has_include("effects/eq/sonic_enhancer.h")
#include "effects/eq/sonic_enhancer.h"                 // 20
#endif
#if __has_include("effects/eq/tiver1073.h")
#include "effects/eq/tiver1073.h"                      // 21
#endif
#if __has_include("effects/eq/luftikus.h")
#include "effects/eq/luftikus.h"                       // 22
#endif
#if __has_include("effects/eq/eq4x.h")
#include "effects/eq/eq4x.h"                           // 23
#endif
#if __has_include("effects/modulation/pelk_phaser.h")
#include "effects/modulation/pelk_phaser.h"            // 24
#endif
#if __has_include("effects/modulation/phaser.h")
#include "effects/modulation/phaser.h"                 // 25
#endif
#if __has_include("effects/ripple/ripple.h")
#include "effects/ripple/ripple.h"                     // 26
#endif
#if __has_include("effects/modulation/ze_big_chorus.h")
#include "effects/modulation/ze_big_chorus.h"          // 27
#endif
#if __has_include("effects/modulation/ze_little_chorus.h")
#include "effects/modulation/ze_little_chorus.h"       // 28
#endif
#if __has_include("effects/space/atlantis.h")
#include "effects/space/atlantis.h"                    // 29
#endif
#if __has_include("effects/dragonfly/early_reflections.h")
#include "effects/dragonfly/early_reflections.h"       // 30
#endif
#if __has_include("effects/dragonfly/hall.h")
#include "effects/dragonfly/hall.h"                    // 31
#endif
#if __has_include("effects/dragonfly/plate.h")
#include "effects/dragonfly/plate.h"                   // 32
#endif
#if __has_include("effects/dragonfly/room.h")
#include "effects/dragonfly/room.h"                    // 33
#endif
#if __has_include("effects/space/zeq_reverb2.h")
#include "effects/space/zeq_reverb2.h"                 // 34
#endif
#if __has_include("effects/modulation/stereo_bub3.h")
#include "effects/modulation/stereo_bub3.h"            // 35
#endif
#if __has_include("effects/modulation/stereo_tilt.h")
#include "effects/modulation/stereo_tilt.h"            // 36
#endif
#if __has_include("effects/eq/filter2x.h")
#include "effects/eq/filter2x.h"                       // 37
#endif
#if __has_include("effects/space/fdn_verb.h")
#include "effects/space/fdn_verb.h"                    // 38
#endif
#if __has_include("effects/dynamics/track_comp.h")
#include "effects/dynamics/track_comp.h"               // 39
#endif
#if __has_include("effects/dynamics/signal_crusher.h")
#include "effects/dynamics/signal_crusher.h"           // 40
#endif
#if __has_include("effects/dynamics/waveshaper.h")
#include "effects/dynamics/waveshaper.h"               // 41
#endif
#if __has_include("effects/eq/lr_crossover.h")
#include "effects/eq/lr_crossover.h"                   // 42
#endif
#if __has_include("effects/eq/wonky_crossover.h")
#include "effects/eq/wonky_crossover.h"                // 43
#endif
#if __has_include("effects/eq/linphase_iir_crossover.h")
#include "effects/eq/linphase_iir_crossover.h"         // 44
#endif
#if __has_include("effects/dynamics/transient_gate.h")
#include "effects/dynamics/transient_gate.h"           // 45
#endif
#if __has_include("effects/eq/lin_eq4x.h")
#include "effects/eq/lin_eq4x.h"                       // 46
#endif
#if __has_include("effects/modulation/pitch_naive.h")
#include "effects/modulation/pitch_naive.h"            // 47
#endif
#if __has_include("effects/modulation/pitch_rubberband.h")
#include "effects/modulation/pitch_rubberband.h"       // 48
#endif
#if __has_include("effects/modulation/pitch_soundtouch.h")
#include "effects/modulation/pitch_soundtouch.h"       // 49
#endif
#if __has_include("effects/space/reverb.h")
#include "effects/space/reverb.h"                      // 50
#endif
#if __has_include("effects/space/diffuse_delay.h")
#include "effects/space/diffuse_delay.h"               // 51
#endif
#if __has_include("effects/modulation/mod.h")
#include "effects/modulation/mod.h"                    // 52
#endif
#if __has_include("turbozerb/turbozerb.h")
#include "turbozerb/turbozerb.h"                       // 53
#endif
#if __has_include("emulations/emulation_effects.h")
#include "emulations/emulation_effects.h"              // 54 to 56
#endif
// clang-format on
