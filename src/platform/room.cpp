#include "platform/room.h"

#include "platform/warm_memory.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace qelm {

room_block make_room_block(std::size_t bytes)
{
    if (bytes == 0)
        return {};
    // From the heap, not from warm memory's idle blocks, which wait for the effects that a type change
    // makes on the audio thread; in warm memory's form, so that an effect destroyed there gives it back
    // as it gives back its own lines.
    auto* const data = static_cast<std::byte*>(warm_memory::take_from_heap(bytes));
    // Every page written here, so that the audio thread meets none that the system has still to hand over.
    std::memset(data, 0, bytes);
    return {data, bytes};
}

void give_room_block(room_block block) noexcept
{
    if (block)
        warm_memory::give_to_heap(block.data, block.bytes);
}

std::uint64_t room_lane::next_request(std::size_t bytes) const noexcept
{
    std::uint64_t const serial = (request_.load(std::memory_order_relaxed) >> size_bits) + 1;
    return (serial << size_bits) | (static_cast<std::uint64_t>(bytes) & size_mask);
}

int room_lane::free_returns() const noexcept
{
    return static_cast<int>(std::count_if(returned_data_.begin(), returned_data_.end(),
                                          [](auto const& slot) { return slot.load(std::memory_order_acquire) == nullptr; }));
}

void room_lane::ask(std::size_t bytes) noexcept
{
    if (bytes == 0) {
        withdraw();
        return;
    }
    if (bytes == asked()) {
        if (refused())
            retry();
        return;
    }
    // A block made for the request this one replaces is of no use any more: the worker gives it back.
    request_.store(next_request(bytes), std::memory_order_release);
    released_ = false;
    if (schedule_ != nullptr)
        schedule_->asked(*this);
    room_worker::wake();
}

void room_lane::retry() noexcept
{
    request_.store(next_request(asked()), std::memory_order_release);
    room_worker::wake();
}

void room_lane::withdraw() noexcept
{
    released_ = false;
    if (waits_) {
        waits_ = false;
        left_in_ = schedule_->blocks_;
        schedule_->settle_block_group();
    }
    if (asked() == 0)
        return;
    request_.store(next_request(0), std::memory_order_release);
    room_worker::wake();
}

bool room_lane::made() const noexcept
{
    std::uint64_t const request = request_.load(std::memory_order_relaxed);
    return bytes_of(request) != 0 && made_data_.load(std::memory_order_acquire) != nullptr
        && made_for_.load(std::memory_order_relaxed) == request;
}

bool room_lane::refused() const noexcept
{
    std::uint64_t const request = request_.load(std::memory_order_relaxed);
    return bytes_of(request) != 0 && refused_.load(std::memory_order_acquire) == request;
}

room_block room_lane::take() noexcept
{
    if (!ready() || free_returns() < 2)
        return {};
    std::byte* data = made_data_.load(std::memory_order_acquire);
    room_block const block{data, made_bytes_.load(std::memory_order_relaxed)};
    if (data == nullptr || !made_data_.compare_exchange_strong(data, nullptr, std::memory_order_acq_rel))
        return {};
    // Served: the worker makes nothing more until the next request.
    request_.store(next_request(0), std::memory_order_release);
    released_ = false;
    waits_ = false;
    group_ = 0;
    return block;
}

std::size_t room_lane::bytes_held() const noexcept
{
    std::size_t held
        = made_data_.load(std::memory_order_acquire) != nullptr ? made_bytes_.load(std::memory_order_relaxed) : 0;
    for (std::size_t i = 0; i < return_slots; ++i)
        if (returned_data_[i].load(std::memory_order_acquire) != nullptr)
            held += returned_bytes_[i];
    return held;
}

bool room_lane::hand_back(room_block block) noexcept
{
    if (!block)
        return true;
    for (std::size_t i = 0; i < return_slots; ++i) {
        if (returned_data_[i].load(std::memory_order_acquire) != nullptr)
            continue;
        returned_bytes_[i] = block.bytes;
        returned_data_[i].store(block.data, std::memory_order_release);
        room_worker::wake();
        return true;
    }
    return false;
}

