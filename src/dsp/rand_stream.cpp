#include "dsp/rand_stream.h"

#include <algorithm>
#include <cstddef>
#include <emmintrin.h>
#include <iterator>

namespace qelm {

rand_stream::rand_stream() noexcept : rand_stream(1u) {}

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
    // pointers then move on, each wrapping at the end of the state. The front starts 3 words past the
    // rear and both always move together, so the words, read from the front on, form the sequence
    // w[k] = w[k - 31] + w[k - 3]: it runs here laid out straight, the three newest words in registers.
    std::int32_t* const first = data_.state;
    std::ptrdiff_t const degree = data_.end_ptr - first;
    std::ptrdiff_t front = data_.fptr - first;
    std::ptrdiff_t const rear = data_.rptr - first;
    if (degree != lag_far || (front - rear + degree) % degree != lag_near) {
        for (unsigned i = 0; i < n; ++i)
            out[i] = next();
        return;
    }
    constexpr unsigned run = 128;
    // Room for the last step's lanes past the run.
    std::uint32_t w[lag_far + run + 4];
    while (n > 0) {
        unsigned const m = std::min(n, run);
        for (std::ptrdiff_t k = 0, at = front; k < lag_far; ++k, at = at + 1 == degree ? 0 : at + 1)
            w[k] = static_cast<std::uint32_t>(first[at]);
        // Three new words at a time from the three before them, in the low lanes of a vector; the top
        // lane is written past them and overwritten by the next step before anything reads it.
        __m128i last = _mm_setr_epi32(static_cast<int>(w[lag_far - 3]), static_cast<int>(w[lag_far - 2]),
                                      static_cast<int>(w[lag_far - 1]), 0);
        for (unsigned i = 0; i < m; i += lag_near) {
            last = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(w + i)), last);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + lag_far + i), last);
        }
        for (unsigned j = 0; j < m; ++j)
            out[j] = static_cast<std::int32_t>(w[lag_far + j] >> 1);
        front = (front + m) % degree;
        for (std::ptrdiff_t k = 0, at = front; k < lag_far; ++k, at = at + 1 == degree ? 0 : at + 1)
            first[at] = static_cast<std::int32_t>(w[m + static_cast<unsigned>(k)]);
        out += m;
        n -= m;
    }
    data_.fptr = first + front;
    data_.rptr = first + (front - lag_near + degree) % degree;
}

} // namespace qelm
