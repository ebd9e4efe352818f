/*
 * Builds test cases for an audio effect processor, runs them through processBlock and records what
 * goes wrong in a report. A matrix_case fixes rate, block size, signal, seed and tempo;
 * block_sizes turns it into block lengths, signal_source and automation supply seeded input and
 * parameter moves, and judge_block inspects the output. Traits gathered from tables of effect
 * types decide which findings are excused, such as sound from a generator or heap use after
 * certain settings change. The processor checks add heap counting, a comparison with a fresh
 * instance after unusable input, and a state round trip. Order matters: types or programs are set
 * before subject_of reads them and before prepareToPlay.
 */
#include "conformance/harness.h"

#include "parameters/choice_lists.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace conformance {

namespace fam = qelm::parameters;

// Unset, empty or exactly "0" selects the short run. Other text selects the long one, so "false"
// does too.
bool long_run()
{
    char const* value = std::getenv("SULVETRA_CONFORMANCE_LONG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::string_view signal_name(signal_kind kind)
{
    switch (kind) {
    case signal_kind::silence:
        return "silence";
    case signal_kind::noise:
        return "noise";
    case signal_kind::square:
        return "full-scale square";
    case signal_kind::dc:
        return "DC";
    }
    // Reached only for a value outside the enumerators. Having no default label lets a compiler
    // warn when a new kind is not handled above.
    return "?";
}

std::string_view fault_name(fault f)
{
    // Indexed by the numeric value of the fault, so the order here must follow the enum. The array
    // size comes from fault_count: adding a fault without a name would compile and print an empty
    // string.
    static constexpr std::array<std::string_view, fault_count> names = {
        "non-finite sample",
        "subnormal sample",
        "output beyond +100 dBFS",
        "sound from silent input",
        "tail that never decays",
        "heap use on the audio thread",
        "parameters differ after a state round trip",
        "output differs after a state round trip",
        "not ordinary again a second after unusable input and a reset",
        "crossover band more than 6 dB above the input",
        "tail longer than the one reported to the host",
    };
    return names[static_cast<std::size_t>(f)];
}

// ---------------------------------------------------------------------------------------------------
// Outcomes

bool report::ok() const
{
    // Only fault counts decide the verdict; notes, the worst peak and the loudest band are printed
    // but never turn a run into a failure.
    return std::all_of(counts_.begin(), counts_.end(), [](std::int64_t c) { return c == 0; });
}

std::string report::line() const
{
    std::ostringstream s;
    s << subject_ << ": " << (ok() ? "ok" : "FAILED");
    s << "; worst peak " << worst_peak_;
    if (!worst_peak_where_.empty())
        s << " (" << worst_peak_where_ << ")";
    // The plus sign is switched on for the decibel figure alone and off again, since the stream
    // would otherwise keep it for the counts that follow.
    if (!loudest_band_where_.empty())
        s << "; loudest band " << std::showpos << loudest_band_db_ << std::noshowpos << " dB against the input ("
          << loudest_band_where_ << ")";
    for (auto const& note : notes_)
        s << "; " << note;
    // Faults that never occurred are left out. The others give their count and the place of the
    // first one, which is where a search should start.
    for (int f = 0; f < fault_count; ++f) {
        auto const i = static_cast<std::size_t>(f);
        if (counts_[i] != 0)
            s << "; " << counts_[i] << " x " << fault_name(static_cast<fault>(f)) << " (first: " << first_[i] << ")";
    }
    return s.str();
}

// ---------------------------------------------------------------------------------------------------
// What runs

std::string matrix_case::describe() const
{
    std::ostringstream s;
    s << rate << " Hz, ";
    if (block == random_blocks)
        s << "random blocks (seed " << seed << ")";
    else
        s << block << "-sample blocks";
    // Printed only when the size given to prepareToPlay is set apart from the blocks; zero means
    // that the longest block is announced.
    if (announced > 0)
        s << " announced as " << announced;
    // Channels count from 0 in the code and from 1 in the text.
    s << ", " << signal_name(signal) << ", channel " << channel + 1;
    if (bpm > 0.0)
        s << ", " << bpm << " bpm";
    else
        s << ", no tempo";
    return s.str();
}

// The initialisers are positional, so reordering the members of run_size would silently change
// their meaning.
run_size run_size_for(bool longer)
{
    if (longer)
        return {0.5, 16384, 131072, 8, 32};
    return {0.1, 4096, 16384, 4, 8};
}

// Turns a case into the list of block lengths to run. Zero gives empty blocks, a positive size
// gives equal blocks, and a negative one falls through to seeded random sizes, so the same cell
// and run size repeat the same list.
std::vector<int> block_sizes(matrix_case const& cell, run_size const& size)
{
    // Time sets the length, within limits. With 0.1 s and limits of 4096 and 16384, 48000 Hz gives
    // 4800 samples, 8000 Hz is raised from 800 to 4096, and 192000 Hz is cut from 19200 to 16384.
    auto const target = std::clamp(static_cast<std::int64_t>(cell.rate * size.seconds), size.min_samples,
                                   size.max_samples);
    // Empty blocks never add up to a sample target, so their number is fixed instead.
    if (cell.block == 0)
        return std::vector<int>(static_cast<std::size_t>(2 * size.min_blocks), 0);
    if (cell.block > 0) {
        // Rounds up so that the target is reached: 4800 samples in blocks of 512 take (4800 + 511)
        // / 512 = 10 blocks, or 5120 samples. The minimum count takes over when blocks are so
        // large that a few would do.
        auto const count = std::max<std::int64_t>(size.min_blocks, (target + cell.block - 1) / cell.block);
        return std::vector<int>(static_cast<std::size_t>(count), cell.block);
    }

    // Mostly the sizes hosts use, with empty blocks, single samples and sizes across the 128-frame
    // sub-block boundary mixed in.
    std::mt19937_64 random(cell.seed ^ 0xb10c5u);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<int> sizes;
    std::int64_t total = 0;
    // Both conditions are needed: a few large blocks can reach the sample target early, and empty
    // blocks raise the count without adding samples.
    while (total < target || static_cast<int>(sizes.size()) < 4 * size.min_blocks) {
        int const p = percent(random);
        int n;
        // Out of 100 draws about 5 are empty, 20 lie in 1 to 16, 35 in 17 to 300, and 40 in 300 to
        // 8192. The last group is uniform in the logarithm, so half of it falls below about 1568,
        // the geometric mean of its ends, rather than crowding near 8192.
        if (p < 5)
            n = 0;
        else if (p < 25)
            n = std::uniform_int_distribution<int>(1, 16)(random);
        else if (p < 60)
            n = std::uniform_int_distribution<int>(17, 300)(random);
        else
            n = static_cast<int>(std::exp(std::uniform_real_distribution<double>(std::log(300.0), std::log(8192.0))(random)));
        sizes.push_back(n);
        total += n;
    }
    return sizes;
}

namespace {

// Folds four numbers into one seed, one after the other, so swapping two arguments generally gives
// another seed. Unsigned arithmetic wraps by definition. Changing a constant here changes the
// seeded cases built from it, and a seed noted from an earlier report then no longer turns up.
std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d)
{
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (auto v : {a, b, c, d}) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    return h;
}

// Zero stands for a host without a tempo, as matrix_case::describe prints it.
constexpr std::array<double, 4> tempos = {120.0, 0.0, 97.3, 300.0};

} // namespace

std::vector<matrix_case> effect_cases(int type, bool longer)
{
    // By default every rate meets every block size once, and the signals rotate so that every rate and
    // every block size meets every signal; the long run takes every combination.
    std::vector<matrix_case> cases;
    for (std::size_t r = 0; r < host_rates.size(); ++r) {
        // Runs one step past the fixed sizes; that extra step is the random-block case.
        for (std::size_t b = 0; b <= fixed_blocks.size(); ++b) {
            int const block = b < fixed_blocks.size() ? fixed_blocks[b] : random_blocks;
            // Only random blocks gain from repeats, since each repeat has a new seed and so a new
            // list of sizes.
            int const repeats = longer && block == random_blocks ? 3 : 1;
            for (int s = 0; s < 4; ++s) {
                // Exactly one of the four signals passes in the short run. For type 5, rate index
                // 1 and block index 2 the sum is 8, so signal 0 is taken; the next block index
                // takes signal 1.
                auto const rotation = static_cast<int>((r + b + static_cast<std::size_t>(type)) % 4);
                if (!longer && s != rotation)
                    continue;
                for (int repeat = 0; repeat < repeats; ++repeat) {
                    matrix_case cell;
                    cell.rate = host_rates[r];
                    cell.block = block;
                    cell.signal = static_cast<signal_kind>(s);
                    // As s stays below 4, 4 * repeat + s differs for each pair: repeat 1 with
                    // signal 2 gives 6.
                    cell.seed = mix_seed(static_cast<std::uint64_t>(type), r, b, static_cast<std::uint64_t>(4 * repeat + s));
                    // The factor 3 keeps tempo from moving in step with the signal. Indices (0, 0)
                    // and (1, 3) select the same signal in the short run, yet they take tempos 0
                    // and 6 % 4 = 2; with r + b both would take tempo 0.
                    cell.bpm = tempos[(3 * r + b) % tempos.size()];
                    cell.channel = static_cast<int>((r + b + static_cast<std::size_t>(type)) % 8);
                    cases.push_back(cell);
                }
            }
        }
    }
    return cases;
}

// The short run keeps two cases per rate, one fixed size and the random blocks; the long run keeps
// every size. Unlike effect_cases, each pair of rate and size gets a single signal even in the
// long run.
std::vector<matrix_case> processor_cases(int subject, bool longer)
{
    std::vector<matrix_case> cases;
    for (std::size_t r = 0; r < host_rates.size(); ++r) {
        for (std::size_t b = 0; b <= fixed_blocks.size(); ++b) {
            int const block = b < fixed_blocks.size() ? fixed_blocks[b] : random_blocks;
            // The modulus is the number of fixed sizes, so this never selects the random entry;
            // the condition below lets that one through by itself.
            bool const rotated = b == (r + static_cast<std::size_t>(subject)) % fixed_blocks.size();
            if (!longer && !rotated && block != random_blocks)
                continue;
            matrix_case cell;
            cell.rate = host_rates[r];
            cell.block = block;
            cell.signal = static_cast<signal_kind>((r + b + static_cast<std::size_t>(subject)) % 4);
            // The last value, 99, lies above those effect_cases passes (at most 4 * 2 + 3 = 11),
            // so the two matrices do not feed mix_seed the same four numbers.
            cell.seed = mix_seed(static_cast<std::uint64_t>(subject), r, b, 99);
            cell.bpm = 0.0; // no play head
            // One host announces less than it then sends.
            if (r == 0 && block == random_blocks)
                cell.announced = 256;
            cases.push_back(cell);
        }
    }
    return cases;
}

// The half period is a whole number of samples: at 48000 Hz, 48000 / 880 gives 54, a period of 108
// samples or about 444 Hz. The lower limit of 1 keeps fill from dividing by zero at rates below
// 880.
signal_source::signal_source(signal_kind kind, std::uint32_t rate, std::uint64_t seed, float level)
    : kind_(kind),
      random_(static_cast<std::mt19937::result_type>(seed)),
      noise_(-1.0f, 1.0f),
      half_period_(std::max<std::int64_t>(1, rate / 880)), // about 440 Hz
      level_(level)
{
}

void signal_source::fill(float* left, float* right, int n)
{
    // The position and the random generator carry over between calls, so cutting the same stretch
    // into other block sizes gives the same signal. Noise draws left then right for each sample,
    // which keeps that true for both sides.
    for (int i = 0; i < n; ++i, ++position_) {
        switch (kind_) {
        case signal_kind::silence:
            left[i] = right[i] = 0.0f;
            break;
        case signal_kind::noise:
            left[i] = level_ * noise_(random_);
            right[i] = level_ * noise_(random_);
            break;
        case signal_kind::square: {
            // The right side is the inverse of the left, so the two sides cancel in a mono sum and
            // are as far apart as the level allows.
            float const v = (position_ / half_period_) % 2 == 0 ? level_ : -level_;
            left[i] = v;
            right[i] = -v;
            break;
        }
        case signal_kind::dc:
            left[i] = right[i] = level_;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Parameters

parameter_reference const& parameter_reference::instance()
{
    // Built on first use and kept for the rest of the program, as it holds a whole processor.
    // Initialising a local static is thread-safe in C++.
    static parameter_reference const reference;
    return reference;
}

parameter_reference::parameter_reference()
    : processor_(make_processor()), parameters_(fam::slot_count), defaults_(fam::slot_count)
{
    auto& p = static_cast<qelm::processor&>(*processor_);
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        // These pointers refer to parameters owned by the processor's state, so processor_ has to
        // live as long as they are used.
        parameters_[slot] = p.get_parameter_state().getParameter(fam::slot_id(slot));
        // Read from the newly made processor before anything sets a parameter, which is what makes
        // these the defaults.
        defaults_[slot] = p.params().source(slot)->load();
    }
}

float parameter_reference::value_at(std::size_t slot, float normalised) const
{
    // The parameter stores the denormalised value, the host hears it back normalised, and the state
    // holds it denormalised again.
    auto const& p = *parameters_[slot];
    // Each conversion can snap or round, so a single one could differ from what the processor ends
    // up holding. On a range of 0 to 10 in steps of 1, 0.26 becomes 2.6, snaps to 3, returns as
    // 0.3 and ends as 3.
    return p.convertFrom0to1(p.convertTo0to1(p.convertFrom0to1(normalised)));
}

// Stands in for a processor's parameters without running one. The sources in params_ point into
// the heap array of values_, so the array must not be replaced while params_ is in use; moving the
// owning pointer leaves the addresses as they are.
parameter_table::parameter_table()
    : values_(std::make_unique<std::atomic<float>[]>(fam::slot_count)),
      params_(std::make_unique<qelm::processor_params>())
{
    auto const& reference = parameter_reference::instance();
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        values_[slot].store(reference.default_value(slot));
        params_->source(slot) = &values_[slot];
    }
}

namespace {

// One flag per type, worked out at compile time. Index 0 has no effect class and is false by hand;
// the pack index is shifted by one, so type 1 sits at index 1 and a type can be used as the index
// directly.
constexpr auto placeholder_flags = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, qelm::effect_type_count + 1>{false, qelm::is_placeholder<qelm::effect_class_t<int(I) + 1>>...};
}(std::make_index_sequence<qelm::effect_type_count>{});

// Recognises a crossover effect by its base class, so an effect that derives from the setters is
// picked up with no table to maintain.
template <class Effect>
constexpr bool is_crossover = std::is_base_of_v<qelm::crossover_split_setters<Effect>, Effect>;

constexpr auto crossover_flags = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, qelm::effect_type_count + 1>{false, is_crossover<qelm::effect_class_t<int(I) + 1>>...};
}(std::make_index_sequence<qelm::effect_type_count>{});

// Gives family_count, one past the last index, for a name that matches nothing. The comparison is
// exact, including case.
std::size_t family_named(std::string_view name)
{
    for (std::size_t f = 0; f < fam::family_count; ++f)
        if (fam::family_names[f] == name)
            return f;
    return fam::family_count;
}

} // namespace

