/*
 * Turns text tables into expression trees once, then walks those trees for one device sample at a
 * time. load passes each file to read_file, which collects a network's programs, symbols and still
 * unparsed rows. For each program, per_program picks its text from a shared cell, substitute puts
 * its symbols in, and parser appends nodes to the program and yields a row naming its root node.
 * run then evaluates the rows in file order; between two calls only the context's memory and the
 * reader's own state carry anything over. Text the parser refuses throws with the file name and
 * line number.
 */
#pragma once

// MV2's float program tables (src/emulations/mv2/gen/tables/*.txt) read and run as they are written, for
// tests only: each step's value is evaluated in single precision as its tree groups it (operators of one
// level from the left, x and / before + and -), a negation flips the sign, a store keeps the float, and
// every modulated read goes through the unit's read in the order the value names it. It shares nothing
// with the generator but the tables, so a generated body that regroups a sum, reads a tap out of order or
// sends a value to the other side parts from it.
//
//     auto const programs = mv2_float_tables::load(folder);      // every table program by number
//     auto const out = mv2_float_tables::run(programs.at(45), reader, context, write_pos, x);

#include "emulations/modulated_tap_read.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2_float_tables {

// One operation or operand of a value. Which fields count depends on the kind: base for the three
// memory reads, n for the two that reach back by a length, k for modulated reads, step and value
// for their own kinds. Operands are indices into program::nodes rather than pointers, since that
// vector may move its nodes as it grows.
struct node {
    enum class kind : std::uint8_t { x, step, word, behind, modulated, constant, negate, add, subtract, multiply, divide };
    kind what = kind::x;
    std::int32_t base = 0;
    std::uint32_t n = 0;
    std::uint8_t k = 0;
    int step = 0;
    float value = 0.0f;
    int a = -1, b = -1; // operands, by index
};

// One table line for one program. The value at root is recorded under the step number whatever the
// target is; the target only says where else it goes. The offset has a meaning for a store alone.
struct row {
    enum class target : std::uint8_t { keep, store, left, right };
    int step = 0;
    target to = target::keep;
    std::int32_t offset = 0;
    int root = -1;
};

// All rows of a program share one node vector. Parsed into an empty program, -(((2) + (4)) * 0.5 +
// (3)) gives node 0 step 2, 1 step 4, 2 add(0, 1), 3 constant 0.5, 4 multiply(2, 3), 5 step 3, 6
// add(4, 5) and 7 negate(6), so the row's root is 7.
struct program {
    int number = 0;
    std::string name;
    std::string network;
    std::vector<node> nodes;
    std::vector<row> rows;
    int last_step = 0;
    std::size_t modulated_reads = 0;
};

namespace detail {

// Offsets are kept modulo this count, so one word has one spelling whether a table writes it as
// negative or positive.
constexpr std::int32_t words = 32768;

// The tables' own signs as ASCII: the minus sign, the dashes and the multiplication sign.
inline std::string normalise(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto const rest = text.substr(i);
        // The signs are matched by their UTF-8 bytes, so the index moves on by the encoded length:
        // three bytes for the minus and the dashes, two for the multiplication sign and the
        // no-break space.
        if (rest.starts_with("\u2212") || rest.starts_with("\u2013") || rest.starts_with("\u2014")) {
            out += '-';
            i += 3;
        } else if (rest.starts_with("\u00d7")) {
            out += '*';
            i += 2;
        } else if (rest.starts_with("\u00a0")) {
            out += ' ';
            i += 2;
        } else {
            out += text[i++];
        }
    }
    // Only spaces are trimmed. A text of nothing but spaces becomes empty, which read_file takes
    // as a blank line.
    std::size_t const from = out.find_first_not_of(' ');
    std::size_t const to = out.find_last_not_of(' ');
    return from == std::string::npos ? std::string{} : out.substr(from, to - from + 1);
}

