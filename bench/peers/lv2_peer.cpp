/*
 * Finds an installed LV2 plug-in by its URI, gives it what it needs to run, and passes stereo
 * blocks through it. The world is built first, since its constructor loads the plug-in data that
 * load searches. It also holds the URI ids, options and features that plug-ins get pointers to, so
 * it has to outlive the peers loaded from it. load turns away what it cannot run with a reason in
 * why_not, then instantiates, connects every port and activates. After that, process hands each
 * block to one instance, or to two when the effect is mono.
 */
#include "peers/lv2_peer.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace peers {

// The URID map both directions; peers map URIs only while they are instantiated.
struct lv2_world::impl {
    LilvWorld* world = lilv_world_new();
    std::map<std::string, LV2_URID> ids;
    // Slot 0 is filled from the start because LV2 keeps URID 0 for no id, so the first URI mapped
    // gets 1.
    std::vector<std::string> uris{""};

    // The handle is this object's own address, as are the data pointers in the features below, so
    // the object must stay where it was built.
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, char const* uri) { return static_cast<impl*>(h)->id(uri); }};
    LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) {
                             auto& self = *static_cast<impl*>(h);
                             return id < self.uris.size() ? self.uris[id].c_str() : static_cast<char const*>(nullptr);
                         }};

    LV2_URID id(char const* uri)
    {
        // The candidate id is the size of uris before the insertion, and both containers grow
        // together, so uris[id] is the URI that got that id. With three entries in uris, a new URI
        // gets 3 and lands at index 3; a known one keeps its old id and adds nothing.
        auto [where, fresh] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size()));
        if (fresh)
            uris.emplace_back(uri);
        return where->second;
    }

    // What every peer is told of the host; the plug-ins may keep pointers to it.
    std::int32_t block_length = 0;
    float sample_rate = 0.0f;
    std::array<LV2_Options_Option, 5> options{};
    LV2_Feature map_feature{LV2_URID__map, &map};
    LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
    // This pointer is taken before the options are filled in; it stays good because configure
    // assigns the elements in place.
    LV2_Feature options_feature{LV2_OPTIONS__options, options.data()};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Feature fixed{LV2_BUF_SIZE__fixedBlockLength, nullptr};
    LV2_Feature power_of_2{LV2_BUF_SIZE__powerOf2BlockLength, nullptr};
    // Promises nothing a benchmark does not keep: it runs every block as it comes.
    LV2_Feature live{LV2_CORE__isLive, nullptr};
    // Each instance adds its own worker (see lv2_peer::instance) before the closing null.
    std::array<LV2_Feature const*, 7> features{&map_feature, &unmap_feature, &options_feature, &bounded, &fixed, &power_of_2, &live};

    // Has to run before a plug-in is instantiated, as that is when it reads the options. Minimum,
    // maximum and nominal length all point at the same number, so the plug-in is told that every
    // block has exactly this length.
    void configure(double rate, int block)
    {
        block_length = block;
        sample_rate = static_cast<float>(rate);
        LV2_URID const int_type = id(LV2_ATOM__Int);
        LV2_URID const float_type = id(LV2_ATOM__Float);
        options = {{
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), int_type, &block_length},
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), int_type, &block_length},
            {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), int_type, &block_length},
            {LV2_OPTIONS_INSTANCE, 0, id("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), float_type, &sample_rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        }};
    }

    impl() { lilv_world_load_all(world); }
    ~impl() { lilv_world_free(world); }
};

lv2_world::lv2_world() : impl_(std::make_unique<impl>()) {}
lv2_world::~lv2_world() = default;

namespace {

constexpr std::size_t atom_capacity = 65536;

// Owns one lilv node and frees it at the end of the scope, early returns included. Copying is
// disabled because two owners would free the same node twice.
struct node {
    LilvNode* n;
    explicit node(LilvNode* value) : n(value) {}
    ~node() { lilv_node_free(n); }
    node(node const&) = delete;
    node& operator=(node const&) = delete;
    operator LilvNode const*() const { return n; }
};

} // namespace

struct lv2_peer::instance {
    LilvInstance* handle = nullptr;
    // The worker a plug-in may hand slow work to, run at once inside the block that schedules it, as a
    // host that renders offline runs it: its cost counts where it arises.
    LV2_Worker_Interface const* worker = nullptr;
    // The plug-in gets this address back as its schedule handle, so an instance is kept on the
    // heap and never moved.
    LV2_Worker_Schedule schedule{this, &instance::schedule_work};
    LV2_Feature schedule_feature{LV2_WORKER__schedule, &schedule};

