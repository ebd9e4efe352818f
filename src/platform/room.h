#pragma once

// Memory that a change under audio asks for, made where no audio runs and handed over whole. A
// settings, routing, program or state change may need longer lines than the audio thread holds; the
// audio thread then asks a lane for a block of the size it needs and goes on as it was. The process's
// room worker takes the block from the heap, writes every page of it with zeros and leaves it in the
// lane; a later block of the audio thread takes it, moves into it what it keeps and hands the block it
// replaces back through the lane, which the worker gives back to the heap. Asking, taking and handing
// back are a few atomic operations and a semaphore post: the audio thread never allocates, frees or
// waits here.
//
// A lane has one asker, the audio thread of the instance it belongs to (or, with no audio running, the
// thread that prepares it), and one server, the worker.

#include "platform/warm_memory.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm {

struct room_block {
    std::byte* data = nullptr;
    std::size_t bytes = 0;

    explicit operator bool() const noexcept { return data != nullptr; }
};

// A block of `bytes`, every byte zero and every page written, in warm memory's form (platform/
// warm_memory.h) but from the heap; throws std::bad_alloc. Off the audio thread.
room_block make_room_block(std::size_t bytes);
// Gives a block back to the heap; nothing for an empty one. Off the audio thread.
void give_room_block(room_block block) noexcept;

class room_lane {
public:
    room_lane() noexcept = default;
    room_lane(room_lane const&) = delete;
    room_lane& operator=(room_lane const&) = delete;
    // Gives back what the lane still holds: its owner has left the worker's rounds (`room_worker::leave`).
    ~room_lane() { empty(); }

    // The asker's side.

    // Asks for a block of `bytes`, in place of a request not yet served; wakes the worker. Asking again
    // for the size asked last does nothing.
    void ask(std::size_t bytes) noexcept;
    // Withdraws the request; a block already made for it is handed back when it is taken.
    void withdraw() noexcept;
    // The bytes of the request in force; 0 with none.
    std::size_t asked() const noexcept { return bytes_of(request_.load(std::memory_order_relaxed)); }
    // Whether a block waits to be taken.
    bool made() const noexcept { return made_data_.load(std::memory_order_acquire) != nullptr; }
    // The block made for the request in force, which is then served; an empty block while none is there.
    // A block made for an earlier request is handed back. A block is taken only while two blocks can be
    // handed back, so that the one it replaces always can.
    room_block take() noexcept;
    // Hands a block back to be given back off the audio thread; false (the caller keeps it) only when
    // the worker has not yet given back the blocks handed back before.
    bool hand_back(room_block block) noexcept;

    // The worker's side: makes the block asked for, gives back the blocks handed back. A request the
    // system has no memory for stays unserved until it is asked again.
    void serve() noexcept;

    // With no audio running and no worker serving the lane: gives back every block it holds and
    // forgets the request.
    void empty() noexcept;

private:
    // A request is its serial in the top 24 bits and its bytes in the low 40 (up to 1 TiB): one word,
    // so that the worker never reads the size of one request with the serial of another.
    static constexpr int size_bits = 40;
    static constexpr std::uint64_t size_mask = (std::uint64_t{1} << size_bits) - 1;
    static std::size_t bytes_of(std::uint64_t request) noexcept { return static_cast<std::size_t>(request & size_mask); }
    std::uint64_t next_request(std::size_t bytes) const noexcept;
    int free_returns() const noexcept;

    static constexpr std::size_t return_slots = 4;

    std::atomic<std::uint64_t> request_{0};
    // The block made: its bytes and request are written before its data is published, and read by the
    // asker only between seeing the data and clearing it, while the worker leaves the slot alone.
    std::atomic<std::byte*> made_data_{nullptr};
    std::size_t made_bytes_ = 0;
    std::uint64_t made_for_ = 0;
    std::array<std::atomic<std::byte*>, return_slots> returned_data_{};
    std::array<std::size_t, return_slots> returned_bytes_{};
    // The worker's own: the request it served or failed last.
    std::uint64_t tried_ = 0;
};

// An effect's lines in one block of warm memory: taken by the effect where it may allocate (its reset,
// at a type change), or handed over by the room worker when a setting under audio asks for more.
template <class T>
class room_buffer {
public:
    room_buffer() noexcept = default;
    ~room_buffer() { warm_memory::give(data_, capacity_ * sizeof(T)); }
    room_buffer(room_buffer const&) = delete;
    room_buffer& operator=(room_buffer const&) = delete;

    T* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return capacity_; }

    // Room for `n` values, taken from warm memory when it holds fewer (what it held is not kept, and the
    // new values are not cleared). Allocates only then.
    void hold(std::size_t n)
    {
        if (n <= capacity_)
            return;
        T* const fresh = static_cast<T*>(warm_memory::take(n * sizeof(T)));
        warm_memory::give(data_, capacity_ * sizeof(T));
        data_ = fresh;
        capacity_ = n;
        zeroed_ = false;
    }
    // Takes a zeroed block the room worker made in place of what it holds, and returns the block it
    // held, for the worker to give back.
    room_block adopt(room_block block) noexcept
    {
        room_block const left{reinterpret_cast<std::byte*>(data_), capacity_ * sizeof(T)};
        data_ = reinterpret_cast<T*>(block.data);
        capacity_ = block.bytes / sizeof(T);
        zeroed_ = true;
        return left;
    }
    // Whether every value is still zero since a block was adopted: a reset that lays its lines out in
    // it may leave them uncleared. Asking forgets it.
    bool take_zeroed() noexcept { return std::exchange(zeroed_, false); }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
    bool zeroed_ = false;
};

// The thread that serves every lane of the process. It runs while any lane takes part, and ends with
// the last one, so that a process or a module without instances keeps no thread.
namespace room_worker {

// Takes a lane into the rounds, starting the worker with the first. Off the audio thread; throws when
// the thread cannot be started. Joining twice does nothing.
void join(room_lane& lane);
// Takes it out, waiting for a round that serves it to end, and ends the worker with the last lane.
void leave(room_lane& lane) noexcept;
// Wakes the worker for a round: a semaphore post, from any thread.
void wake() noexcept;

} // namespace room_worker

} // namespace qelm
