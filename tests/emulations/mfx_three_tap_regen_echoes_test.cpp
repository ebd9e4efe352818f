// MFX's three-tap and regenerating echoes, programs 31 to 42: both engines against models of their
// networks written as filters and delays on their own histories, the repeats of an impulse and their
// levels, the 16-bit limits where the programs put them, what 31, 32 and 36 store, the input's delay into
// the regenerating line, and the two engines against each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;
namespace mfx = qelm::sarvek::mfx;

constexpr int programs[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};

template <class Step>
output_pair<typename Step::value> program_step(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 31: return mfx::three_tap_pan<10920, 21838, 32756>(s, x);
    case 32: return mfx::three_tap_pan<8494, 16986, 25478>(s, x);
    case 33: return mfx::three_tap_ambi<mfx::three_tap_program(33)>(s, x);
    case 34: return mfx::three_tap_ambi<mfx::three_tap_program(34)>(s, x);
    case 35: return mfx::three_tap_ambi<mfx::three_tap_program(35)>(s, x);
    case 36: return mfx::three_tap_ambi<mfx::three_tap_program(36)>(s, x);
    case 37: return mfx::regen_half<28000>(s, x);
    case 38: return mfx::regen_38(s, x);
    case 39: return mfx::regen_39(s, x);
    case 40: return mfx::regen_40(s, x);
    case 41: return mfx::regen_41(s, x);
    default: return mfx::regen_half<6000>(s, x);
    }
}

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    return rig_run<Word>([program](auto const& s, auto x) { return program_step(program, s, x); }, in, size);
}

// A line whose head is a value per sample and whose reads are that value `length` samples later.
class line {
public:
    explicit line(std::size_t length) : values_(length, 0.0) {}
    double read() const { return values_[at_]; } // the head of `length` samples ago
    void write(double head)
    {
        values_[at_] = head;
        at_ = (at_ + 1) % values_.size();
    }

private:
    std::vector<double> values_;
    std::size_t at_ = 0;
};

std::unique_ptr<allpass_chain> chain(std::vector<std::uint32_t> const& n, std::uint64_t size)
{
    std::vector<std::size_t> l;
    for (std::uint32_t x : n)
        l.push_back(length(x, size));
    return std::make_unique<allpass_chain>(l);
}

// The networks at depth 0 and a size below 200 %, as their descriptions give them.
struct model {
    model(int program, std::uint64_t size) : program(program), x4(length(4, size))
    {
        switch (program) {
        case 31: e1 = make(10920, size); e2 = make(21838, size); e3 = make(32756, size); break;
        case 32: e1 = make(8494, size); e2 = make(16986, size); e3 = make(25478, size); break;
        case 33: lines(8488, size); break;
        case 34: lines(6552, size); break;
        case 35: lines(5616, size); break;
        case 36: e1 = make(4686, size); e2 = make(9370, size); e3 = make(14054, size); break;
        case 37: g = make(28000, size); break;
        case 38: g = make(16342, size); break;
        case 39: g = make(14040, size); break;
        case 40: g = make(10004, size); break;
        case 41: g = make(9000, size); break;
        default: g = make(6000, size); break;
        }
        if (program >= 33 && program <= 36) {
            left = chain({82, 390, 126}, size);
            right = chain({98, 228, 356}, size);
        } else if (program == 38 || program == 39) {
            left = chain({82, 390, 126}, size);
            right = chain({98, 228, 356}, size);
        } else if (program == 40) {
            left = chain({90, 374, 242}, size);
            right = chain({118, 234, 278}, size);
        }
    }
    static std::unique_ptr<line> make(std::uint32_t n, std::uint64_t size) { return std::make_unique<line>(length(n, size)); }
    void lines(std::uint32_t n, std::uint64_t size)
    {
        e1 = make(n, size);
        e2 = make(n, size);
        e3 = make(n, size);
    }

