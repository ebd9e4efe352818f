// What every built MV1 program shares, checked program by program on both engines: its modulated reads
// in their order (with the allpass slot each takes), the reads it takes through the unit's tap
// instances, the words it stores in their order, exact silence, independence from the block partition,
// and the agreement of the 16-bit and float engines on one impulse.

#include "emulations/mv1_program_rig.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

using unit_rig::rig;

// One row of the table that every test below draws on. The two read lists are kept as text and
// parsed by read_list and call_list when compared, so a row can be laid beside the documented
// order as it stands. A row may belong to a program that is not built; has_program decides whether
// it is used.
struct program_case {
    int program;
    // Counts reads taken, not entries in the text, so an entry marked "twice" counts as two:
    // program 1 has 18 entries, four of them twice, which makes 22.
    std::size_t read_count;
    // An entry is length, base offset and allpass slot, with "inv" for an inverted read:
    // "246/-4124/3 inv" in program 9 is the read T(246, -4124, 3, inv). The offset is signed and
    // relative to the write position.
    char const* reads; // every modulated read of a device sample, in order
    // Here the base comes first and is wrapped to a non-negative word by adding 32768, and "~"
    // marks the inverted slot: 246/-4124/3 inv becomes T(28644, 246, ~3), since -4124 + 32768 =
    // 28644. The list can be shorter than the reads: program 9's fifth read, 1606/-4124/0, has no
    // entry, which leaves 28 calls for 29 reads.
    char const* calls; // the reads through tap instances, in order
    // Signed offsets in the order of the stores, not of their addresses; in program 9 they run
    // from the input word 0 to -14552, the last step. Programs 9 and 10 store the same words in
    // the same order, so it is the fifth read, 1606 against 1006, that tells their rows apart.
    std::vector<std::int32_t> writes;
};