std::string type_title(int type)
{
    std::ostringstream s;
    s << "type " << type;
    // Checks the range before the menu lookup, so a number outside the menu, negative ones
    // included, can still be given a title.
    if (type >= 0 && type <= qelm::effect_type_count)
        s << " \"" << qelm::fx_menu_names[static_cast<std::size_t>(type)] << "\"";
    else
        s << " (future choice)";
    return s.str();
}

// Collects what the tables say about one type. The flags only ever switch on, so a type may appear
// in several tables, or in none and keep the defaults.
effect_traits traits_of(int type)
{
    effect_traits traits;
    traits.name = type_title(type);
    // Must come before the flag lookups below, which use the type as an index. Types that are not
    // effects leave here with a name and the default traits.
    if (!qelm::is_effect_type(type)) {
        traits.name += " (mixer only)";
        return traits;
    }
    traits.type = type;
    traits.placeholder = placeholder_flags[static_cast<std::size_t>(type)];
    traits.crossover = crossover_flags[static_cast<std::size_t>(type)];
    if (traits.placeholder)
        traits.name += " (placeholder)";
    for (auto const& row : generators)
        traits.generator = traits.generator || row.type == type;
    for (auto const& row : random_outputs)
        traits.random_output = traits.random_output || row.type == type;
    for (auto const& row : long_tails)
        if (row.type == type)
            traits.tail_seconds = row.tail_seconds;
    for (auto const& row : short_tails)
        traits.short_tail_known = traits.short_tail_known || row.type == type;
    // A type can have several rows here: the longest settling time wins and the families of all
    // its rows are gathered. The tail loop above differs, as its last matching row decides.
    for (auto const& row : allocating_changes) {
        if (row.type != type)
            continue;
        traits.settle_seconds = std::max(traits.settle_seconds, row.settle_seconds);
        // Empty names are unused places in the row, not families, and looking them up would add
        // family_count to the list.
        for (auto name : row.families)
            if (!name.empty())
                traits.allocating_families.push_back(family_named(name));
    }
    return traits;
}

