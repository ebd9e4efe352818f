#pragma once

// Memory that a change under audio asks for, made where no audio runs and handed over whole. A
// settings, routing, program or state change may need longer lines than the audio thread holds; the
// audio thread then asks a lane for a block of the size it needs and goes on as it was. The process's
// room worker takes the block from the heap, writes every page of it with zeros and leaves it in the
// lane; the block at which the instance's schedule puts the requests in force takes it, moves into it
// what it keeps and hands the block it replaces back through the lane, which the worker gives back to
// the heap; a block made for a request withdrawn or replaced meanwhile the worker gives back itself, so
// that it never waits in the lane for the asker's next block (which may be long in coming: a host that
// bypasses the plug-in or stops calling it). Asking, taking and handing back are a few atomic
// operations and a semaphore post: in real-time playback the audio thread never allocates, frees or
// waits here (a render waits for a block that is due and not yet made).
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

class room_schedule;

class room_lane {
public:
    room_lane() noexcept = default;
    room_lane(room_lane const&) = delete;
    room_lane& operator=(room_lane const&) = delete;
    // Gives back what the lane still holds: its owner has left the worker's rounds (`room_worker::leave`).
    ~room_lane() { empty(); }

    // The asker's side.

    // Asks for a block of `bytes` in place of the request in force, and wakes the worker. Asking again
    // for the size in force does nothing, unless the system refused it: then it is asked again. Asking
    // for none withdraws.
    void ask(std::size_t bytes) noexcept;
    // Withdraws the request, and wakes the worker, which gives back a block made for it.
    void withdraw() noexcept;
    // The bytes of the request in force; 0 with none.
    std::size_t asked() const noexcept { return bytes_of(request_.load(std::memory_order_relaxed)); }
    // Whether the block of the request in force has been made.
    bool made() const noexcept;
    // Whether the system had no memory for the request in force.
    bool refused() const noexcept;
    // Whether the block of the request in force may be taken: made, and put in force by the lane's
    // schedule (a lane in none takes it once made).
    bool ready() const noexcept { return made() && (released_ || schedule_ == nullptr); }
    // The block of the request in force once it is ready, which is then served; an empty block
    // otherwise. A block is taken only while two blocks can be handed back, so that the one it replaces
    // always can.
    room_block take() noexcept;
    // Hands a block back to be given back off the audio thread; false (the caller keeps it) only when
    // the worker has not yet given back the blocks handed back before.
    bool hand_back(room_block block) noexcept;

    // The bytes of the blocks the lane holds now: made and not yet taken, or handed back and not yet
    // given back.
    std::size_t bytes_held() const noexcept;

    // The worker's side: makes the block asked for, gives back the blocks handed back and the block
    // made for a request no longer in force (withdrawn or replaced, before or while it was made). A
    // request the system has no memory for is marked refused, and made when it is asked again.
    void serve() noexcept;

    // With no audio running and no worker serving the lane: gives back every block it holds and
    // forgets the request.
    void empty() noexcept;

private:
    friend class room_schedule;

    // A request is its serial in the top 24 bits and its bytes in the low 40 (up to 1 TiB): one word,
    // so that the worker never reads the size of one request with the serial of another.
    static constexpr int size_bits = 40;
    static constexpr std::uint64_t size_mask = (std::uint64_t{1} << size_bits) - 1;
    static std::size_t bytes_of(std::uint64_t request) noexcept { return static_cast<std::size_t>(request & size_mask); }
    std::uint64_t next_request(std::size_t bytes) const noexcept;
    int free_returns() const noexcept;
    // The request in force once more, under a new serial, for the worker to try again.
    void retry() noexcept;
    // The worker's: gives back the block made, if its request is no longer in force.
    void give_back_unwanted() noexcept;

    static constexpr std::size_t return_slots = 4;

