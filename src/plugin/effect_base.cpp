#include "plugin/effect_base.h"

#include "plugin/number_text.h"
#include "plugin/plain_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qelm {

namespace {
juce::Identifier const params_type{"params"};
juce::Identifier const gui_data_type{"gui_data"};
juce::Identifier const param_type{"PARAM"};
juce::Identifier const id_key{"id"};
juce::Identifier const value_key{"value"};

// The framework's parameter state copies every parameter's value into its tree from a timer on the
// message thread, 50 times a second while anything changes. Each tick does a locked compare-and-swap on
// a mark that shares a cache line with the value the audio thread writes, for every parameter, and for
// each changed one a write into the tree and a lookup by id: with thousands of parameters automated it
// takes a tenth to a third of a core, and the audio thread finds those lines taken away after each tick.
// Nothing reads a value from the tree between saves: the save writes every value into it first
// (write_values_into_tree), the state's own copy flushes before it copies, and loads compare with the
// parameters. So the tree is brought up to date where it is read and the timer does not run. The timer
// is a private base of the state; the cast is the one conversion the language allows to an
// inaccessible base, and to a class that is no base at all it would reinterpret the state's bytes.
// Configure checks the state's sources (cmake/framework_files.cmake).
void stop_tree_flush_timer(juce::AudioProcessorValueTreeState& state) noexcept
{
    static_assert(std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    ((juce::Timer&) state).stopTimer();
}

// The framework's mark at the start of a state block.
constexpr juce::uint32 state_block_magic = 0x21324356;

// The framework's text pointer steps over the continuation bytes a lead byte announces without looking
// at them, so a truncated sequence at the end of a text walks its XML reader past the terminating zero.
// Each maximal ill-formed subsequence therefore becomes one U+FFFD before the text is made.
std::string well_formed_utf8(char const* data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        // A state is nearly all ASCII: copy each run of it at once.
        auto run = i;
        while (run < size && static_cast<unsigned char>(data[run]) < 0x80)
            ++run;
        out.append(data + i, run - i);
        if ((i = run) == size)
            break;
        auto const lead = static_cast<unsigned char>(data[i]);
        // Length and the allowed range of the second byte; the narrower ranges exclude overlong forms,
        // surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char second_low = 0x80;
        unsigned char second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            second_low = lead == 0xE0 ? 0xA0 : 0x80;
            second_high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            second_low = lead == 0xF0 ? 0x90 : 0x80;
            second_high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t valid = 1;
        while (valid < length && i + valid < size) {
            auto const next = static_cast<unsigned char>(data[i + valid]);
            auto const low = valid == 1 ? second_low : static_cast<unsigned char>(0x80);
            auto const high = valid == 1 ? second_high : static_cast<unsigned char>(0xBF);
            if (next < low || next > high)
                break;
            ++valid;
        }
        if (length != 0 && valid == length)
            out.append(data + i, length);
        else
            out.append("\xEF\xBF\xBD");
        i += valid;
    }
    return out;
}

// Walks a text the way the framework's XML reader would, but without recursion, and accepts it only if
// it stays inside the grammar below, where the reader and this walk agree on every element boundary.
// Anything the reader would also accept but that lies outside it is refused, which costs nothing: the
// plug-in's own states and programs are all inside.
class state_text_walk {
public:
    explicit state_text_walk(juce::CharPointer_UTF8 text) : p(text) {}

    bool accepts()
    {
        // Declaration and other processing instructions before the document element, as the reader
        // skips them.
        for (;;) {
            p.incrementToEndOfWhitespace();
            if (!at("<?"))
                break;
            p += 2;
            if (!skip_past("?>"))
                return false;
        }
        if (*p != '<')
            return false;

        int depth = 0;
        for (;;) {
            // At the '<' of a start tag.
            ++p;
            if (!name() || ++elements > effect_base::max_state_elements || ++depth > effect_base::max_state_depth)
                return false;
            if (!attributes_then_end(depth))
                return false;
            // Content up to the next start tag, closing elements on the way.
            for (;;) {
                if (depth == 0)
                    return true; // what follows the document element is never read
                p.incrementToEndOfWhitespace();
                auto const c = *p;
                if (c == 0)
                    return false;
                if (c == '<') {
                    auto const next = p[1];
                    if (next == '/') {
                        // The reader skips to the next '>' whatever the name says.
                        p += 2;
                        if (!skip_past(">"))
                            return false;
                        --depth;
                        continue;
                    }
                    if (next == '!' || next == '?')
                        return false;
                    break;
                }
                if (!text())
                    return false;
            }
        }
    }

private:
    using cursor = juce::CharPointer_UTF8;