void room_lane::give_back_unwanted() noexcept
{
    std::byte* data = made_data_.load(std::memory_order_acquire);
    if (data == nullptr || made_for_.load(std::memory_order_relaxed) == request_.load(std::memory_order_acquire))
        return;
    std::size_t const bytes = made_bytes_.load(std::memory_order_relaxed);
    if (made_data_.compare_exchange_strong(data, nullptr, std::memory_order_acq_rel))
        give_room_block({data, bytes});
}

void room_lane::serve() noexcept
{
    for (std::size_t i = 0; i < return_slots; ++i) {
        if (std::byte* const data = returned_data_[i].load(std::memory_order_acquire)) {
            give_room_block({data, returned_bytes_[i]});
            returned_data_[i].store(nullptr, std::memory_order_release);
        }
    }
    // A block made for a request withdrawn or replaced, before or while it was made, goes back in the
    // round that the withdrawal or the new request woke the worker for: the asker, who may run no
    // block for a long while, never hands it back, and it would hold up the next one.
    give_back_unwanted();
    std::uint64_t const request = request_.load(std::memory_order_acquire);
    if (bytes_of(request) == 0 || request == tried_ || made_data_.load(std::memory_order_acquire) != nullptr)
        return;
    tried_ = request;
    room_block block;
    try {
        block = make_room_block(bytes_of(request));
    } catch (...) {
        refused_.store(request, std::memory_order_release);
        return;
    }
    made_bytes_.store(block.bytes, std::memory_order_relaxed);
    made_for_.store(request, std::memory_order_relaxed);
    made_data_.store(block.data, std::memory_order_release);
}

void room_lane::empty() noexcept
{
    if (std::byte* const data = made_data_.exchange(nullptr))
        give_room_block({data, made_bytes_.load()});
    for (std::size_t i = 0; i < return_slots; ++i)
        if (std::byte* const data = returned_data_[i].exchange(nullptr))
            give_room_block({data, returned_bytes_[i]});
    request_.store(0);
    refused_.store(0);
    tried_ = 0;
    released_ = false;
    waits_ = false;
    group_ = 0;
}

// ---------------------------------------------------------------------------------------------------
// The schedule

void room_schedule::add(room_lane& lane) noexcept
{
    if (lane_count_ < most_lanes) {
        lanes_[static_cast<std::size_t>(lane_count_++)] = &lane;
        lane.schedule_ = this;
    }
}

void room_schedule::prepare(double sample_rate) noexcept
{
    rate_ = sample_rate > 0.0 ? sample_rate : 0.0;
    now_ = 0;
    block_group_ = 0;
    for (int i = 0; i < lane_count_; ++i) {
        auto& lane = *lanes_[static_cast<std::size_t>(i)];
        lane.released_ = false;
        lane.waits_ = false;
        lane.group_ = 0;
    }
}

std::uint64_t room_schedule::lead_frames(std::size_t bytes) const noexcept
{
    double const mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    double const frames = std::ceil(rate_ * (lead_seconds + lead_seconds_per_mib * mib));
    return frames < 9.0e18 ? static_cast<std::uint64_t>(frames) : std::uint64_t{1} << 62;
}

bool room_schedule::pending() const noexcept
{
    for (int i = 0; i < lane_count_; ++i)
        if (lanes_[static_cast<std::size_t>(i)]->waits_)
            return true;
    return false;
}

std::uint64_t room_schedule::due() const noexcept
{
    std::uint64_t first = UINT64_MAX;
    for (int i = 0; i < lane_count_; ++i)
        if (auto const& lane = *lanes_[static_cast<std::size_t>(i)]; lane.waits_)
            first = std::min(first, lane.due_);
    return first == UINT64_MAX ? now_ : first;
}

void room_schedule::regroup(std::uint64_t from, std::uint64_t to, std::uint64_t frame) noexcept
{
    for (int i = 0; i < lane_count_; ++i) {
        auto& lane = *lanes_[static_cast<std::size_t>(i)];
        if (lane.group_ == from && (lane.waits_ || lane.left_in_ == blocks_)) {
            lane.group_ = to;
            lane.due_ = frame;
        }
    }
}

std::size_t room_schedule::bytes_of_group(std::uint64_t group) const noexcept
{
    std::size_t total = 0;
    for (int i = 0; i < lane_count_; ++i)
        if (auto const& lane = *lanes_[static_cast<std::size_t>(i)]; lane.waits_ && lane.group_ == group)
            total += lane.asked();
    return total;
}