// The unit's documented read orders and tap instance calls, and the words each program stores.
std::vector<program_case> const programs{
    {1, 22, "262/-2188/3 inv; 240/-3098/1 inv; 358/-3376/2; 334/-1658/2; 302/-2660/0; 426/-3974/3 inv; 178/-126/1 inv; 226/-308/3 inv; 178/-126/1 inv; 226/-308/3 inv; 522/-784/1 inv; 344/-1310/2 twice; 526/-1658/3 inv; 468/-2188/0 twice; 434/-2660/1 inv; 274/-3098/2 twice; 594/-3376/3 inv; 570/-3974/0 twice",
     "T(32642, 178, ~1), T(32460, 226, ~3), T(32642, 178, ~1), T(32460, 226, ~3), T(31458, 344, 2) ×2, T(30580, 468, 0) ×2, T(29670, 274, 2) ×2, T(28794, 570, 0) ×2",
     {0, -6, -126, -308, -1310, -1658, -2188, -4554, -784, -3098, -3376, -3974, -4560, -2660}},
    {2, 22, "262/-2188/1 inv; 240/-3098/3 inv; 358/-3376/0; 334/-1658/0; 302/-2660/2; 426/-3974/1 inv; 178/-126/3 inv; 226/-308/1 inv; 178/-126/3 inv; 226/-308/1 inv; 522/-784/3 inv; 344/-1310/0 twice; 526/-1658/1 inv; 468/-2188/2 twice; 434/-2660/3 inv; 274/-3098/0 twice; 594/-3376/1 inv; 570/-3974/2 twice",
     "T(32642, 178, ~3), T(32460, 226, ~1), T(32642, 178, ~3), T(32460, 226, ~1), T(31458, 344, 0) ×2, T(30580, 468, 2) ×2, T(29670, 274, 0) ×2, T(28794, 570, 2) ×2",
     {0, -4548, -6, -126, -308, -1310, -1658, -2188, -4554, -784, -3098, -3376, -3974, -4560, -2660}},
    {3, 23, "792/-2818/2; 678/-4820/0; 358/-6336/1 inv; 606/-1144/0; 334/-2818/1 inv; 302/-4820/3 inv; 1024/-6336/2; 178/-126/1 inv; 366/-308/3 inv; 178/-126/1 inv; 366/-308/3 inv; 922/-1144/1 inv; 744/-2070/1 inv twice; 1126/-2818/3 inv; 868/-3948/3 inv twice; 834/-4820/1 inv; 674/-5658/1 inv twice; 1194/-6336/3 inv; 970/-7534/3 inv twice",
     "T(29950, 792, 2), T(27948, 678, 0), T(26432, 358, ~1), T(31624, 606, 0), T(29950, 334, ~1), T(27948, 302, ~3), T(26432, 1024, 2), T(32642, 178, ~1), T(32460, 366, ~3), T(32642, 178, ~1), T(32460, 366, ~3), T(31624, 922, ~1), T(30698, 744, ~1) ×2, T(29950, 1126, ~3), T(28820, 868, ~3) ×2, T(27948, 834, ~1), T(27110, 674, ~1) ×2, T(26432, 1194, ~3), T(25234, 970, ~3) ×2",
     {0, -6, -126, -308, -2070, -2818, -3948, -8514, -1144, -5658, -6336, -7534, -8520, -4820}},
    {4, 23, "792/-2258/2; 678/-3660/0; 358/-5176/2; 606/-784/0; 334/-2258/1 inv; 302/-3660/3 inv; 226/-5974/3 inv; 178/-126/1 inv; 206/-308/3 inv; 178/-126/1 inv; 206/-308/3 inv; 922/-784/1 inv; 544/-1710/1 inv twice; 926/-2258/3 inv; 468/-3188/3 inv twice; 834/-3660/1 inv; 674/-4498/1 inv twice; 794/-5176/3 inv; 770/-5974/0 twice",
     "T(32642, 178, ~1), T(32460, 206, ~3), T(32642, 178, ~1), T(32460, 206, ~3), T(31058, 544, ~1) ×2, T(29580, 468, ~3) ×2, T(28270, 674, ~1) ×2, T(26794, 770, 0) ×2",
     {0, -6, -126, -308, -1710, -2258, -3188, -6754, -784, -4498, -5176, -5974, -6760, -3660}},
    {5, 23, "392/-2486/0; 678/-4088/2; 358/-5604/3 inv; 606/-812/2; 334/-2486/3 inv; 302/-4088/1 inv; 424/-5604/0; 178/-126/3 inv; 206/-308/1 inv; 178/-126/3 inv; 206/-308/1 inv; 922/-812/3 inv; 744/-1738/3 inv twice; 726/-2486/1 inv; 868/-3216/1 inv twice; 834/-4088/3 inv; 674/-4926/3 inv twice; 794/-5604/1 inv; 970/-6402/1 inv twice",
     "T(32642, 178, ~3), T(32460, 206, ~1), T(32642, 178, ~3), T(32460, 206, ~1), T(31030, 744, ~3) ×2, T(29552, 868, ~1) ×2, T(27842, 674, ~3) ×2, T(26366, 970, ~1) ×2",
     {0, -7376, -6, -126, -308, -1738, -2486, -3216, -7382, -812, -4926, -5604, -6402, -7388, -4088}},
    {6, 23, "792/-2818/2; 678/-4820/0; 358/-6336/1 inv; 606/-1144/0; 334/-2818/1 inv; 302/-4820/3 inv; 1024/-6336/2; 178/-126/1 inv; 366/-308/3 inv; 178/-126/1 inv; 366/-308/3 inv; 922/-1144/1 inv; 744/-2070/1 inv twice; 1126/-2818/3 inv; 868/-3948/3 inv twice; 834/-4820/1 inv; 674/-5658/1 inv twice; 1194/-6336/3 inv; 970/-7534/3 inv twice",
     "T(29950, 792, 2), T(27948, 678, 0), T(26432, 358, ~1), T(31624, 606, 0), T(29950, 334, ~1), T(27948, 302, ~3), T(26432, 1024, 2), T(32642, 178, ~1), T(32460, 366, ~3), T(32642, 178, ~1), T(32460, 366, ~3), T(31624, 922, ~1), T(30698, 744, ~1) ×2, T(29950, 1126, ~3), T(28820, 868, ~3) ×2, T(27948, 834, ~1), T(27110, 674, ~1) ×2, T(26432, 1194, ~3), T(25234, 970, ~3) ×2",
     {0, -6, -126, -308, -2070, -2818, -3948, -8514, -1144, -5658, -6336, -7534, -8520, -4820}},
    {7, 23, "792/-2818/0; 678/-4820/2; 358/-6336/3 inv; 606/-1144/2; 334/-2818/3 inv; 302/-4820/1 inv; 1024/-6336/0; 178/-126/3 inv; 366/-308/1 inv; 178/-126/3 inv; 366/-308/1 inv; 922/-1144/3 inv; 744/-2070/3 inv twice; 1126/-2818/1 inv; 868/-3948/1 inv twice; 834/-4820/3 inv; 674/-5658/3 inv twice; 1194/-6336/1 inv; 970/-7534/1 inv twice",
     "T(32642, 178, ~3), T(32460, 366, ~1), T(32642, 178, ~3), T(32460, 366, ~1), T(30698, 744, ~3) ×2, T(28820, 868, ~1) ×2, T(27110, 674, ~3) ×2, T(25234, 970, ~1) ×2",
     {0, -8508, -6, -126, -308, -2070, -2818, -3948, -8514, -1144, -5658, -6336, -7534, -8520, -4820}},
    {8, 22, "992/-3632/0; 678/-8790/2; 806/-1478/2; 334/-3632/3 inv; 302/-8790/1 inv; 714/-308/3 inv; 178/-126/1 inv; 366/-308/2; 178/-126/1 inv; 366/-308/2; 1202/-1478/3 inv; 944/-2684/3 inv twice; 1366/-3632/1 inv; 1268/-5002/1 inv twice; 1234/-6274/3 inv; 1274/-7512/1 inv twice; 1194/-8790/3 inv; 1310/-9988/3 inv twice",
     "T(32460, 714, ~3), T(32642, 178, ~1), T(32460, 366, 2), T(32642, 178, ~1), T(32460, 366, 2), T(30084, 944, ~3) ×2, T(27766, 1268, ~1) ×2, T(25256, 1274, ~1) ×2, T(22780, 1310, ~3) ×2",
     {0, -6, -126, -308, -2684, -3632, -5002, -11308, -1478, -7512, -8790, -9988, -11314, -6274}},
    {9, 29, "246/-4124/3 inv; 1974/-9228/2; 1356/13228/0; 284/-404/0; 1606/-4124/0; 684/-9228/1 inv; 602/13228/3 inv; 1240/-804/2; 200/0/1 inv; 196/-204/3 inv; 396/-404/1 inv; 196/-204/3 inv; 734/-804/1 inv; 396/-404/1 inv; 734/-804/1 inv; 1578/-2542/3 inv twice; 2406/-4124/1 inv; 2690/-6534/1 inv twice; 2738/-9228/3 inv; 2578/-11970/3 inv twice; 2068/-14552/1 inv; 2912/16144/3 inv twice; 2966/13228/1 inv; 2770/10258/1 inv twice",
     "T(28644, 246, ~3), T(23540, 1974, 2), T(13228, 1356, 0), T(32364, 284, 0), T(23540, 684, ~1), T(13228, 602, ~3), T(31964, 1240, 2), T(0, 200, ~1), T(32564, 196, ~3), T(32364, 396, ~1), T(32564, 196, ~3), T(31964, 734, ~1), T(32364, 396, ~1), T(31964, 734, ~1), T(30226, 1578, ~3) ×2, T(28644, 2406, ~1), T(26234, 2690, ~1) ×2, T(23540, 2738, ~3), T(20798, 2578, ~3) ×2, T(18216, 2068, ~1), T(16144, 2912, ~3) ×2, T(13228, 2966, ~1), T(10258, 2770, ~1) ×2",
     {0, 7484, -204, -404, -804, -2542, -6534, -9228, -11970, 7478, -4124, 16144, 13228, 10258, 7472, -14552}},
    {10, 29, "246/-4124/3 inv; 1974/-9228/2; 1356/13228/0; 284/-404/0; 1006/-4124/0; 684/-9228/1 inv; 602/13228/3 inv; 1240/-804/2; 200/0/1 inv; 196/-204/3 inv; 396/-404/1 inv; 196/-204/3 inv; 734/-804/1 inv; 396/-404/1 inv; 734/-804/1 inv; 1578/-2542/3 inv twice; 2406/-4124/1 inv; 2690/-6534/1 inv twice; 2738/-9228/3 inv; 2578/-11970/3 inv twice; 2068/-14552/1 inv; 2912/16144/3 inv twice; 2966/13228/1 inv; 2770/10258/1 inv twice",
     "T(28644, 246, ~3), T(23540, 1974, 2), T(13228, 1356, 0), T(32364, 284, 0), T(23540, 684, ~1), T(13228, 602, ~3), T(31964, 1240, 2), T(0, 200, ~1), T(32564, 196, ~3), T(32364, 396, ~1), T(32564, 196, ~3), T(31964, 734, ~1), T(32364, 396, ~1), T(31964, 734, ~1), T(30226, 1578, ~3) ×2, T(28644, 2406, ~1), T(26234, 2690, ~1) ×2, T(23540, 2738, ~3), T(20798, 2578, ~3) ×2, T(18216, 2068, ~1), T(16144, 2912, ~3) ×2, T(13228, 2966, ~1), T(10258, 2770, ~1) ×2",
     {0, 7484, -204, -404, -804, -2542, -6534, -9228, -11970, 7478, -4124, 16144, 13228, 10258, 7472, -14552}},
    {11, 22, "992/-3832/0; 678/-9190/2; 806/-1478/2; 334/-3832/3 inv; 302/-9190/1 inv; 714/-308/3 inv; 178/-126/1 inv; 366/-308/2; 178/-126/1 inv; 366/-308/2; 1402/-1478/3 inv; 944/-2884/3 inv twice; 1566/-3832/1 inv; 1268/-5402/1 inv twice; 1234/-6674/3 inv; 1274/-7912/1 inv twice; 1134/-9190/3 inv; 1310/-10328/3 inv twice",
     "T(32460, 714, ~3), T(32642, 178, ~1), T(32460, 366, 2), T(32642, 178, ~1), T(32460, 366, 2), T(29884, 944, ~3) ×2, T(27366, 1268, ~1) ×2, T(24856, 1274, ~1) ×2, T(22440, 1310, ~3) ×2",
     {0, -6, -126, -308, -2884, -3832, -5402, -11648, -1478, -7912, -9190, -10328, -11654, -6674}},
    {13, 22, "992/-2952/2; 678/-7250/0; 806/-1198/0; 334/-2952/1 inv; 302/-7250/3 inv; 714/-308/1 inv; 178/-126/3 inv; 366/-308/0; 178/-126/3 inv; 366/-308/0; 1002/-1198/1 inv; 744/-2204/1 inv twice; 1366/-2952/3 inv; 1068/-4322/3 inv twice; 834/-5394/1 inv; 1014/-6232/3 inv twice; 1394/-7250/1 inv; 1110/-8648/1 inv twice",
     "T(32642, 178, ~3), T(32460, 366, 0), T(32642, 178, ~3), T(32460, 366, 0), T(30564, 744, ~1) ×2, T(28446, 1068, ~3) ×2, T(26536, 1014, ~3) ×2, T(24120, 1110, ~1) ×2",
     {0, -9762, -6, -126, -308, -2204, -2952, -4322, -9768, -1198, -6232, -7250, -8648, -9774, -5394}},
    {14, 29, "246/-4296/3 inv; 1974/-9000/2; 1356/13816/0; 284/-404/0; 1606/-4296/0; 684/-9000/1 inv; 602/13816/3 inv; 1240/-804/2; 200/0/1 inv; 196/-204/3 inv; 396/-404/1 inv; 196/-204/3 inv; 734/-804/1 inv; 396/-404/1 inv; 734/-804/1 inv; 1750/-2542/3 inv twice; 2406/-4296/1 inv; 2290/-6706/1 inv twice; 3138/-9000/3 inv; 2678/-12142/3 inv twice; 2008/-14824/1 inv; 2112/15932/3 inv twice; 3366/13816/1 inv; 2770/10446/1 inv twice",
     "T(32364, 284, 0), T(31964, 1240, 2), T(0, 200, ~1), T(32564, 196, ~3), T(32364, 396, ~1), T(32564, 196, ~3), T(31964, 734, ~1), T(32364, 396, ~1), T(31964, 734, ~1), T(30226, 1750, ~3) ×2, T(26062, 2290, ~1) ×2, T(20626, 2678, ~3) ×2, T(15932, 2112, ~3) ×2, T(10446, 2770, ~1) ×2",
     {0, 7672, -204, -404, -804, -2542, -6706, -9000, -12142, 7666, -4296, 15932, 13816, 10446, 7660, -14824}},
    {15, 29, "246/-5058/1 inv; 1974/-10162/0; 1356/10894/2; 284/-404/2; 1606/-5058/2; 684/-10162/3 inv; 602/10894/1 inv; 1240/-804/0; 196/-204/1 inv; 200/0/1 inv; 396/-404/3 inv; 196/-204/1 inv; 734/-804/3 inv; 396/-404/3 inv; 734/-804/3 inv; 2512/-2542/1 inv twice; 2406/-5058/3 inv; 2690/-7468/3 inv twice; 3138/-10162/1 inv; 3578/-13304/1 inv twice; 2068/15882/3 inv; 2912/13810/1 inv twice; 3966/10894/3 inv; 3570/6924/3 inv twice",
     "T(32564, 196, ~1), T(0, 200, ~1), T(32364, 396, ~3), T(32564, 196, ~1), T(31964, 734, ~3), T(32364, 396, ~3), T(31964, 734, ~3), T(30226, 2512, ~1) ×2, T(25300, 2690, ~3) ×2, T(19464, 3578, ~1) ×2, T(13810, 2912, ~1) ×2, T(6924, 3570, ~3) ×2",
     {0, -204, -404, -804, -2542, -7468, -10162, -13304, 3344, -5058, 13810, 10894, 6924, 3338, 15882}},
    {16, 29, "own 246/-4520/3 inv; own 1974/-9624/2; own 1356/11432/0; 284/-404/0; own 1606/-4520/0; own 684/-9624/1 inv; own 602/11432/3 inv; 1240/-804/2; 200/0/1 inv; 196/-204/3 inv; 396/-404/1 inv; 196/-204/3 inv; 734/-804/1 inv; 396/-404/1 inv; 734/-804/1 inv; 1974/-2542/3 inv twice; own 2406/-4520/1 inv; 2690/-6930/1 inv twice; own 3138/-9624/3 inv; 3578/-12766/3 inv twice; own 2068/-16348/1 inv; 2912/14348/3 inv twice; own 3966/11432/1 inv; 3570/7462/1 inv twice",
     "T(32364, 284, 0), T(31964, 1240, 2), T(0, 200, ~1), T(32564, 196, ~3), T(32364, 396, ~1), T(32564, 196, ~3), T(31964, 734, ~1), T(32364, 396, ~1), T(31964, 734, ~1), T(30226, 1974, ~3) ×2, T(25838, 2690, ~1) ×2, T(20002, 3578, ~3) ×2, T(14348, 2912, ~3) ×2, T(7462, 3570, ~1) ×2",
     {0, 3888, -204, -404, -804, -2542, -6930, -9624, -12766, 3882, -4520, 14348, 11432, 7462, 3876, -16348}},
    {17, 25, "own 1974/-6294/0; own 1956/-11418/2; own 1490/-16006/0; own 1046/-2600/2; own 684/-6294/3 inv; own 602/-16006/3 inv; 200/0/1 inv; 156/-204/1 inv; 294/-364/3 inv; 156/-204/1 inv; 734/-662/1 inv; 294/-364/3 inv; 734/-662/1 inv; own 1596/-2600/3 inv; 2090/-4200/3 inv twice; own 2538/-6294/1 inv; 2578/-8836/1 inv twice; own 2068/-11418/3 inv; 2512/-13490/3 inv twice; own 2366/-16006/1 inv; 1970/14392/1 inv twice",
     "T(0, 200, ~1), T(32564, 156, ~1), T(32404, 294, ~3), T(32564, 156, ~1), T(32106, 734, ~1), T(32404, 294, ~3), T(32106, 734, ~1), T(28568, 2090, ~3) ×2, T(23932, 2578, ~1) ×2, T(19278, 2512, ~3) ×2, T(14392, 1970, ~1) ×2",
     {0, 12418, -204, -364, -662, -4200, -6294, -8836, 12412, -2600, -13490, -16006, 14392, 12406, -11418}},
    {18, 25, "own 1974/-6294/2; own 1956/-11418/0; own 1490/-16006/2; own 1046/-2600/0; own 684/-6294/1 inv; own 602/-16006/1 inv; 156/-204/3 inv; 200/0/1 inv; 294/-364/1 inv; 156/-204/3 inv; 734/-662/3 inv; 294/-364/1 inv; 734/-662/3 inv; own 1596/-2600/1 inv; 2090/-4200/1 inv twice; own 2538/-6294/3 inv; 2578/-8836/3 inv twice; own 2068/-11418/1 inv; 2512/-13490/1 inv twice; own 2366/-16006/3 inv; 1970/14392/3 inv twice",
     "T(32564, 156, ~3), T(0, 200, ~1), T(32404, 294, ~1), T(32564, 156, ~3), T(32106, 734, ~3), T(32404, 294, ~1), T(32106, 734, ~3), T(28568, 2090, ~1) ×2, T(23932, 2578, ~3) ×2, T(19278, 2512, ~1) ×2, T(14392, 1970, ~3) ×2",
     {0, -204, -364, -662, -4200, -6294, -8836, 12412, -2600, -13490, -16006, 14392, 12406, -11418}},};

