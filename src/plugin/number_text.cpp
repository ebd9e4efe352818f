#include "plugin/number_text.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string_view>

namespace qelm {

namespace {

void append_framework_text(std::string& out, double value)
{
    auto const text = juce::var(value).toString();
    out.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Decimal places the framework writes a value of this magnitude with, for magnitudes between 1e-5
// and 1e6: some sixteen significant digits.
int decimal_places(double magnitude) noexcept
{
    if (magnitude < 1.0) {
        if (magnitude >= 1.0e-1) return 16;
        if (magnitude >= 1.0e-2) return 17;
        if (magnitude >= 1.0e-3) return 18;
        if (magnitude >= 1.0e-4) return 19;
        return 20;
    }
    if (magnitude < 1.0e1) return 15;
    if (magnitude < 1.0e2) return 14;
    if (magnitude < 1.0e3) return 13;
    if (magnitude < 1.0e4) return 12;
    if (magnitude < 1.0e5) return 11;
    return 10;
}

} // namespace

void append_number_text(std::string& out, double value)
{
    double const magnitude = std::abs(value);
    // Outside this range (zero, NaN and infinities included) the framework writes a shortened
    // scientific form; parameters are mostly zero there, so zero's two texts are kept.
    if (!(magnitude > 1.0e-5 && magnitude < 1.0e6)) {
        // Zero by its bits: with denormals treated as zero, the smallest doubles compare equal to it.
        if ((std::bit_cast<std::uint64_t>(value) << 1) == 0) {
            static std::string const zero = juce::var(0.0).toString().toStdString();
            static std::string const negative_zero = juce::var(-0.0).toString().toStdString();
            out += std::signbit(value) ? negative_zero : zero;
            return;
        }
        append_framework_text(out, value);
        return;
    }

    char digits[48];
    // A whole number keeps one decimal place ("3.0").
    if (auto const whole = static_cast<int>(value); static_cast<double>(whole) == value) {
        auto const end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        out.append(digits, end);
        out += ".0";
        return;
    }

    // Fixed notation correctly rounded to the framework's places (the stream rounds the same way, to
    // nearest with ties to even), then trailing zeros dropped, one kept after the point.
    auto const [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                            decimal_places(magnitude));
    if (error != std::errc{}) {
        append_framework_text(out, value);
        return;
    }
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    auto const point = text.find('.');
    auto const last = text.find_last_not_of('0');
    if (point != std::string_view::npos && last != std::string_view::npos && last >= point)
        text = text.substr(0, last == point ? point + 2 : last + 1);
    out.append(text);
}

} // namespace qelm