    std::atomic<std::uint64_t> request_{0};
    // The block made: its bytes and request are written before its data is published. The asker clears
    // the data of the block of the request in force only (it takes it), the worker that of a block
    // whose request is no longer in force: since a serial never comes back, the two never meet.
    std::atomic<std::byte*> made_data_{nullptr};
    std::atomic<std::size_t> made_bytes_{0};
    std::atomic<std::uint64_t> made_for_{0};
    std::array<std::atomic<std::byte*>, return_slots> returned_data_{};
    std::array<std::size_t, return_slots> returned_bytes_{};
    // The request the system last had no memory for.
    std::atomic<std::uint64_t> refused_{0};
    // The worker's own: the request it served or failed last.
    std::uint64_t tried_ = 0;
    // The asker's own: the schedule that puts the lane's requests in force, and whether it has.
    room_schedule* schedule_ = nullptr;
    bool released_ = false;
    // The group of the schedule the request waits in (waits_), by its number, and the frame it comes
    // into force at. A request withdrawn keeps them for the rest of the block (left_in_, the schedule's
    // count of blocks then), so that one asked again in that block takes its place.
    bool waits_ = false;
    std::uint64_t group_ = 0;
    std::uint64_t due_ = 0;
    std::uint64_t left_in_ = 0;
};

// When the requests of one instance's lanes come into force. What one block asks is a group, which
// comes into force in the first block that starts a lead after the block it was asked in, the lead a
// fixed time and a time for each MiB the group asks, counted in frames of the instance's rate. A later
// request never moves that frame on. One that replaces a request still waiting (or one withdrawn in
// the same block) takes its place in its group, and the rest of its block's requests join that group:
// the changes that share a lane (the alignment lines, the bypass's history) thus come in with the
// room they share, and the change of the later block with them, sooner or later than its own lead
// would bring it. A block whose requests replace requests of two groups joins them both, at the
// earlier frame. Each lane is in one group at most, so there are never more groups than lanes.
//
// The frame of a change thus follows from the changes and the rate alone, never from how fast the
// worker runs, and on a machine that keeps up the worker has made the room by then. A block that finds
// a group's room not yet made at that frame waits for the worker in a render (nothing runs in real
// time there) and, in real-time playback, takes it in the first block that finds it made.
//
// The instance's audio thread (or, with no audio running, the thread that prepares it) is its only user.
class room_schedule {
public:
    static constexpr double lead_seconds = 0.02;
    static constexpr double lead_seconds_per_mib = 0.002;
    // A render waits this long at most for the worker, and asks again at most this often for what the
    // system refuses meanwhile; what the worker has not made by then comes when it comes.
    static constexpr int longest_wait_ms = 30000;
    static constexpr int refused_retries_per_wait = 3;

    room_schedule() noexcept = default;
    room_schedule(room_schedule const&) = delete;
    room_schedule& operator=(room_schedule const&) = delete;

    // Takes `lane` into the schedule, before it asks anything.
    void add(room_lane& lane) noexcept;
    // The clock at frame 0 and nothing waiting, at `sample_rate`. Off the audio thread.
    void prepare(double sample_rate) noexcept;
    // At the start of a block: whether a group comes into force in it, each of its lanes' blocks ready
    // to be taken from then until the lane asks anew. `offline`: a render, which waits for the worker
    // where room is due and not yet made.
    bool begin_block(bool offline) noexcept;
    // The frames of a block, processed or not.
    void advance(std::uint32_t frames) noexcept { now_ += frames; }