// Upper end of the numbers run_program tries, and the highest program in the table. A row with a
// higher number would match no branch there and leave the rig's traces empty, so raise this
// together with the table.
constexpr int last_inline_program = 18;

// Program `program` on the rig through its compile-time entry.
template <class Word>
output_pair<tap_sample<Word>> run_program(mv1_program_rig<Word>& r, int program, tap_sample<Word> in)
{
    // Stays zero when no branch below matches: a number outside 1 to last_inline_program, or one
    // has_program rejects, gives back a silent pair and no error.
    output_pair<tap_sample<Word>> out{};
    // Turns the run-time number into a template argument. The pack P runs from 0 to 17 and the
    // comma fold tries P + 1 = 1 to 18 in turn, so at most one branch calls the rig; program 9,
    // for instance, runs when P is 8.
    [&]<int... P>(std::integer_sequence<int, P...>) {
        (
            [&] {
                // This test has to be made at compile time: a plain if would still instantiate
                // run<P + 1> for numbers that have no network, such as a gap in the numbering.
                if constexpr (mv1::has_program(P + 1))
                    if (program == P + 1)
                        out = r.template run<P + 1>(in);
            }(),
            ...);
    }(std::make_integer_sequence<int, last_inline_program>{});
    return out;
}

// Runs one device sample on a fresh rig and compares everything the rig recorded with the row. The
// rig must be new for each call, because the lists are compared whole and have to hold the reads
// and stores of a single sample.
template <class Word>
void check_traces(program_case const& c)
{
    mv1_program_rig<Word> r;
    r.modtype = allpass_modtype;
    r.depth = 65536;
    // A zero input is enough and the returned pair is not needed: the traces hold lengths, offsets
    // and slots, not sample values.
    run_program(r, c.program, 0);
    // Checked apart from the list so that a missing or extra read shows as a plain number before
    // the long lists are printed. These are EXPECTs, so a wrong order of reads does not hide a
    // wrong order of stores.
    EXPECT_EQ(r.reads.size(), c.read_count) << "program " << c.program;
    EXPECT_EQ(r.reads, read_list(c.reads)) << "program " << c.program;
    EXPECT_EQ(r.instances, call_list(c.calls)) << "program " << c.program;
    EXPECT_EQ(r.writes, c.writes) << "program " << c.program;
}

