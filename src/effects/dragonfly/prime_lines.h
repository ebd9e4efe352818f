#pragma once

// How long the reverb library's lines can be: it raises every length it scales to the next prime.

#include <algorithm>
#include <cmath>

namespace qelm::dragonfly {

// A length of `samples` raised to the next prime: no gap between primes below x is wider than ln(x)^2
// (nor any known one up to 2^64), but for the gaps below 8, at most 4.
inline double prime_line_samples(double samples) noexcept
{
    double const ln = std::log(std::max(samples, 2.0));
    return samples + ln * ln + 4.0;
}

} // namespace qelm::dragonfly
