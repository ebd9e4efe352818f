#pragma once

// A reading of a state text in the plain form this plug-in writes itself: an optional declaration, a
// document element with attributes, and under it only empty elements (one entry per parameter, entries
// kept from other versions, and the editor's data) with whitespace between them. A host restoring a
// session hands over thousands of entries; reading them in place, without building the framework's
// element tree, is what keeps a load quick.
//
// Anything outside that form (a character reference, a nested element, text, a name or whitespace
// beyond ASCII, an attribute given twice) is not read here: the caller falls back to the framework's
// XML reader, which handles every text the state checks accept. So the two readings never have to
// agree on a text this one refuses.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace qelm {

struct plain_state {
    using attribute = std::pair<std::string_view, std::string_view>;

    // The attributes of every element lie in one array, in document order: thousands of entries of two
    // attributes each would otherwise cost an allocation apiece.
    struct element {
        std::string_view tag;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    std::span<attribute const> attributes_of(element const& e) const noexcept
    {
        return std::span<attribute const>(attributes).subspan(e.first, e.count);
    }

    // The value of the attribute of `e` named `name`, if it has one.
    std::optional<std::string_view> find(element const& e, std::string_view name) const noexcept;

    element root;
    // The first child whose tag equals `gui_tag` in any letter case, as the framework's
    // case-insensitive compare finds it.
    std::optional<element> gui;
    // The other children, in document order.
    std::vector<element> entries;
    std::vector<attribute> attributes;
};

// Views into `text`, which must outlive the result; nothing when the text is not in the plain form.
std::optional<plain_state> read_plain_state(std::string_view text, std::string_view gui_tag);

} // namespace qelm
