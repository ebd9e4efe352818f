// MFX's out-of-line programs 48 ("48. REVERB SHORT GATE"), 51 ("51. REVERB MEDIUM PAN"), 53 ("53. REVERB
// REVERSE"), 54 ("54. REVERB REVERSE REGEN"), 56 ("56. MULTITAP REVERB") and 57 ("57. MULTITAP REVERSE
// PAN") word for word on the 16-bit engine beside a transcription of their step and tap tables: noise
// through the unit's runner and through the same frame with the transcription in the program's place,
// every read modulated at full depth in the allpass and spline kinds, at 25 and 40 % (where the longest
// taps come within the run) and at the larger sizes the shorter ones allow. Every gain is the product over
// its power of two truncated toward zero term by term; a section's value goes on unlimited past its
// limited store; 54's multitap reads its regeneration line, which takes the input and half its own loop.

#include "emulations/mfx/int16_stages_transcribed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace {

using namespace mfx_int16_stages;

// A read of a tap table with its gain p / q.
struct gain_tap {
    source src;
    // Base of the line that is read. Base 0 is the input line, which each program here fills with
    // its first store; the other bases name lines the program writes itself, so a row belongs to
    // the program whose stores match its base.
    std::int32_t b;
    // The numerator carries the sign and the divisor stays positive in the tables. The sample is
    // multiplied by p before q divides it, so q must not be zero.
    int p, q;
};