void room_schedule::asked(room_lane& lane) noexcept
{
    bool const open = block_group_ != 0 && block_group_in_ == blocks_;
    bool const replaces = lane.waits_ || (lane.group_ != 0 && lane.left_in_ == blocks_);
    if (replaces && !(open && lane.group_ == block_group_)) {
        if (!open || block_group_own_) {
            // The block joins the group of the request replaced, at its frame.
            if (open)
                regroup(block_group_, lane.group_, lane.due_);
            block_group_ = lane.group_;
            block_group_in_ = blocks_;
            block_due_ = lane.due_;
            block_group_own_ = false;
        } else {
            // A second group joined: both come in with the first of them.
            block_due_ = std::min(block_due_, lane.due_);
            regroup(lane.group_, block_group_, block_due_);
            regroup(block_group_, block_group_, block_due_);
        }
    } else if (!open) {
        block_group_ = ++groups_;
        block_group_in_ = blocks_;
        block_group_own_ = true;
    }
    lane.waits_ = true;
    lane.group_ = block_group_;
    lane.due_ = block_due_;
    settle_block_group();
}

void room_schedule::settle_block_group() noexcept
{
    if (block_group_own_ && block_group_ != 0 && block_group_in_ == blocks_) {
        block_due_ = now_ + lead_frames(bytes_of_group(block_group_));
        regroup(block_group_, block_group_, block_due_);
    }
}

bool room_schedule::group_made(std::uint64_t group) const noexcept
{
    for (int i = 0; i < lane_count_; ++i)
        if (auto const& lane = *lanes_[static_cast<std::size_t>(i)]; lane.waits_ && lane.group_ == group)
            if (!lane.made())
                return false;
    return true;
}

bool room_schedule::all_due_made() const noexcept
{
    for (int i = 0; i < lane_count_; ++i)
        if (auto const& lane = *lanes_[static_cast<std::size_t>(i)]; is_due(lane) && !lane.made())
            return false;
    return true;
}

bool room_schedule::any_due_refused() const noexcept
{
    for (int i = 0; i < lane_count_; ++i)
        if (auto const& lane = *lanes_[static_cast<std::size_t>(i)]; is_due(lane) && lane.refused())
            return true;
    return false;
}

void room_schedule::retry_due_refused() noexcept
{
    for (int i = 0; i < lane_count_; ++i)
        if (auto& lane = *lanes_[static_cast<std::size_t>(i)]; is_due(lane) && lane.refused())
            lane.retry();
}

bool room_schedule::wait_for_worker() noexcept
{
    auto const started = std::chrono::steady_clock::now();
    int retries = refused_retries_per_wait;
    for (;;) {
        std::uint64_t const seen = room_worker::rounds();
        if (all_due_made())
            return true;
        // A system short of memory for a moment serves the same request a little later.
        if (any_due_refused()) {
            if (retries-- == 0)
                return false;
            retry_due_refused();
        }
        room_worker::wake();
        auto const waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        int const left = longest_wait_ms - static_cast<int>(waited.count());
        if (left <= 0 || !room_worker::wait_after(seen, left))
            return all_due_made();
    }
}

bool room_schedule::begin_block(bool offline) noexcept
{
    // A block begins with nothing asked in it.
    ++blocks_;
    bool any_due = false;
    for (int i = 0; i < lane_count_; ++i)
        any_due = any_due || is_due(*lanes_[static_cast<std::size_t>(i)]);
    if (!any_due)
        return false;
    if (!all_due_made()) {
        // A later block retries what the system refused.
        retry_due_refused();
        if (offline)
            wait_for_worker();
    }
    bool in_force = false;
    for (int i = 0; i < lane_count_; ++i) {
        auto const& lane = *lanes_[static_cast<std::size_t>(i)];
        if (!is_due(lane) || !group_made(lane.group_))
            continue;
        std::uint64_t const group = lane.group_;
        for (int k = i; k < lane_count_; ++k) {
            if (auto& member = *lanes_[static_cast<std::size_t>(k)]; member.waits_ && member.group_ == group) {
                member.released_ = true;
                member.waits_ = false;
                member.group_ = 0;
            }
        }
        in_force = true;
    }
    return in_force;
}

