#include "platform/room.h"

#include "platform/warm_memory.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <cerrno>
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
    if (bytes == asked())
        return;
    // A block made for the request this one replaces is of no use any more, and while it waits in the
    // lane the worker makes no other.
    if (std::byte* const stale = made_data_.load(std::memory_order_acquire); stale != nullptr && free_returns() > 0) {
        room_block const block{stale, made_bytes_};
        made_data_.store(nullptr, std::memory_order_release);
        hand_back(block);
    }
    request_.store(next_request(bytes), std::memory_order_release);
    room_worker::wake();
}

void room_lane::withdraw() noexcept
{
    if (asked() != 0)
        request_.store(next_request(0), std::memory_order_release);
}

room_block room_lane::take() noexcept
{
    std::byte* const data = made_data_.load(std::memory_order_acquire);
    if (data == nullptr || free_returns() < 2)
        return {};
    room_block const block{data, made_bytes_};
    std::uint64_t const made_for = made_for_;
    made_data_.store(nullptr, std::memory_order_release);
    std::uint64_t const request = request_.load(std::memory_order_relaxed);
    if (made_for != request || bytes_of(request) == 0) {
        hand_back(block);
        return {};
    }
    // Served: the worker makes nothing more until the next request.
    request_.store(next_request(0), std::memory_order_release);
    return block;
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

void room_lane::serve() noexcept
{
    for (std::size_t i = 0; i < return_slots; ++i) {
        if (std::byte* const data = returned_data_[i].load(std::memory_order_acquire)) {
            give_room_block({data, returned_bytes_[i]});
            returned_data_[i].store(nullptr, std::memory_order_release);
        }
    }
    std::uint64_t const request = request_.load(std::memory_order_acquire);
    if (bytes_of(request) == 0 || request == tried_ || made_data_.load(std::memory_order_acquire) != nullptr)
        return;
    tried_ = request;
    room_block block;
    try {
        block = make_room_block(bytes_of(request));
    } catch (...) {
        return;
    }
    made_bytes_ = block.bytes;
    made_for_ = request;
    made_data_.store(block.data, std::memory_order_release);
}

void room_lane::empty() noexcept
{
    if (std::byte* const data = made_data_.exchange(nullptr))
        give_room_block({data, made_bytes_});
    for (std::size_t i = 0; i < return_slots; ++i)
        if (std::byte* const data = returned_data_[i].exchange(nullptr))
            give_room_block({data, returned_bytes_[i]});
    request_.store(0);
    tried_ = 0;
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
            std::lock_guard const round(round_);
            for (room_lane* lane : lanes_)
                lane->serve();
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

} // namespace room_worker

} // namespace qelm