// Expands one type into a variant for each matching row of set_cases; a type without rows gives an
// empty vector. Each variant starts as a copy of the given traits, so families already held there
// stay held.
std::vector<effect_traits> held_traits(effect_traits const& traits)
{
    std::vector<effect_traits> out;
    for (auto const& row : set_cases) {
        if (row.type != traits.type)
            continue;
        effect_traits held = traits;
        // The listed number is a plain parameter value, not a normalised one: apply_held writes it
        // to the table without conversion.
        for (auto const& [name, index] : row.held)
            if (!name.empty())
                held.held.emplace_back(family_named(name), static_cast<float>(index));
        held.held_label = std::string(row.label);
        held.idle_floor = !row.idle_floor.empty();
        out.push_back(std::move(held));
    }
    return out;
}

automation::automation(effect_traits const& traits, std::uint64_t seed)
    : families_(traits.families()), held_(traits.held), random_(seed)
{
    moves_.reserve(families_.size());
}

// Draws the next set of parameter moves, for each family that is not held when `all` is set and
// for about half of them otherwise. The span points into moves_, so the next call overwrites it;
// use or copy the moves first.
std::span<family_move const> automation::step(bool all)
{
    moves_.clear();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t f = families_.first; f < families_.end; ++f) {
        // A held family keeps the value the case is about. It is skipped before any draw, so
        // holding one also shifts the random numbers that later families receive.
        if (std::any_of(held_.begin(), held_.end(), [&](auto const& h) { return h.first == f; }))
            continue;
        if (!all && unit(random_) < 0.5f)
            continue;
        float const pick = unit(random_);
        // The two ends are hit on purpose, one time in ten each, since a uniform draw would hardly
        // ever land there. A pick of 0.15 gives 1.0; from 0.2 up a new number is drawn, because
        // reusing the pick would leave values below 0.2 out.
        float const normalised = pick < 0.1f ? 0.0f : pick < 0.2f ? 1.0f : unit(random_);
        moves_.push_back({f, normalised});
    }
    return moves_;
}

