#pragma once

// Runs a step table (two_loop_step_tables.h, out_of_line_step_tables.h) on one device sample, operation
// by operation, on a delay memory and allpass words of its own: the reference MV2's out-of-line programs
// are held to word for word. It reads the table's text every time, slowly and plainly: D as the word
// len(N) below B, T through the unit's modulated read in the reader's kind, each term p F / q truncated by
// itself, stores limited to 16 bits; a step's value is also s<step>, for a store the sum before its limit.

#include "emulations/modulated_tap_read.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv2_step_tables {

struct machine_context {
    std::uint64_t mod_depth = 0;
    std::uint64_t size = 0x8000;
    std::int16_t* memory = nullptr;
    std::uint64_t allpass_slot = 0;
};

// The machine reads through `reader` (its kind, allpass words and LFO outputs) on `context`'s memory.
template <class Reader>
class step_table_machine {
public:
    step_table_machine(std::string_view table, Reader& reader, machine_context& context)
        : reader_(reader), context_(context)
    {
        std::size_t at = 0;
        while (at < table.size()) {
            std::size_t end = table.find('\n', at);
            if (end == std::string_view::npos)
                end = table.size();
            std::string_view const line = table.substr(at, end - at);
            at = end + 1;
            std::size_t const bar = line.find('|');
            if (bar == std::string_view::npos)
                continue;
            std::string number;
            for (char ch : line.substr(0, bar))
                if (std::isdigit(static_cast<unsigned char>(ch)))
                    number += ch;
            steps_.push_back({"s" + number, std::string(line.substr(bar + 1))});
        }
    }

    std::size_t steps() const noexcept { return steps_.size(); }

    // One device sample at `write_pos`: every step in order, then both outputs.
    qelm::sarvek::output_pair<std::int32_t> run(std::int32_t in, std::uint32_t write_pos)
    {
        values_.clear();
        values_["in"] = in;
        write_pos_ = write_pos;
        context_.allpass_slot = 0;
        for (auto const& step : steps_) {
            std::size_t at = 0;
            while (at <= step.text.size()) {
                std::size_t end = step.text.find(';', at);
                if (end == std::string::npos)
                    end = step.text.size();
                operation(std::string_view(step.text).substr(at, end - at), step.value);
                at = end + 1;
            }
        }
        return {values_.at("out0"), values_.at("out1")};
    }

private:
    struct cursor {
        std::string_view s;
        std::size_t i = 0;

