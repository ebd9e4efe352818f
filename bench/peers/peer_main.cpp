// Our effects against open LV2 plug-ins of the same kinds, on one pinned core: each effect and each peer
// plays the same full-scale stereo noise at 48 kHz in blocks of 128, all parameters at their defaults,
// in interleaved rounds, timed on the thread's CPU clock. The table gives each effect's cost over the
// median of its kind's peers and over the cheapest of them, and lists every peer with its own cost.
// Peers come from Debian's LV2 packages (scripts/install-bench-deps.sh); a peer that is missing or needs
// a host feature we do not offer is named on the error stream and left out.
//
//   build/test/bench/sulvetra_peer_bench [--filter=REGEX] [--rounds=N] [--seconds=S] [--cpu=N]

#include "mixer/effect_types.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "effects/stereo_processor.h"
#include "parameters/choice_lists.h"

#include "bench_kit.h"
#include "effect_kit.h"
#include "peers/lv2_peer.h"

#include <juce_events/juce_events.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;

// Joins the two tables: kinds gives an effect type its kind, and peer_table gives that kind its
// plug-ins. none has no row in peer_table, so an effect of that kind is still timed but gets
// dashes in place of peer figures.
enum class kind {
    none, compressor, gate, transient, limiter, saturator, crusher, exciter, eq, filter, crossover, phaser, chorus,
    delay, reverb, stereo, pitch
};

// One row of the peer table; name is what both printed tables show for the kind. A URI may stand
// in one row only: main keeps plain pointers to the peers while peer_by_uri owns them under their
// URI, and a map takes no second entry for the same key.
struct kind_peers {
    kind k;
    char const* name;
    std::vector<char const*> uris;
};