    // The reader's own set of name characters.
    static bool is_name_char(juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit(c);
    }

    bool at(char const* literal) const noexcept
    {
        auto q = p;
        for (; *literal != 0; ++literal, ++q)
            if (*q != static_cast<juce::juce_wchar>(static_cast<unsigned char>(*literal)))
                return false;
        return true;
    }

    bool skip_past(char const* terminator) noexcept
    {
        auto const length = static_cast<int>(std::strlen(terminator));
        for (; *p != 0; ++p) {
            if (at(terminator)) {
                p += length;
                return true;
            }
        }
        return false;
    }

    bool name() noexcept
    {
        if (!is_name_char(*p))
            return false;
        skip_ascii([](char c) { return is_name_char(static_cast<juce::juce_wchar>(c)); });
        while (is_name_char(*p))
            ++p;
        return true;
    }

    // Steps over the ASCII characters for which `take` holds a byte at a time, as the text pointer
    // would one character at a time; stops at the first other byte.
    template <typename Take>
    void skip_ascii(Take take) noexcept
    {
        auto const* at = p.getAddress();
        while (static_cast<unsigned char>(*at) < 0x80 && *at != 0 && take(*at))
            ++at;
        p = cursor(at);
    }

    // At '&': one of the predefined references or a numeric one the reader takes in full.
    bool reference() noexcept
    {
        ++p;
        for (char const* predefined : {"amp;", "quot;", "apos;", "lt;", "gt;"}) {
            if (at(predefined)) {
                p += static_cast<int>(std::strlen(predefined));
                return true;
            }
        }
        if (*p != '#')
            return false;
        ++p;
        bool const hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        for (;; ++p, ++digits) {
            auto const c = *p;
            bool const digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            if (!digit)
                break;
        }
        if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
            return false;
        ++p;
        return true;
    }

    bool quoted() noexcept
    {
        auto const quote = *p;
        ++p;
        for (;;) {
            skip_ascii([quote](char c) { return static_cast<juce::juce_wchar>(c) != quote && c != '&'; });
            auto const c = *p;
            if (c == 0)
                return false;
            if (c == quote) {
                ++p;
                return true;
            }
            if (c == '&') {
                if (!reference())
                    return false;
            } else {
                ++p;
            }
        }
    }

    // After a start tag's name: its attributes, then "/>" (closing it) or ">".
    bool attributes_then_end(int& depth) noexcept
    {
        int count = 0;
        for (;;) {
            p.incrementToEndOfWhitespace();
            if (at("/>")) {
                p += 2;
                --depth;
                return true;
            }
            if (*p == '>') {
                ++p;
                return true;
            }
            if (!name())
                return false;
            p.incrementToEndOfWhitespace();
            if (*p != '=')
                return false;
            ++p;
            p.incrementToEndOfWhitespace();
            if ((*p != '"' && *p != '\'') || !quoted())
                return false;
            if (++count > effect_base::max_state_attributes_per_element
                || ++attributes > effect_base::max_state_attributes)
                return false;
        }
    }

    // Character data up to the next '<'.
    bool text() noexcept
    {
        for (;;) {
            auto const c = *p;
            if (c == '<')
                return true;
            if (c == 0)
                return false;
            if (c == '&') {
                if (!reference())
                    return false;
            } else {
                ++p;
            }
        }
    }