    pair operator()(double in)
    {
        double const x0 = last_in;
        last_in = in;
        double const delayed = x4(in); // the input L(4) samples back
        if (program >= 37) {
            double const e = g->read();
            double head = 0.0;
            pair out{e, e};
            switch (program) {
            case 37:
            case 42: head = delayed + e / 2; break;
            case 41: head = delayed - e / 4; out = {e / 2, e / 2}; break;
            case 38: {
                double const v = e / 2 + 1.5 * delayed;
                head = 0.75 * (v - f1);
                f1 = v / 2;
                out = {(*left)(e / 2), (*right)(e / 2)};
                break;
            }
            case 39: {
                double const u = -(e / 4 + delayed);
                head = 11.0 / 8 * 1.5 * (f1 - f2);
                std::tie(f1, f2) = std::pair{(u + f1) / 2, f1 / 8 + f2 * 7 / 8};
                out = {(*left)(e / 2), (*right)(e / 2)};
                break;
            }
            default: {
                head = 9.0 / 8 * delayed + 0.75 * f1;
                f1 = (e + f1) / 2;
                out = {(*left)(e / 2), (*right)(e / 2)};
                break;
            }
            }
            g->write(head);
            return out;
        }
        // Three taps: the reads first, then each line's head (a cascade's from the tap before it).
        double const a = e1->read(), b = e2->read(), c = e3->read();
        switch (program) {
        case 33: {
            double const y = x0 * 5 / 8 + f1 * 3 / 8;
            f1 = y;
            e1->write(1.5 * y);
            e2->write(f2);
            f2 = (a + f2) / 2;
            f3 = (b + f3) / 2;
            e3->write(f3);
            break;
        }
        case 34:
            e1->write(f1 - f2);
            std::tie(f1, f2) = std::pair{x0 * 5 / 8 + f1 * 3 / 8, f1 / 16 + f2 * 15 / 16};
            e2->write(2.25 * (f3 - f4));
            std::tie(f3, f4) = std::pair{(a + f3) / 2, f3 / 8 + f4 * 7 / 8};
            e3->write(2.25 * (f5 - f6));
            std::tie(f5, f6) = std::pair{(b + f5) / 2, f5 / 8 + f6 * 7 / 8};
            break;
        case 35:
            e1->write(1.5 * (x0 - f1));
            f1 = x0 / 16 + f1 * 15 / 16;
            e2->write(a - f2);
            f2 = f2 * 195 / 256 + a / 8;
            e3->write(1.5 * (b - f3));
            f3 = b * 3 / 16 + f3 * 13 / 16;
            break;
        default:
            e1->write(in);
            e2->write(in);
            e3->write(in);
            break;
        }
        if (program <= 32)
            return {21.0 / 32 * (a + c / 2), 21.0 / 32 * (b + c / 2)};
        double const sum = (a + b + c) / 2;
        double const gain = program >= 35 ? 21.0 / 32 : 1.0;
        return {gain * (*left)(sum), gain * (*right)(sum)};
    }

    int program;
    delay x4;
    std::unique_ptr<line> e1, e2, e3, g;
    std::unique_ptr<allpass_chain> left, right;
    double last_in = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0, f6 = 0;
};

std::vector<pair> run_model(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    model m(program, size);
    std::vector<pair> out;
    for (double x : in)
        out.push_back(m(x));
    return out;
}

TEST(mfx_three_tap_regen_echoes, both_engines_follow_the_models_of_the_networks)
{
    for (std::uint64_t size : {32768u, 8192u, 50000u}) {
        auto in = noise(40000, 3300.0, 31);
        for (int program : programs) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const m = run_model(program, in, size);
            EXPECT_LT(relative_db(m, run_program<float>(program, in, size)), -110.0);
            double const int_db = relative_db(m, run_program<std::int16_t>(program, in, size));
            EXPECT_LT(int_db, -45.0);
            if (size == 32768u)
                RecordProperty("integer_against_model_db_" + std::to_string(program), std::to_string(int_db));
        }
    }
}

// The first sample at or after `from` where `side` is not 0.
std::size_t next_nonzero(std::vector<pair> const& out, std::size_t side, std::size_t from)
{
    while (from < out.size() && out[from][side] == 0.0)
        ++from;
    return from;
}

