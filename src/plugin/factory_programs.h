#pragma once

// The built-in programs: a name and an XML text of the saved-state form each, in program order.

#include <array>
#include <string_view>

namespace qelm {

struct factory_preset {
    std::string_view name;
    std::string_view text;
};

extern std::array<factory_preset, 26> const factory_presets;

} // namespace qelm