// Numbers carry no sign: a minus is an operator token of its own, and the parser decides what it
// applies to.
struct token {
    enum class kind : std::uint8_t { number, name, op } what;
    std::string text;
};

// Splits a cell into numbers, names and single-character operators. The casts to unsigned char are
// needed because the character tests are undefined for negative values, which bytes above 127 can
// be.
inline std::vector<token> tokens(std::string_view raw)
{
    std::string const text = normalise(raw);
    std::vector<token> out;
    for (std::size_t i = 0; i < text.size();) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isdigit(c)) {
            std::size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            // A point belongs to the number only when a digit follows it, so 0.5 is one token
            // while "2." is the number 2 and then the operator ".".
            if (j + 1 < text.size() && text[j] == '.' && std::isdigit(static_cast<unsigned char>(text[j + 1]))) {
                ++j;
                while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                    ++j;
            }
            out.push_back({token::kind::number, text.substr(i, j - i)});
            i = j;
        } else if (std::isalpha(c) || c == '_') {
            std::size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            out.push_back({token::kind::name, text.substr(i, j - i)});
            i = j;
        } else {
            // Any other character passes through as an operator; the parser throws when it meets
            // one it has no rule for.
            out.push_back({token::kind::op, std::string(1, text[i])});
            ++i;
        }
    }
    return out;
}

using symbols = std::map<std::string, std::vector<token>>;

// These words belong to the grammar and are never looked up, so a table symbol with one of these
// names would have no effect.
inline bool reserved(std::string const& name)
{
    return name == "x" || name == "R" || name == "M" || name == "W" || name == "left" || name == "right";
}

// Replaces each symbol by its tokens in a single pass. Tokens put in are not looked up again, so a
// symbol defined through another symbol reaches the parser as an unknown name and throws.
inline std::vector<token> substitute(std::vector<token> const& in, symbols const& table, std::string const& where)
{
    std::vector<token> out;
    for (auto const& t : in) {
        if (t.what == token::kind::name && !reserved(t.text)) {
            auto const found = table.find(t.text);
            if (found == table.end())
                throw std::runtime_error(where + ": no symbol " + t.text);
            // The tokens go in without parentheses, so a symbol of several operands groups with
            // its surroundings: with A as 1 + 2, A * 0.5 is read as 1 + (2 * 0.5).
            out.insert(out.end(), found->second.begin(), found->second.end());
        } else {
            out.push_back(t);
        }
    }
    return out;
}

// Recursive descent over one cell: sum calls product, product calls unary, unary calls primary,
// and each returns the index of the node it built. An instance reads its tokens once, through
// either target() or value(), and both insist that nothing is left over.
class parser {
public:
    parser(std::vector<token> t, program& p, std::string where) : t_(std::move(t)), p_(p), where_(std::move(where)) {}

    row target()
    {
        row r;
        std::string const name = take().text;
        // A dash keeps the value for later steps only; it touches neither memory nor an output.
        if (name == "-") {
            r.to = row::target::keep;
        } else if (name == "left" || name == "right") {
            r.to = name == "left" ? row::target::left : row::target::right;
        } else if (name == "W") {
            take("(");
            r.to = row::target::store;
            r.offset = offset();
            take(")");
        } else {
            fail("no target " + name);
        }
        done();
        return r;
    }

    int value()
    {
        int const e = sum();
        done();
        return e;
    }

private:
    [[noreturn]] void fail(std::string const& what) const { throw std::runtime_error(where_ + ": " + what); }

    bool peek(std::string_view v) const { return i_ < t_.size() && t_[i_].text == v; }

    // Returns the next token and moves past it. With an argument it also demands that exact text;
    // without one it accepts any token but still throws at the end of the cell, which is how an
    // empty cell is refused.
    token const& take(std::string_view v = {})
    {
        if (i_ >= t_.size())
            fail("unexpected end");
        if (!v.empty() && t_[i_].text != v)
            fail("expected " + std::string(v) + ", found " + t_[i_].text);
        return t_[i_++];
    }