    // The first frame of the block that runs next.
    std::uint64_t now() const noexcept { return now_; }
    // Whether requests wait to come into force, and the frame the first of them is due at (the frame
    // now where none waits).
    bool pending() const noexcept;
    std::uint64_t due() const noexcept;
    // The lead for `bytes` asked, in frames.
    std::uint64_t lead_frames(std::size_t bytes) const noexcept;

private:
    friend class room_lane;
    // A request of `lane` in the block that runs, in its group.
    void asked(room_lane& lane) noexcept;
    // The frame of the group the block started, for what it asks now.
    void settle_block_group() noexcept;
    // Every lane of group `from`, waiting or withdrawn from it in this block, into group `to`, due at
    // `frame`.
    void regroup(std::uint64_t from, std::uint64_t to, std::uint64_t frame) noexcept;
    std::size_t bytes_of_group(std::uint64_t group) const noexcept;
    bool group_made(std::uint64_t group) const noexcept;
    bool is_due(room_lane const& lane) const noexcept { return lane.waits_ && lane.due_ <= now_; }
    bool all_due_made() const noexcept;
    bool any_due_refused() const noexcept;
    void retry_due_refused() noexcept;
    // A render's wait at the frame of the requests due: whether every block they asked for came.
    bool wait_for_worker() noexcept;

    static constexpr int most_lanes = 16;
    std::array<room_lane*, most_lanes> lanes_{};
    int lane_count_ = 0;
    double rate_ = 0.0;
    std::uint64_t now_ = 0;
    // The blocks begun, and the groups started, which number them.
    std::uint64_t blocks_ = 0;
    std::uint64_t groups_ = 0;
    // The group the requests of the block that runs go into: none before the first of them (0, or
    // block_group_in_ another block's count). The frame it is due at, and whether the block started
    // it: then its frame follows from what the block asks.
    std::uint64_t block_group_ = 0;
    std::uint64_t block_group_in_ = 0;
    std::uint64_t block_due_ = 0;
    bool block_group_own_ = false;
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

// An effect's change that waits for a block of its own: asked of a lane under audio, and made in the
// block that takes the room, once the lane's schedule has put it in force. The effect keeps what the
// change is; this keeps the request.
class room_wait {
public:
    // Lines up to this size are cleared on the audio thread in a small part of a block.
    static constexpr std::size_t cleared_in_place_bytes = 256 * 1024;

    // Whether lines of `bytes`, where `held` are held, are laid out in place at once: they fit, take
    // little to clear, and leave little of what is held unused (the rest would go back through a
    // smaller block).
    static constexpr bool in_place(std::size_t bytes, std::size_t held) noexcept
    {
        return bytes <= held && bytes < cleared_in_place_bytes && held < 4 * bytes;
    }

    bool waiting() const noexcept { return lane_ != nullptr; }
    // The lane asked, while waiting.
    room_lane* lane() const noexcept { return lane_; }
    // Asks `lane` for `bytes` in place of what was asked before.
    void ask(room_lane& lane, std::size_t bytes) noexcept
    {
        if (lane_ != nullptr && lane_ != &lane)
            lane_->withdraw();
        lane_ = &lane;
        lane.ask(bytes);
    }
    // Withdraws what was asked: the change no longer waits.
    void withdraw() noexcept
    {
        if (lane_ != nullptr)
            lane_->withdraw();
        lane_ = nullptr;
    }
    // The block of at least `bytes`, once it is in force: the wait ends with it, and the block the
    // effect lays its change out in leaves its own lines to be handed back to the lane. An empty block
    // until then; a block made too small (what the change needs grew after it was asked) goes back, and
    // a quarter more is asked.
    room_block take(std::size_t bytes) noexcept
    {
        if (lane_ == nullptr || !lane_->ready())
            return {};
        room_block const block = lane_->take();
        if (!block)
            return {};
        if (block.bytes < bytes) {
            lane_->hand_back(block);
            lane_->ask(bytes + bytes / 4);
            return {};
        }
        lane_ = nullptr;
        return block;
    }

private:
    room_lane* lane_ = nullptr;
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
// The rounds the worker has ended so far, and a wait of at most `limit_ms` for one more than `seen`;
// whether it ended. Both take a lock: for threads that may wait.
std::uint64_t rounds() noexcept;
bool wait_after(std::uint64_t seen, int limit_ms) noexcept;

} // namespace room_worker

} // namespace qelm