    // The worker interface is only known once instantiation has returned, so work scheduled during
    // instantiation is refused here. Later requests run to their end before this returns, and any
    // response is delivered from within the same call.
    static LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle self, std::uint32_t size, void const* data)
    {
        auto& in = *static_cast<instance*>(self);
        if (in.worker == nullptr || in.worker->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return in.worker->work(lilv_instance_get_handle(in.handle), &instance::respond, self, size, data);
    }

    // Reached through schedule_work, which has already checked worker, so only the optional
    // response callback is tested here.
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle self, std::uint32_t size, void const* data)
    {
        auto& in = *static_cast<instance*>(self);
        if (in.worker->work_response == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return in.worker->work_response(lilv_instance_get_handle(in.handle), size, data);
    }

    std::vector<std::uint32_t> audio_inputs;
    std::vector<std::uint32_t> atom_inputs;
    std::vector<std::uint32_t> atom_outputs;
    std::vector<float> controls;
    std::vector<std::vector<float>> buffers; // per port: audio, CV and atom space
    std::vector<float> silence;
    LV2_URID sequence = 0;
    LV2_URID chunk = 0;

    ~instance()
    {
        // The handle is null when instantiation failed, and then there is nothing to deactivate or
        // free.
        if (handle != nullptr) {
            lilv_instance_deactivate(handle);
            lilv_instance_free(handle);
        }
    }

    LV2_Atom* atom(std::uint32_t port) { return reinterpret_cast<LV2_Atom*>(buffers[port].data()); }

    // Both inputs must hold block samples, and block may not exceed the length given to load, as
    // the output and silence buffers have that size.
    void run(float const* left, float const* right, int block) noexcept
    {
        float const* sides[2] = {left, right};
        // Inputs are reconnected for each block because the caller's pointers may change. The
        // first two take left and right, a single input takes left alone, and further ones such as
        // a sidechain read silence. The cast is there because the port connection takes a
        // non-const pointer.
        for (std::size_t k = 0; k < audio_inputs.size(); ++k)
            lilv_instance_connect_port(handle, audio_inputs[k], k < 2 ? const_cast<float*>(sides[k]) : silence.data());
        for (auto port : atom_inputs) {
            auto* a = atom(port);
            // An atom's size leaves out its own header, so a sequence of just the body's size
            // holds no events.
            a->size = sizeof(LV2_Atom_Sequence_Body);
            a->type = sequence;
            std::memset(a + 1, 0, sizeof(LV2_Atom_Sequence_Body));
        }
        for (auto port : atom_outputs) {
            auto* a = atom(port);
            // The plug-in reads the free space from size and then overwrites it with what it
            // wrote, so the full 65536 bytes less the header must be offered again before every
            // run.
            a->size = atom_capacity - sizeof(LV2_Atom);
            a->type = chunk;
        }
        lilv_instance_run(handle, static_cast<std::uint32_t>(block));
        if (worker != nullptr && worker->end_run != nullptr)
            worker->end_run(lilv_instance_get_handle(handle));
    }
};

