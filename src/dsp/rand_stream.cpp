#include "dsp/rand_stream.h"

#include <algorithm>
#include <atomic>

namespace qelm {

namespace {

constinit std::atomic<unsigned> next_instance_seed{1};

} // namespace

rand_stream::rand_stream() noexcept : rand_stream(next_instance_seed.fetch_add(1, std::memory_order_relaxed)) {}

rand_stream::rand_stream(unsigned seed) noexcept
{
    this->seed(seed);
}

rand_stream::rand_stream(rand_stream const& other) noexcept
{
    *this = other;
}

// random_data points into the state it runs on: the copy's pointers move to its own state.
rand_stream& rand_stream::operator=(rand_stream const& other) noexcept
{
    if (this == &other)
        return *this;
    std::copy(std::begin(other.state_), std::end(other.state_), std::begin(state_));
    data_ = other.data_;
    auto const moved = [&](std::int32_t* p) { return state_ + (p - other.state_); };
    data_.fptr = moved(other.data_.fptr);
    data_.rptr = moved(other.data_.rptr);
    data_.state = moved(other.data_.state);
    data_.end_ptr = moved(other.data_.end_ptr);
    return *this;
}

void rand_stream::seed(unsigned s) noexcept
{
    // initstate_r() writes the old state's position into the old state when there is one; a cleared
    // random_data has none. With 128 bytes it chooses the generator rand() uses (31 words, separation
    // 3) and seeds it as srandom(), which srand() is.
    data_ = {};
    initstate_r(s, reinterpret_cast<char*>(state_), sizeof state_, &data_);
}

std::int32_t rand_stream::next() noexcept
{
    std::int32_t r = 0;
    random_r(&data_, &r);
    return r;
}

void rand_stream::fill(std::int32_t* out, unsigned n) noexcept
{
    // random_r()'s own step for the generator the seeding chose: the word at the front takes the sum
    // of itself and the word at the rear, modulo 2^32, and its upper 31 bits are the number; both
    // pointers then move on, wrapping at the end of the state.
    std::int32_t* front = data_.fptr;
    std::int32_t* rear = data_.rptr;
    std::int32_t* const first = data_.state;
    std::int32_t* const end = data_.end_ptr;
    for (unsigned i = 0; i < n; ++i) {
        auto const sum = static_cast<std::uint32_t>(*front) + static_cast<std::uint32_t>(*rear);
        *front = static_cast<std::int32_t>(sum);
        out[i] = static_cast<std::int32_t>(sum >> 1);
        if (++front >= end) {
            front = first;
            ++rear;
        } else if (++rear >= end) {
            rear = first;
        }
    }
    data_.fptr = front;
    data_.rptr = rear;
}

} // namespace qelm
