#pragma once

// The processor's parameter table: one 32-bit value per slot (the processor's snapshot, an int for
// choice and int families, a float otherwise) and one pointer per slot to the framework's atomic
// value of that parameter. The audio thread reads parameters only through it, by family and channel.

#include "parameters/families.h"

#include <boost/mp11/list.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm {

// A parameter's float value truncated toward zero; values beyond int (and NaN) cannot be converted
// directly, so they are held at the ends (NaN reads as 0).
constexpr std::int32_t truncate_to_int(float x) noexcept
{
    if (x != x)
        return 0;
    if (!(x > -2147483648.0f))
        return INT32_MIN;
    if (!(x < 2147483648.0f))
        return INT32_MAX;
    return static_cast<std::int32_t>(x);
}

// Holds the values. A slot is read and written only as its family's value type.
template <class Families, class ValueTypes>
class has_content_map {
    static_assert(boost::mp11::mp_size<Families>::value == boost::mp11::mp_size<ValueTypes>::value);

public:
    using slots = parameters::slot_layout<Families>;
    static constexpr std::size_t size = slots::slot_count;

    union slot_value {
        std::int32_t i;
        float f;
    };
    static_assert(sizeof(slot_value) == 4);

    template <class Family>
    auto& value(int channel = 0) noexcept
    {
        auto& v = values_[slots::template slot_of<Family>(channel)];
        if constexpr (std::is_same_v<parameters::value_type_of<Family>, int>)
            return v.i;
        else
            return v.f;
    }

    template <class Family>
    auto value(int channel = 0) const noexcept
    {
        auto const& v = values_[slots::template slot_of<Family>(channel)];
        if constexpr (std::is_same_v<parameters::value_type_of<Family>, int>)
            return v.i;
        else
            return v.f;
    }

    slot_value& raw_value(std::size_t slot) noexcept { return values_[slot]; }
    slot_value const& raw_value(std::size_t slot) const noexcept { return values_[slot]; }

private:
    std::array<slot_value, size> values_{};
};

template <class Families>
class has_processor_params
    : public has_content_map<Families, boost::mp11::mp_transform<parameters::value_type_of, Families>> {
public:
    using content_map = has_content_map<Families, boost::mp11::mp_transform<parameters::value_type_of, Families>>;
    using content_map::size;

    std::atomic<float>*& source(std::size_t slot) noexcept { return sources_[slot]; }
    std::atomic<float>* source(std::size_t slot) const noexcept { return sources_[slot]; }

    template <class Family>
    std::atomic<float>* source_of(int channel = 0) const noexcept
    {
        return sources_[content_map::slots::template slot_of<Family>(channel)];
    }

    // The parameter's current value as the framework holds it, converted to the family's value type.
    template <class Family>
    parameters::value_type_of<Family> current(int channel = 0) const noexcept
    {
        float const v = source_of<Family>(channel)->load(std::memory_order_relaxed);
        if constexpr (std::is_same_v<parameters::value_type_of<Family>, int>)
            return truncate_to_int(v);
        else
            return v;
    }

    // Copies the current value of every slot of a family into the value half.
    template <class Family>
    void refresh() noexcept
    {
        for (int c = 0; c < Family::description.parameter_count(); ++c)
            this->template value<Family>(c) = current<Family>(c);
    }

private:
    std::array<std::atomic<float>*, size> sources_{};
};

using processor_params = has_processor_params<parameters::family_list>;

} // namespace qelm