    void done() const
    {
        if (i_ != t_.size())
            fail("trailing text");
    }

    long integer()
    {
        long sign = 1;
        // Signs may pile up once a symbol is put in: -N with N as -5 arrives as two minus tokens
        // and a 5, and gives 5.
        while (peek("-")) {
            take("-");
            sign = -sign;
        }
        token const& t = take();
        if (t.what != token::kind::number || t.text.find('.') != std::string::npos)
            fail("expected a whole number, found " + t.text);
        return sign * std::stol(t.text);
    }

    // The remainder of a negative number is negative or zero in C++, so the count is added and the
    // remainder taken again: -8 becomes 32760, and 32768 becomes 0.
    std::int32_t offset() { return static_cast<std::int32_t>(((integer() % words) + words) % words); }

    int add(node n)
    {
        p_.nodes.push_back(n);
        return static_cast<int>(p_.nodes.size() - 1);
    }

    // The loop makes the tree so far the left operand of each new node, so a - b + c is (a - b) +
    // c. Recursing on the right instead would regroup the sum and change its rounding.
    int sum()
    {
        int e = product();
        while (peek("+") || peek("-")) {
            node::kind const k = take().text == "+" ? node::kind::add : node::kind::subtract;
            int const rhs = product();
            e = add({.what = k, .a = e, .b = rhs});
        }
        return e;
    }

    int product()
    {
        int e = unary();
        while (peek("*") || peek("/")) {
            node::kind const k = take().text == "*" ? node::kind::multiply : node::kind::divide;
            int const rhs = unary();
            e = add({.what = k, .a = e, .b = rhs});
        }
        return e;
    }

    // A minus binds tighter than x and /, so -(1) * 0.5 negates step 1 first and then multiplies.
    int unary()
    {
        if (peek("-")) {
            take("-");
            int const e = unary();
            // A negated constant is changed in place instead of gaining a negate node. No other
            // node refers to it yet, since the call just above created it.
            if (p_.nodes[static_cast<std::size_t>(e)].what == node::kind::constant) {
                p_.nodes[static_cast<std::size_t>(e)].value = -p_.nodes[static_cast<std::size_t>(e)].value;
                return e;
            }
            return add({.what = node::kind::negate, .a = e});
        }
        return primary();
    }

    int primary()
    {
        token const t = take();
        if (t.text == "(") {
            // A whole number alone in parentheses is a step's value, not a constant: (2) is step
            // 2, while a bare 2 and (0.5) are constants. The opening parenthesis is already taken,
            // so the test looks at the next two tokens.
            if (i_ + 1 < t_.size() && t_[i_].what == token::kind::number && t_[i_].text.find('.') == std::string::npos &&
                t_[i_ + 1].text == ")") {
                int const s = std::stoi(take().text);
                take(")");
                return add({.what = node::kind::step, .step = s});
            }
            int const e = sum();
            take(")");
            return e;
        }
        if (t.what == token::kind::number) {
            // The float is widened back and compared with the double reading: 0.5 and 0.625 pass,
            // while 0.1 differs and is refused.
            float const v = std::stof(t.text);
            // The generator refuses a constant that single precision cannot hold; so does this.
            if (static_cast<double>(v) != std::stod(t.text))
                fail("the constant " + t.text + " is not exact in single precision");
            return add({.what = node::kind::constant, .value = v});
        }
        if (t.text == "x")
            return add({.what = node::kind::x});
        if (t.text == "R") {
            take("(");
            node n{.what = node::kind::word, .base = offset()};
            // R(b) is the word at b itself; a second argument makes it the word a line length
            // below b. At 100 % size R(0, 2) reads one word back.
            if (peek(",")) {
                take(",");
                n.what = node::kind::behind;
                n.n = static_cast<std::uint32_t>(integer());
            }
            take(")");
            return add(n);
        }
        if (t.text == "M") {
            take("(");
            node n{.what = node::kind::modulated, .base = offset()};
            take(",");
            n.n = static_cast<std::uint32_t>(integer());
            take(",");
            n.k = static_cast<std::uint8_t>(integer());
            take(")");
            if (n.k > 3 || n.n == 0)
                fail("no such modulated read");
            ++p_.modulated_reads;
            return add(n);
        }
        fail("unexpected " + t.text);
    }