TEST(mv1_programs, read_in_their_documented_order_and_store_their_lines_in_order)
{
    for (program_case const& c : programs) {
        // A row without a built network is passed over, so rows can be entered in the table before
        // their programs exist.
        if (!mv1::has_program(c.program))
            continue;
        // Both engines are held to the same row: the sample type may change the arithmetic but not
        // which words are read or stored, nor their order.
        check_traces<std::int16_t>(c);
        check_traces<float>(c);
        // The runners' dispatch reaches the same network under the program's choice index.
        for (int mode : {2, 6}) {
            rig<device::mv1> r;
            // The choice index counts from zero, so program 9 is choice 8. The same c.program - 1
            // is used in the other tests.
            r.program(c.program - 1).mode(mode).modtype(allpass_modtype).mod_amount(100.0f);
            auto const frames = r.run_traced({0.25f, 0.5f});
            // Takes the second of the two frames, so the taps must be those of one device sample
            // alone, with nothing left over from the frame before.
            EXPECT_EQ(frames[1].taps, read_list(c.reads)) << "program " << c.program << ", mode " << mode;
        }
    }
}

// Every built program through the unit's runner on device frames.
std::vector<int> built_programs()
{
    std::vector<int> out;
    // Keeps the table's order and takes only programs that have both a row and a network. A
    // program built without a row is therefore left out of every test that loops over this list,
    // not just of the trace comparison.
    for (program_case const& c : programs)
        if (mv1::has_program(c.program))
            out.push_back(c.program);
    return out;
}

