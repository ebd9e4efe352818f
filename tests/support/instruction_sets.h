#pragma once

// Runs the vector code's variants for the x86-64 baseline on a processor that has AVX, where the
// plug-in picks the wider ones: the code chooses by qelm::avx_usable, which a scope clears while it is
// open. Each variant must give the other's bits, so a test runs the same inputs both ways and compares.
// Tests run one at a time, so no other thread runs that code while a scope is open.

#include "platform/cpu_features.h"

#include <utility>

namespace instruction_sets {

// Whether the wider variants run here; without them there is only one way to run the code.
inline bool wider_variants_run() noexcept
{
    return qelm::avx_usable;
}

class baseline_scope {
public:
    baseline_scope() noexcept : was_(qelm::avx_usable) { qelm::avx_usable = false; }
    ~baseline_scope() { qelm::avx_usable = was_; }
    baseline_scope(baseline_scope const&) = delete;
    baseline_scope& operator=(baseline_scope const&) = delete;

private:
    bool const was_;
};

// run() as the plug-in runs it here, then with the baseline variants.
template <class Run>
auto widest_and_baseline(Run const& run)
{
    auto widest = run();
    baseline_scope const baseline;
    auto narrow = run();
    return std::pair{std::move(widest), std::move(narrow)};
}

} // namespace instruction_sets
