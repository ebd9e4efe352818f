/*
 * Peels bands off a stereo signal from the lowest split upwards, with left and right travelling as
 * the two lanes of one pair. A changed setting goes through run_change_rule, which rebuilds a
 * split's coefficients for its order; process and tail_seconds then work from those stored
 * coefficients and the order in the split's settings. reset has to run before the first design or
 * tail query, since both depend on the sample period it stores.
 */
#include "effects/eq/wonky_crossover.h"

#include <algorithm>

namespace qelm {

template <unsigned Bands>
std::int32_t sulvetra_wonky_crossover<Bands>::order_of(std::int32_t mode) noexcept
{
    // Modes 0 to 8 pass unchanged, while -1 and 9 both become 0. The upper limit also keeps the
    // section count within the four array slots of a split.
    return mode >= 0 && mode <= max_order ? mode : future_slopes_act_as;
}

template <unsigned Bands>
void sulvetra_wonky_crossover<Bands>::reset(plugin_context& context) noexcept
{
    // Replaces settings, coefficients and filter states together. The period has to be set before
    // the redesign, which computes its gains from it.
    splits_ = {};
    period_ = 1.0f / static_cast<float>(context.get_sample_rate());
    this->redesign_for_reset(splits);
}

template <unsigned Bands>
void sulvetra_wonky_crossover<Bands>::set_mode(int split, std::int32_t mode) noexcept
{
    // Mapped before it counts anything: the split holds at most four sections.
    splits_[static_cast<std::size_t>(split)].settings.mode = order_of(mode);
    run_change_rule(split);
}

template <unsigned Bands>
void sulvetra_wonky_crossover<Bands>::run_change_rule(int k) noexcept
{
    auto& f = splits_[static_cast<std::size_t>(k)];
    // Captures the split by reference and takes the order as an argument, so it fills the
    // coefficients for the order that apply passes in.
    auto const design = [&](std::int32_t order) {
        pair const g = split_gains(period_, f.settings);
        f.first_order = onepole::design(g);
        auto const butterworth = butterworth_qs(order);
        // A Butterworth low-pass of order 5 has one real pole and two pole pairs, so it needs the
        // one-pole and two sections; order 8 needs four sections and no one-pole.
        f.sections = butterworth.count;
        for (int i = 0; i < butterworth.count; ++i) {
            pair const k_damping = broadcast<pair>(1.0 / butterworth.q[static_cast<std::size_t>(i)]);
            // Each lane has its own g, so left and right may split at different frequencies with
            // the same Q. For g = 1 and Q = 0.7071 the damping is 1.4142 and a1 = 1 / 3.4142 =
            // 0.2929, with the other two coefficients equal to it.
            pair const a1 = 1.0 / (1.0 + g * (g + k_damping));
            f.coefficients[static_cast<std::size_t>(i)] = {a1, g * a1, g * g * a1};
        }
    };
    auto const clear = [&] {
        f.first_order_state = pair{};
        f.state = {};
    };
    // The settings decide when the two steps run; this function only supplies them.
    f.settings.apply(f.settings.mode, design, clear);
}

template <unsigned Bands>
double sulvetra_wonky_crossover<Bands>::tail_seconds() const noexcept
{
    double const rate = 1.0 / static_cast<double>(period_);
    double tail = 0.0;
    for (std::size_t k = 0; k < splits_.size(); ++k) {
        auto const& f = splits_[k];
        if (f.settings.order == 0)
            continue;
        // The right lane rings as the left where its coefficients are the left's.
        bool alike = f.first_order[0] == f.first_order[1];
        for (int i = 0; i < f.sections; ++i) {
            auto const& c = f.coefficients[static_cast<std::size_t>(i)];
            alike = alike && c.a1[0] == c.a1[1] && c.a2[0] == c.a2[1];
        }
        double longest = 0.0;
        // The one-pole and the sections of a lane run in series, so their rings add, but the lanes
        // run side by side, so the longer one counts.
        for (int lane = 0; lane < (alike ? 1 : lane_count<pair>); ++lane) {
            // Slot 0 belongs to the one-pole and slot i + 1 to section i, whatever the order, so a
            // held bound is not handed to a different kind of filter.
            auto& held = held_tails_[k][static_cast<std::size_t>(lane)];
            bool const odd = (f.settings.order & 1) != 0;
            double ring = odd ? held[0].tpt_onepole(f.first_order[lane], rate) : 0.0;
            for (int i = 0; i < f.sections; ++i) {
                auto const& c = f.coefficients[static_cast<std::size_t>(i)];
                ring += held[static_cast<std::size_t>(i) + 1].svf(c.a1[lane], c.a2[lane], rate);
            }
            longest = std::max(longest, ring);
        }
        tail += longest;
    }
    return capped_tail(tail);
}

// The split's Butterworth low-pass: the one-pole of an odd order first, then the sections by rising Q.
template <unsigned Bands>
auto sulvetra_wonky_crossover<Bands>::lowpass(split_filter& f, pair x) noexcept -> pair
{
    if ((f.settings.order & 1) != 0)
        x = onepole::tick(f.first_order, f.first_order_state, x);
    for (int i = 0; i < f.sections; ++i) {
        auto const& c = f.coefficients[static_cast<std::size_t>(i)];
        auto& s = f.state[static_cast<std::size_t>(i)];
        x = svf::tick(c.a1, c.a2, c.a3, s.s1, s.s2, x).lp;
    }
    return x;
}

template <unsigned Bands>
void sulvetra_wonky_crossover<Bands>::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    std::array<std::array<pair, sub_block>, Bands> bands;
    for (unsigned done = 0; done < samples;) {
        // A block of 70 samples is worked in runs of 32, 32 and 6, which bounds the band buffers
        // on the stack.
        unsigned const n = std::min(sub_block, samples - done);
        float const* const left = ins[0] + done;
        float const* const right = ins[1] + done;
        for (unsigned i = 0; i < n; ++i) {
            pair rest{static_cast<double>(left[i]), static_cast<double>(right[i])};
            for (int k = 0; k < splits; ++k) {
                auto& f = splits_[static_cast<std::size_t>(k)];
                // A split at order 0 yields a silent band and leaves the rest whole for the next
                // split; its filter states stand still meanwhile. With every split off, the last
                // band is the input itself.
                pair const band = f.settings.order == 0 ? pair{} : lowpass(f, rest);
                bands[static_cast<std::size_t>(k)][i] = band;
                rest -= band;
            }
            bands[Bands - 1][i] = rest;
        }
        // Written only after every band of the sub-block is computed, so its input samples have
        // all been read by then.
        for (unsigned b = 0; b < Bands; ++b)
            write_band(outs, static_cast<int>(b), done, bands[b].data(), n);
        done += n;
    }
}

// The member definitions live in this source file and the header declares this instantiation
// extern, so another band count needs its own line here.
template class sulvetra_wonky_crossover<4u>;

} // namespace qelm