// Choices passed to the rig's mode(). The first two are the pair the trace test runs as 2 and 6;
// the third is used only for the silence test, as the other comparisons set the 16-bit engine
// beside its float counterpart.
constexpr int integer_16_bit = 2, float_16_bit = 6, full_float = 8;
// Choices passed to the rig's modtype(). Allpass and spline serve the tests with moving taps, hold
// the impulse test, where each read should fetch a single word.
constexpr int allpass_modtype_choice = 3, spline_modtype_choice = 12, hold_modtype_choice = 24;

TEST(mv1_programs, silence_into_a_cleared_memory_stays_exactly_silent)
{
    for (int program : built_programs()) {
        for (int mode : {integer_16_bit, float_16_bit, full_float}) {
            // Both kinds run at full modulation, since a moving read that mixes words or keeps a
            // state of its own must still give exactly zero from zeros. A constant or rounding
            // offset anywhere in the path would show here.
            for (int modtype : {allpass_modtype_choice, spline_modtype_choice}) {
                rig<device::mv1> r;
                r.program(program - 1).mode(mode).modtype(modtype).mod_amount(100.0f).size(130.0f);
                auto const out = r.run(std::vector<float>(1500, 0.0f));
                // Gathers frames and memory into one flag so that a failure prints one line per
                // combination instead of thousands. The comparisons are exact, with no tolerance;
                // a negative zero, which negated stores can leave on the float engine, still
                // equals 0.0f.
                bool silent = true;
                for (auto const& frame : out)
                    silent = silent && frame[0] == 0.0f && frame[1] == 0.0f;
                // The outputs alone do not prove silence: a stray word can sit in a long line that
                // no output has read within 1500 frames. In program 9 the shortest way round a
                // loop is already 2518 samples, so the whole memory is looked through as well.
                for (int offset = 0; offset < static_cast<int>(delay_words); ++offset)
                    silent = silent && r.word(offset) == 0.0f;
                EXPECT_TRUE(silent) << "program " << program << ", mode " << mode << ", modtype " << modtype;
            }
        }
    }
}