void apply_held(parameter_table& table, effect_traits const& traits)
{
    // Slots of a family are contiguous, from its own first slot up to the first slot of the next,
    // so first_slots needs an entry after the last family.
    for (auto const& [family, value] : traits.held)
        for (std::size_t slot = fam::first_slots[family]; slot < fam::first_slots[family + 1]; ++slot)
            table.set(slot, value);
}

// Takes a snapshot in slot order for set_family_values to restore. Both need traits that span the
// same families, because the vector carries no slot numbers.
std::vector<float> family_values(parameter_table const& table, effect_traits const& traits)
{
    auto const families = traits.families();
    std::vector<float> values;
    for (std::size_t slot = families.first_slot(); slot < families.end_slot(); ++slot)
        values.push_back(table.get(slot));
    return values;
}

void set_family_values(parameter_table& table, effect_traits const& traits, std::vector<float> const& values)
{
    std::size_t const first = traits.families().first_slot();
    for (std::size_t i = 0; i < values.size(); ++i)
        table.set(first + i, values[i]);
}

// Writes each move to all slots of its family and returns whether a value really changed in a
// family that may allocate. A move to the value already held returns no allowance, so heap use
// after it is not excused.
bool apply_moves(std::span<family_move const> moves, parameter_table& table, effect_traits const& traits)
{
    auto const& reference = parameter_reference::instance();
    bool allocating = false;
    for (auto const& move : moves) {
        for (std::size_t slot = fam::first_slots[move.family]; slot < fam::first_slots[move.family + 1]; ++slot) {
            float const value = reference.value_at(slot, move.normalised);
            if (value != table.get(slot)) {
                allocating = allocating || traits.may_allocate_on(move.family);
                table.set(slot, value);
            }
        }
    }
    return allocating;
}