constexpr gain_tap window_48[] = {
    {mod(326, 1, inv), 0, 1, 2}, {mod(466, 2, plain), 0, 1, 2}, {mod(824, 3, inv), 0, 1, 2},
    {mod(1068, 0, plain), 0, 1, 2}, {mod(1522, 1, inv), 0, 1, 2}, {mod(1750, 2, plain), 0, 1, 2},
    {fixed(128), 30766, 1, 2}, {mod(236, 0, plain), 30766, 1, 2}, {mod(464, 1, inv), 30766, 1, 2},
    {mod(866, 2, plain), 30766, 1, 2}, {mod(1108, 3, inv), 30766, 1, 2}, {mod(1482, 0, plain), 30766, 1, 2},
    {mod(1722, 1, inv), 30766, 1, 2}, {mod(2090, 2, plain), 30766, 1, 2}, {mod(2296, 3, inv), 30766, 1, 2},
    {mod(2510, 0, plain), 30766, 1, 2}, {mod(2884, 1, inv), 30766, 1, 2}, {mod(3156, 2, plain), 30766, 1, 2},
    {mod(3440, 3, inv), 30766, 1, 2}, {mod(3744, 0, plain), 30766, 1, 2}, {mod(4070, 1, inv), 30766, 1, 2},
    {mod(4240, 2, plain), 30766, 1, 2}, {mod(4532, 3, inv), 30766, 1, 2}, {mod(4900, 0, plain), 30766, 1, 2},
    {mod(5136, 1, inv), 30766, 1, 2}, {mod(5448, 2, plain), 30766, 1, 2}, {mod(5776, 3, inv), 30766, 1, 2},
    {mod(6066, 0, plain), 30766, 1, 2}, {mod(6302, 1, inv), 30766, 1, 2}, {mod(6512, 2, plain), 30766, 1, 2},
    {mod(6982, 3, inv), 30766, 1, 2}, {mod(7110, 0, plain), 30766, 1, 2}
};
// Begins at 7236, just past the window's last tap at 7110. In groups of eight the gain halves and
// changes sign as the delay grows, from 1/2 down to -1/16. The sum is smoothed and then subtracted
// from the window.
constexpr gain_tap residue_48[] = {
    {mod(16188, 0, plain), 30766, -1, 16}, {mod(15696, 3, inv), 30766, -1, 16},
    {mod(15584, 2, plain), 30766, -1, 16}, {mod(15028, 1, inv), 30766, -1, 16},
    {mod(14922, 0, plain), 30766, -1, 16}, {mod(14756, 3, inv), 30766, -1, 16},
    {mod(14276, 2, plain), 30766, -1, 16}, {mod(14182, 1, inv), 30766, -1, 16}, {mod(13728, 0, plain), 30766, 1, 8},
    {mod(13452, 3, inv), 30766, 1, 8}, {mod(13312, 2, plain), 30766, 1, 8}, {mod(12836, 1, inv), 30766, 1, 8},
    {mod(12726, 0, plain), 30766, 1, 8}, {mod(12306, 3, inv), 30766, 1, 8}, {mod(12034, 2, plain), 30766, 1, 8},
    {mod(11932, 1, inv), 30766, 1, 8}, {mod(11454, 0, plain), 30766, -1, 4}, {mod(11312, 3, inv), 30766, -1, 4},
    {mod(10988, 2, plain), 30766, -1, 4}, {mod(10636, 1, inv), 30766, -1, 4}, {mod(10520, 0, plain), 30766, -1, 4},
    {mod(10036, 3, inv), 30766, -1, 4}, {mod(9914, 2, plain), 30766, -1, 4}, {mod(9466, 1, inv), 30766, -1, 4},
    {mod(9252, 0, plain), 30766, 1, 2}, {mod(9100, 3, inv), 30766, 1, 2}, {mod(8676, 2, plain), 30766, 1, 2},
    {mod(8418, 1, inv), 30766, 1, 2}, {mod(8090, 0, plain), 30766, 1, 2}, {mod(7840, 3, inv), 30766, 1, 2},
    {mod(7598, 2, plain), 30766, 1, 2}, {mod(7236, 1, inv), 30766, 1, 2}
};
// Reads the three lines of 51's loop. On each line the longest tap stays under the loop's own
// read: 3110 under 3248 on 25282, 3828 under 4220 on 18042, and 3882 or less under 4314 on 9072.
constexpr gain_tap right_sum_51[] = {
    {mod(2130, 2, plain), 25282, -3, 64}, {mod(2466, 0, plain), 25282, -3, 64}, {mod(3110, 2, plain), 25282, -3, 64},
    {mod(538, 1, inv), 18042, -3, 64}, {mod(4006, 2, plain), 9072, 3, 32}, {mod(3782, 2, plain), 18042, 3, 32},
    {fixed(42), 25282, 3, 32}, {mod(1064, 3, inv), 18042, 3, 32}, {mod(1744, 1, inv), 18042, 3, 32},
    {mod(2214, 0, plain), 18042, 3, 32}, {mod(2828, 2, plain), 18042, 3, 32}, {mod(3230, 0, plain), 18042, 3, 32},
    {mod(3828, 3, inv), 18042, 3, 32}, {mod(346, 0, plain), 9072, 3, 32}, {mod(920, 2, plain), 9072, 3, 32},
    {mod(1560, 1, inv), 9072, -3, 16}, {mod(2132, 3, inv), 9072, -3, 16}, {mod(2688, 1, inv), 9072, -3, 16},
    {mod(3320, 3, inv), 9072, -3, 16}, {mod(3882, 1, inv), 9072, -3, 16}
};
// Mirrors the right sum in groups of 4, 11 and 5 taps, with opposite signs and gains a third
// larger: 1/16, -1/8 and 1/4 against -3/64, 3/32 and -3/16.
constexpr gain_tap left_sum_51[] = {
    {mod(4010, 3, inv), 9072, 1, 16}, {mod(3524, 0, plain), 9072, 1, 16}, {mod(2816, 2, plain), 9072, 1, 16},
    {mod(2220, 0, plain), 9072, 1, 16}, {mod(1342, 0, plain), 9072, -1, 8}, {mod(1780, 2, plain), 18042, -1, 8},
    {mod(2020, 1, inv), 25282, -1, 8}, {mod(1814, 2, plain), 9072, -1, 8}, {mod(1190, 3, inv), 9072, -1, 8},
    {mod(684, 1, inv), 9072, -1, 8}, {fixed(82), 9072, -1, 8}, {mod(3602, 1, inv), 18042, -1, 8},
    {mod(3018, 3, inv), 18042, -1, 8}, {mod(2458, 1, inv), 18042, -1, 8}, {mod(1872, 3, inv), 18042, -1, 8},
    {mod(1274, 0, plain), 18042, 1, 4}, {mod(828, 2, plain), 18042, 1, 4}, {mod(210, 0, plain), 18042, 1, 4},
    {mod(2868, 1, inv), 25282, 1, 4}, {mod(2238, 3, inv), 25282, 1, 4}
};
// The magnitude grows with the delay, from 1/32 to 1/2, so a sound swells toward its end. Row
// order matters here: 54 picks its gains by row index, with cuts after rows 13, 33, 52 and 72 that
// fall on this table's gain changes.
constexpr gain_tap multitap_53[] = {
    {mod(2130, 1, inv), 0, 1, 32}, {mod(2238, 2, plain), 0, 1, 32}, {mod(2466, 3, inv), 0, 1, 32},
    {mod(2868, 0, plain), 0, 1, 32}, {mod(3110, 1, inv), 0, 1, 32}, {mod(3484, 2, plain), 0, 1, 32},
    {mod(3724, 3, inv), 0, 1, 32}, {mod(4092, 0, plain), 0, 1, 32}, {mod(7138, 3, inv), 0, 1, 32},
    {mod(4512, 2, plain), 0, 1, 32}, {mod(4886, 3, inv), 0, 1, 32}, {mod(6242, 0, plain), 0, 1, 32},
    {mod(5442, 1, inv), 0, 1, 32}, {mod(5746, 2, plain), 0, -1, 16}, {mod(6072, 3, inv), 0, -1, 16},
    {mod(5158, 0, plain), 0, -1, 16}, {mod(6534, 1, inv), 0, -1, 16}, {mod(6902, 2, plain), 0, -1, 16},
    {mod(4298, 1, inv), 0, -1, 16}, {mod(7450, 0, plain), 0, -1, 16}, {mod(7778, 1, inv), 0, -1, 16},
    {mod(8068, 2, plain), 0, -1, 16}, {mod(8304, 3, inv), 0, -1, 16}, {mod(8514, 0, plain), 0, -1, 16},
    {mod(8984, 1, inv), 0, -1, 16}, {mod(9112, 2, plain), 0, -1, 16}, {mod(9454, 3, inv), 0, -1, 16},
    {mod(9698, 0, plain), 0, -1, 16}, {mod(12070, 0, plain), 0, -1, 16}, {mod(10258, 2, plain), 0, -1, 16},
    {mod(10470, 3, inv), 0, -1, 16}, {mod(12446, 2, plain), 0, -1, 16}, {mod(11068, 1, inv), 0, -1, 16},
    {mod(11518, 2, plain), 0, 1, 8}, {mod(11674, 3, inv), 0, 1, 8}, {mod(10068, 1, inv), 0, 1, 8},
    {mod(12318, 1, inv), 0, 1, 8}, {mod(10842, 0, plain), 0, 1, 8}, {mod(12892, 3, inv), 0, 1, 8},
    {mod(13068, 0, plain), 0, 1, 8}, {mod(13564, 1, inv), 0, 1, 8}, {mod(13718, 2, plain), 0, 1, 8},
    {mod(14078, 3, inv), 0, 1, 8}, {mod(14252, 0, plain), 0, 1, 8}, {mod(14442, 1, inv), 0, 1, 8},
    {mod(17130, 2, plain), 0, 1, 8}, {mod(15068, 3, inv), 0, 1, 8}, {mod(15472, 0, plain), 0, 1, 8},
    {mod(15782, 1, inv), 0, 1, 8}, {mod(18430, 3, inv), 0, 1, 8}, {mod(16292, 3, inv), 0, 1, 8},
    {mod(16556, 0, plain), 0, 1, 8}, {mod(16894, 1, inv), 0, -1, 4}, {mod(14878, 2, plain), 0, -1, 4},
    {mod(17400, 3, inv), 0, -1, 4}, {mod(17770, 0, plain), 0, -1, 4}, {mod(18024, 1, inv), 0, -1, 4},
    {mod(18342, 2, plain), 0, -1, 4}, {mod(16068, 2, plain), 0, -1, 4}, {mod(18898, 0, plain), 0, -1, 4},
    {mod(19026, 1, inv), 0, -1, 4}, {mod(19530, 2, plain), 0, -1, 4}, {mod(19734, 3, inv), 0, -1, 4},
    {mod(20092, 0, plain), 0, -1, 4}, {mod(20220, 1, inv), 0, -1, 4}, {mod(20570, 2, plain), 0, -1, 4},
    {mod(24148, 2, plain), 0, -1, 4}, {mod(21156, 0, plain), 0, -1, 4}, {mod(21468, 1, inv), 0, -1, 4},
    {mod(23430, 0, plain), 0, -1, 4}, {mod(22046, 3, inv), 0, -1, 4}, {mod(22370, 0, plain), 0, -1, 4},
    {mod(22508, 1, inv), 0, 1, 2}, {mod(22958, 2, plain), 0, 1, 2}, {mod(23092, 3, inv), 0, 1, 2},
    {mod(21630, 2, plain), 0, 1, 2}, {mod(23694, 1, inv), 0, 1, 2}, {mod(20856, 3, inv), 0, 1, 2},
    {mod(24224, 3, inv), 0, 1, 2}, {mod(24558, 0, plain), 0, 1, 2}, {mod(24830, 1, inv), 0, 1, 2},
    {mod(25032, 2, plain), 0, 1, 2}, {mod(25492, 3, inv), 0, 1, 2}, {mod(25630, 0, plain), 0, 1, 2},
    {mod(26092, 1, inv), 0, 1, 2}, {mod(26434, 2, plain), 0, 1, 2}, {mod(26756, 3, inv), 0, 1, 2},
    {mod(27068, 0, plain), 0, 1, 2}
};
// The first 25 rows belong to the right side and the other 24 to the left, so a row moved across
// that boundary changes sides. Gains shrink from 1/2 on the early taps to 1/128 near 27996.
constexpr gain_tap taps_56[] = {
    {mod(27996, 1, inv), 0, 1, 128}, {mod(27936, 2, plain), 0, 1, 128}, {mod(27910, 0, plain), 0, 1, 128},
    {mod(27914, 1, inv), 0, 1, 128}, {mod(27630, 3, inv), 0, 1, 128}, {mod(27638, 0, plain), 0, -1, 64},
    {mod(27498, 0, plain), 0, -1, 64}, {mod(27512, 1, inv), 0, -1, 64}, {mod(27352, 2, plain), 0, -1, 64},
    {mod(27104, 0, plain), 0, 1, 32}, {mod(26638, 1, inv), 0, 1, 32}, {mod(26370, 3, inv), 0, 1, 32},
    {mod(25854, 1, inv), 0, 1, 32}, {mod(25312, 3, inv), 0, 1, 32}, {mod(24676, 1, inv), 0, -1, 16},
    {mod(23838, 3, inv), 0, -1, 16}, {mod(22722, 1, inv), 0, -1, 16}, {mod(21366, 3, inv), 0, -1, 16},
    {mod(19670, 1, inv), 0, 1, 8}, {mod(17550, 1, inv), 0, 1, 8}, {mod(18900, 0, plain), 0, -1, 4},
    {mod(10388, 3, inv), 0, -1, 4}, {mod(9002, 2, plain), 0, 1, 2}, {mod(5448, 3, inv), 0, 1, 2},
    {mod(1562, 1, inv), 0, 1, 2}, {mod(27972, 0, plain), 0, 1, 128}, {mod(27838, 3, inv), 0, 1, 128},
    {mod(27836, 2, plain), 0, 1, 128}, {mod(27944, 3, inv), 0, 1, 128}, {mod(27614, 2, plain), 0, 1, 128},
    {mod(27708, 1, inv), 0, 1, 128}, {mod(27454, 3, inv), 0, -1, 64}, {mod(27238, 1, inv), 0, -1, 64},
    {mod(27038, 3, inv), 0, -1, 64}, {mod(26914, 2, plain), 0, 1, 32}, {mod(26578, 0, plain), 0, 1, 32},
    {mod(26142, 2, plain), 0, 1, 32}, {mod(25454, 0, plain), 0, -1, 16}, {mod(24898, 2, plain), 0, -1, 16},
    {mod(24032, 0, plain), 0, -1, 16}, {mod(23142, 2, plain), 0, -1, 16}, {mod(21962, 0, plain), 0, 1, 8},
    {mod(20320, 2, plain), 0, 1, 8}, {mod(18290, 3, inv), 0, 1, 8}, {mod(17826, 2, plain), 0, 1, 8},
    {mod(13746, 0, plain), 0, -1, 4}, {mod(8096, 1, inv), 0, -1, 4}, {mod(6082, 0, plain), 0, 1, 2},
    {mod(2242, 2, plain), 0, 1, 2}
};
// Feeds the left chain through word 20. Several delays also occur in the other sum with another
// gain, such as 11518 at -1/4 here and 1/8 there, so the two tables cannot share rows.
constexpr gain_tap sum_a_57[] = {
    {mod(2130, 1, inv), 0, 1, 32}, {mod(2466, 2, plain), 0, 1, 32}, {mod(3110, 3, inv), 0, 1, 32},
    {mod(3724, 0, plain), 0, 1, 32}, {mod(7138, 2, plain), 0, 1, 32}, {mod(4886, 1, inv), 0, 1, 32},
    {mod(5442, 3, inv), 0, 1, 32}, {mod(5746, 0, plain), 0, -1, 16}, {mod(5158, 2, plain), 0, -1, 16},
    {mod(6902, 1, inv), 0, -1, 16}, {mod(26224, 3, inv), 0, -1, 16}, {mod(7450, 3, inv), 0, -1, 16},
    {mod(7778, 0, plain), 0, -1, 16}, {mod(8304, 1, inv), 0, 1, 8}, {mod(8984, 2, plain), 0, 1, 8},
    {mod(12070, 1, inv), 0, 1, 8}, {mod(24690, 0, plain), 0, 1, 8}, {mod(22222, 2, plain), 0, 1, 8},
    {mod(10470, 0, plain), 0, 1, 8}, {mod(11068, 2, plain), 0, 1, 8}, {mod(11518, 3, inv), 0, -1, 4},
    {mod(10068, 3, inv), 0, -1, 4}, {mod(20422, 3, inv), 0, -1, 4}, {mod(18246, 2, plain), 0, -1, 4},
    {mod(25562, 0, plain), 0, -1, 4}, {mod(10842, 1, inv), 0, -1, 4}, {mod(13068, 0, plain), 0, -1, 4},
    {mod(13718, 2, plain), 0, 1, 2}, {mod(14252, 0, plain), 0, 1, 2}, {mod(17130, 2, plain), 0, 1, 2},
    {mod(15472, 0, plain), 0, 1, 2}, {mod(18430, 0, plain), 0, 1, 2}, {mod(16292, 3, inv), 0, 1, 2}
};
// Feeds the right chain through word 24. Delays and gains equal those of 53's table from its 34th
// row on, but the modulation differs: 11674 is (3, inv) there and (0, plain) here.
constexpr gain_tap sum_b_57[] = {
    {mod(11518, 3, inv), 0, 1, 8}, {mod(11674, 0, plain), 0, 1, 8}, {mod(10068, 3, inv), 0, 1, 8},
    {mod(12318, 2, plain), 0, 1, 8}, {mod(10842, 1, inv), 0, 1, 8}, {mod(12892, 3, inv), 0, 1, 8},
    {mod(13068, 0, plain), 0, 1, 8}, {mod(13564, 1, inv), 0, 1, 8}, {mod(13718, 2, plain), 0, 1, 8},
    {mod(14078, 3, inv), 0, 1, 8}, {mod(14252, 0, plain), 0, 1, 8}, {mod(14442, 1, inv), 0, 1, 8},
    {mod(17130, 2, plain), 0, 1, 8}, {mod(15068, 3, inv), 0, 1, 8}, {mod(15472, 0, plain), 0, 1, 8},
    {mod(15782, 1, inv), 0, 1, 8}, {mod(18430, 0, plain), 0, 1, 8}, {mod(16292, 3, inv), 0, 1, 8},
    {mod(16556, 0, plain), 0, 1, 8}, {mod(16894, 1, inv), 0, -1, 4}, {mod(14878, 2, plain), 0, -1, 4},
    {mod(17400, 3, inv), 0, -1, 4}, {mod(17770, 0, plain), 0, -1, 4}, {mod(18024, 1, inv), 0, -1, 4},
    {mod(18342, 3, inv), 0, -1, 4}, {mod(16068, 2, plain), 0, -1, 4}, {mod(18898, 1, inv), 0, -1, 4},
    {mod(19026, 2, plain), 0, -1, 4}, {mod(19530, 3, inv), 0, -1, 4}, {mod(19734, 0, plain), 0, -1, 4},
    {mod(20092, 1, inv), 0, -1, 4}, {mod(20220, 2, plain), 0, -1, 4}, {mod(20570, 0, plain), 0, -1, 4},
    {mod(24148, 1, inv), 0, -1, 4}, {mod(21156, 2, plain), 0, -1, 4}, {mod(21468, 3, inv), 0, -1, 4},
    {mod(23430, 3, inv), 0, -1, 4}, {mod(22046, 1, inv), 0, -1, 4}, {mod(22370, 3, inv), 0, -1, 4},
    {mod(22508, 0, plain), 0, 1, 2}, {mod(22958, 1, inv), 0, 1, 2}, {mod(23092, 2, plain), 0, 1, 2},
    {mod(21630, 0, plain), 0, 1, 2}, {mod(23694, 0, plain), 0, 1, 2}, {mod(20856, 1, inv), 0, 1, 2},
    {mod(24224, 2, plain), 0, 1, 2}, {mod(24558, 3, inv), 0, 1, 2}, {mod(24830, 1, inv), 0, 1, 2},
    {mod(25032, 2, plain), 0, 1, 2}, {mod(25492, 3, inv), 0, 1, 2}, {mod(25630, 1, inv), 0, 1, 2},
    {mod(26092, 2, plain), 0, 1, 2}, {mod(26434, 0, plain), 0, 1, 2}, {mod(26756, 1, inv), 0, 1, 2},
    {mod(27068, 2, plain), 0, 1, 2}
};

