// The error-feedback coefficients of the units' 13-bit noise shaper: c1..c5 minimise, over 512 band
// centres from 0 to the device Nyquist frequency, the weighted power of the noise transfer function
// 1 - sum c_m z^-m plus 0.005 x sum c_m^2. The weight rises with f^4, peaks near 315 Hz and falls steeply
// above, so the rounding noise moves out of the band the ear weighs most.

#include "emulations/redidede_emu.h"

#include <array>
#include <cmath>
#include <numbers>

namespace qelm::sarvek {

namespace {

constexpr int order = 5;
constexpr int points = 512;
constexpr double ridge = 0.005;

double weight(double f) noexcept
{
    if (f < 10.0)
        return 0.0;
    double const f2 = f * f;
    return 3.5041384e16 * (f2 * f2)
        / ((f2 + 56872.5) * (f2 + 1345600.0) * (f2 + 79919.29) * std::sqrt(79919.29 * f2 + (f2 + 11849.7) * (f2 + 11849.7)));
}

} // namespace

void design_noise_shaper(std::span<float, 5> coeffs, float device_period) noexcept
{
    double const rate = 1.0 / static_cast<double>(device_period);
    constexpr double pi = std::numbers::pi;

    // Rows i = 0..4 hold the equations of c_{i+1}; column 5 is the right-hand side.
    std::array<std::array<double, order + 1>, order> a{};
    for (int k = 0; k < points; ++k) {
        double const w = k * (pi / points) + pi / (2 * points);
        double const wk = weight(w * (1.0 / (2.0 * pi)) * rate);
        std::array<double, order> c{}, s{};
        for (int m = 0; m < order; ++m) {
            c[m] = std::cos((m + 1) * w);
            s[m] = std::sin((m + 1) * w);
        }
        for (int i = 0; i < order; ++i) {
            for (int j = 0; j < order; ++j)
                a[i][j] += wk * c[i] * c[j] + wk * s[i] * s[j];
            a[i][order] += wk * c[i];
        }
    }
    for (int i = 0; i < order; ++i)
        a[i][i] += ridge;

    // Gaussian elimination with partial pivoting; of equal pivots the first row wins.
    for (int i = 0; i < order; ++i) {
        int pivot = i;
        for (int r = i + 1; r < order; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i]))
                pivot = r;
        if (pivot != i)
            std::swap(a[i], a[pivot]);
        for (int r = i + 1; r < order; ++r) {
            double const u = a[r][i];
            double const v = a[i][i];
            for (int j = i; j <= order; ++j)
                a[r][j] = a[r][j] - (a[i][j] * u) / v;
        }
    }
    std::array<double, order> x{};
    for (int i = order - 1; i >= 0; --i) {
        double sum = a[i][order];
        for (int j = i + 1; j < order; ++j)
            sum -= a[i][j] * x[j];
        x[i] = sum / a[i][i];
    }
    for (int m = 0; m < order; ++m)
        coeffs[m] = static_cast<float>(x[m]);
}

} // namespace qelm::sarvek
