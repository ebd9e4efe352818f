#pragma once

// Which class an effect type runs. A type whose effect has not been built yet runs a named placeholder
// that passes its input to its main output; an effect's header specialises `effect_class` for its type
// (and `effect_delivery`, for its parameters) and is listed in effects/effect_types.h.

#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>

namespace qelm {

inline constexpr int effect_type_count = 56; // types 1 to 56; 0 is "-none-"

template <int Type>
struct placeholder_effect {
    static constexpr int type = Type;

    void reset(plugin_context&) noexcept {}

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
    {
        for (int c = 0; c < 2; ++c)
            if (outs[c] != ins[c])
                std::copy_n(ins[c], samples, outs[c]);
    }
};

template <int Type>
struct effect_class {
    using type = placeholder_effect<Type>;
};

template <int Type>
using effect_class_t = typename effect_class<Type>::type;

template <class T>
inline constexpr bool is_placeholder = false;
template <int Type>
inline constexpr bool is_placeholder<placeholder_effect<Type>> = true;

} // namespace qelm