TEST(mfx_three_tap_regen_echoes, an_impulse_repeats_at_its_times_and_levels)
{
    // Hold, depth 0, 100 %, v = 3200 on silence, both engines: {program, side, sample, value} in order,
    // each the next non-zero sample of its side.
    struct repeat {
        std::size_t side, at;
        double value;
    };
    struct case_ {
        int program;
        std::vector<repeat> repeats;
    };
    case_ const cases[] = {
        {31, {{0, 5460, 2100}, {0, 16378, 1050}, {1, 10919, 2100}, {1, 16378, 1050}}},
        {32, {{0, 4247, 2100}, {0, 12739, 1050}, {1, 8493, 2100}, {1, 12739, 1050}}},
        {37, {{0, 14002, 3200}, {0, 28002, 1600}, {0, 42002, 800}, {1, 14002, 3200}, {1, 28002, 1600}}},
        {42, {{0, 3002, 3200}, {0, 6002, 1600}, {0, 9002, 800}}},
        {41, {{0, 4502, 1600}, {0, 9002, -400}, {0, 13502, 100}, {1, 4502, 1600}, {1, 9002, -400}}},
    };
    for (auto const& c : cases) {
        for (bool integer : {true, false}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", integer " << integer);
            auto const in = impulse(43000, 3200.0);
            auto const out = integer ? run_program<std::int16_t>(c.program, in) : run_program<float>(c.program, in);
            std::size_t from[2] = {0, 0};
            for (auto const& r : c.repeats) {
                std::size_t const at = next_nonzero(out, r.side, from[r.side]);
                EXPECT_EQ(at, r.at);
                if (at < out.size()) {
                    EXPECT_EQ(out[at][r.side], r.value);
                }
                from[r.side] = at + 1;
            }
            if (c.program == 41) {
                for (auto const& o : out)
                    ASSERT_EQ(o[0], o[1]);
            }
        }
    }
}

TEST(mfx_three_tap_regen_echoes, the_quotients_truncate_toward_zero)
{
    // 31's left side is 21/32 of the short tap plus half the long one: a sum of -1 gives 0, -2 gives -1.
    for (std::int16_t word : {std::int16_t{-1}, std::int16_t{-2}}) {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(-5460) = word;
        auto const out = mfx::three_tap_pan<10920, 21838, 32756>(b.step(), 0);
        EXPECT_EQ(out.left, word == -1 ? 0 : -1);
    }
}

TEST(mfx_three_tap_regen_echoes, the_16_bit_limits_stand_where_the_programs_put_them)
{
    // 37 and 42: a first read above 32767 leaves on the right as 32767, the left carries its second read
    // whole (a cubic spline over -32768, 32767, 32767, -32768 at half a word: 40958; an LFO value of
    // 16384 at full depth moves a tap of cap 210 by 52 words and a half).
    std::int32_t const words[] = {-32768, 32767, 32767, -32768};
    for (auto [n, l] : {std::pair{28000u, 14000}, std::pair{6000u, 3000}}) {
        mfx_step_rig<std::int16_t> b(tap_kind::cubic, 32768, 65536);
        b.lfo_out[1] = 65535 - 16384;
        for (int j = 0; j < 4; ++j)
            b.word(32760 - l + 52 + j) = static_cast<std::int16_t>(words[j]);
        auto const out = n == 28000 ? mfx::regen_half<28000>(b.step(), 0) : mfx::regen_half<6000>(b.step(), 0);
        EXPECT_EQ(out.left, 40958);
        EXPECT_EQ(out.right, 32767);
    }
    // 38: v - s beyond 32767 is limited before 3/4: the line takes 24575.
    {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(-2) = 32767;             // x4 at 100 %: v = half(3 x 32767) = 49150
        b.word(16414 - 1) = -32768;     // s: v - s = 81918
        (void)mfx::regen_38(b.step(), 0);
        EXPECT_EQ(b.word(32760), 24575);
    }
    // 39: l = 32767 writes 32767 (11 x 32767 / 8 limited), l = 8 writes 11.
    struct band {
        std::int16_t s1, s2;
        std::int16_t written;
    };
    for (band const c : {band{32767, -32768, 32767}, band{6, 1, 11}}) {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(18716 - 1) = c.s1; // l = half(3 s1) + half(-3 s2): 32767 limited, or 9 - 1 = 8
        b.word(18710 - 1) = c.s2;
        (void)mfx::regen_39(b.step(), 0);
        EXPECT_EQ(b.word(32760), c.written);
    }
}

