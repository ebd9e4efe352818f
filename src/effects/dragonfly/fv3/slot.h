#pragma once

// A buffer of one or more channels of float samples, each channel 32-byte aligned.

namespace fv3 {

class slot_f {
public:
    slot_f() = default;
    slot_f(slot_f const&) = delete;
    slot_f& operator=(slot_f const&) = delete;
    virtual ~slot_f() { free(); }

    // Does nothing unless both are at least 1; otherwise replaces the channels by cleared ones.
    void alloc(long size, long channels);
    void free() noexcept;
    // Channel i; the first for i beyond the last; null when empty.
    float* c(long i) const noexcept;
    float** getArray() const noexcept { return array; }
    long getsize() const noexcept { return size; }
    long getch() const noexcept { return ch; }
    void mute() noexcept;
    void mute(long n) noexcept;
    void mute(long offset, long count) noexcept;

    float* L = nullptr;
    float* R = nullptr;

private:
    long size = 0;
    long ch = 0;
    float** array = nullptr;
};

} // namespace fv3