namespace {

// The worker of the process. It is never destroyed, since an instance may leave it after the statics
// of this unit have gone (a host that destroys its instances from statics of its own at exit); its
// thread ends with them (`ended_at_exit` below), and a module that a host unloads with an instance still
// alive (one it leaked) thus leaves no thread running in code that is no longer mapped.
class worker {
public:
    worker() noexcept { sem_init(&wakes_, 0, 0); }
    worker(worker const&) = delete;
    worker& operator=(worker const&) = delete;

    void join(room_lane& lane)
    {
        std::lock_guard const life(life_);
        {
            std::lock_guard const round(round_);
            if (std::find(lanes_.begin(), lanes_.end(), &lane) != lanes_.end())
                return;
            lanes_.push_back(&lane);
        }
        if (thread_.joinable())
            return;
        try {
            stopping_.store(false);
            thread_ = std::thread([this] { run(); });
            pthread_setname_np(thread_.native_handle(), "Sulvetra room");
        } catch (...) {
            std::lock_guard const round(round_);
            lanes_.erase(std::find(lanes_.begin(), lanes_.end(), &lane));
            throw;
        }
    }

    void leave(room_lane& lane) noexcept
    {
        std::lock_guard const life(life_);
        bool last = false;
        {
            // Held by a round while it serves: taken here, no round reaches the lane any more.
            std::lock_guard const round(round_);
            auto const at = std::find(lanes_.begin(), lanes_.end(), &lane);
            if (at == lanes_.end())
                return;
            lanes_.erase(at);
            last = lanes_.empty();
            // Nothing of the list outlives the last lane: a module unloaded after it leaves no memory.
            if (last)
                std::vector<room_lane*>().swap(lanes_);
        }
        if (last)
            end();
    }

    void wake() noexcept { sem_post(&wakes_); }

    std::uint64_t rounds() noexcept
    {
        std::lock_guard const hold(rounds_lock_);
        return rounds_;
    }

    bool wait_after(std::uint64_t seen, int limit_ms) noexcept
    {
        std::unique_lock hold(rounds_lock_);
        return round_ended_.wait_for(hold, std::chrono::milliseconds(limit_ms), [&] { return rounds_ > seen; });
    }

    void end_at_exit() noexcept
    {
        std::lock_guard const life(life_);
        end();
    }

private:
    void run() noexcept
    {
        for (;;) {
            while (sem_wait(&wakes_) != 0 && errno == EINTR) {
            }
            if (stopping_.load())
                return;
            {
                std::lock_guard const round(round_);
                for (room_lane* lane : lanes_)
                    lane->serve();
            }
            {
                std::lock_guard const hold(rounds_lock_);
                ++rounds_;
            }
            round_ended_.notify_all();
        }
    }

    // Ends the thread, if it runs; with `life_` held, or from the destructor.
    void end() noexcept
    {
        if (!thread_.joinable())
            return;
        stopping_.store(true);
        sem_post(&wakes_);
        thread_.join();
        // The wakes the thread left behind would only make the next one's first rounds idle.
        while (sem_trywait(&wakes_) == 0) {
        }
    }

    std::mutex life_;  // starting and ending the thread
    std::mutex round_; // the lanes, which a round holds while it serves them
    // The rounds ended, for a render that waits for one.
    std::mutex rounds_lock_;
    std::condition_variable round_ended_;
    std::uint64_t rounds_ = 0;
    std::vector<room_lane*> lanes_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    sem_t wakes_{};
};

alignas(worker) unsigned char worker_storage[sizeof(worker)];
worker& the_worker = *new (worker_storage) worker();

struct ended_at_exit {
    ~ended_at_exit() { the_worker.end_at_exit(); }
} const thread_ended_at_exit;

} // namespace

namespace room_worker {

void join(room_lane& lane)
{
    the_worker.join(lane);
}

void leave(room_lane& lane) noexcept
{
    the_worker.leave(lane);
}

void wake() noexcept
{
    the_worker.wake();
}

std::uint64_t rounds() noexcept
{
    return the_worker.rounds();
}

bool wait_after(std::uint64_t seen, int limit_ms) noexcept
{
    return the_worker.wait_after(seen, limit_ms);
}

} // namespace room_worker

} // namespace qelm