TEST(mfx_three_tap_regen_echoes, what_the_flat_three_tap_programs_store)
{
    // 31 and 32 store only their input, 36 its input and its six allpass words.
    for (int program : {31, 32, 36}) {
        SCOPED_TRACE(program);
        std::vector<std::int32_t> writes;
        std::vector<qelm::sarvek::tap> instances;
        std::vector<std::int16_t> memory(32768);
        qelm::sarvek::recording_run_context<std::int16_t> run{0, 32768, memory.data(), 0, &writes, &instances};
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        qelm::sarvek::program_context<decltype(b.unit), decltype(b.reader), decltype(run)> const context{b.unit, run, b.reader};
        qelm::sarvek::program_step<decltype(context)> const s{context};
        (void)program_step(program, s, 100);
        std::set<std::int32_t> const stored(writes.begin(), writes.end());
        std::set<std::int32_t> expected{0};
        if (program == 36)
            expected.insert({18016, 17930, 17536, 18710, 18608, 18376});
        EXPECT_EQ(stored, expected);
    }
}

TEST(mfx_three_tap_regen_echoes, the_input_enters_the_regenerating_line_l4_samples_late)
{
    // x4 reads 1 sample back at 25 %, 2 at 100 %, 4 at 200 %: 37's first repeat comes L(4) + L(28000)
    // after the input; at 200 % 40's x4 reads its own line's head before this sample's write.
    struct case_ {
        std::uint64_t size;
        std::size_t arrival;
    };
    for (case_ const c : {case_{8192, 1 + 3500}, case_{32768, 2 + 14000}, case_{65536, 4 + 28000}}) {
        auto const out = run_program<float>(37, impulse(c.arrival + 2, 3200.0), c.size);
        EXPECT_EQ(first_arrival(out), c.arrival) << c.size;
    }
    mfx_step_rig<std::int16_t> b(tap_kind::hold, 65536);
    b.word(32764) = 1000; // the input of four samples ago, still in place
    (void)mfx::regen_40(b.step(), 0);
    EXPECT_EQ(b.word(32764), 1125); // 9/8 of it
}

TEST(mfx_three_tap_regen_echoes, band_passes_leave_no_lasting_echo_of_a_constant)
{
    // 34's lines take the difference of two low-passes: once settled, a constant leaves them near 0.
    mfx_step_rig<float> f(tap_kind::hold);
    for (int n = 0; n < 40000; ++n) {
        (void)mfx::three_tap_ambi<mfx::three_tap_program(34)>(f.step(), 8000.0f);
        f.next();
    }
    for (std::int32_t head : {32762 - 1, 26206 - 1, 19650 - 1})
        EXPECT_NEAR(f.word(head), 0.0f, 0.01f) << head;
}

TEST(mfx_three_tap_regen_echoes, the_engines_agree_through_the_runner)
{
    // At -20 dBFS, except 35 at -26 dBFS: its lines carry high-passed repeats at up to 3/2, and at -20
    // dBFS the 16-bit engine's allpass interpolators on them pass 16 bits and part from the float ones
    // (-27 dB in "Allp/Mod1"; -53 dB at -26 dBFS, as in the other kinds).
    auto const input = [](double level) {
        auto x = noise(24000, level * 32767.0, 8);
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = static_cast<float>(x[i] / 32767.0);
        return y;
    };
    auto const loud = input(0.1), quiet = input(0.05);
    for (int program : programs) {
        auto const& in = program == 35 ? quiet : loud;
        for (int modtype : {24, 0, 8, 16}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            unit_rig::rig<device::mfx> integer, floating;
            integer.program(program - 1).mode(2).modtype(modtype).mod_amount(50.0f);
            floating.program(program - 1).mode(6).modtype(modtype).mod_amount(50.0f);
            double const db = relative_db(integer.run(in), floating.run(in));
            EXPECT_LT(db, -40.0);
            RecordProperty("engines_db_" + std::to_string(program) + "_" + std::to_string(modtype), std::to_string(db));
        }
    }
}

} // namespace