    std::vector<token> t_;
    std::size_t i_ = 0;
    program& p_;
    std::string where_;
};

// Splits a table line at its bars. Empty cells are kept so that later cells stay under their
// headings, and text after the last bar is dropped.
inline std::vector<std::string> cells(std::string const& line)
{
    std::vector<std::string> out;
    std::size_t from = line.find('|') + 1;
    while (from < line.size()) {
        std::size_t const to = line.find('|', from);
        if (to == std::string::npos)
            break;
        std::string c = line.substr(from, to - from);
        std::size_t const a = c.find_first_not_of(' '), z = c.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string{} : c.substr(a, z - a + 1));
        from = to + 1;
    }
    return out;
}

// "program 24", "programs 24 and 26", "programs 24, 26": the numbers, or none if the text is no such list.
inline std::set<int> program_list(std::string_view text)
{
    std::set<int> out;
    if (!text.starts_with("program"))
        return out;
    text.remove_prefix(text.starts_with("programs") ? 8 : 7);
    std::string number;
    // The added space ends the last number, which would otherwise never be inserted.
    for (char c : std::string(text) + ' ') {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            continue;
        }
        if (!number.empty())
            out.insert(std::stoi(number));
        number.clear();
        // Only the separators and the letters of "and" may stand between numbers. Anything else
        // makes the whole text no list, so an ordinary value holding a colon is not mistaken for
        // one.
        if (c != ' ' && c != ',' && c != 'a' && c != 'n' && c != 'd')
            return {};
    }
    return out;
}

// A cell for each program: its text, or nothing where the step is not the program's.
inline std::map<int, std::string> per_program(std::string const& cell, std::vector<int> const& numbers, std::string const& where)
{
    std::string const text = normalise(cell);
    std::map<int, std::string> out;
    std::size_t const only = text.find(" only:");
    if (only != std::string::npos) {
        // "program 24 only: R(5)" gives an entry to 24 alone. The other programs stay absent from
        // the map, and load drops the row for them.
        std::set<int> const owners = program_list(text.substr(0, only));
        if (!owners.empty()) {
            for (int p : owners)
                out[p] = normalise(text.substr(only + 6));
            return out;
        }
    }
    std::size_t const colon = text.find(':');
    if (colon != std::string::npos && !program_list(text.substr(0, colon)).empty()) {
        // "program 24: 0.5; program 26: 0.25" is split at the semicolons, and each part must open
        // with its own program list. A semicolon at the very end leaves an empty part, which
        // throws.
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t to = text.find(';', from);
            if (to == std::string::npos)
                to = text.size();
            std::string const part = normalise(text.substr(from, to - from));
            std::size_t const c = part.find(':');
            std::set<int> const owners = c == std::string::npos ? std::set<int>{} : program_list(part.substr(0, c));
            if (owners.empty())
                throw std::runtime_error(where + ": cannot read " + part);
            for (int p : owners)
                out[p] = normalise(part.substr(c + 1));
            from = to + 1;
        }
        // Unlike the "only" form, this one must name every program of the network, so a forgotten
        // program throws instead of silently losing a step.
        for (int p : numbers)
            if (!out.contains(p))
                throw std::runtime_error(where + ": no value for program " + std::to_string(p));
        return out;
    }
    for (int p : numbers)
        out[p] = text;
    return out;
}

// Target and value stay as text here because their meaning depends on the program: each one picks
// its own part and puts in its own symbols.
struct pending_row {
    int step;
    std::string target, value, where;
    int owner; // 0: every program of the network
};

