#pragma once

// MFX's float programs as their step tables and listings write them, read and run for tests only. Each
// value is evaluated in single precision as its text groups it (brackets first, operators of one level
// from the left, x and / before + and -), every modulated read goes through the unit's tap reader in the
// order the text names it, and the allpass shapes AP and APT are the two reads and the store they stand
// for. It shares nothing with the programs' code but the tap read, so a program that regroups a sum,
// reads a tap out of order or sends a value to the other side parts from it.
//
// A program is one statement per line:
//
//     value | targets       a table row: its value is s1, s2, ... in order; targets (none: kept) are M[B]
//                           (the value), -M[B] (the value negated), M[B] <- value (formed from it,
//                           as M[7688] <- -s2 / 2), L and R
//     name = value          a listing's named value
//     M[o] <- value         a listing's store; L <- value and R <- value its outputs
//
// and a value is built of numbers, in (or x), sN, names, M[o] (the word), R(B, N) (the plain read
// len(N) below B), D(o, N) (the same, in the listings), T(N, B, k) or T(N, B, ~k) (the modulated read),
// R(o, N, k) or R(o, N, ~k) (the same, in the listings), AP(value; B, N) and APT(value; B, T(N, B, k)).
// A product or quotient of two numbers is folded into one gain.
//
//     auto const p = mfx_float_tables::parse(text);
//     auto const out = mfx_float_tables::run(p, reader, context, write_pos, in);

#include "emulations/modulated_tap_read.h"
#include "emulations/runner_frame.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mfx_float_tables {

struct node {
    enum class kind : std::uint8_t {
        input, value, word, plain, modulated, constant, negate, add, subtract, multiply, divide, allpass,
        allpass_tap
    };
    kind what = kind::input;
    std::int32_t base = 0;
    std::uint32_t n = 0;
    std::uint8_t k = 0;
    bool inverted = false;
    int slot = 0; // the value's slot (sN or a name)
    float number = 0.0f;
    int a = -1, b = -1; // operands, by index
};

struct statement {
    int root = -1;
    int slot = -1; // where the value is kept, or -1
    bool to_left = false, to_right = false;
    std::vector<std::pair<std::int32_t, bool>> stores; // base, negated
    std::vector<std::pair<std::int32_t, int>> formed;  // base, the root of a value formed from this one
};

struct program {
    std::vector<node> nodes;
    std::vector<statement> statements;
    int slots = 0;
};

namespace detail {

inline std::string ascii(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto const rest = text.substr(i);
        if (rest.starts_with("\u2212")) { // minus sign
            out += '-';
            i += 3;
        } else if (rest.starts_with("\u00d7")) { // multiplication sign
            out += '*';
            i += 2;
        } else if (rest.starts_with("\u2190")) { // left arrow
            out += "<-";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class parser {
public:
    parser(program& p, std::map<std::string, int>& names, std::string text) : p_(p), names_(names), text_(std::move(text)) {}

    int value()
    {
        int left = term();
        for (;;) {
            skip();
            if (eat('+'))
                left = binary(node::kind::add, left, term());
            else if (peek() == '-' && !at("<-"))
                ++at_, left = binary(node::kind::subtract, left, term());
            else
                return left;
        }
    }

    int term()
    {
        int left = unary();
        for (;;) {
            if (eat('*'))
                left = binary(node::kind::multiply, left, unary());
            else if (eat('/'))
                left = binary(node::kind::divide, left, unary());
            else
                return left;
        }
    }

    int unary()
    {
        if (eat('-')) {
            int const x = unary();
            if (p_.nodes[x].what == node::kind::constant) {
                p_.nodes[x].number = -p_.nodes[x].number;
                return x;
            }
            return add({.what = node::kind::negate, .a = x});
        }
        return primary();
    }

    int primary()
    {
        skip();
        if (eat('(')) {
            int const x = value();
            expect(')');
            return x;
        }
        if (std::isdigit(static_cast<unsigned char>(peek()))) {
            std::size_t used = 0;
            double const v = std::stod(text_.substr(at_), &used);
            at_ += used;
            return add({.what = node::kind::constant, .number = static_cast<float>(v)});
        }
        std::string const name = identifier();
        if (name == "in" || name == "x")
            return add({.what = node::kind::input});
        if (name == "M") {
            expect('[');
            std::int32_t const o = integer();
            expect(']');
            return add({.what = node::kind::word, .base = o});
        }
        if (name == "D" || name == "R") {
            expect('(');
            std::int32_t const b = integer();
            expect(',');
            auto const n = static_cast<std::uint32_t>(integer());
            if (name == "R" && eat(',')) { // a listing's modulated read R(o, N, k)
                auto const [k, inverted] = lfo();
                expect(')');
                return add({.what = node::kind::modulated, .base = b, .n = n, .k = k, .inverted = inverted});
            }
            expect(')');
            return add({.what = node::kind::plain, .base = b, .n = n});
        }
        if (name == "T")
            return tap_read();
        if (name == "AP" || name == "APT") {
            expect('(');
            int const x = value();
            expect(';');
            std::int32_t const b = integer();
            expect(',');
            if (name == "AP") {
                auto const n = static_cast<std::uint32_t>(integer());
                expect(')');
                return add({.what = node::kind::allpass, .base = b, .n = n, .a = x});
            }
            skip();
            if (identifier() != "T")
                fail("APT takes a tap");
            int const t = tap_read();
            expect(')');
            if (p_.nodes[t].base != b)
                fail("APT's tap is not on its line");
            return add({.what = node::kind::allpass_tap, .a = x, .b = t});
        }
        if (auto const found = names_.find(name); found != names_.end())
            return add({.what = node::kind::value, .slot = found->second});
        if (name.size() > 1 && name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1])))
            return add({.what = node::kind::value, .slot = std::stoi(name.substr(1)) - 1});
        fail("unknown name " + name);
    }