// Adds up a tap table in the unlimited sample type. An empty table gives zero, and the limiting is
// left to the store that takes the result.
template <class Steps>
typename Steps::sample gained_sum(stages<Steps> const& st, std::span<gain_tap const> taps)
{
    // The total needs far more room than 16 bits: the 32 half-gain taps of 48 can reach sixteen
    // times full scale.
    typename Steps::sample sum = 0;
    // Each term is truncated by itself before it is added, so the divisions cannot be gathered
    // into one. With gain -3/64 a read of 100 gives -300 / 64 = -4, where dividing first would
    // give -3. Row order does not affect the total.
    for (auto const& t : taps)
        sum += t.p * st.read(t.b, t.src) / t.q;
    return sum;
}

// Both outputs are diffused from word 22, which this frame rewrites only after the two chains have
// read it, so they hear the gate sum of an earlier frame.
template <class Steps>
auto short_gate(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    s.store(0, s.input(in));
    // Each section's base is the previous base less that section's delay and 4 more: 4596 - 42 - 4
    // = 4550, then 4550 - 306 - 4 = 4240. A changed delay therefore means moving the bases after
    // it.
    sample const a = st.allpass(s.M(22, 4) / 2, 4596, fixed(42)).out;
    sample const b = st.allpass(a, 4550, mod(306, 3, inv)).out;
    sample const right = st.allpass(b, 4240, mod(546, 1, inv)).out;
    sample const c = st.allpass(s.M(22, 4) / 2, 3690, fixed(64)).out;
    sample const d = st.allpass(c, 3622, mod(362, 1, inv)).out;
    sample const left = st.allpass(d, 3256, mod(466, 3, inv)).out;
    s.store(22, gained_sum(st, std::span<gain_tap const>(window_48)));
    // The feedback of one half doubles a steady residue: a sum of 1000 climbs through 1000, 1500
    // and 1750 and comes to rest at 1999, whose truncated half is 999.
    s.store(2786, gained_sum(st, std::span<gain_tap const>(residue_48)) + s.M(2786, 2) / 2);
    // Starts from the limited word just stored, not from the raw sum. A window of 40000 is stored
    // as 32767, and a residue of 8000 then leaves 30767; subtracting before the limit would give
    // 38000 and end at 32767.
    s.store(22, s.W(22) - s.M(2786, 2) / 4);
    sample const pre = s.T(2000, 0, 3, inv);
    s.store(2780, pre / 2 + s.M(2780, 2) / 2);
    s.store(30766, s.M(2780, 2));
    return qelm::sarvek::output_pair<sample>{left, right};
}