        void skip()
        {
            while (i < s.size() && s[i] == ' ')
                ++i;
        }
        bool eat(std::string_view w)
        {
            skip();
            if (s.substr(i, w.size()) != w)
                return false;
            i += w.size();
            return true;
        }
        void expect(std::string_view w)
        {
            if (!eat(w))
                throw std::runtime_error("expected '" + std::string(w) + "' in " + std::string(s));
        }
        bool at_digit()
        {
            skip();
            return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
        }
        std::int64_t number()
        {
            skip();
            bool const negative = i < s.size() && s[i] == '-';
            if (negative)
                ++i;
            if (!at_digit())
                throw std::runtime_error("expected a number in " + std::string(s));
            std::int64_t v = 0;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                v = 10 * v + (s[i++] - '0');
            return negative ? -v : v;
        }
        std::string name()
        {
            skip();
            std::size_t const from = i;
            while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i])))
                ++i;
            if (from == i)
                throw std::runtime_error("expected a name in " + std::string(s));
            return std::string(s.substr(from, i - from));
        }
        bool done()
        {
            skip();
            return i == s.size();
        }
    };

    static std::int32_t clamp16(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

    std::uint32_t index(std::int64_t offset) const
    {
        return (write_pos_ + static_cast<std::uint32_t>(offset)) & qelm::sarvek::delay_mask;
    }

    // `value`: the name of the step's own value, s followed by its number.
    void operation(std::string_view text, std::string const& value)
    {
        cursor c{text};
        if (c.done())
            return;
        if (c.eat("in")) {
            c.expect("->");
            c.expect("[");
            std::int64_t const b = c.number();
            c.expect("]");
            store(b, values_.at("in"));
        } else if (c.eat("[")) {
            std::int64_t const b = c.number();
            c.expect("]");
            c.expect("<-");
            c.skip();
            std::string_view const rhs = text.substr(c.i);
            std::int64_t const v = expression(c);
            store(b, v);
            // A store's value, for the steps after it, is its sum before the limit.
            std::string_view const inner = limited_sum(rhs);
            cursor whole{inner};
            values_.try_emplace(value, static_cast<std::int32_t>(inner.data() == rhs.data() ? v : expression(whole)));
        } else {
            std::string const name = c.name();
            c.expect("=");
            std::int64_t v = 0;
            if (c.eat("D(")) {
                std::int64_t const b = c.number();
                c.expect(",");
                auto const n = static_cast<std::uint32_t>(c.number());
                c.expect(")");
                v = context_.memory[(write_pos_ + static_cast<std::uint32_t>(b) -
                                      qelm::sarvek::line_length(context_.size, n)) &
                                     qelm::sarvek::delay_mask];
            } else if (c.eat("T(")) {
                std::int64_t const b = c.number();
                c.expect(",");
                auto const n = static_cast<std::uint32_t>(c.number());
                c.expect(",");
                bool const inverted = c.eat("~");
                auto const k = static_cast<std::uint8_t>(c.number());
                c.expect(")");
                auto const base = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) & qelm::sarvek::delay_mask);
                v = qelm::sarvek::read_tap(reader_, context_, qelm::sarvek::tap{n, base, k, inverted});
            } else {
                v = expression(c);
            }
            values_[name] = static_cast<std::int32_t>(v);
        }
        if (!c.done())
            throw std::runtime_error("trailing text in " + std::string(text));
    }

    // e in "sat(e)" when that is the whole of `rhs`, else `rhs` itself.
    static std::string_view limited_sum(std::string_view rhs)
    {
        while (!rhs.empty() && rhs.back() == ' ')
            rhs.remove_suffix(1);
        if (!rhs.starts_with("sat(") || !rhs.ends_with(")"))
            return rhs;
        int depth = 0;
        for (std::size_t i = 3; i < rhs.size(); ++i) {
            depth += rhs[i] == '(' ? 1 : rhs[i] == ')' ? -1 : 0;
            if (depth == 0)
                return i + 1 == rhs.size() ? rhs.substr(4, rhs.size() - 5) : rhs;
        }
        return rhs;
    }

    void store(std::int64_t b, std::int64_t v) { context_.memory[index(b)] = static_cast<std::int16_t>(clamp16(v)); }

    std::int64_t expression(cursor& c)
    {
        std::int64_t sum = 0;
        int sign = c.eat("-") ? -1 : 1;
        for (;;) {
            sum += sign * term(c);
            if (c.eat("+"))
                sign = 1;
            else if (c.eat("-"))
                sign = -1;
            else
                return sum;
        }
    }

    std::int64_t term(cursor& c)
    {
        std::int64_t const p = c.at_digit() ? c.number() : 1;
        std::int64_t f = 0;
        if (c.eat("(")) {
            f = expression(c);
            c.expect(")");
        } else {
            std::string const name = c.name();
            if (name == "sat") {
                c.expect("(");
                f = clamp16(expression(c));
                c.expect(")");
            } else {
                f = values_.at(name);
            }
        }
        std::int64_t const product = p * f;
        if (product != static_cast<std::int32_t>(product))
            throw std::runtime_error("a product leaves 32 bits");
        if (c.eat("/"))
            return product / c.number(); // toward zero, as C++ divides
        return product;
    }

    Reader& reader_;
    machine_context& context_;
    struct step {
        std::string value; // "s" and the step's number
        std::string text;
    };
    std::vector<step> steps_;
    std::map<std::string, std::int32_t> values_;
    std::uint32_t write_pos_ = 0;
};

} // namespace mv2_step_tables