// Stereo plug-ins where the package has them; a mono one runs twice. Each kind holds plug-ins that do
// that kind's work and nothing heavier: reverbs are algorithmic (no convolution), crushers reduce rate
// or resolution, crossovers split bands. Left out on purpose: any Dragonfly reverb and any Freeverb
// (MaFreeverb, GxReverb-Stereo), whose comb and allpass blocks our Dragonfly reverbs' library descends
// from; convolution reverbs (ZamVerb, the LSP impulse and room reverbs, the x42 convolvers).
std::vector<kind_peers> const peer_table{
    {kind::compressor, "compressor",
     {"http://calf.sourceforge.net/plugins/Compressor", "http://lsp-plug.in/plugins/lv2/compressor_stereo",
      "http://gareus.org/oss/lv2/darc#stereo", "urn:zamaudio:ZamCompX2",
      "http://invadarecords.com/plugins/lv2/compressor/stereo", "http://eq10q.sourceforge.net/compressor_stereo",
      "http://plugin.org.uk/swh-plugins/sc4", "http://drobilla.net/plugins/mda/Dynamics",
      "http://guitarix.sourceforge.net/plugins/gx_compressor#_compressor"}},
    {kind::gate, "gate",
     {"http://calf.sourceforge.net/plugins/Gate", "http://lsp-plug.in/plugins/lv2/gate_stereo",
      "http://lsp-plug.in/plugins/lv2/expander_stereo", "urn:zamaudio:ZamGateX2",
      "http://eq10q.sourceforge.net/gate_stereo", "http://plugin.org.uk/swh-plugins/gate",
      "http://guitarix.sourceforge.net/plugins/gx_expander#_expander"}},
    {kind::transient, "transient",
     {"http://calf.sourceforge.net/plugins/TransientDesigner", "http://drobilla.net/plugins/mda/Transient",
      "http://plugin.org.uk/swh-plugins/transient"}},
    {kind::limiter, "limiter",
     {"http://calf.sourceforge.net/plugins/Limiter", "http://lsp-plug.in/plugins/lv2/limiter_stereo",
      "http://gareus.org/oss/lv2/dpl#stereo", "urn:zamaudio:ZaMaximX2",
      "http://plugin.org.uk/swh-plugins/fastLookaheadLimiter", "http://plugin.org.uk/swh-plugins/lookaheadLimiter",
      "http://plugin.org.uk/swh-plugins/hardLimiter", "http://drobilla.net/plugins/mda/Limiter"}},
    {kind::saturator, "saturator",
     {"http://calf.sourceforge.net/plugins/Saturator", "urn:zamaudio:ZamTube", "urn:zamaudio:ZamAutoSat",
      "http://invadarecords.com/plugins/lv2/tube/stereo", "http://plugin.org.uk/swh-plugins/valve",
      "http://plugin.org.uk/swh-plugins/foverdrive", "http://drobilla.net/plugins/mda/Overdrive",
      "http://plugin.org.uk/swh-plugins/chebstortion", "http://www.niallmoody.com/ndcplugs/soulforce.htm"}},
    {kind::crusher, "crusher",
     {"http://calf.sourceforge.net/plugins/Crusher", "http://drobilla.net/plugins/mda/Degrade",
      "http://distrho.sf.net/plugins/MaBitcrush", "http://plugin.org.uk/swh-plugins/decimator",
      "http://plugin.org.uk/swh-plugins/smoothDecimate"}},
    {kind::exciter, "exciter",
     {"http://calf.sourceforge.net/plugins/Exciter", "http://calf.sourceforge.net/plugins/BassEnhancer",
      "http://eq10q.sourceforge.net/bassup", "http://guitarix.sourceforge.net/plugins/gx_hfb_#_hfb_",
      "http://plugin.org.uk/swh-plugins/harmonicGen"}},
    {kind::eq, "eq",
     {"http://calf.sourceforge.net/plugins/Equalizer8Band", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
      "http://gareus.org/oss/lv2/fil4#stereo", "urn:zamaudio:ZamEQ2", "http://eq10q.sourceforge.net/eq/eq10qs",
      "http://distrho.sf.net/plugins/3BandEQ", "http://plugin.org.uk/swh-plugins/triplePara",
      "http://drobilla.net/plugins/fomp/parametric1"}},
    {kind::filter, "filter",
     {"http://calf.sourceforge.net/plugins/Filter", "http://calf.sourceforge.net/plugins/EnvelopeFilter",
      "http://drobilla.net/plugins/fomp/mvclpf4", "http://plugin.org.uk/swh-plugins/svf",
      "http://invadarecords.com/plugins/lv2/filter/lpf/stereo", "http://drobilla.net/plugins/mda/RezFilter",
      "http://plugin.org.uk/swh-plugins/lowpass_iir"}},
    {kind::crossover, "crossover",
     {"http://lsp-plug.in/plugins/lv2/crossover_stereo", "http://calf.sourceforge.net/plugins/XOver4Band",
      "http://calf.sourceforge.net/plugins/XOver2Band", "http://distrho.sf.net/plugins/3BandSplitter",
      "http://plugin.org.uk/swh-plugins/bwxover_iir"}},
    {kind::phaser, "phaser",
     {"http://calf.sourceforge.net/plugins/Phaser", "http://drobilla.net/plugins/fomp/cs_phaser1_lfo",
      "http://plugin.org.uk/swh-plugins/autoPhaser", "http://plugin.org.uk/swh-plugins/lfoPhaser",
      "http://invadarecords.com/plugins/lv2/phaser/stereo", "http://guitarix.sourceforge.net/plugins/gx_phaser#_phaser"}},
    {kind::chorus, "chorus",
     {"http://calf.sourceforge.net/plugins/MultiChorus", "http://drobilla.net/plugins/fomp/cs_chorus1",
      "http://drobilla.net/plugins/fomp/cs_chorus2", "http://drobilla.net/plugins/fomp/triple_chorus",
      "http://plugin.org.uk/swh-plugins/multivoiceChorus",
      "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo"}},
    {kind::delay, "delay",
     {"http://calf.sourceforge.net/plugins/VintageDelay", "http://lsp-plug.in/plugins/lv2/slap_delay_stereo",
      "http://lsp-plug.in/plugins/lv2/art_delay_stereo", "urn:zamaudio:ZamDelay",
      "http://guitarix.sourceforge.net/plugins/gx_digital_delay_st_#_digital_delay_st_",
      "http://drobilla.net/plugins/mda/Delay", "http://drobilla.net/plugins/mda/DubDelay",
      "http://plugin.org.uk/swh-plugins/tapeDelay"}},
    {kind::reverb, "reverb",
     {"http://calf.sourceforge.net/plugins/Reverb", "http://distrho.sf.net/plugins/MVerb",
      "http://distrho.sf.net/plugins/MaGigaverb", "http://plugin.org.uk/swh-plugins/gverb",
      "http://plugin.org.uk/swh-plugins/plate", "http://drobilla.net/plugins/mda/Ambience",
      "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo",
      "http://drobilla.net/plugins/fomp/reverb", "http://invadarecords.com/plugins/lv2/erreverb/sum",
      "http://guitarix.sourceforge.net/plugins/gx_room_simulator_#_room_simulator_"}},
    {kind::stereo, "stereo",
     {"http://calf.sourceforge.net/plugins/StereoTools", "http://calf.sourceforge.net/plugins/HaasEnhancer",
      "http://calf.sourceforge.net/plugins/MultiSpread", "http://drobilla.net/plugins/mda/Stereo",
      "http://drobilla.net/plugins/mda/Image", "http://plugin.org.uk/swh-plugins/matrixSpatialiser",
      "http://gareus.org/oss/lv2/balance"}},
    {kind::pitch, "pitch",
     {"http://distrho.sf.net/plugins/MaPitchshift", "http://plugin.org.uk/swh-plugins/amPitchshift",
      "http://plugin.org.uk/swh-plugins/pitchScaleHQ", "http://drobilla.net/plugins/mda/Detune",
      "http://drobilla.net/plugins/mda/RePsycho", "http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_",
      "http://hyperglitch.com/dev/VocProc"}},
};