template <class Steps>
auto medium_pan(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    // The bases step down by delay plus 4 as far as the loop: 25594 - 308 - 4 = 25282, where the
    // loop's first line starts.
    constexpr chain_table<6> diffuser{{{32762, mod(642, 3, inv)}, {32116, mod(862, 1, inv)}, {31250, mod(1936, 3, inv)},
                                       {29310, mod(3240, 1, inv)}, {26066, mod(468, 3, inv)}, {25594, mod(308, 1, inv)}}};
    s.store(0, s.input(in));
    s.store(8, gained_sum(st, std::span<gain_tap const>(right_sum_51)));
    s.store(12, gained_sum(st, std::span<gain_tap const>(left_sum_51)));
    // Multiplied before the division, so an input word of 100 enters the diffuser as 8100 / 32 =
    // 253. The result stays out of the loop until the last store.
    sample const s50 = st.chain(81 * s.M(0, 2) / 32, diffuser);
    sample const s51 = s.T(3248, 25282, 3, inv);
    s.store(18042, st.allpass(s51, 22030, mod(3984, 2, plain)).out);
    sample const s53 = s.T(4220, 18042, 0, plain);
    s.store(9072, st.allpass(15 * s53 / 16, 13818, mod(4742, 2, plain)).out);
    sample const left = s.M(12, 2);
    sample const s56 = s.T(4314, 9072, 0, plain);
    // The loop's third allpass written out by hand, because its result is scaled by 3/2 term by
    // term. The negated sum is stored, then the line is read a second time for the output.
    sample const s57 = s56 / 2 + s.T(4624, 4754, 1, inv) / 2;
    s.store(4754, -s57);
    sample const s58 = s.T(4624, 4754, 1, inv);
    // Three quarters of the allpass result plus a quarter of the last word, which gives unity for
    // a steady signal. With s57 = 100 and s58 = 200 the new part is (-75 + 300) / 2 = 112.
    s.store(126, s.M(126, 2) / 4 + ((-3 * s57) / 4 + (3 * s58) / 2) / 2);
    sample const right = s.M(8, 2);
    // Closes the loop with the limited damping word, added to the diffused input. The loop's read
    // of this line, s51, was taken earlier in the frame.
    s.store(25282, s50 + s.W(126));
    return qelm::sarvek::output_pair<sample>{left, right};
}