struct network {
    std::string name;
    std::vector<std::pair<int, std::string>> programs;
    std::map<int, symbols> by_program;
    std::vector<pending_row> rows;
};

// Reads line by line with kind as the state: the first row of a table is its heading and settles
// how the rows below are read, until a blank line or a new network ends the table.
inline std::vector<network> read_file(std::filesystem::path const& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::vector<network> out;
    enum class table { none, steps, by_program, by_symbol } kind = table::none;
    std::vector<std::string> head;
    int owner = 0, table_owner = 0;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        std::string const where = path.filename().string() + ":" + std::to_string(number);
        std::string const line = normalise(raw.substr(0, raw.find('#')));
        // A line holding only a # comment is empty by now too, so it also ends the table, and the
        // next row is taken as a heading.
        if (line.empty()) {
            kind = table::none;
            continue;
        }
        if (line.starts_with("network \"")) {
            out.push_back({line.substr(9, line.size() - 10), {}, {}, {}});
            kind = table::none;
            continue;
        }
        if (out.empty())
            throw std::runtime_error(where + ": text before any network");
        network& net = out.back();
        if (line.starts_with("program ") && line.find('"') != std::string::npos) {
            std::size_t const q = line.find('"');
            int const p = std::stoi(line.substr(8, q - 8));
            net.programs.emplace_back(p, line.substr(q + 1, line.rfind('"') - q - 1));
            // Makes an empty symbol table even for a program without symbols. The at() calls here
            // and in load rely on it, and throw for a program that was never declared.
            net.by_program[p];
            continue;
        }
        if (line.starts_with("steps of program ")) {
            // Held until the next step table's heading, which takes it over and resets it, so it
            // covers one table and the following ones are shared again.
            owner = std::stoi(line.substr(17));
            continue;
        }
        if (line.starts_with("slots ") || line.starts_with("in place"))
            continue; // where a read is made does not change its value or its slot
        if (line.front() != '|')
            throw std::runtime_error(where + ": cannot read " + line);
        std::vector<std::string> const row = cells(line);
        // Skips the rule under a heading, made of dashes and colons, and also any row whose first
        // cell is empty.
        if (row.empty() || row.front().find_first_not_of("-:") == std::string::npos)
            continue;
        if (kind == table::none) {
            head.clear();
            for (auto const& c : row)
                head.push_back(normalise(c));
            // Three layouts are told apart by heading: steps, one row per program with a column
            // per symbol, and otherwise one row per symbol with a column per program.
            if (head.size() >= 3 && head[0] == "Step" && head[1] == "Target" && head[2] == "Value") {
                kind = table::steps;
                table_owner = owner;
                owner = 0;
            } else if (head[0] == "Program") {
                kind = table::by_program;
            } else {
                kind = table::by_symbol;
            }
            continue;
        }
        if (kind == table::steps) {
            net.rows.push_back({std::stoi(row[0]), row[1], row[2], where, table_owner});
        } else if (kind == table::by_program) {
            int const p = std::stoi(row[0]);
            for (std::size_t c = 1; c < row.size() && c < head.size(); ++c)
                if (head[c] != "Choice text")
                    net.by_program.at(p)[head[c]] = tokens(row[c]);
        } else {
            // Only columns headed "Program" and a number define values; others in such a table are
            // passed over.
            for (std::size_t c = 1; c < row.size() && c < head.size(); ++c)
                if (head[c].starts_with("Program "))
                    net.by_program.at(std::stoi(head[c].substr(8)))[normalise(row[0])] = tokens(row[c]);
        }
    }
    return out;
}

} // namespace detail

