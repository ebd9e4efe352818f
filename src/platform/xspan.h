#pragma once

// A pointer-and-size view over a run of objects: the effects' channel arrays and the processor's
// meter sources. It owns nothing and never allocates.

#include <cassert>
#include <cstddef>

namespace qelm {

template <class T>
class xspan {
public:
    using element_type = T;
    using size_type = std::size_t;

    constexpr xspan() noexcept = default;
    constexpr xspan(T* data, size_type size) noexcept : data_(data), size_(size) {}

    template <std::size_t N>
    constexpr xspan(T (&array)[N]) noexcept : data_(array), size_(N) {}

    constexpr T* data() const noexcept { return data_; }
    constexpr size_type size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }

    constexpr T& operator[](size_type i) const noexcept
    {
        assert(i < size_);
        return data_[i];
    }

    constexpr T* begin() const noexcept { return data_; }
    constexpr T* end() const noexcept { return data_ + size_; }

    constexpr xspan subspan(size_type offset, size_type count) const noexcept
    {
        assert(offset + count <= size_);
        return {data_ + offset, count};
    }

private:
    T* data_ = nullptr;
    size_type size_ = 0;
};

} // namespace qelm
