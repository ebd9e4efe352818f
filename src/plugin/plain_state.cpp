#include "plugin/plain_state.h"

#include <cstddef>

namespace qelm {

namespace {

// Reads one element's start tag and what the plain form allows after it; every refusal returns false
// and leaves the text to the framework's reader.
class plain_reader {
public:
    explicit plain_reader(std::string_view text) noexcept : text_(text) {}

    std::optional<plain_state> read(std::string_view gui_tag)
    {
        skip_whitespace();
        // The framework's reader skips a declaration up to its end whatever it holds.
        if (text_.substr(at_).starts_with("<?xml")) {
            auto const end = text_.find("?>", at_);
            if (end == std::string_view::npos)
                return std::nullopt;
            at_ = end + 2;
            skip_whitespace();
        }

        plain_state state;
        state_ = &state;
        bool open = false;
        if (!start_tag(state.root, open))
            return std::nullopt;
        if (!open)
            return state;

        for (;;) {
            skip_whitespace();
            if (peek() != '<')
                return std::nullopt;
            if (peek(1) == '/')
                break; // what follows the document element's end is never read
            plain_state::element child;
            bool child_open = false;
            if (!start_tag(child, child_open))
                return std::nullopt;
            if (child_open) {
                // An element with an end tag of its own may hold only whitespace.
                skip_whitespace();
                if (peek() != '<' || peek(1) != '/' || !skip_end_tag())
                    return std::nullopt;
            }
            if (!state.gui && equal_ignoring_case(child.tag, gui_tag))
                state.gui = std::move(child);
            else
                state.entries.push_back(std::move(child));
        }
        return state;
    }

private:
    static bool is_name_char(char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    static bool is_whitespace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    static bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower(a[i]) != lower(b[i]))
                return false;
        return true;
    }

    char peek(std::size_t ahead = 0) const noexcept
    {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    void skip_whitespace() noexcept
    {
        while (is_whitespace(peek()))
            ++at_;
    }

    // A name of ASCII name characters that ends where the framework's reader would end it too.
    std::optional<std::string_view> name() noexcept
    {
        auto const start = at_;
        while (is_name_char(peek()))
            ++at_;
        auto const next = peek();
        if (at_ == start || !(is_whitespace(next) || next == '=' || next == '/' || next == '>'))
            return std::nullopt;
        return text_.substr(start, at_ - start);
    }

    // At '<': the tag's name and attributes, then "/>" (`open` false) or ">" (`open` true).
    bool start_tag(plain_state::element& element, bool& open)
    {
        if (peek() != '<')
            return false;
        ++at_;
        auto const tag = name();
        if (!tag)
            return false;
        element.tag = *tag;
        element.first = static_cast<std::uint32_t>(state_->attributes.size());
        element.count = 0;
        for (;;) {
            skip_whitespace();
            auto const c = peek();
            if (c == '/' && peek(1) == '>') {
                at_ += 2;
                open = false;
                return true;
            }
            if (c == '>') {
                ++at_;
                open = true;
                return true;
            }
            auto const attribute_name = name();
            if (!attribute_name || state_->find(element, *attribute_name))
                return false;
            skip_whitespace();
            if (peek() != '=')
                return false;
            ++at_;
            skip_whitespace();
            auto const quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            auto const start = ++at_;
            for (;; ++at_) {
                auto const v = peek();
                if (v == quote)
                    break;
                // A reference needs decoding, and the end of the text means no closing quote.
                if (v == '&' || v == '\0')
                    return false;
            }
            state_->attributes.emplace_back(*attribute_name, text_.substr(start, at_ - start));
            ++element.count;
            ++at_;
        }
    }

    // At "</": the framework's reader skips to the next '>' whatever the name says.
    bool skip_end_tag() noexcept
    {
        auto const end = text_.find('>', at_);
        if (end == std::string_view::npos)
            return false;
        at_ = end + 1;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    plain_state* state_ = nullptr;
};

} // namespace

std::optional<std::string_view> plain_state::find(element const& e, std::string_view name) const noexcept
{
    for (auto const& [key, value] : attributes_of(e))
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<plain_state> read_plain_state(std::string_view text, std::string_view gui_tag)
{
    return plain_reader{text}.read(gui_tag);
}

} // namespace qelm