// Each effect type's kind (index: type). The Spring Box and RazivIred are delay-reverbs: diffusers of
// modulated all-passes around filtered feedback lines, which does a reverb's work, so they stand
// beside the reverbs and not beside plain echoes.
constexpr std::array<kind, qelm::effect_type_count + 1> kinds{
    kind::none,
    kind::saturator, kind::delay, kind::delay, kind::delay, kind::reverb,                  // 1 to 5
    kind::saturator, kind::saturator, kind::saturator, kind::compressor, kind::compressor, // 6 to 10
    kind::gate, kind::compressor, kind::compressor, kind::compressor, kind::transient,     // 11 to 15
    kind::limiter, kind::exciter, kind::exciter, kind::exciter, kind::exciter,             // 16 to 20
    kind::eq, kind::eq, kind::eq, kind::phaser, kind::phaser,                              // 21 to 25
    kind::phaser, kind::chorus, kind::chorus, kind::reverb, kind::reverb,                  // 26 to 30
    kind::reverb, kind::reverb, kind::reverb, kind::reverb, kind::stereo,                  // 31 to 35
    kind::stereo, kind::filter, kind::reverb, kind::compressor, kind::crusher,             // 36 to 40
    kind::saturator, kind::crossover, kind::crossover, kind::crossover, kind::transient,   // 41 to 45
    kind::eq, kind::pitch, kind::pitch, kind::pitch, kind::reverb,                         // 46 to 50
    kind::reverb, kind::chorus, kind::reverb, kind::reverb, kind::reverb,                  // 51 to 55
    kind::reverb,                                                                          // 56
};

// What the timing loop sees of an effect or a peer, so both kinds pay for the same virtual call.
// process plays one block of the shared noise, where position counts blocks and stays below
// effect_kit::noise_blocks. The virtual destructor is needed because main owns the objects through
// pointers to this base.
struct participant {
    virtual ~participant() = default;
    virtual void process(int position) noexcept = 0;
    std::string name;
    std::string uri; // a peer's
    std::vector<double> per_block; // seconds, one per round
};

