/*
 * Builds at compile time the text of the parameter ids and the per-slot tables behind slot_id and
 * family_of_slot. The ids lie end to end in one character array, and id_offsets repeats the walk
 * that fills it, so both must advance by the same lengths in the same order.
 */
#include "parameters/families.h"

#include <array>
#include <cstddef>

namespace qelm::parameters {

namespace {

constexpr std::size_t id_length(std::size_t family)
{
    // The 3 covers the underscore and two digits of the channel suffix, so slax_mode gives 9 + 3 =
    // 12.
    return family_names[family].size() + (family_descriptions[family].extent == family_extent::per_channel ? 3 : 0);
}

// The + 1 is the terminator; with too small a total, filling id_text would not compile.
constexpr std::size_t id_characters = [] {
    std::size_t total = 0;
    for (std::size_t f = 0; f < family_count; ++f)
        total += static_cast<std::size_t>(family_descriptions[f].parameter_count()) * (id_length(f) + 1);
    return total;
}();

// Every id once, zero-terminated, in slot order: "<family>_01" to "<family>_08" for a per-channel
// family, the family name alone for a global one.
constexpr auto id_text = [] {
    std::array<char, id_characters> text{};
    std::size_t at = 0;
    for (std::size_t f = 0; f < family_count; ++f) {
        for (int c = 0; c < family_descriptions[f].parameter_count(); ++c) {
            for (char ch : family_names[f])
                text[at++] = ch;
            if (family_descriptions[f].extent == family_extent::per_channel) {
                text[at++] = '_';
                text[at++] = static_cast<char>('0' + (c + 1) / 10);
                text[at++] = static_cast<char>('0' + (c + 1) % 10);
            }
            text[at++] = '\0';
        }
    }
    return text;
}();

constexpr auto id_offsets = [] {
    std::array<std::size_t, slot_count> offsets{};
    std::size_t at = 0;
    std::size_t slot = 0;
    for (std::size_t f = 0; f < family_count; ++f) {
        for (int c = 0; c < family_descriptions[f].parameter_count(); ++c) {
            offsets[slot++] = at;
            at += id_length(f) + 1;
        }
    }
    return offsets;
}();

constexpr auto slot_families = [] {
    std::array<std::size_t, slot_count> families{};
    for (std::size_t f = 0; f < family_count; ++f)
        for (std::size_t s = first_slots[f]; s < first_slots[f + 1]; ++s)
            families[s] = f;
    return families;
}();

} // namespace

// The slot must be below slot_count. The pointer refers to static text, so it stays valid and is
// not to be freed.
char const* slot_id(std::size_t slot) noexcept
{
    return id_text.data() + id_offsets[slot];
}

std::size_t family_of_slot(std::size_t slot) noexcept
{
    return slot_families[slot];
}

} // namespace qelm::parameters
