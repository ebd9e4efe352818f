#include "effects/dragonfly/hall.h"

namespace qelm::dragonfly {

namespace {

namespace p = parameters;

// The largest settings that size the engine's lines, the ends of their parameters' ranges.
constexpr engine_value largest_values[] = {{hall::size, p::df_hall_size::description.range.end},
                                           {hall::predelay, p::df_hall_predelay::description.range.end},
                                           {hall::wander, p::df_hall_wander::description.range.end}};

} // namespace

hall::hall()
    : ducked_engine({{0, 0.0f},    {1, 1.7782794f}, {16, 1.7782794f}, {2, 17.782793f}, {3, 20.0f},   {4, 100.0f},
                     {5, 10.0f},   {15, 2.0f},      {6, 20.0f},       {7, 440.0f},     {10, 440.0f}, {8, 440.0f},
                     {11, 440.0f}, {9, 1.0f},       {12, 0.6f},       {13, 440.0f},    {14, 10.0f},  {17, 20.0f}},
                    largest_values)
{
}

} // namespace qelm::dragonfly