// Programs 53 and 54: two chains on half the reverse line, the long tap added to each, then the multitap.
struct reverse {
    // Selects how word 22 is refilled: 53 sums the whole table on the input line, and any other
    // value takes the regeneration branch.
    int program;
    // Bases of the three sections of each chain, a for the right output and b for the left. They
    // must leave room for the fixed delays in the function: 42, 306 and 546, then 64, 350 and 466.
    std::int32_t a1, a2, a3, b1, b2, b3;
    source long_tap;
    std::int32_t long_base;
    // Positive divisor for the long tap, truncating toward zero; 1 passes the read unchanged.
    int long_divisor;
};

template <class Steps>
auto reverse_reverb(reverse const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    auto const T = [&](std::uint32_t n, std::int32_t b, std::uint8_t k, bool inverted) { return s.T(n, b, k, inverted); };
    // Reads afresh at each call, so each side takes its long tap at its own place in the order of
    // steps.
    auto const long_tap = [&] { return st.read(c.long_base, c.long_tap) / c.long_divisor; };
    s.store(0, s.input(in));
    // The halves are truncated separately: two words of 3 give 1 + 1 = 2, not 3.
    sample const s2 = s.M(22, 4) / 2 + s.M(c.a1, 42) / 2;
    s.store(c.a1, -s2);
    sample const t306 = T(306, c.a2, 1, inv);
    // Continues from s2 itself, not from the word stored, which is limited and negated. The same
    // holds for s3: at 40000 it is stored as 32767, yet the next section still receives 20000 as
    // its half.
    sample const s3 = s2 / 2 - s.M(c.a1, 42) - t306 / 2;
    s.store(c.a2, s3);
    // The same delay is read before and after the store: the first read goes into the stored word,
    // the second into the next section. Merging them would change the order of steps.
    sample const t306_again = T(306, c.a2, 1, inv);
    sample const s4 = -t306_again - T(546, c.a3, 3, inv) / 2 - s3 / 2;
    s.store(c.a3, s4);
    sample const t546 = T(546, c.a3, 3, inv);
    sample const right = t546 + long_tap() + s4 / 2;
    // The left chain starts from the same word 22 as the right one; the sides differ by their
    // bases, delays and modulation.
    sample const s6 = s.M(22, 4) / 2 + s.M(c.b1, 64) / 2;
    s.store(c.b1, -s6);
    sample const t350 = T(350, c.b2, 3, inv);
    sample const s7 = s6 / 2 - s.M(c.b1, 64) - t350 / 2;
    s.store(c.b2, s7);
    sample const t350_again = T(350, c.b2, 3, inv);
    sample const s8 = -t350_again - T(466, c.b3, 1, inv) / 2 - s7 / 2;
    s.store(c.b3, s8);
    sample const t466 = T(466, c.b3, 1, inv);
    sample const left = t466 + long_tap() + s8 / 2;
    if (c.program == 53) {
        // The left output, unlimited and with its long tap included, is fed back at 3/32 together
        // with the multitap. The chains read the result in a later frame.
        s.store(22, gained_sum(st, std::span<gain_tap const>(multitap_53)) + 3 * left / 32);
    } else {
        // Taps 1 to 78 of the same table on the regeneration line, tap 67 on T(24148, ~3), with their own gains.
        sample sum = -(3 * left) / 64;
        // Stops after the row at 20856; the table's last ten rows, from 24224 on, are used by 53
        // alone.
        for (std::size_t i = 0; i < 78; ++i) {
            gain_tap t = multitap_53[i];
            if (i == 66)
                t.src = mod(24148, 3, inv);
            // Replaces the row's own p and q, with the sign carried by q. The cut at 23 splits the
            // table's -1/16 group into 1/32 and -1/16, and the first 13 taps change from 1/32 to
            // -1/64.
            int const q = i < 13 ? -64 : i < 23 ? 32 : i < 33 ? -16 : i < 52 ? 8 : i < 72 ? -4 : 2;
            // Takes only the delay and modulation from the row; the base is the regeneration line,
            // not the row's base 0.
            sample const v = st.read(32762, t.src);
            sum += q < 0 ? -(v / -q) : v / q;
        }
        s.store(22, sum);
        // The end of the line is read before its new word is written. Each trip of 28168 halves
        // the sound, so 1000 returns as 500 and then 250, on top of new input.
        sample const loop = T(28168, 32762, 0, plain);
        s.store(32762, s.M(0, 2) + loop / 2);
    }
    return qelm::sarvek::output_pair<sample>{left, right};
}

