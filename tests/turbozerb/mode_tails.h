#pragma once

// An engine's three number modes against each other on one impulse (0.5 on both channels, decay and
// character 0.5, mod 0, lf = hf = 0.8): the same first non-zero frames, and the tail from the first
// arrival on, as a relative RMS error against "32-bit float", under -25 dB for "16-bit fixed" and -40 dB
// for "16-bit float", the error the word lengths allow. Over 2048 frames, and over 20000 that take in
// the loop's later passes.

#include "turbozerb_engine_rig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <vector>

namespace turbozerb_test {

template <tz::algorithm A, class M>
std::vector<double> impulse_tail(std::size_t from, std::size_t frames, std::vector<std::size_t>& firsts)
{
    engine_rig<A, M> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    auto const y = rig.run(impulse(from + frames));
    firsts.push_back(first_non_zero(y, true));
    firsts.push_back(first_non_zero(y, false));
    std::vector<double> tail;
    for (std::size_t n = from; n < y.size(); ++n) {
        tail.push_back(engine_rig<A, M>::value(y[n].left));
        tail.push_back(engine_rig<A, M>::value(y[n].right));
    }
    return tail;
}

template <tz::algorithm A>
void expect_modes_agree_on_an_impulse_tail(std::size_t first_arrival)
{
    for (std::size_t frames : {2048u, 20000u}) {
        std::vector<std::size_t> fixed_firsts;
        std::vector<std::size_t> half_firsts;
        std::vector<std::size_t> single_firsts;
        auto const fixed = impulse_tail<A, tz::fixed16>(first_arrival, frames, fixed_firsts);
        auto const half = impulse_tail<A, tz::float16>(first_arrival, frames, half_firsts);
        auto const single = impulse_tail<A, tz::float32>(first_arrival, frames, single_firsts);
        EXPECT_EQ(fixed_firsts, single_firsts);
        EXPECT_EQ(half_firsts, single_firsts);
        double const fixed_db = relative_rms_db(fixed, single);
        double const half_db = relative_rms_db(half, single);
        std::cout << tz::setup_of(A).name << ", " << frames << " frames against 32-bit float: 16-bit fixed "
                  << fixed_db << " dB, 16-bit float " << half_db << " dB\n";
        EXPECT_LT(fixed_db, -25.0) << frames;
        EXPECT_LT(half_db, -40.0) << frames;
    }
}

} // namespace turbozerb_test