TEST(mv1_programs, the_block_partition_does_not_change_the_output)
{
    // 700 is not a multiple of 32, so blocks of 32 end in a partial one of 28 frames. The slow and
    // the fast sine together stay within 0.8 of full scale, and the signal keeps changing, so a
    // frame processed twice, dropped or shifted alters the output.
    std::vector<float> in(700);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.07f * static_cast<float>(i)) + 0.3f * std::sin(2.3f * static_cast<float>(i) + 1.0f);
    for (int program : built_programs()) {
        for (int mode : {integer_16_bit, float_16_bit}) {
            // Builds a new rig for each run, so every partition starts from the same memory,
            // modulation and glide state and only the block length differs.
            auto run = [&](unsigned block) {
                rig<device::mv1> r;
                r.program(program - 1).mode(mode).modtype(allpass_modtype_choice).mod_amount(80.0f).size(70.0f);
                // Size starts at 70 and moves towards 90 while the input runs. A glide advanced
                // once per block instead of once per frame would give each partition its own read
                // positions, and the comparison below would part.
                r->set_size(90.0f); // a glide under way
                return r.run(in, block);
            };
            auto const reference = run(32);
            // Two silent runs would agree whatever the blocks did, so the reference must contain
            // at least one non-zero sample for the equality to mean anything.
            bool heard = false;
            for (auto const& frame : reference)
                heard = heard || frame[0] != 0.0f || frame[1] != 0.0f;
            EXPECT_TRUE(heard) << program;
            // Blocks of 1 put a boundary after every frame; blocks of 7 put boundaries inside the
            // reference's blocks, the two first meeting at frame 224.
            for (unsigned block : {1u, 7u}) {
                auto const out = run(block);
                for (std::size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(out[i], reference[i]) << "program " << program << ", mode " << mode << ", blocks of "
                                                    << block << ", frame " << i;
            }
        }
    }
}