void garbage_source::fill(float* left, float* right, int n)
{
    constexpr int period = 1024;
    constexpr int burst = 64;
    constexpr std::array<float, 6> kinds = {std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(),
                                            1e30f,
                                            -1e30f,
                                            1e-40f};
    // Noise goes in first and is then overwritten at the start of each period: 64 unusable
    // samples, followed by 960 ordinary ones. The position carries over between calls, so a burst
    // may span two blocks.
    noise_.fill(left, right, n);
    for (int i = 0; i < n; ++i, ++position_) {
        auto const at = position_ % period;
        if (at >= burst)
            continue;
        auto const number = position_ / period;
        float value = kinds[static_cast<std::size_t>(number % static_cast<std::int64_t>(kinds.size()))];
        if (value == 1e-40f && (at & 1) != 0)
            value = -value; // a subnormal burst that alternates in sign
        // The side changes after each full round of the six kinds: periods 0 to 5 hit the left, 6
        // to 11 the right, 12 to 17 both. Seeing every combination therefore takes 18 periods, or
        // 18432 samples.
        auto const sides = (number / static_cast<std::int64_t>(kinds.size())) % 3;
        if (sides != 1)
            left[i] = value;
        if (sides != 0)
            right[i] = value;
    }
}

// Both levels are mean squares, hence the factor 10 in the decibels and the squared silence limit.
void compare_recovered_level(report& out, std::string_view where, double recovered, double fresh)
{
    double const quiet = static_cast<double>(silence_limit) * silence_limit;
    // Two silent results agree, whatever their ratio; without this, tiny residues could differ by
    // many decibels and fail.
    if (recovered <= quiet && fresh <= quiet)
        return;
    double const db = 10.0 * std::log10(std::max(recovered, 1e-300) / std::max(fresh, 1e-300));
    // Written as a negated comparison so that NaN fails too. A recovered 0.02 against a fresh 0.01
    // gives +3.01 dB, to be held against the tolerance in either direction.
    if (!(std::abs(db) <= recovery_tolerance_db))
        out.fail(fault::no_recovery, [&] {
            return std::string(where) + ": " + std::to_string(db) + " dB from a fresh instance's level";
        });
}

// ---------------------------------------------------------------------------------------------------
// Effect-level checks

void band_meter::add(float const* const* ins, float* const* outs, int n) noexcept
{
    // Adds up energies, not means: input and outputs cover the same frames, so the count cancels
    // in the ratio that judge takes. Each band owns two neighbouring outputs, band index 1 being
    // outputs 2 and 3.
    for (int i = 0; i < n; ++i) {
        input_ += static_cast<double>(ins[0][i]) * ins[0][i] + static_cast<double>(ins[1][i]) * ins[1][i];
        for (std::size_t b = 0; b < bands_.size(); ++b)
            bands_[b] += static_cast<double>(outs[2 * b][i]) * outs[2 * b][i]
                + static_cast<double>(outs[2 * b + 1][i]) * outs[2 * b + 1][i];
    }
}

void band_meter::judge(report& out, std::string_view where) const
{
    // Silent input gives no ratio to judge, and a NaN sum is turned away here as well.
    if (!(input_ > 0.0))
        return;
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        // Twice the input energy gives +3.01 dB. The floor keeps a silent band at a finite, very
        // low level instead of minus infinity.
        double const level = 10.0 * std::log10(std::max(bands_[b], 1e-300) / input_);
        auto const describe = [&] {
            std::ostringstream s;
            s << where << ", band " << b + 1 << ": " << std::showpos << level << " dB";
            return s.str();
        };
        // Recorded whether or not the limit is broken, so a passing report still shows how close
        // the loudest band came.
        out.observe_band_level(level, describe);
        // The negation makes a NaN level count as too loud.
        if (!(level <= band_level_limit_db))
            out.fail(fault::loud_band, describe);
    }
}

void judge_block(report& out, effect_traits const& traits, signal_kind signal, std::span<float* const> channels, int n,
                 std::string_view where, std::int64_t position)
{
    // Each output is judged separately and can add several faults for one block. The position is
    // that of the block's first sample, so index 7 in a block at 1024 is reported as sample 1031.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        auto const found = inspect(channels[c], n);
        auto at = [&](int i) {
            return std::string(where) + ", sample " + std::to_string(position + i) + ", output " + std::to_string(c);
        };
        if (found.non_finite_at >= 0)
            out.fail(fault::non_finite, [&] { return at(found.non_finite_at); });
        if (found.subnormal_at >= 0)
            out.fail(fault::subnormal, [&] { return at(found.subnormal_at); });
        // The peak comes without an index, so the report names the start of the block rather than
        // the sample.
        if (found.peak > output_bound)
            out.fail(fault::unbounded, [&] { return at(0) + " block, peak " + std::to_string(found.peak); });
        // Generators may sound by themselves, so only other effects are held to silence, and only
        // while the input is silent.
        if (signal == signal_kind::silence && !traits.generator && found.loud_at >= 0)
            out.fail(fault::sound_from_silence, [&] {
                return at(found.loud_at) + ": " + std::to_string(channels[c][found.loud_at]);
            });
        out.observe_peak(found.peak, [&] { return std::string(where) + ", output " + std::to_string(c); });
    }
}

// ---------------------------------------------------------------------------------------------------
// Processor-level checks

std::unique_ptr<qelm::processor> make_processor()
{
    // createPluginFilter hands over a new object as a JUCE base pointer; the caller owns it here
    // and gets an instance that shares no settings with earlier ones.
    return std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
}

namespace {

// Throws on an unknown slot id, so a mismatch between the slot list and the processor stops the
// test at once and names the id.
juce::RangedAudioParameter& parameter_of(qelm::processor& p, std::size_t slot)
{
    auto* parameter = p.get_parameter_state().getParameter(fam::slot_id(slot));
    if (parameter == nullptr)
        throw std::logic_error(std::string("no parameter ") + fam::slot_id(slot));
    return *parameter;
}

} // namespace

