#pragma once

// Our own single-precision complex FFT with the call shape of the muFFT library one reverb was written
// against: plans per size and direction (-1 forward, +1 inverse), unnormalised, natural order.

#include <cstddef>

extern "C" {

typedef struct mufft_plan_1d mufft_plan_1d;

// Power-of-two sizes from 4 up; null for anything else or when memory runs out. flags must be 0.
mufft_plan_1d* mufft_create_plan_1d_c2c(unsigned N, int direction, unsigned flags);
// output and input hold N interleaved complex floats each and must not overlap.
void mufft_execute_plan_1d(mufft_plan_1d* plan, void* output, void const* input);
void mufft_free_plan_1d(mufft_plan_1d* plan);

void* mufft_alloc(std::size_t bytes);
void mufft_free(void* p);
}
