#pragma once

// The frame every TurboZerb engine plugs into. An engine engine<A, M> is algorithm A in number mode M;
// the 54 of them sit in engine-index order v = 3 x A + M. Every engine holds an LFO bank and ends with
// its output filter. An algorithm's engines are specialisations of engine<A, M> with a `process`.
//
// The runners bridge the shell's float block and the engine: the fixed runner converts to q27 and back
// around the engine, the float runner lets the engine work on the block itself; both then run the output
// filter with the algorithm's output gain. Only the fixed table reaches "16-bit fixed" engines and only
// the float table the two float modes.

#include "turbozerb/algorithms.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/number_formats.h"
#include "turbozerb/output_filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace qelm::turbozerb {

// The number modes, with the delay-memory word each stores.
struct fixed16 {
    using word = companded16;
    static constexpr std::uint32_t index = 0;
};
struct float16 {
    using word = packed_float16;
    static constexpr std::uint32_t index = 1;
};
struct float32 {
    using word = float;
    static constexpr std::uint32_t index = 2;
};

inline constexpr std::uint32_t largest_engine_block = 32;

struct q27_frame {
    q27 left;
    q27 right;
};

// One block of a per-frame parameter stream: q27 for "16-bit fixed" engines, floats otherwise.
union stream_block {
    std::array<float, largest_engine_block> floats;
    std::array<q27, largest_engine_block> q27s;
};

// The per-frame parameters the shell writes for each engine block.
struct param_streams {
    stream_block decay{};
    stream_block character{};
    stream_block mod{};
    std::array<float, largest_engine_block> stereo{};
};

// What a runner entry is handed for one block: the shell's frames (input on entry, filtered output on
// return), their count (1 to 32), the streams (an engine may overwrite the decay, character and mod
// blocks), the tone pair (lf then hf, 0 to 1) and the clock rate.
struct runner_context {
    float_frame* frames = nullptr;
    std::uint64_t count = 0;
    param_streams* streams = nullptr;
    float const* tone = nullptr;
    std::uint32_t rate = 0;
};

// Algorithm A in number mode M; each algorithm specialises it for the three modes.
template <algorithm A, class M>
struct engine;

// An engine with delay lines takes them from the arena's engine span when it is set up.
template <class E>
concept carving_engine = requires(E& e, std::byte* memory) { e.carve(memory); };

[[nodiscard]] constexpr std::uint32_t engine_index(algorithm a, std::uint32_t mode) noexcept
{
    return 3 * static_cast<std::uint32_t>(a) + mode;
}

// The fixed runner: the block cleared, converted to q27 (halves away from zero), processed in place,
// converted back and filtered. The engine sees zeros past the count.
template <algorithm A, class E>
void run_engine_fixed(runner_context const& context, E& e) noexcept
{
    static_assert(sizeof(q27_frame) == 2 * sizeof(q27) && sizeof(float_frame) == 2 * sizeof(float));
    std::array<q27_frame, largest_engine_block> block{};
    std::uint64_t const count = context.frames == nullptr ? 0 : context.count;
    if (count != 0)
        to_q27_run(&block[0].left, &context.frames[0].left, 2 * count);
    if constexpr (setup_of(A).takes_rate)
        e.process(block.data(), count, *context.streams, context.tone, context.rate);
    else
        e.process(block.data(), count, *context.streams, context.tone);
    if (count != 0)
        to_float_run(&context.frames[0].left, &block[0].left, 2 * count);
    e.filter.process(context.frames, count, setup_of(A).output_gain);
}

// The float runner: the engine works on the shell's block itself, then the filter.
template <algorithm A, class E>
void run_engine_float(runner_context const& context, E& e) noexcept
{
    std::uint64_t const count = context.frames == nullptr ? 0 : context.count;
    if constexpr (setup_of(A).takes_rate)
        e.process(context.frames, count, *context.streams, context.tone, context.rate);
    else
        e.process(context.frames, count, *context.streams, context.tone);
    e.filter.process(context.frames, count, setup_of(A).output_gain);
}

inline constexpr std::size_t engine_storage_bytes = 32768;
inline constexpr std::size_t engine_storage_alignment = 64;