// One of our effects, with its type number fixed at compile time because the class and its
// parameter delivery are both chosen by template. The object holds pointers into itself (outs into
// outputs), so it must stay where it was built; the factories create it on the heap and only the
// owning pointer moves.
template <int Type>
struct our_effect final : participant {
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    // Passed to the reset and to every block after it, so the effect is prepared and played with
    // the same context object.
    bench_kit::context context{bench_kit::playing_at_120()};
    std::unique_ptr<adapter> effect = std::make_unique<adapter>();
    // Eight channels are offered to the effect although only two go in; process is handed all
    // eight pointers each time.
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};

    our_effect()
    {
        name = std::string(qelm::fx_menu_names[Type]);
        for (std::size_t c = 0; c < outs.size(); ++c)
            outs[c] = outputs[c].data();
        // Has to come before the first block. It runs while main builds the participants, so its
        // cost stays out of the timed rounds.
        static_cast<qelm::stereo_processor<float>&>(*effect).reset(context);
    }

    void process(int position) noexcept override
    {
        // Parameters are delivered before each block and inside the timed stretch, so this work
        // counts towards our effect's cost. The table of defaults comes from effect_kit and is not
        // a copy held by each effect.
        qelm::effect_delivery<Type>::deliver(*effect, *effect_kit::defaults().params, 0, context);
        float const* ins[2] = {effect_kit::noise_block(position, 0), effect_kit::noise_block(position, 1)};
        static_cast<qelm::stereo_processor<float>&>(*effect)
            .process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
    }
};

// Wraps a loaded plug-in for the timing loop. main sets peer before the object joins any list, and
// process relies on that, since it uses the pointer without a check.
struct peer_effect final : participant {
    std::unique_ptr<peers::lv2_peer> peer;
    void process(int position) noexcept override
    {
        // No length is passed: the block size was given to lv2_peer::load, so it has to be the
        // same constant that the turn length and percent use.
        peer->process(effect_kit::noise_block(position, 0), effect_kit::noise_block(position, 1));
    }
};

using factory = std::unique_ptr<participant> (*)();

// Turns a type number known only at run time into a template argument: entry i builds our_effect
// for type i + 1, so type 16 is made by factories[15]. The unary plus turns each captureless
// lambda into a plain function pointer, which lets them share one array.
constexpr auto factories = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<factory, sizeof...(I)>{+[]() -> std::unique_ptr<participant> {
        // The test is made at compile time, so our_effect is never instantiated for a placeholder
        // class. main takes the null as "no such effect" and leaves the type out of the table.
        if constexpr (qelm::is_placeholder<qelm::effect_class_t<int(I) + 1>>)
            return nullptr;
        else
            return std::make_unique<our_effect<int(I) + 1>>();
    }...};
}(std::make_index_sequence<qelm::effect_type_count>{});

// Takes its argument by value because it sorts, which leaves the recorded order of rounds
// untouched. An even count averages the middle two: {4, 1, 3, 2} gives 2.5, and {3, 1, 2} gives 2.
// An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t const n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Returns the text after "key=" from the first argument that matches, or the fallback. With the
// key "--rounds", "--rounds=5" gives "5", while "--rounds 5" and "--roundsx=5" do not match.
std::string option(int argc, char** argv, std::string_view key, std::string fallback)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view const a = argv[i];
        // The length test comes before the index, so an argument equal to the bare key is never
        // read past its end.
        if (a.substr(0, key.size()) == key && a.size() > key.size() && a[key.size()] == '=')
            return std::string(a.substr(key.size() + 1));
    }
    return fallback;
}