constexpr reverse reverse_53{53, 4596, 4550, 4240, 3690, 3622, 3268, mod(28000, 1, inv), 0, 1};
// The bases lie 6 below those of 53 to make room for the regeneration line: 32762 - 28168 - 4 =
// 4590. The long tap reads that line at 24000 and enters at half level.
constexpr reverse reverse_54{54, 4590, 4544, 4234, 3684, 3616, 3262, mod(24000, 2, plain), 32762, 2};

// The input store is the only write, so nothing recirculates; each side is a plain sum of delayed
// input, unlimited when it is returned.
template <class Steps>
auto multitap_reverb(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    s.store(0, s.input(in));
    sample left = 0, right = 0;
    for (std::size_t i = 0; i < std::size(taps_56); ++i) {
        // Truncated term by term as in the other sums, so a tap at 1/128 contributes nothing until
        // its read reaches 128 in magnitude.
        sample const term = taps_56[i].p * st.read(taps_56[i].b, taps_56[i].src) / taps_56[i].q;
        (i < 25 ? right : left) += term; // steps 2 to 26 into R, 27 to 50 into L
    }
    return qelm::sarvek::output_pair<sample>{left, right};
}

// Two short chains of two sections each, fed by the table sums that earlier frames left in words
// 24 and 20. Both words are rewritten at the end, after the chains have read them.
template <class Steps>
auto multitap_reverse_pan(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    auto const T = [&](std::uint32_t n, std::int32_t b, std::uint8_t k, bool inverted) { return s.T(n, b, k, inverted); };
    s.store(0, s.input(in));
    sample const s2 = s.M(24, 2);
    sample const s3 = T(134, 4596, 3, inv);
    // The minus sign is folded into the sections: this one stores s4 already negated, and the next
    // one takes its second read and half of s4 with minus signs to match.
    sample const s4 = -s3 / 2 - s2 / 2;
    s.store(4596, s4);
    sample const s5 = T(134, 4596, 3, inv);
    sample const s6 = T(242, 4458, 1, inv);
    sample const s7 = -s5 - s6 / 2 - s4 / 2;
    s.store(4458, s7);
    sample const s8 = T(242, 4458, 1, inv);
    // The longest read of the input is added to the right output only, outside the chains.
    sample const s9 = T(28000, 0, 3, inv);
    sample const s10 = s.M(20, 2) / 2 + s.M(3862, 90) / 2;
    s.store(3862, -s10);
    sample const s11 = s.M(3862, 90);
    sample const s12 = T(196, 3768, 1, inv);
    sample const s13 = s10 / 2 - s11 - s12 / 2;
    s.store(3768, s13);
    sample const s14 = T(196, 3768, 1, inv);
    // Refills word 20 for a later frame; the outputs below are built from values already read, so
    // neither refill reaches them in this frame.
    s.store(20, gained_sum(st, std::span<gain_tap const>(sum_a_57)));
    qelm::sarvek::output_pair<sample> const out{s14 + s13 / 2, s8 + s7 / 2 + s9};
    s.store(24, gained_sum(st, std::span<gain_tap const>(sum_b_57)));
    return out;
}

