#include "effects/dragonfly/room_effect.h"

#include <initializer_list>

namespace qelm::dragonfly {

namespace {

// Values for the engine's dry level, which no setting reaches, and start values for the rest, which
// the first hand-over replaces.
constexpr std::initializer_list<engine_value> construction_values = {
    {0, 0.0f},    {1, 1.7782794f}, {2, 1.7782794f}, {3, 17.782793f}, {4, 12.0f},   {5, 100.0f},
    {6, 10.0f},   {7, 2.0f},       {8, 20.0f},      {16, 440.0f},    {11, 440.0f}, {15, 440.0f},
    {13, 440.0f}, {14, 5.0f},      {12, 440.0f},    {9, 440.0f},     {10, 20.0f}};

namespace p = parameters;

// The largest settings that size the engine's lines, the ends of their parameters' ranges.
constexpr engine_value largest_values[] = {{room::size, p::df_room_size::description.range.end},
                                           {room::predelay, p::df_room_predelay::description.range.end}};

} // namespace

room::room() : ducked_engine(construction_values, largest_values) {}

} // namespace qelm::dragonfly