// The impulse response of one program on one engine: an impulse that quantises to `level`, at depth 0
// with hold reads, one second of device frames at "1x".
std::vector<unit_rig::stereo> impulse_response(int program, int mode, float level)
{
    // Both engines get the same settings from here, so their responses differ only by the
    // arithmetic. Hold reads at depth 0 fetch one word each, which keeps interpolation out of the
    // comparison.
    rig<device::mv1> r;
    r.program(program - 1).mode(mode).modtype(hold_modtype_choice).mod_amount(0.0f).size(100.0f).predelay(0.0f).clear_dc();
    std::vector<float> in(r->device_rate, 0.0f);
    in[0] = level / 32767.0f;
    return r.run(in);
}

// Index of the first non-zero sample of one channel, or out.size() when the channel stays silent;
// callers must test for that value before they treat the result as a position.
std::size_t first_heard(std::vector<unit_rig::stereo> const& out, std::size_t channel)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][channel] != 0.0f)
            return i;
    return out.size();
}

// 10 log10 of the energy of (b - a) over that of a, both channels.
double relative_difference_db(std::vector<unit_rig::stereo> const& a, std::vector<unit_rig::stereo> const& b)
{
    // Both responses must have the same length, as b is indexed by a's size. It is a ratio of
    // energies, hence 10 and not 20: a gain 10 % off gives 0.01, or -20 dB, a missing output 0 dB,
    // a flipped sign 4, or about +6 dB. If a is silent the division gives infinity or NaN, and
    // neither passes the "less than" checks below.
    double difference = 0.0, level = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            // Widened to double before subtracting, so that the small differences summed over a
            // second of frames are not lost to float rounding.
            double const d = static_cast<double>(b[i][c]) - a[i][c];
            difference += d * d;
            level += static_cast<double>(a[i][c]) * a[i][c];
        }
    }
    return 10.0 * std::log10(difference / level);
}