TEST(mfx_int16_out_of_line_reference, the_gate_and_pan_reverbs_run_word_for_word_as_their_steps)
{
    // The longest path adds two delays: the tap at 16188 reads a line that is itself fed from the
    // input at 2000, so sound needs 18188 to come through.
    expect_16_bit_program(48, 16188 + 2000, [](auto const& s, auto in) { return short_gate(s, in); });
    expect_16_bit_program(51, 0, [](auto const& s, auto in) { return medium_pan(s, in); });
}

TEST(mfx_int16_out_of_line_reference, the_reverse_reverbs_run_word_for_word_as_their_steps)
{
    // Guards the row positions that 54's gain cuts and its exchanged tap depend on; ASSERT ends
    // the test before either program runs on a table of another length.
    ASSERT_EQ(std::size(multitap_53), 88u);
    expect_16_bit_program(53, 28000, [](auto const& s, auto in) { return reverse_reverb(reverse_53, s, in); });
    // The reach is the regeneration loop at 28168, longer than any tap that 54 reads from its
    // line.
    expect_16_bit_program(54, 28168, [](auto const& s, auto in) { return reverse_reverb(reverse_54, s, in); });
}

TEST(mfx_int16_out_of_line_reference, the_multitaps_run_word_for_word_as_their_tap_tables)
{
    // With 49 rows the split after the 25th leaves 24 for the left side. The counts would reveal a
    // lost or doubled row, though not a wrong value within one.
    ASSERT_EQ(std::size(taps_56), 49u);
    ASSERT_EQ(std::size(sum_a_57), 33u);
    ASSERT_EQ(std::size(sum_b_57), 55u);
    expect_16_bit_program(56, 27996, [](auto const& s, auto in) { return multitap_reverb(s, in); });
    expect_16_bit_program(57, 28000, [](auto const& s, auto in) { return multitap_reverse_pan(s, in); });
}

} // namespace
