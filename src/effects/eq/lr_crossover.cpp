/*
 * Splits a stereo signal into frequency bands, with left and right carried as the two lanes of one
 * pair. process works through short pieces: tick peels the bands off sample by sample, allpass
 * then corrects the phase of the upper ones, and write_band puts them out. A setter changes a
 * split's settings and runs its change rule, which supplies the coefficients that process and
 * tail_seconds read. reset has to come first, because the sample period stays zero until then.
 */
#include "effects/eq/lr_crossover.h"

#include <algorithm>

namespace qelm {

namespace {

// The damping of the Butterworth sections the Linkwitz-Riley responses square: order 2's 1/Q = sqrt(2),
// order 4's 2 cos(pi/8) and 2 cos(3pi/8).
constexpr double k_order4 = 1.4142135623730951;
constexpr double k_order8_a = 1.8477590650225735;
constexpr double k_order8_b = 0.7653668647301797;

} // namespace

template <unsigned Bands>
std::int32_t sulvetra_lr_crossover<Bands>::order_of(std::int32_t mode) noexcept
{
    if (mode == 0)
        return 0;
    // Mode 1 gives 1 << 1 = 2 and mode 3 gives 8; 30 is the last shift that fits a signed 32-bit
    // value. Modes refused here get an order that no switch below handles, so they end in the
    // silent default cases.
    if (mode < 0 || mode > 30)
        return INT32_MAX;
    return std::int32_t{1} << mode;
}

template <unsigned Bands>
void sulvetra_lr_crossover<Bands>::reset(plugin_context& context) noexcept
{
    // Replacing the whole array drops settings as well as filter memory. The period must then be
    // set before the redesign, since the design step works out its gains from it.
    splits_ = {};
    period_ = 1.0f / static_cast<float>(context.get_sample_rate());
    this->redesign_for_reset(splits);
}

template <unsigned Bands>
void sulvetra_lr_crossover<Bands>::set_mode(int split, std::int32_t mode) noexcept
{
    splits_[static_cast<std::size_t>(split)].settings.mode = mode;
    run_change_rule(split);
}

// Hands the split's settings a design step and a clearing step, together with the order derived
// from the mode. The design step switches on the order it is given while tick, allpass and
// tail_seconds switch on settings.order, so the two must agree for the coefficients to fit the
// path taken.
template <unsigned Bands>
void sulvetra_lr_crossover<Bands>::run_change_rule(int k) noexcept
{
    auto& f = splits_[static_cast<std::size_t>(k)];
    auto const design = [&](std::int32_t order) {
        pair const g = split_gains(period_, f.settings);
        switch (order) {
        case 2:
            // Only a.a1 is written; the rest of a and b keeps what an earlier order left, and the
            // order 2 filter paths read none of it.
            f.a.a1 = onepole::design(g);
            break;
        case 4:
            f.a = svf::design(g, broadcast<pair>(k_order4));
            break;
        case 8:
            f.a = svf::design(g, broadcast<pair>(k_order8_a));
            f.b = svf::design(g, broadcast<pair>(k_order8_b));
            break;
        default:
            break; // the "future choice" orders design nothing
        }
    };
    auto const clear = [&] {
        f.cascade = {};
        f.compensation = {};
    };
    f.settings.apply(order_of(f.settings.mode), design, clear);
}

template <unsigned Bands>
double sulvetra_lr_crossover<Bands>::tail_seconds() const noexcept
{
    double const rate = 1.0 / static_cast<double>(period_);
    double tail = 0.0;
    for (std::size_t k = 0; k < splits_.size(); ++k) {
        auto const& f = splits_[k];
        // The right lane rings as the left where its coefficients are the left's.
        bool const alike = f.a.a1[0] == f.a.a1[1] && f.a.a2[0] == f.a.a2[1] && f.b.a1[0] == f.b.a1[1] &&
                           f.b.a2[0] == f.b.a2[1];
        // The lanes run side by side, so the longer one counts. Leftover coefficients can make
        // alike false without need, which costs a second lane of work but does not change the
        // result.
        double longest = 0.0;
        for (int lane = 0; lane < (alike ? 1 : lane_count<pair>); ++lane) {
            auto& held = held_tails_[k][static_cast<std::size_t>(lane)];
            // Slot 0 holds the bound of section a or of the one-pole, slot 1 that of section b.
            auto const section = [&](int at, svf::coefficients const& c) {
                return held[static_cast<std::size_t>(at)].svf(c.a1[lane], c.a2[lane], rate);
            };
            switch (f.settings.order) {
            case 0: break;
            case 2: longest = std::max(longest, 2.0 * held[0].tpt_onepole(f.a.a1[lane], rate)); break;
            case 4: longest = std::max(longest, 2.0 * section(0, f.a)); break;
            case 8: longest = std::max(longest, 2.0 * (section(0, f.a) + section(1, f.b))); break;
            default: break; // the "future choice" orders put out silence
            }
        }
        tail += longest;
    }
    return capped_tail(tail);
}

// Low part and high part of one split; the two add up to the split's all-pass of y.
template <unsigned Bands>
auto sulvetra_lr_crossover<Bands>::tick(split_filter& f, pair y) noexcept -> low_high
{
    auto& s = f.cascade;
    switch (f.settings.order) {
    case 0:
        return {y, pair{}};
    case 2: {
        // At DC both one-poles settle at y, so low is y and high is 2y - y - y = 0. Far above the
        // corner both approach 0 and high approaches -y, the sign turn of a first-order all-pass.
        pair const l1 = onepole::tick(f.a.a1, s[0].s1, y);
        pair const l2 = onepole::tick(f.a.a1, s[0].s2, l1);
        return {l2, 2 * l1 - y - l2}; // the first-order all-pass 2 l1 - y less the squared low-pass
    }
    case 4: {
        auto const first = svf::tick(f.a, s[0], y);
        pair const low = svf::tick(f.a, s[1], first.lp).lp;
        return {low, y - 2 * f.a.k * first.bp - low};
    }
    case 8: {
        // The first state serves both the all-pass and the low path. Section b needs three states
        // of its own, since it runs on three different inputs: the all-pass signal and two points
        // of the low path.
        auto const a = svf::tick(f.a, s[0], y);
        pair const allpass_a = y - 2 * f.a.k * a.bp;
        auto const b = svf::tick(f.b, s[1], allpass_a);
        // The fourth-order Butterworth low-pass (sections a and b) applied twice, from a's low-pass.
        pair low = svf::tick(f.b, s[2], a.lp).lp;
        low = svf::tick(f.a, s[3], low).lp;
        low = svf::tick(f.b, s[4], low).lp;
        return {low, allpass_a - 2 * f.b.k * b.bp - low};
    }
    default:
        return {pair{}, pair{}};
    }
}

// The split's all-pass alone, on a band split off above it.
template <unsigned Bands>
auto sulvetra_lr_crossover<Bands>::allpass(split_filter const& f, compensation_state& s, pair y) noexcept -> pair
{
    // These all-passes must stay equal to low plus high of tick for the same order; if only one of
    // the two changes, the bands no longer add up flat.
    switch (f.settings.order) {
    case 0:
        return y;
    case 2:
        return onepole::allpass(y, onepole::tick(f.a.a1, s.a.s1, y));
    case 4:
        return y - 2 * f.a.k * svf::tick(f.a, s.a, y).bp;
    case 8: {
        pair const allpass_a = y - 2 * f.a.k * svf::tick(f.a, s.a, y).bp;
        return allpass_a - 2 * f.b.k * svf::tick(f.b, s.b, allpass_a).bp;
    }
    default:
        return pair{};
    }
}

template <unsigned Bands>
void sulvetra_lr_crossover<Bands>::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    std::array<std::array<pair, sub_block>, Bands> bands;
    for (unsigned done = 0; done < samples;) {
        // A block of 70 samples is taken as 32, 32 and 6.
        unsigned const n = std::min(sub_block, samples - done);
        float const* const left = ins[0] + done;
        float const* const right = ins[1] + done;

        for (unsigned i = 0; i < n; ++i) {
            pair low{static_cast<double>(left[i]), static_cast<double>(right[i])};
            for (int k = splits - 1; k >= 0; --k) {
                auto const parts = tick(splits_[static_cast<std::size_t>(k)], low);
                bands[static_cast<std::size_t>(k + 1)][i] = parts.high;
                low = parts.low;
            }
            bands[0][i] = low;
        }

        // Band j (from split j - 1) takes the phase of every split below: those of splits j - 2 down to 0.
        for (int j = 2; j < static_cast<int>(Bands); ++j) {
            // With four bands, band 2 passes split 0, and band 3 passes splits 1 and 0. Bands 0
            // and 1 both come out of split 0 and need no correction.
            auto& band = bands[static_cast<std::size_t>(j)];
            for (int k = j - 2; k >= 0; --k) {
                auto& f = splits_[static_cast<std::size_t>(k)];
                // Split 0 uses state 0 for band 2 and state 1 for band 3, so no two bands share
                // filter memory.
                auto& state = f.compensation[static_cast<std::size_t>(j - k - 2)];
                for (unsigned i = 0; i < n; ++i)
                    band[i] = allpass(f, state, band[i]);
            }
        }

        for (unsigned b = 0; b < Bands; ++b)
            write_band(outs, static_cast<int>(b), done, bands[b].data(), n);
        done += n;
    }
}

// The member templates are defined only in this source file and the header declares this instance
// extern, so another band count needs its own instantiation here.
template class sulvetra_lr_crossover<4u>;

} // namespace qelm