// One slot's operations, reached through a plain table: nothing on the audio thread can throw.
struct engine_slot {
    std::size_t size;
    std::size_t alignment;
    void (*emplace)(void* storage) noexcept;
    lfo_bank& (*lfo)(void* e) noexcept;
    output_filter& (*filter)(void* e) noexcept;
    void (*run_fixed)(runner_context const& context, void* e) noexcept;
    void (*run_float)(runner_context const& context, void* e) noexcept;
    void (*carve)(void* e, std::byte* memory) noexcept;
};

// The slot of engine E for algorithm A in mode M. Each entry of a table belongs to the runner of its
// mode only: the fixed entry of a float engine and the float entry of a fixed engine do nothing.
template <algorithm A, class M, class E>
constexpr engine_slot slot_of() noexcept
{
    static_assert(std::is_trivially_destructible_v<E>, "an engine is overwritten in place, never destroyed");
    static_assert(sizeof(E) <= engine_storage_bytes && alignof(E) <= engine_storage_alignment);
    return {
        sizeof(E),
        alignof(E),
        [](void* storage) noexcept { new (storage) E{}; },
        [](void* e) noexcept -> lfo_bank& { return static_cast<E*>(e)->lfo; },
        [](void* e) noexcept -> output_filter& { return static_cast<E*>(e)->filter; },
        [](runner_context const& context, void* e) noexcept {
            if constexpr (std::is_same_v<M, fixed16>)
                run_engine_fixed<A>(context, *static_cast<E*>(e));
        },
        [](runner_context const& context, void* e) noexcept {
            if constexpr (!std::is_same_v<M, fixed16>)
                run_engine_float<A>(context, *static_cast<E*>(e));
        },
        [](void* e, std::byte* memory) noexcept {
            if constexpr (carving_engine<E>)
                static_cast<E*>(e)->carve(memory);
        },
    };
}

// The three slots of algorithm A, built from the engine family F (engine<A, M> in the plug-in).
template <algorithm A, template <algorithm, class> class F = engine>
constexpr std::array<engine_slot, 3> algorithm_slots() noexcept
{
    return {slot_of<A, fixed16, F<A, fixed16>>(), slot_of<A, float16, F<A, float16>>(),
        slot_of<A, float32, F<A, float32>>()};
}

// The 54 slots in engine-index order; each algorithm's three come from its own translation unit.
[[nodiscard]] engine_slot const& slot(std::uint32_t index) noexcept;

// Holds exactly one engine at a time, the one of its index; engines are set up from zero bytes.
class engine_variant {
public:
    engine_variant() noexcept { emplace(engine_index(algorithm::ambience, float32::index)); }

    // Zeroes the storage for engine v and constructs it there; an index of 54 or more names no engine
    // and changes nothing.
    void emplace(std::uint32_t v) noexcept;
    // The same with the operations of `s` standing in for engine v's own, as the shell's tests run an
    // engine that passes its block through.
    void emplace(engine_slot const& s, std::uint32_t v) noexcept;

    [[nodiscard]] std::uint32_t index() const noexcept { return index_; }
    [[nodiscard]] lfo_bank& lfo() noexcept { return slot_->lfo(storage_); }
    [[nodiscard]] output_filter& filter() noexcept { return slot_->filter(storage_); }
    [[nodiscard]] void* get() noexcept { return storage_; }

    void run_fixed(runner_context const& context) noexcept { slot_->run_fixed(context, storage_); }
    void run_float(runner_context const& context) noexcept { slot_->run_float(context, storage_); }
    // Hands the engine its delay memory: the zeroed engine span, or null when there is none.
    void carve(std::byte* memory) noexcept { slot_->carve(storage_, memory); }

private:
    alignas(engine_storage_alignment) unsigned char storage_[engine_storage_bytes];
    engine_slot const* slot_ = nullptr;
    std::uint32_t index_ = 0;
};

// Sets the increments of the engine's LFO bank by its algorithm's rate law.
void set_lfo_rates(engine_variant& e, float m, float sample_period) noexcept;

} // namespace qelm::turbozerb
