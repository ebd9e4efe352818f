// MFX's "55. MULTITAP PAN": an impulse's eight echoes at their delays, sides and gains on both engines and
// at three sizes, the 16-bit quotients toward zero, the shared tap alike on both sides in every kind, and
// silence after the longest tap.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::tap_kind;
namespace mfx = qelm::sarvek::mfx;

template <class Word>
std::vector<pair> run(std::vector<double> const& in, std::uint64_t size = 32768, tap_kind kind = tap_kind::hold)
{
    return rig_run<Word>([](auto const& s, auto x) { return mfx::multitap_pan(s, x); }, in, size, kind);
}

// Every non-zero sample of one side, as {sample: value}.
std::map<std::size_t, double> echoes(std::vector<pair> const& out, std::size_t side)
{
    std::map<std::size_t, double> found;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0.0)
            found[i] = out[i][side];
    return found;
}

TEST(mfx_multitap_pan, an_impulse_echoes_at_its_eight_taps_and_nowhere_else)
{
    // Hold, depth 0, h = 1000: right h/2 at 2315, 4000, 5321 and -h/4 at 8922; left h/2 at 3378, 4000,
    // 6352 and -h/4 at 9012 (100 %); all twice as late at 200 %; at 25 % the floors of N/8.
    struct case_ {
        std::uint64_t size;
        std::map<std::size_t, double> right, left;
    };
    case_ const cases[] = {
        {32768, {{2315, 500}, {4000, 500}, {5321, 500}, {8922, -250}}, {{3378, 500}, {4000, 500}, {6352, 500}, {9012, -250}}},
        {65536, {{4630, 500}, {8000, 500}, {10642, 500}, {17844, -250}}, {{6756, 500}, {8000, 500}, {12704, 500}, {18024, -250}}},
        {8192, {{578, 500}, {1000, 500}, {1330, 500}, {2230, -250}}, {{844, 500}, {1000, 500}, {1588, 500}, {2253, -250}}},
    };
    for (auto const& c : cases) {
        for (bool integer : {true, false}) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << ", integer " << integer);
            auto const in = impulse(18100, 1000.0);
            auto const out = integer ? run<std::int16_t>(in, c.size) : run<float>(in, c.size);
            EXPECT_EQ(echoes(out, 1), c.right);
            EXPECT_EQ(echoes(out, 0), c.left);
        }
    }
}

TEST(mfx_multitap_pan, the_16_bit_terms_truncate_on_their_own)
{
    // h = -3: each half is -1 and each quarter 0, so no side is -3/2 rounded once.
    auto const out = run<std::int16_t>(impulse(9100, -3.0));
    EXPECT_EQ(out[2315][1], -1.0);
    EXPECT_EQ(out[8922][1], 0.0);
    EXPECT_EQ(out[9012][0], 0.0);
    // Full-scale taps pass 16 bits: 3 x 16383 + 8192 on one side is not limited here.
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    for (std::int32_t back : {3378, 4000, 6352})
        b.word(-back) = 32767;
    b.word(-9012) = -32768;
    EXPECT_EQ(mfx::multitap_pan(b.step(), 0).left, 3 * 16383 + 8192);
}

TEST(mfx_multitap_pan, the_shared_tap_answers_alike_on_both_sides_in_the_allpass_kind)
{
    // Its two reads take slots 2 and 6; under moving LFOs and full depth the slots stay equal while every
    // neighbouring slot differs from them.
    auto const in = noise(12000, 3000.0, 55);
    for (bool integer : {true, false}) {
        auto check = [&](auto& b) {
            for (std::size_t n = 0; n < in.size(); ++n) {
                b.lfo_out = {static_cast<std::uint32_t>(n * 7 % 65536), 20000, 40000, static_cast<std::uint32_t>(n * 13 % 65536)};
                using value = decltype(b.step().fixed(0, 2));
                (void)mfx::multitap_pan(b.step(), static_cast<value>(in[n]));
                ASSERT_EQ(b.run.allpass_slot, 8u);
                ASSERT_EQ(b.allpass[2], b.allpass[6]) << n;
                b.next();
            }
            EXPECT_NE(b.allpass[2], b.allpass[3]);
        };
        if (integer) {
            mfx_step_rig<std::int16_t> b(tap_kind::allpass, 32768, 65536);
            check(b);
        } else {
            mfx_step_rig<float> b(tap_kind::allpass, 32768, 65536);
            check(b);
        }
    }
}

} // namespace
