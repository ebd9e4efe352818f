#pragma once

// The description table of "FlutterPlate": every block of its network with its delay, depth and stored
// gain or coefficient, and so the delay memory its engines carve.

#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>

namespace qelm::turbozerb {

// The 59 records of the network, by record number; their order is the order in which the lines are
// carved. A stored gain of 0 in records 0 to 11 and the 0.8 of records 14 to 21 stand for gains the
// engines compute from the character while running; records 46 and 52 keep 0 and are plain delays.
inline constexpr std::array<block_spec, 59> flutter_plate_description{{
    allpass{71, 0, 0},                  // 0
    allpass{116, 0, 0},                 // 1
    allpass{172, 0, 0},                 // 2
    allpass{72, 0, 0},                  // 3
    allpass{117, 0, 0},                 // 4
    allpass{175, 0, 0},                 // 5
    allpass{1987, 123, 0},              // 6
    onepole{0, 1},                      // 7
    allpass{2177, 138, 0},              // 8
    onepole{0, 1},                      // 9
    allpass{277, 0, 0},                 // 10
    allpass{274, 0, 0},                 // 11
    onepole{13421773, 1},               // 12
    onepole{128849016, 0},              // 13
    allpass{23, 0, 107374184},          // 14
    allpass{130, 0, 107374184},         // 15
    allpass{217, 0, 107374184},         // 16
    onepole{13421773, 1},               // 17
    onepole{128849016, 0},              // 18
    allpass{22, 0, 107374184},          // 19
    allpass{131, 0, 107374184},         // 20
    allpass{219, 0, 107374184},         // 21
    allpass{153, 0, 26843546},          // 22
    allpass{89, 0, -5368709},           // 23
    allpass{60, 0, 5368709},            // 24
    mod_delay{201, 0},                  // 25
    mod_delay{185, 0},                  // 26
    allpass{149, 0, 26843546},          // 27
    allpass{83, 0, 5368709},            // 28
    allpass{59, 0, -5368709},           // 29
    mod_delay{225, 0},                  // 30
    allpass{167, 0, -26843546},         // 31
    allpass{97, 0, -5368709},           // 32
    allpass{67, 0, 5368709},            // 33
    mod_delay{221, 0},                  // 34
    three_band_eq{},                    // 35
    three_band_eq{},                    // 36
    three_band_eq{},                    // 37
    three_band_eq{},                    // 38
    allpass{119, 0, 80530640},          // 39
    allpass{67, 0, 80530640},           // 40
    allpass{47, 0, -80530640},          // 41
    fixed_delay{181, 1},                // 42
    allpass{114, 0, -13421773},         // 43
    allpass{66, 0, -5368709},           // 44
    allpass{47, 0, -5368709},           // 45
    allpass{9, 0, 0},                   // 46
    mod_delay{50, 11},                  // 47
    fixed_delay{135, 1},                // 48
    allpass{116, 0, -13421773},         // 49
    allpass{65, 0, -5368709},           // 50
    allpass{46, 0, -5368709},           // 51
    allpass{3, 0, 0},                   // 52
    mod_delay{50, 11},                  // 53
    fixed_delay{128, 1},                // 54
    allpass{121, 0, -13421773},         // 55
    allpass{69, 0, 5368709},            // 56
    allpass{47, 0, 5368709},            // 57
    fixed_delay{175, 1},                // 58
}};

inline constexpr std::size_t flutter_plate_records = flutter_plate_description.size();

} // namespace qelm::turbozerb