// Takes a plain value, such as a type number, and converts it because the host interface speaks in
// values from 0 to 1. raw_value reads the plain value back.
void set_plain(qelm::processor& p, std::size_t slot, float value)
{
    auto& parameter = parameter_of(p, slot);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
}

float raw_value(qelm::processor& p, std::size_t slot)
{
    return p.params().source(slot)->load();
}

namespace {

// What the processor holds on its channels, as far as the checks care.
struct processor_subject {
    effect_traits automated; // its families on channel 1 are automated
    bool generator = false;
    bool reset_may_allocate = false; // some held effect re-applies allocating settings after a reset
    double settle_seconds = 0.0;
};

// Reads the effect types the processor holds now, so types or a program must be set before the
// call. Allowances are merged over the channels: one generator or one slow-settling effect counts
// for the whole processor.
processor_subject subject_of(qelm::processor& p, effect_traits automated)
{
    processor_subject subject;
    for (int c = 0; c < qelm::processor::channels; ++c) {
        auto const traits = traits_of(static_cast<int>(raw_value(p, fam::slot_of<fam::fx_type>(c))));
        subject.generator = subject.generator || traits.generator;
        subject.reset_may_allocate = subject.reset_may_allocate || !traits.allocating_families.empty();
        subject.settle_seconds = std::max(subject.settle_seconds, traits.settle_seconds);
    }
    subject.automated = std::move(automated);
    return subject;
}

struct allowance_tally {
    // Counted per reason and indexed by mixer_allowance, whose order must match that of
    // mixer_allocation_allowed for the labels to be right.
    std::array<std::int64_t, mixer_allocation_allowed.size()> blocks{};

    void note_into(report& out) const
    {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] != 0)
                out.note("heap use allowed in " + std::to_string(blocks[i]) + " block(s) ("
                         + std::string(mixer_allocation_allowed[i].label) + ")");
    }
};

// One case through processBlock. `created` is true when the fx types were just set, so that the first
// block creates the effects.
void run_processor_case(report& out, qelm::processor& p, processor_subject const& subject, matrix_case const& cell,
                        run_size const& size, bool created, allowance_tally& tally)
{
    auto const blocks = block_sizes(cell, size);
    // A case of empty blocks has a longest block of 0; 1 keeps the buffer and the announced size
    // usable.
    int const longest = std::max(1, *std::max_element(blocks.begin(), blocks.end()));
    // The announced size may be smaller than the blocks that follow, which is why the buffers
    // below are sized by the longest block instead.
    int const announced = cell.announced > 0 ? cell.announced : longest;
    p.prepareToPlay(cell.rate, announced);

    juce::AudioBuffer<float> buffer(2 * qelm::processor::channels, longest);
    juce::MidiBuffer midi;
    std::vector<float> left(static_cast<std::size_t>(longest)), right(static_cast<std::size_t>(longest));
    signal_source signal(cell.signal, cell.whole_rate(), cell.seed);
    // The shifted seed starts the automation on other random numbers than the signal uses.
    automation moves(subject.automated, cell.seed + 17);
    std::vector<juce::RangedAudioParameter*> automated(fam::slot_count, nullptr);
    auto const families = subject.automated.families();
    // Only the first slot of each automated family is looked up; other entries stay null, and the
    // moves below touch just those first slots.
    for (std::size_t f = families.first; f < families.end; ++f)
        automated[fam::first_slots[f]] = &parameter_of(p, fam::first_slots[f]);

    std::string const where = "processor, " + cell.describe();
    auto const settle = static_cast<std::int64_t>(subject.settle_seconds * cell.whole_rate());
    // Heap use is excused before this sample position. It starts past zero if an effect re-applies
    // allocating settings after prepareToPlay, and later moves push it further.
    std::int64_t counted_from = subject.reset_may_allocate ? settle : 0;
    int largest_seen = std::max(1, announced);
    std::int64_t position = 0;
    // With 40 blocks and 8 events, parameters move at every fifth block, beginning with block 5.
    // Short lists give an interval of 1, never 0, which the modulus below could not take.
    int const interval = std::max(1, static_cast<int>(blocks.size()) / std::max(1, size.automation_events));

    // A window that opened on an empty host block stays open until a block is processed: effects that
    // apply their settings when they next run (the Dragonfly engines) can only do so then.
    bool window_carried = false;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        int const n = blocks[b];
        // Channel 1's slot of each family; a host automates one channel at a time.
        bool settings_window = (b == 0 && subject.reset_may_allocate) || position < counted_from || window_carried;
        if (b > 0 && b % static_cast<std::size_t>(interval) == 0) {
            for (auto const& move : moves.step(false)) {
                std::size_t const slot = fam::first_slots[move.family];
                float const before = raw_value(p, slot);
                automated[slot]->setValueNotifyingHost(move.normalised);
                // Compares the stored value before and after, since a move can snap back to the
                // value already held; only a real change opens the window.
                if (raw_value(p, slot) != before && subject.automated.may_allocate_on(move.family)) {
                    settings_window = true;
                    // With a settling time of 0.5 s at 48000 Hz, a change at sample 10000 excuses
                    // heap use up to sample 34000. The maximum keeps a window that already reaches
                    // further.
                    counted_from = std::max(counted_from, position + settle);
                }
            }
        }
        window_carried = settings_window && n == 0;
        bool const creation = created && b == 0;
        // Has to be worked out before largest_seen is raised, or no block would ever count as
        // grown. After an announced 256, blocks of 300, 200 and 500 grow at the first and third.
        bool const grew_block = n > largest_seen;
        largest_seen = std::max(largest_seen, n);

        signal.fill(left.data(), right.data(), n);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            std::copy_n(c % 2 == 0 ? left.data() : right.data(), n, buffer.getWritePointer(c));
        // A view of n samples on the larger buffer, without copying audio. It is set up before the
        // counting starts, so the harness's own work is not charged to the processor.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

        heap::counts used;
        {
            // The braces limit counting to processBlock; the result is kept outside them because
            // the report strings built later use the heap themselves.
            heap::counting_scope scope;
            p.processBlock(view, midi);
            used = scope.taken();
        }

        // The first reason that applies takes the block: growth, then creation, then a settings
        // window. Only the first two are tallied; use inside a window passes without a trace in
        // the report.
        if (used.any()) {
            if (grew_block)
                ++tally.blocks[static_cast<std::size_t>(mixer_allowance::host_block_grew)];
            else if (creation)
                ++tally.blocks[static_cast<std::size_t>(mixer_allowance::effect_created)];
            else if (!settings_window)
                out.fail(fault::heap_use, [&] {
                    return where + ", host block " + std::to_string(b) + " (" + std::to_string(n) + " samples) at sample "
                        + std::to_string(position) + ": " + std::to_string(used.allocations) + " allocations, "
                        + std::to_string(used.releases) + " releases";
                });
        }

        std::array<float*, 2 * qelm::processor::channels> channels{};
        for (int c = 0; c < view.getNumChannels(); ++c)
            channels[static_cast<std::size_t>(c)] = view.getWritePointer(c);
        // Only the generator flag is carried over, as the outputs judged belong to all channels
        // and not to the automated effect alone.
        effect_traits judged;
        judged.generator = subject.generator;
        judge_block(out, judged, cell.signal, channels, n, where, position);
        position += n;
    }
}

} // namespace