// Share of one core: the time spent on a block over the time the block lasts. At 48 kHz a block of
// 128 lasts about 2.667 ms, so 26.67 microseconds of work is 1 percent. Starting from 100.0 keeps
// the whole expression in floating point.
double percent(double seconds_per_block) { return 100.0 * seconds_per_block * rate / block; }

} // namespace

int main(int argc, char** argv)
{
    // Declared first so that JUCE stays initialised until every effect and peer below has been
    // destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    // Searched for, ignoring case, anywhere in a label made of the type number, a space and the
    // menu name, so "^16 " selects type 16 alone.
    std::regex const filter(option(argc, argv, "--filter", ".*"), std::regex::icase);
    // atoi gives 0 for text that is not a number; the lower bound turns that into one round, so
    // each participant has at least one figure to take a median of.
    int const rounds = std::max(1, std::atoi(option(argc, argv, "--rounds", "10").c_str()));
    double const seconds = std::max(0.05, std::atof(option(argc, argv, "--seconds", "1").c_str()));
    // Without the option, the thread is pinned to the core it happens to be running on.
    int const cpu = std::atoi(option(argc, argv, "--cpu", std::to_string(sched_getcpu())).c_str());

    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // A pid of 0 means the calling thread, the one that plays and times everything. A refusal,
    // such as for a core that does not exist, only costs a warning and the run goes on.
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "could not pin to cpu %d; timing unpinned\n", cpu);
    // This and the first call of defaults() come before any effect is built, so that what they
    // prepare once is not charged to whichever effect happens to be timed first.
    qelm::warm_oversampling_designs(rate);
    effect_kit::defaults();

    peers::lv2_world world; // outlives the peers
    // Indexed by type number, hence the extra slot; slot 0 stays null, as do placeholders and
    // types the filter rejects.
    std::vector<std::unique_ptr<participant>> ours(qelm::effect_type_count + 1);
    // Owns the peers. Being declared after world, it is destroyed before it.
    std::map<std::string, std::unique_ptr<participant>> peer_by_uri;
    // Borrowed pointers into peer_by_uri, grouped by kind. A key's presence means that this kind's
    // peers have been tried, even if its list ended up empty.
    std::map<kind, std::vector<participant*>> peers_of;
    for (int type = 1; type <= qelm::effect_type_count; ++type) {
        std::string const label = std::to_string(type) + " " + std::string(qelm::fx_menu_names[type]);
        if (!std::regex_search(label, filter))
            continue;
        ours[type] = factories[type - 1]();
        kind const k = kinds[type];
        // Peers are loaded only for kinds that a selected, real effect needs, and once per kind:
        // later effects of the same kind are compared with the same instances.
        if (ours[type] == nullptr || k == kind::none || peers_of.contains(k))
            continue;
        // The subscript creates the entry even when no plug-in loads, so a kind without usable
        // peers is not tried again and its messages are not repeated.
        auto& list = peers_of[k];
        for (auto const& kp : peer_table) {
            if (kp.k != k)
                continue;
            for (char const* uri : kp.uris) {
                std::string why_not;
                auto peer = peers::lv2_peer::load(world, uri, rate, block, why_not);
                if (peer == nullptr) {
                    std::fprintf(stderr, "peer %s left out: %s\n", uri, why_not.c_str());
                    continue;
                }
                auto p = std::make_unique<peer_effect>();
                // The name must be read before the move two lines down, which leaves peer null.
                p->name = peer->name();
                p->uri = uri;
                p->peer = std::move(peer);
                // The raw pointer stays valid when ownership passes to the map on the next line,
                // because moving a unique_ptr does not move the object it points to.
                list.push_back(p.get());
                peer_by_uri.emplace(uri, std::move(p));
            }
        }
    }

    // Each participant stands here once, however many effects share its kind, so a peer is timed
    // once per round.
    std::vector<participant*> all;
    for (auto& p : ours)
        if (p != nullptr)
            all.push_back(p.get());
    for (auto& [uri, p] : peer_by_uri)
        all.push_back(p.get());

    // Blocks per turn, rounded down: one second at 48 kHz is 48000 / 128 = 375, and the shortest
    // accepted turn, 0.05 s, is 18. It is also the divisor for the time per block, so it must not
    // be 0.
    int const turn = std::max(1, static_cast<int>(seconds * rate / block));
    int position = 0;
    // The position is shared and carries on from one participant to the next, wrapping at the end
    // of the noise, so a turn does not restart the noise.
    auto play = [&](participant& p, int blocks) {
        for (int b = 0; b < blocks; ++b) {
            p.process(position);
            position = (position + 1) % effect_kit::noise_blocks;
        }
    };
    // Untimed, about a quarter of a turn: 375 / 4 + 1 = 94 blocks by default.
    for (auto* p : all) // warm: first allocations, caches, denormal-free state
        play(*p, turn / 4 + 1);
    for (int r = 0; r < rounds; ++r) {
        // Rotated each round, so that no participant always follows the same neighbour.
        std::rotate(all.begin(), all.begin() + (all.empty() ? 0 : r % static_cast<int>(all.size())) , all.end());
        for (auto* p : all) {
            // The clock counts this thread's CPU time, so time spent waiting while other work
            // holds the core is not included. Dividing by turn stores seconds per block, the unit
            // percent expects.
            double const start = bench_kit::thread_seconds();
            play(*p, turn);
            p->per_block.push_back((bench_kit::thread_seconds() - start) / turn);
        }
    }

    std::printf("%-4s %-42s %-10s %8s %8s %8s %7s %7s\n", "type", "effect", "kind", "ours %", "median %",
                "lowest %", "/median", "/lowest");
    for (int type = 1; type <= qelm::effect_type_count; ++type) {
        if (ours[type] == nullptr)
            continue;
        // The median over the rounds keeps a single disturbed round from deciding the figure.
        double const own = percent(median(ours[type]->per_block));
        kind const k = kinds[type];
        // Uses find and not the subscript, which would add an empty entry for a kind that was
        // never loaded.
        auto const found = peers_of.find(k);
        char const* kind_name = "-";
        for (auto const& kp : peer_table)
            if (kp.k == k)
                kind_name = kp.name;
        // Covers both a kind with no entry and one whose peers were all left out. The code below
        // needs at least one peer, since it reads through min_element's result and divides by the
        // costs.
        if (found == peers_of.end() || found->second.empty()) {
            std::printf("%-4d %-42s %-10s %8.3f %8s %8s %7s %7s\n", type, ours[type]->name.c_str(), kind_name, own,
                        "-", "-", "-", "-");
            continue;
        }
        // One cost per peer, each already a median over the rounds, so the middle figure below is
        // a median of medians and every peer weighs the same.
        std::vector<double> costs;
        for (auto* p : found->second)
            costs.push_back(percent(median(p->per_block)));
        double const middle = median(costs);
        double const lowest = *std::min_element(costs.begin(), costs.end());
        // Ratios above 1 mean ours costs more: 0.6 percent against a median of 0.4 and a lowest of
        // 0.2 prints 1.50 and 3.00.
        std::printf("%-4d %-42s %-10s %8.3f %8.3f %8.3f %7.2f %7.2f\n", type, ours[type]->name.c_str(), kind_name,
                    own, middle, lowest, own / middle, own / lowest);
    }
    std::printf("\npeers (%% of one core at %u Hz, %d-sample blocks, median of %d rounds)\n", rate, block, rounds);
    // Follows the table's order and lists a kind once, even when several effects share it; kinds
    // that no selected effect asked for are skipped.
    for (auto const& kp : peer_table) {
        auto const found = peers_of.find(kp.k);
        if (found == peers_of.end())
            continue;
        for (auto* p : found->second)
            std::printf("  %-10s %-50s %8.3f  %s\n", kp.name, p->name.c_str(), percent(median(p->per_block)),
                        p->uri.c_str());
    }
    return 0;
}