// Every program of every table in `folder`, by number.
inline std::map<int, program> load(std::filesystem::path const& folder)
{
    std::map<int, program> out;
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    for (auto const& file : files) {
        for (auto const& net : detail::read_file(file)) {
            std::vector<int> numbers;
            for (auto const& [p, name] : net.programs)
                numbers.push_back(p);
            for (auto const& [p, name] : net.programs) {
                // The entry is filled in place, row after row, so each program number is expected
                // to be declared only once in the folder.
                program& prog = out[p];
                prog.number = p;
                prog.name = name;
                prog.network = net.name;
                for (auto const& r : net.rows) {
                    if (r.owner != 0 && r.owner != p)
                        continue;
                    auto const targets = detail::per_program(r.target, numbers, r.where);
                    auto const values = detail::per_program(r.value, numbers, r.where);
                    if (!targets.contains(p) || !values.contains(p))
                        continue;
                    auto const& symbols = net.by_program.at(p);
                    // The row is parsed anew for every program that has it, because the symbols
                    // differ and the nodes go into that program's own vector. The target adds no
                    // nodes.
                    row done = detail::parser(detail::substitute(detail::tokens(targets.at(p)), symbols, r.where), prog, r.where).target();
                    done.root = detail::parser(detail::substitute(detail::tokens(values.at(p)), symbols, r.where), prog, r.where).value();
                    done.step = r.step;
                    // Sizes the array of step values in run, so rows need not be numbered without
                    // gaps.
                    prog.last_step = std::max(prog.last_step, r.step);
                    prog.rows.push_back(done);
                }
            }
        }
    }
    return out;
}

// One device sample of `p` at `write_pos` on the context's float memory, through `reader`.
template <class Reader, class Context>
qelm::sarvek::output_pair<float> run(program const& p, Reader& reader, Context& context, std::uint32_t write_pos, float x)
{
    using kind = node::kind;
    // Step values start at zero for every sample, so a row naming a step that has not run yet
    // reads 0 and not the previous sample's value. What must outlast a sample goes through memory.
    std::vector<float> steps(static_cast<std::size_t>(p.last_step) + 1, 0.0f);
    float* const memory = context.memory;
    auto const at = [&](std::int32_t offset) -> float& { return memory[qelm::sarvek::word_index(write_pos, offset)]; };
    // A lambda cannot name itself, so it is handed itself as an argument in order to recurse. The
    // first switch answers the leaves and the negation; the four binary operators fall through to
    // the code below it.
    auto eval = [&](auto& self, int i) -> float {
        node const& n = p.nodes[static_cast<std::size_t>(i)];
        switch (n.what) {
        case kind::x: return x;
        case kind::step: return steps.at(static_cast<std::size_t>(n.step));
        case kind::word: return at(n.base);
        case kind::behind: return at(n.base - static_cast<std::int32_t>(qelm::sarvek::line_length(context.size, n.n)));
        case kind::modulated:
            return qelm::sarvek::read_tap(reader, context, qelm::sarvek::tap{n.n, n.base, n.k, n.k == 1 || n.k == 3});
        case kind::constant: return n.value;
        // A true sign flip turns 0 into minus zero, where 0 - v would give plus zero and differ in
        // the stored bits.
        case kind::negate: return -self(self, n.a);
        default: break;
        }
        // The left operand first: its modulated reads come before the right's.
        float const a = self(self, n.a);
        // Two separate statements fix the order, since C++ leaves open which operand of a + b is
        // evaluated first.
        float const b = self(self, n.b);
        switch (n.what) {
        case kind::add: return a + b;
        case kind::subtract: return a - b;
        case kind::multiply: return a * b;
        default: return a / b;
        }
    };
    qelm::sarvek::output_pair<float> out{};
    for (row const& r : p.rows) {
        // The value is complete before its target is written, so a row that reads the word it
        // stores sees the old content, while later rows see the new one.
        float const v = eval(eval, r.root);
        steps[static_cast<std::size_t>(r.step)] = v;
        switch (r.to) {
        case row::target::store: at(r.offset) = v; break;
        case row::target::left: out.left = v; break;
        case row::target::right: out.right = v; break;
        case row::target::keep: break;
        }
    }
    return out;
}

} // namespace mv2_float_tables
