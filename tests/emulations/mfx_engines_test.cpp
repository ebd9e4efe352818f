// MFX's two engines against each other through the runner, program by program: 20000 device samples of
// noise (past every program's first echo, the latest 15714 samples on) on "16bit A/D" and on "Float 16b
// A/D" (one input grid, so that the programs see the same whole numbers), in the allpass and the hold
// kind at half the modulation amount. The 16-bit engine truncates each quotient where the float engine
// rounds once per operation, and limits what it stores; the level keeps the limits out where a network's
// cells would reach them, so the two part by no more than the truncations. Each program's figure is
// recorded.

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using qelm::sarvek::device;

// The noise's level, in full scale: -20 dBFS, but -26 dBFS for 35, whose lines carry high-passed repeats
// at up to 3/2, and -30 dBFS for the gate cells of 48 and 51 and the reverse lines of 53 and 54. Quieter,
// the truncations weigh more against the signal.
double level(int program)
{
    switch (program) {
    case 35: return 0.05;
    case 48: case 51: case 53: case 54: return 0.0316;
    default: return 0.1;
    }
}

TEST(mfx_engines, every_program_sounds_alike_on_both_engines)
{
    for (int program = 1; program <= 63; ++program) {
        auto const x = mfx_echo_kit::noise(20000, level(program) * 32767.0, 63);
        std::vector<float> in(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            in[i] = static_cast<float>(x[i] / 32767.0);
        for (int modtype : {0, 24}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            unit_rig::rig<device::mfx> integer, floating;
            integer.program(program - 1).mode(2).modtype(modtype).mod_amount(50.0f);
            floating.program(program - 1).mode(6).modtype(modtype).mod_amount(50.0f);
            double const db = mfx_echo_kit::relative_db(integer.run(in), floating.run(in));
            EXPECT_LT(db, -40.0);
            RecordProperty("engines_db_" + std::to_string(program) + "_" + std::to_string(modtype), std::to_string(db));
        }
    }
}

} // namespace