    cursor p;
    int elements = 0;
    int attributes = 0;
};

// The text of a state block as the framework would read it, as well-formed UTF-8, or nothing when the
// block is not one.
std::optional<std::string> state_text_bytes(void const* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt(data) != state_block_magic)
        return std::nullopt;
    // The framework reads the length as an int, so 2^31 and above count as negative: no text.
    auto const declared = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (declared == 0 || declared > static_cast<juce::uint32>(std::numeric_limits<int>::max()))
        return std::nullopt;
    auto const length = std::min(static_cast<int>(declared), size - 8);
    if (length > effect_base::max_state_text_bytes)
        return std::nullopt;
    return well_formed_utf8(static_cast<char const*>(data) + 8, static_cast<std::size_t>(length));
}

// A listed value read as the framework reads an attribute's number.
double number_of(std::string_view text)
{
    char terminated[64];
    if (text.size() >= sizeof terminated)
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())).getDoubleValue();
    std::memcpy(terminated, text.data(), text.size());
    terminated[text.size()] = '\0';
    return juce::CharPointer_UTF8(terminated).getDoubleValue();
}

juce::String string_of(std::string_view utf8)
{
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

// The framework's XML writer on one line, for the trees a state holds: the same bytes as writing the
// trees' createXml() elements, without building those elements or streaming the text a byte at a time.
// A saved state is about 250 kB of five thousand entries; the framework's route copies the tree, builds
// an element per entry and writes each character through a virtual call, about ten times as long.
class state_text_writer {
public:
    explicit state_text_writer(std::string& out) : out(out) {}

    // Whether every value of `tree` and its children is written as text. Binary data goes under a
    // "base64:" name and objects, arrays and methods have no text form: those trees are left to the
    // framework's own writer.
    static bool writes_all_of(juce::ValueTree const& tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i) {
            auto const& value = tree.getProperty(tree.getPropertyName(i));
            if (value.isBinaryData() || value.isObject() || value.isArray() || value.isMethod())
                return false;
        }
        for (auto const& child : tree)
            if (!writes_all_of(child))
                return false;
        return true;
    }

    // `tree` as an element, with `last` (when valid) as one more child after its own.
    void element(juce::ValueTree const& tree, juce::ValueTree const& last = {})
    {
        out += '<';
        raw(tree.getType().toString());
        for (int i = 0; i < tree.getNumProperties(); ++i) {
            auto const name = tree.getPropertyName(i);
            out += ' ';
            raw(name.toString());
            out += "=\"";
            if (auto const& value = tree.getProperty(name); value.isDouble())
                append_number_text(out, static_cast<double>(value)); // needs no escaping
            else
                escaped(value.toString());
            out += '"';
        }
        if (tree.getNumChildren() == 0 && !last.isValid()) {
            out += "/>";
            return;
        }
        out += '>';
        for (auto const& child : tree)
            element(child);
        if (last.isValid())
            element(last);
        out += "</";
        raw(tree.getType().toString());
        out += '>';
    }

private:
    void raw(juce::String const& text) { out.append(text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // As the framework escapes an attribute value: the characters below as they are, the four markup
    // characters as entities, everything else (line breaks and all beyond ASCII) as a numeric reference
    // to its code point.
    void escaped(juce::String const& text)
    {
        for (auto p = text.getCharPointer();;) {
            auto const c = static_cast<juce::uint32>(p.getAndAdvance());
            if (c == 0)
                return;
            if (c < 128 && plain[c]) {
                out += static_cast<char>(c);
                continue;
            }
            switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            default:
                out += "&#";
                out += std::to_string(c);
                out += ';';
            }
        }
    }

    static constexpr auto plain = [] {
        std::array<bool, 128> table{};
        for (int c = 0; c < 128; ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        for (char c : std::string_view(" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();

    std::string& out;
};

} // namespace

std::optional<juce::String> effect_base::state_text_of_block(void const* data, int size)
{
    auto const text = state_text_bytes(data, size);
    if (!text)
        return std::nullopt;
    return juce::String(juce::CharPointer_UTF8(text->data()), juce::CharPointer_UTF8(text->data() + text->size()));
}

bool effect_base::is_acceptable_state_text(juce::String const& text)
{
    return state_text_walk{text.getCharPointer()}.accepts();
}

void effect_base::replace_root_properties(std::vector<std::pair<juce::Identifier, juce::String>> const& attributes)
{
    auto& tree = parameter_state.state;
    tree.removeAllProperties(nullptr);
    for (auto const& [name, value] : attributes)
        tree.setProperty(name, value, nullptr);
    // The tree holds one entry per parameter; only more than that means kept entries to remove.
    if (tree.getNumChildren() > static_cast<int>(slots.size())) {
        std::vector<int> kept;
        std::size_t next = 0;
        for (int i = 0; i < tree.getNumChildren(); ++i) {
            auto const id = tree.getChild(i).getProperty(id_key).toString();
            if (find_slot(std::string_view(id.toRawUTF8()), next) == nullptr)
                kept.push_back(i);
        }
        for (auto i = kept.rbegin(); i != kept.rend(); ++i)
            tree.removeChild(*i, nullptr);
    }
}

std::optional<effect_base::listed_change> effect_base::change_of(parameter_slot const& slot, std::optional<double> listed)
{
    auto const& [parameter, raw] = slot;
    float target;
    if (!listed) {
        target = parameter->convertFrom0to1(parameter->getDefaultValue());
    } else {
        if (std::isnan(*listed))
            return std::nullopt;
        auto const& range = parameter->getNormalisableRange();
        target = static_cast<float>(std::clamp(*listed, static_cast<double>(range.start), static_cast<double>(range.end)));
    }
    auto const normalised = parameter->convertTo0to1(target);
    // As the parameter state compares: an unchanged value notifies nobody. Nor does one the parameter
    // already took at the same normalised position (a host may have set it through the controller just
    // before): setting it again would change nothing and only tell the host once more.
    if (target == raw->load() || parameter->getValue() == parameter->convertTo0to1(parameter->convertFrom0to1(normalised)))
        return std::nullopt;
    return listed_change{parameter, normalised};
}

void effect_base::apply_listed_value(parameter_slot const& slot, std::optional<double> listed)
{
    if (auto const change = change_of(slot, listed))
        change->parameter->setValueNotifyingHost(change->normalised);
}

std::vector<effect_base::listed_change> effect_base::changes_listed_in(std::string_view text) const
{
    std::vector<listed_change> changes;
    auto const plain = read_plain_state(text, gui_data_type.toString().toRawUTF8());
    if (!plain || !string_of(plain->root.tag).equalsIgnoreCase(parameter_state.state.getType().toString()))
        return changes;
    std::size_t next = 0;
    for (auto const& entry : plain->entries) {
        auto const* slot = find_slot(plain->find(entry, "id").value_or(std::string_view{}), next);
        if (slot == nullptr)
            continue;
        auto const value = plain->find(entry, "value");
        if (auto const change = change_of(*slot, value ? std::optional<double>(number_of(*value)) : std::nullopt))
            changes.push_back(*change);
    }
    return changes;
}

void effect_base::merge_gui_data(juce::ValueTree* loaded)
{
    if (loaded == nullptr) {
        for (int i = 0; i < gui_data.getNumProperties(); ++i)
            gui_data.setProperty(gui_data.getPropertyName(i), juce::String{}, nullptr);
        return;
    }
    for (int i = 0; i < gui_data.getNumProperties(); ++i) {
        auto const name = gui_data.getPropertyName(i);
        if (loaded->hasProperty(name)) {
            gui_data.setProperty(name, loaded->getProperty(name), nullptr);
            loaded->removeProperty(name, nullptr);
        } else {
            gui_data.setProperty(name, juce::String{}, nullptr);
        }
    }
    for (int i = 0; i < loaded->getNumProperties(); ++i) {
        auto const name = loaded->getPropertyName(i);
        gui_data.setProperty(name, loaded->getProperty(name), nullptr);
    }
}

void effect_base::apply_listed_values(juce::XmlElement const& loaded)
{
    std::vector<std::pair<juce::Identifier, juce::String>> attributes;
    for (int i = 0; i < loaded.getNumAttributes(); ++i)
        attributes.emplace_back(loaded.getAttributeName(i), loaded.getAttributeValue(i));
    replace_root_properties(attributes);

    std::size_t next = 0;
    for (auto const* child : loaded.getChildIterator()) {
        auto const id = child->getStringAttribute(id_key);
        auto const* slot = find_slot(std::string_view(id.toRawUTF8(), id.getNumBytesAsUTF8()), next);
        if (slot == nullptr) {
            parameter_state.state.appendChild(juce::ValueTree::fromXml(*child), nullptr);
            continue;
        }
        // Read as the framework reads it, but kept in double: a value beyond float's range would make
        // the conversion undefined before it could be held.
        apply_listed_value(*slot, child->hasAttribute(value_key)
                                              ? std::optional<double>(child->getDoubleAttribute(value_key))
                                              : std::nullopt);
    }
}

bool effect_base::load_plain_state(std::string_view text)
{
    auto const plain = read_plain_state(text, gui_data_type.toString().toRawUTF8());
    if (!plain)
        return false;
    bool const listed = string_of(plain->root.tag).equalsIgnoreCase(parameter_state.state.getType().toString());

    // The framework's reader decodes a value whose attribute name says so into binary data.
    auto const any_binary = [&plain](plain_state::element const& element) {
        auto const attributes = plain->attributes_of(element);
        return std::any_of(attributes.begin(), attributes.end(),
                           [](auto const& attribute) { return attribute.first.starts_with("base64:"); });
    };
    if (plain->gui && any_binary(*plain->gui))
        return false;
    // Each entry's parameter, or none for an entry the tree keeps as it stands.
    std::vector<parameter_slot const*> listed_slots;
    if (listed) {
        listed_slots.reserve(plain->entries.size());
        std::size_t next = 0;
        for (auto const& entry : plain->entries) {
            auto const* slot = find_slot(plain->find(entry, "id").value_or(std::string_view{}), next);
            if (slot == nullptr && any_binary(entry))
                return false;
            listed_slots.push_back(slot);
        }
    }
    // As the framework builds a tree from an element: its tag and its attributes in order.
    auto const tree_of = [&plain](plain_state::element const& element) {
        juce::ValueTree tree{string_of(element.tag)};
        for (auto const& [name, value] : plain->attributes_of(element))
            tree.setProperty(string_of(name), string_of(value), nullptr);
        return tree;
    };

    if (plain->gui) {
        auto loaded = tree_of(*plain->gui);
        merge_gui_data(&loaded);
    } else {
        merge_gui_data(nullptr);
    }
    if (listed) {
        std::vector<std::pair<juce::Identifier, juce::String>> attributes;
        for (auto const& [name, value] : plain->attributes_of(plain->root))
            attributes.emplace_back(string_of(name), string_of(value));
        replace_root_properties(attributes);
        for (std::size_t i = 0; i < listed_slots.size(); ++i) {
            auto const& entry = plain->entries[i];
            if (listed_slots[i] == nullptr) {
                parameter_state.state.appendChild(tree_of(entry), nullptr);
                continue;
            }
            auto const value = plain->find(entry, "value");
            apply_listed_value(*listed_slots[i], value ? std::optional<double>(number_of(*value)) : std::nullopt);
        }
    }
    on_state_loaded();
    return true;
}

effect_base::effect_base(BusesProperties const& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor(buses),
      parameter_state(*this, nullptr, params_type, std::move(layout)),
      gui_data(gui_data_type)
{
    stop_tree_flush_timer(parameter_state);
    slots.reserve(static_cast<std::size_t>(getParameters().size()));
    for (auto* parameter : getParameters()) {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            slots.push_back({ranged->paramID.toStdString(),
                             parameter_slot{ranged, parameter_state.getRawParameterValue(ranged->paramID)}});
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        slot_index_by_id.emplace(slots[i].id, static_cast<std::uint32_t>(i));
}

effect_base::parameter_slot const* effect_base::find_slot(std::string_view id, std::size_t& next) const
{
    if (next < slots.size() && slots[next].id == id)
        return &slots[next++].slot;
    auto const found = slot_index_by_id.find(id);
    if (found == slot_index_by_id.end())
        return nullptr;
    next = found->second + std::size_t{1};
    return &slots[found->second].slot;
}

bool effect_base::isBusesLayoutSupported(BusesLayout const& layouts) const
{
    auto const output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    auto const input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];
    return input == output;
}

void effect_base::write_values_into_tree()
{
    // What the parameter state's own flush does before it copies its tree: every entry takes its
    // parameter's value where it holds another or none. The parameter state keeps its marks of which
    // values changed to itself; comparing them all costs a fraction of the copy, which the writer does
    // not need.
    // The parameter state hears every write into its tree and hands the entry's value back to its
    // parameter after looking the entry's id up: a value the audio thread changed in between would be
    // set back and the host told. It is left out, as its own flush ignores what it hears then; the
    // cast is to a private base again.
    static_assert(std::is_base_of_v<juce::ValueTree::Listener, juce::AudioProcessorValueTreeState>);
    auto* const state_listener = (juce::ValueTree::Listener*) &parameter_state;
    std::size_t next = 0;
    for (auto entry : parameter_state.state) {
        if (!entry.hasType(param_type))
            continue;
        auto const id = entry.getProperty(id_key).toString();
        auto const* slot = find_slot(std::string_view(id.toRawUTF8(), id.getNumBytesAsUTF8()), next);
        if (slot == nullptr)
            continue;
        float const value = slot->second->load();
        auto const* held = entry.getPropertyPointer(value_key);
        if (held == nullptr || static_cast<float>(*held) != value)
            entry.setPropertyExcludingListener(state_listener, value_key, static_cast<double>(value), nullptr);
    }
}

void effect_base::getStateInformation(juce::MemoryBlock& dest)
{
    auto const& state = parameter_state.state;
    if (!state.isValid())
        return;
    write_values_into_tree();
    if (!state_text_writer::writes_all_of(state) || !state_text_writer::writes_all_of(gui_data)) {
        auto xml = parameter_state.copyState().createXml();
        if (auto gui = gui_data.createXml())
            *xml->createNewChildElement(gui_data.getType().toString()) = *gui;
        copyXmlToBinary(*xml, dest);
        return;
    }
    // The framework's state block: magic, text length, the text after its declaration, a closing zero.
    std::string block(8, '\0');
    block.reserve(std::size_t{1} << 18);
    block += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    state_text_writer{block}.element(state, gui_data);
    block += '\0';
    auto const put = [&block](std::size_t at, juce::uint32 value) {
        for (std::size_t byte = 0; byte < 4; ++byte)
            block[at + byte] = static_cast<char>((value >> (8 * byte)) & 0xffu);
    };
    put(0, state_block_magic);
    put(4, static_cast<juce::uint32>(block.size() - 9));
    dest.replaceAll(block.data(), block.size());
}

void effect_base::setStateInformation(void const* data, int size)
{
    // The text is checked before any reader sees it: the framework's XML reader recurses once per
    // nesting level and expands a DTD's entities without limit, and any host may hand over any bytes on
    // a thread with a small stack.
    auto const text = state_text_bytes(data, size);
    if (!text || !state_text_walk{juce::CharPointer_UTF8(text->c_str())}.accepts())
        return;
    if (load_plain_state(*text))
        return;
    auto xml = juce::parseXML(juce::String(juce::CharPointer_UTF8(text->data()),
                                           juce::CharPointer_UTF8(text->data() + text->size())));
    set_state_from_xml(xml);
}

void effect_base::set_state_from_xml(std::unique_ptr<juce::XmlElement>& xml)
{
    if (xml == nullptr)
        return;

    juce::XmlElement* gui_element = nullptr;
    for (auto* child : xml->getChildIterator()) {
        if (child->getTagName().equalsIgnoreCase(gui_data.getType().toString())) {
            gui_element = child;
            break;
        }
    }
    if (gui_element != nullptr) {
        auto loaded = juce::ValueTree::fromXml(*gui_element);
        merge_gui_data(&loaded);
        xml->removeChildElement(gui_element, true);
    } else {
        merge_gui_data(nullptr);
    }

    if (xml->getTagName().equalsIgnoreCase(parameter_state.state.getType().toString()))
        apply_listed_values(*xml);

    on_state_loaded();
}

} // namespace qelm