    void skip()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    [[nodiscard]] char peek()
    {
        skip();
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    [[nodiscard]] bool at(std::string_view s)
    {
        skip();
        return std::string_view(text_).substr(at_).starts_with(s);
    }
    bool eat(char c)
    {
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }
    void expect(char c)
    {
        if (!eat(c))
            fail(std::string("expected ") + c);
    }
    [[nodiscard]] bool done() { return peek() == '\0'; }
    std::string identifier()
    {
        skip();
        std::size_t const from = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        if (from == at_)
            fail("expected a name");
        return text_.substr(from, at_ - from);
    }
    std::int32_t integer()
    {
        bool const negative = eat('-');
        skip();
        std::size_t used = 0;
        int const v = std::stoi(text_.substr(at_), &used);
        at_ += used;
        return negative ? -v : v;
    }
    [[noreturn]] void fail(std::string const& why) const
    {
        throw std::invalid_argument(why + " at '" + text_.substr(at_) + "' in '" + text_ + "'");
    }

private:
    std::pair<std::uint8_t, bool> lfo()
    {
        bool const inverted = eat('~');
        return {static_cast<std::uint8_t>(integer()), inverted};
    }
    int tap_read()
    {
        expect('(');
        auto const n = static_cast<std::uint32_t>(integer());
        expect(',');
        std::int32_t const b = integer();
        expect(',');
        auto const [k, inverted] = lfo();
        expect(')');
        return add({.what = node::kind::modulated, .base = b, .n = n, .k = k, .inverted = inverted});
    }
    int binary(node::kind what, int a, int b)
    {
        auto const& x = p_.nodes[a];
        auto const& y = p_.nodes[b];
        if (x.what == node::kind::constant && y.what == node::kind::constant &&
            (what == node::kind::multiply || what == node::kind::divide)) {
            double const v = what == node::kind::multiply ? double{x.number} * y.number : double{x.number} / y.number;
            return add({.what = node::kind::constant, .number = static_cast<float>(v)});
        }
        return add({.what = what, .a = a, .b = b});
    }
    int add(node n)
    {
        p_.nodes.push_back(n);
        return static_cast<int>(p_.nodes.size()) - 1;
    }

    program& p_;
    std::map<std::string, int>& names_;
    std::string text_;
    std::size_t at_ = 0;
};

inline std::string trimmed(std::string_view s)
{
    std::size_t const from = s.find_first_not_of(" \t");
    std::size_t const to = s.find_last_not_of(" \t");
    return from == std::string_view::npos ? std::string{} : std::string(s.substr(from, to - from + 1));
}

} // namespace detail

inline program parse(std::string_view raw)
{
    program p;
    std::map<std::string, int> names;
    int rows = 0;
    std::string const text = detail::ascii(raw);
    std::vector<std::string> lines;
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        if (auto line = detail::trimmed(std::string_view(text).substr(from, to - from)); !line.empty() && line[0] != '#')
            lines.push_back(std::move(line));
        from = to + 1;
    }
    // Table rows own s1, s2, ...; names follow them.
    for (auto const& line : lines)
        rows += line.find('|') != std::string::npos ? 1 : 0;
    p.slots = rows;
    int row = 0;
    for (auto const& line : lines) {
        statement s;
        if (auto const bar = line.find('|'); bar != std::string::npos) {
            detail::parser value(p, names, line.substr(0, bar));
            s.root = value.value();
            if (!value.done())
                value.fail("trailing text");
            s.slot = row++;
            std::string targets = line.substr(bar + 1);
            for (std::size_t from = 0; from < targets.size();) {
                std::size_t to = targets.find(',', from);
                if (to == std::string::npos)
                    to = targets.size();
                std::string const t = detail::trimmed(std::string_view(targets).substr(from, to - from));
                from = to + 1;
                if (t.empty())
                    continue;
                if (t == "L")
                    s.to_left = true;
                else if (t == "R")
                    s.to_right = true;
                else if (auto const arrow = t.find("<-"); arrow != std::string::npos) {
                    detail::parser cell(p, names, t.substr(0, arrow));
                    int const c = cell.primary();
                    detail::parser formed(p, names, t.substr(arrow + 2));
                    int const root = formed.value();
                    if (p.nodes[c].what != node::kind::word || !formed.done())
                        throw std::invalid_argument("bad target " + t + " in '" + line + "'");
                    s.formed.emplace_back(p.nodes[c].base, root);
                } else {
                    bool const negated = t[0] == '-';
                    std::string const cell = negated ? t.substr(1) : t;
                    if (cell.size() < 4 || cell[0] != 'M' || cell[1] != '[' || cell.back() != ']')
                        throw std::invalid_argument("bad target " + t + " in '" + line + "'");
                    s.stores.emplace_back(std::stoi(cell.substr(2, cell.size() - 3)), negated);
                }
            }
        } else if (auto const arrow = line.find("<-"); arrow != std::string::npos) {
            std::string const to = detail::trimmed(std::string_view(line).substr(0, arrow));
            detail::parser value(p, names, line.substr(arrow + 2));
            s.root = value.value();
            if (!value.done())
                value.fail("trailing text");
            if (to == "L")
                s.to_left = true;
            else if (to == "R")
                s.to_right = true;
            else {
                detail::parser cell(p, names, to);
                int const c = cell.primary();
                if (p.nodes[c].what != node::kind::word)
                    throw std::invalid_argument("bad store in '" + line + "'");
                s.stores.emplace_back(p.nodes[c].base, false);
            }
        } else if (auto const equals = line.find('='); equals != std::string::npos) {
            std::string const name = detail::trimmed(std::string_view(line).substr(0, equals));
            detail::parser value(p, names, line.substr(equals + 1));
            s.root = value.value();
            if (!value.done())
                value.fail("trailing text");
            s.slot = p.slots++;
            names[name] = s.slot;
        } else {
            throw std::invalid_argument("not a statement: '" + line + "'");
        }
        p.statements.push_back(std::move(s));
    }
    return p;
}