void check_processor_type(report& out, int type)
{
    bool const longer = long_run();
    auto p = make_processor();
    // Comes before subject_of, which reads the type back from the processor.
    set_plain(*p, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
    auto const subject = subject_of(*p, traits_of(type));
    // The effect's own settings before it is created, as a loaded state would leave them.
    automation initial(subject.automated, static_cast<std::uint64_t>(type) * 7919u);
    for (auto const& move : initial.step(true))
        parameter_of(*p, fam::first_slots[move.family]).setValueNotifyingHost(move.normalised);

    allowance_tally tally;
    // True for the first case only. The same processor goes on through the later cases, so they
    // also test moving to another rate and block size with the effect already in place.
    bool created = true;
    for (auto const& cell : processor_cases(type, longer)) {
        run_processor_case(out, *p, subject, cell, run_size_for(longer), created, tally);
        created = false;
    }
    tally.note_into(out);
}

void check_program(report& out, int program)
{
    auto p = make_processor();
    p->setCurrentProgram(program);
    auto const subject = subject_of(*p, effect_traits{});
    allowance_tally tally;
    bool created = true;
    auto const longer = long_run();
    // The offset of 100 gives a program other seeds than the effect type of the same number has.
    for (auto const& cell : processor_cases(100 + program, longer)) {
        run_processor_case(out, *p, subject, cell, run_size_for(longer), created, tally);
        created = false;
    }
    tally.note_into(out);
}

namespace {

// Runs `length` frames of `fill` through the processor on every bus pair; judges them under `where`
// (only for non-finite samples when `finite_only`) unless it is empty; returns the mean square of every
// output over the last `measured` frames.
template <class Fill>
double run_processor_stretch(report& out, qelm::processor& p, Fill&& fill, std::int64_t length, std::int64_t measured,
                             std::string_view where, bool finite_only)
{
    // Callers announce this same size to prepareToPlay, so no block is larger than the processor
    // was told.
    constexpr int block = 256;
    constexpr int channels = 2 * qelm::processor::channels;
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    std::array<float, block> left{}, right{};
    double energy = 0.0;
    // Runs whole blocks, so the length is rounded up: 12000 samples take 47 blocks, or 12032.
    for (std::int64_t done = 0; done < length; done += block) {
        fill(left.data(), right.data(), block);
        for (int c = 0; c < channels; ++c)
            std::copy_n(c % 2 == 0 ? left.data() : right.data(), block, buffer.getWritePointer(c));
        p.processBlock(buffer, midi);
        std::array<float*, channels> outs{};
        for (int c = 0; c < channels; ++c)
            outs[static_cast<std::size_t>(c)] = buffer.getWritePointer(c);
        if (!where.empty()) {
            // While unusable input goes in, large or subnormal output is not held against the
            // processor; NaN and infinity still are.
            if (finite_only) {
                for (int c = 0; c < channels; ++c)
                    if (int const at = inspect(outs[static_cast<std::size_t>(c)], block).non_finite_at; at >= 0)
                        out.fail(fault::non_finite, [&] {
                            return std::string(where) + ", sample " + std::to_string(done + at) + ", host channel "
                                + std::to_string(c);
                        });
            } else {
                judge_block(out, effect_traits{}, signal_kind::noise, outs, block, where, done);
            }
        }
        // Counts only blocks that start within the measured stretch, and none when it is 0. Runs
        // with equal lengths count the same blocks, so their results can be compared.
        if (done >= length - measured)
            for (auto const* x : outs)
                for (int i = 0; i < block; ++i)
                    energy += static_cast<double>(x[i]) * x[i];
    }
    return energy / static_cast<double>(channels * std::max<std::int64_t>(measured, 1));
}

// Plays noise, then unusable input, resets with prepareToPlay and measures noise again; a fresh
// instance given the same noise supplies the level to match. `set_up` runs on both instances and
// must leave them with equal settings.
void check_recovery(report& out, std::function<void(qelm::processor&)> const& set_up)
{
    constexpr double rate = 48000.0;
    auto const samples = [](double seconds) { return static_cast<std::int64_t>(seconds * rate); };
    // Covers the time allowed for recovery plus the time compared; only the latter, at the end,
    // enters the levels.
    std::int64_t const after = samples(recovered_seconds + compared_seconds);
    std::int64_t const compared = samples(compared_seconds);

    auto used = make_processor();
    set_up(*used);
    used->prepareToPlay(rate, 256);
    signal_source before(signal_kind::noise, 48000, 21);
    run_processor_stretch(out, *used, [&](float* l, float* r, int n) { before.fill(l, r, n); }, samples(0.25), 0, {},
                          false);
    garbage_source garbage(48000, 22);
    run_processor_stretch(out, *used, [&](float* l, float* r, int n) { garbage.fill(l, r, n); },
                          samples(garbage_seconds), 0, "processor, 48000 Hz, unusable input on every bus", true);
    // This second call is the reset under test. The settings stay, so what differs from the fresh
    // instance is what the unusable input left behind.
    used->prepareToPlay(rate, 256);
    signal_source noise(signal_kind::noise, 48000, 23);
    double const recovered =
        run_processor_stretch(out, *used, [&](float* l, float* r, int n) { noise.fill(l, r, n); }, after, compared,
                              "processor, 48000 Hz, noise after unusable input and a reset", false);

    auto fresh = make_processor();
    set_up(*fresh);
    fresh->prepareToPlay(rate, 256);
    // Uses the same seed in a new source: carrying on with the first one would feed different
    // noise to the two instances.
    signal_source same_noise(signal_kind::noise, 48000, 23);
    double const reference = run_processor_stretch(
        out, *fresh, [&](float* l, float* r, int n) { same_noise.fill(l, r, n); }, after, compared, {}, false);
    compare_recovered_level(out, "processor, 48000 Hz", recovered, reference);
}

} // namespace

void check_processor_recovery(report& out, int type)
{
    check_recovery(out, [type](qelm::processor& p) {
        set_plain(p, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
    });
}

void check_program_recovery(report& out, int program)
{
    check_recovery(out, [program](qelm::processor& p) { p.setCurrentProgram(program); });
}

void check_state_round_trip(report& out, int type)
{
    auto const traits = traits_of(type);
    auto saved_from = make_processor();
    set_plain(*saved_from, fam::slot_of<fam::fx_type>(0), static_cast<float>(type));
    automation moves(traits, static_cast<std::uint64_t>(type) * 104729u + 3u);
    // Sets all slots of each family, not just channel 1's, so that the saved state holds more than
    // defaults on the other channels.
    for (auto const& move : moves.step(true))
        for (std::size_t slot = fam::first_slots[move.family]; slot < fam::first_slots[move.family + 1]; ++slot)
            parameter_of(*saved_from, slot).setValueNotifyingHost(move.normalised);

    juce::MemoryBlock state;
    saved_from->getStateInformation(state);
    auto loaded = make_processor();
    loaded->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        float const a = raw_value(*saved_from, slot);
        float const b = raw_value(*loaded, slot);
        // Compares bits, so 0.0 and -0.0 count as different while a NaN equals an identical NaN.
        if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b))
            out.fail(fault::state_parameters, [&] {
                return std::string(fam::slot_id(slot)) + " saved " + std::to_string(a) + ", loaded " + std::to_string(b);
            });
    }

    // The parameters have been compared by now; only the sound is skipped, since two instances
    // with random sources need not match.
    if (traits.random_output) {
        out.note("output after the state round trip not compared (random source)");
        return;
    }
    constexpr int block = 512;
    constexpr int blocks = 200;
    saved_from->prepareToPlay(48000.0, block);
    loaded->prepareToPlay(48000.0, block);
    // Each processor needs its own copy of the input, because processBlock writes its output over
    // it.
    juce::AudioBuffer<float> a(2 * qelm::processor::channels, block), b(2 * qelm::processor::channels, block);
    juce::MidiBuffer midi;
    signal_source noise(signal_kind::noise, 48000, 5);
    std::array<float, block> left{}, right{};
    for (int n = 0; n < blocks; ++n) {
        noise.fill(left.data(), right.data(), block);
        for (int c = 0; c < a.getNumChannels(); ++c) {
            std::copy_n(c % 2 == 0 ? left.data() : right.data(), block, a.getWritePointer(c));
            std::copy_n(c % 2 == 0 ? left.data() : right.data(), block, b.getWritePointer(c));
        }
        saved_from->processBlock(a, midi);
        loaded->processBlock(b, midi);
        for (int c = 0; c < a.getNumChannels(); ++c) {
            // Demands identical bits, with no tolerance, over up to 200 blocks or about 2.1 s. The
            // first difference ends the check, because later blocks would most likely repeat the
            // same fault.
            if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * block) != 0) {
                out.fail(fault::state_output, [&] {
                    return "48000 Hz, 512-sample blocks, noise: host block " + std::to_string(n) + ", host channel "
                        + std::to_string(c);
                });
                return;
            }
        }
    }
}

} // namespace conformance