TEST(mv1_programs, the_float_engine_follows_the_integer_engine_on_an_impulse)
{
    // The integer engine truncates every division toward zero, so the low end of a decaying tail drains
    // away there and stays on the float engine: the difference is the integer engine's truncation, about
    // 10 dB less for each quadrupling of the level. From an impulse of 1000 it measures -10 to -23 dB
    // over the first second, from 16000 -30 to -42 dB; a wrong gain, offset or sign stays near 0 dB at
    // any level.
    for (int program : built_programs()) {
        // 1000 is large enough for the first arrivals to survive the divisions. A word of 3
        // quartered is 0 on the integer engine but 0.75 on the float one, and the two would then
        // be first heard at different frames.
        auto const integer = impulse_response(program, integer_16_bit, 1000.0f);
        auto const floating = impulse_response(program, float_16_bit, 1000.0f);
        for (std::size_t c = 0; c < 2; ++c) {
            // Needed beside the next check: if both engines were silent, both indices would be the
            // response length and would compare equal.
            EXPECT_LT(first_heard(integer, c), integer.size()) << program;
            // The first arrival must agree to the frame. An offset wrong by one word on one engine
            // shows here directly, even where it would hardly move the energy.
            EXPECT_EQ(first_heard(floating, c), first_heard(integer, c)) << "program " << program << ", channel " << c;
        }
        // Leaves 2 dB above the weakest agreement measured at this level, -10 dB.
        EXPECT_LT(relative_difference_db(integer, floating), -8.0) << program;
        // 16000 is two quadruplings of 1000, so truncation should fall by about 20 dB, and the
        // bound moves with it from -8 to -28. This is what separates truncation from a real error:
        // a gain 10 % off sits at -20 dB at either level, which would pass the first bound and
        // fails this one.
        double const loud_db = relative_difference_db(impulse_response(program, integer_16_bit, 16000.0f),
                                                      impulse_response(program, float_16_bit, 16000.0f));
        EXPECT_LT(loud_db, -28.0) << program;
    }
}

} // namespace
} // namespace qelm::sarvek
