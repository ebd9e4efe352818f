// A state's numbers must read exactly as the framework writes them: a host compares saved states
// byte for byte, and a state written by an older build must compare equal to one written now.

#include "plugin/number_text.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ours(double x)
{
    std::string text = "<";
    qelm::append_number_text(text, x);
    return text.substr(1);
}

std::string framework(double x) { return juce::var(x).toString().toStdString(); }

TEST(number_text, reads_as_the_framework_writes_at_the_edges_of_every_form)
{
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<double> values{
        0.0, -0.0, 1.0, -1.0, 3.0, -999999.0, 999999.0, 1.0e6, -1.0e6, 2.5e9, 1.0e-5, -1.0e-5, 1.0e-7,
        std::nextafter(1.0e-5, 1.0), std::nextafter(1.0e6, 0.0), 0.1, 0.01, 0.001, 1.0e-4, 10.0, 100.0, 1000.0,
        1.0e4, 1.0e5, 1.0 / 3.0, -2.0 / 3.0, 0.25, 0.5, 0.75, 20000.0, 0.0001, 0.3f, 0.7f, 440.0f, 18.7f,
        100135.7421875,           // a tie at the tenth place: rounds to even
        0.09999999999999999, 0.099999999999999999, 9.999999999999998, 99999.99999999999, 0.00999999999999999,
        inf, -inf, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), static_cast<double>(std::numeric_limits<float>::max())};
    for (double const x : values)
        EXPECT_EQ(ours(x), framework(x)) << "value " << x;
}

TEST(number_text, reads_as_the_framework_writes_for_floats_and_doubles_of_every_magnitude)
{
    std::mt19937_64 random(5u);
    for (int i = 0; i < 60000; ++i) {
        // Floats as parameters hold them, and doubles a loaded state may carry, both over every
        // exponent from 1e-7 to 1e7 and both signs.
        double const magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-7.0, 7.0)(random));
        double const sign = (random() & 1u) != 0 ? -1.0 : 1.0;
        double const x = (i % 2 == 0) ? static_cast<double>(static_cast<float>(sign * magnitude)) : sign * magnitude;
        ASSERT_EQ(ours(x), framework(x)) << "value " << x;
    }
    // Every float step of the ranges parameters use most: normalised positions and gains in dB.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 9973u) {
        float const x = std::bit_cast<float>(bits);
        ASSERT_EQ(ours(x), framework(x)) << "value " << x;
    }
}

} // namespace
