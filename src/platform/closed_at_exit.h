#pragma once

// A process-wide object that memory may still be given back to after the statics of its unit are
// destroyed (by another static, by a thread still running at exit, or in a module a host unloads with
// instances alive) is never destroyed: it lives as long as the process's memory, and is closed instead,
// where it would have been destroyed.

#include <type_traits>

namespace qelm {

// Defined after `Object` in the same unit, this closes it when that unit's statics are destroyed.
template <auto& Object>
struct closed_at_exit {
    static_assert(std::is_trivially_destructible_v<std::remove_reference_t<decltype(Object)>>);
    ~closed_at_exit() { Object.close(); }
};

} // namespace qelm