// One device sample of `p` on the float memory of `context`, at `write_pos`.
template <class Reader, class Context>
class evaluation {
public:
    evaluation(program const& p, Reader& reader, Context& context, std::uint32_t write_pos, float in)
        : p_(p), reader_(reader), context_(context), write_pos_(write_pos), in_(in), slots_(static_cast<std::size_t>(p.slots), 0.0f)
    {
    }

    qelm::sarvek::output_pair<float> run()
    {
        qelm::sarvek::output_pair<float> out{0.0f, 0.0f};
        for (auto const& s : p_.statements) {
            float const v = eval(s.root);
            if (s.slot >= 0)
                slots_[static_cast<std::size_t>(s.slot)] = v;
            for (auto const& [base, negated] : s.stores)
                cell(base) = negated ? -v : v;
            for (auto const& [base, root] : s.formed)
                cell(base) = eval(root);
            if (s.to_left)
                out.left = v;
            if (s.to_right)
                out.right = v;
        }
        return out;
    }

private:
    float& cell(std::int32_t offset) { return context_.memory[(write_pos_ + static_cast<std::uint32_t>(offset)) & 0x7fffu]; }
    std::uint32_t length(std::uint32_t n) const
    {
        std::uint64_t const words = (context_.size * n) >> 16;
        return words > 1 ? static_cast<std::uint32_t>(words) : 1u;
    }
    float behind(std::int32_t base, std::uint32_t n) { return cell(base - static_cast<std::int32_t>(length(n))); }
    float tap(node const& t)
    {
        return qelm::sarvek::read_tap(reader_, context_, qelm::sarvek::tap{t.n, t.base, t.k, t.inverted});
    }

    float eval(int index)
    {
        node const& n = p_.nodes[static_cast<std::size_t>(index)];
        using enum node::kind;
        switch (n.what) {
        case input: return in_;
        case value: return slots_.at(static_cast<std::size_t>(n.slot));
        case word: return cell(n.base);
        case plain: return behind(n.base, n.n);
        case modulated: return tap(n);
        case constant: return n.number;
        case negate: return -eval(n.a);
        case add: {
            float const a = eval(n.a);
            return a + eval(n.b);
        }
        case subtract: {
            float const a = eval(n.a);
            return a - eval(n.b);
        }
        case multiply: {
            float const a = eval(n.a);
            return a * eval(n.b);
        }
        case divide: {
            float const a = eval(n.a);
            return a / eval(n.b);
        }
        case allpass: { // AP(x; B, N)
            float const x = eval(n.a);
            float const d = behind(n.base, n.n);
            float const v = x + d * 0.5f;
            cell(n.base) = -v;
            return behind(n.base, n.n) - v * 0.5f;
        }
        case allpass_tap: { // APT(x; B, T)
            node const& t = p_.nodes[static_cast<std::size_t>(n.b)];
            float const x = eval(n.a);
            float const d = tap(t);
            float const v = x + d * 0.5f;
            cell(t.base) = -v;
            return tap(t) - v * 0.5f;
        }
        }
        return 0.0f;
    }

    program const& p_;
    Reader& reader_;
    Context& context_;
    std::uint32_t write_pos_;
    float in_;
    std::vector<float> slots_;
};

template <class Reader, class Context>
qelm::sarvek::output_pair<float> run(program const& p, Reader& reader, Context& context, std::uint32_t write_pos, float in)
{
    return evaluation<Reader, Context>(p, reader, context, write_pos, in).run();
}

} // namespace mfx_float_tables