std::unique_ptr<lv2_peer> lv2_peer::load(lv2_world& w, std::string const& uri, double rate, int block,
                                         std::string& why_not)
{
    auto& world = w.get();
    LilvWorld* lw = world.world;
    node const plugin_uri(lilv_new_uri(lw, uri.c_str()));
    LilvPlugin const* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lw), plugin_uri);
    if (plugin == nullptr) {
        why_not = "not installed";
        return nullptr;
    }

    world.configure(rate, block);
    auto const& features = world.features;

    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, i, required) {
        char const* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        // The worker feature is tested by itself because it belongs to each instance and is
        // missing from the world's shared list.
        bool const offered = std::strcmp(feature, LV2_WORKER__schedule) == 0
                             || std::any_of(features.begin(), features.end(),
                                            [&](LV2_Feature const* f) { return std::strcmp(f->URI, feature) == 0; });
        if (!offered) {
            // The reason copies the feature's text, which belongs to the list, so it is built
            // before the list is freed.
            why_not = std::string("needs ") + feature;
            lilv_nodes_free(required);
            return nullptr;
        }
    }
    lilv_nodes_free(required);

    node const audio(lilv_new_uri(lw, LV2_CORE__AudioPort));
    node const control(lilv_new_uri(lw, LV2_CORE__ControlPort));
    node const cv(lilv_new_uri(lw, LV2_CORE__CVPort));
    node const atom_port(lilv_new_uri(lw, LV2_ATOM__AtomPort));
    node const input(lilv_new_uri(lw, LV2_CORE__InputPort));

    std::uint32_t const ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(ports), maxes(ports), defaults(ports);
    // A bound or default the plug-in does not state comes back as NaN, which the control set-up
    // below relies on.
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxes.data(), defaults.data());

    std::uint32_t audio_ins = 0;
    std::uint32_t audio_outs = 0;
    for (std::uint32_t p = 0; p < ports; ++p) {
        LilvPort const* port = lilv_plugin_get_port_by_index(plugin, p);
        if (lilv_port_is_a(plugin, port, audio))
            ++(lilv_port_is_a(plugin, port, input) ? audio_ins : audio_outs);
    }
    if (audio_ins == 0 || audio_outs == 0) {
        why_not = "no audio path";
        return nullptr;
    }

    std::unique_ptr<lv2_peer> peer(new lv2_peer);
    node name(lilv_plugin_get_name(plugin));
    peer->name_ = lilv_node_as_string(name);
    // A mono effect runs once per side; one with a single input and a stereo output is one instance fed the
    // left side, as our mono-in reverbs are.
    int const copies = audio_ins == 1 && audio_outs == 1 ? 2 : 1;
    if (copies == 2)
        peer->name_ += " (x2)";

    for (int copy = 0; copy < copies; ++copy) {
        // If a later step fails, the instance and any earlier copy clean up after themselves on
        // return.
        auto in = std::make_unique<instance>();
        std::vector<LV2_Feature const*> offered(features.begin(), features.end());
        offered.push_back(&in->schedule_feature);
        // The feature array has no count, so the null must come last.
        offered.push_back(nullptr);
        in->handle = lilv_plugin_instantiate(plugin, rate, offered.data());
        if (in->handle == nullptr) {
            why_not = "failed to instantiate";
            return nullptr;
        }
        in->worker = static_cast<LV2_Worker_Interface const*>(lilv_instance_get_extension_data(in->handle, LV2_WORKER__interface));
        in->sequence = world.id(LV2_ATOM__Sequence);
        in->chunk = world.id(LV2_ATOM__Chunk);
        // Sized once, before any port is connected: the plug-in keeps pointers into these vectors,
        // and a later resize could leave them dangling.
        in->controls.resize(ports);
        in->buffers.resize(ports);
        in->silence.assign(static_cast<std::size_t>(block), 0.0f);
        for (std::uint32_t p = 0; p < ports; ++p) {
            LilvPort const* port = lilv_plugin_get_port_by_index(plugin, p);
            bool const is_input = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, control)) {
                float value = defaults[p];
                // A missing default falls back to the minimum, and a missing minimum to zero: no
                // default with a minimum of 20 starts the control at 20.
                if (std::isnan(value))
                    value = std::isnan(mins[p]) ? 0.0f : mins[p];
                in->controls[p] = value;
                lilv_instance_connect_port(in->handle, p, &in->controls[p]);
            } else if (lilv_port_is_a(plugin, port, atom_port)) {
                // The buffer counts in floats, so 65536 bytes are 16384 elements.
                in->buffers[p].assign(atom_capacity / sizeof(float), 0.0f);
                (is_input ? in->atom_inputs : in->atom_outputs).push_back(p);
                lilv_instance_connect_port(in->handle, p, in->buffers[p].data());
            } else {
                // Audio, CV or anything else: a block of its own (CV inputs stay at zero).
                in->buffers[p].assign(static_cast<std::size_t>(block), 0.0f);
                // Only audio inputs are listed for reconnection in run; audio outputs and CV ports
                // keep the buffer connected here.
                if (is_input && lilv_port_is_a(plugin, port, audio))
                    in->audio_inputs.push_back(p);
                lilv_instance_connect_port(in->handle, p, in->buffers[p].data());
            }
        }
        lilv_instance_activate(in->handle);
        peer->instances_.push_back(std::move(in));
    }
    // process takes no length and uses this one, so callers must always pass full blocks.
    peer->block_ = block;
    return peer;
}

lv2_peer::~lv2_peer() = default;

void lv2_peer::process(float const* left, float const* right) noexcept
{
    if (instances_.size() == 2) {
        // A mono instance has a single audio input and reads only the first pointer, so the same
        // side is passed twice.
        instances_[0]->run(left, left, block_);
        instances_[1]->run(right, right, block_);
    } else {
        instances_[0]->run(left, right, block_);
    }
}

} // namespace peers
